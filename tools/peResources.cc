#include "tools/peResources.h"

#include "tools/pe/icon.h"
#include "tools/pe/layout.h"
#include "tools/pe/version.h"

void checkProgram(const std::string& program) {
    pe::checkUnsigned(program, pe::readLayout(program));
}

void applyFace(std::string& program, const programFace& face) {
    pe::rewriteResources(program, [&](std::vector<pe::resourceType>& types) {
        if (face.icon) {
            pe::replaceIcon(types, *face.icon);
        }
        if (face.rewritesVersion()) {
            pe::rewriteVersion(types, face);
        }
    });
}

void replaceResource(std::string& program, std::uint16_t type, std::uint16_t id,
                     const std::string& bytes) {
    pe::rewriteResources(program, [&](std::vector<pe::resourceType>& types) {
        pe::setResource(types, type, pe::resourceName{false, id, {}}, bytes);
    });
}
