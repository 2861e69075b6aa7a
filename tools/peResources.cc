#include "tools/peResources.h"

#include "tools/pe/icon.h"
#include "tools/pe/layout.h"
#include "tools/pe/resourceTree.h"
#include "tools/pe/version.h"

namespace {

// Replaces the bytes of the program's one application manifest (resource 1
// of the manifest type, in one language) by what rewrite makes of them.
void rewriteManifest(std::vector<pe::resourceType>& types,
                     const std::function<std::string(const std::string&)>& rewrite) {
    pe::resourceItem* item = pe::findItem(types, pe::typeManifest, pe::resourceName{false, 1, {}});
    if (!item || item->languages.size() != 1) {
        pe::notOurs("it has no resource 1 of type " + std::to_string(pe::typeManifest));
    }
    std::string& bytes = item->languages.front().bytes;
    bytes = rewrite(bytes);
}

}  // namespace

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
        if (face.manifest) {
            rewriteManifest(types, face.manifest);
        }
    });
}

void replaceResource(std::string& program, std::uint16_t type, std::uint16_t id,
                     const std::string& bytes) {
    pe::rewriteResources(program, [&](std::vector<pe::resourceType>& types) {
        pe::setResource(types, type, pe::resourceName{false, id, {}}, bytes);
    });
}
