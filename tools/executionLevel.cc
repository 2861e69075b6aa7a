#include "tools/executionLevel.h"

#include "tools/bundle.h"

bool isExecutionLevel(const std::string& level) {
    return level == "asInvoker" || level == "highestAvailable" || level == "requireAdministrator";
}

std::string withExecutionLevel(const std::string& manifest, const std::string& level) {
    const std::string element = "<requestedExecutionLevel";
    std::size_t start = manifest.find(element);
    std::size_t end = start == std::string::npos ? start : manifest.find('>', start);
    if (end == std::string::npos) {
        throw bundleError("its manifest has no requestedExecutionLevel element");
    }
    // The attribute inside the element: " level" then "=" and a quoted value.
    std::size_t at = start + element.size();
    while ((at = manifest.find("level", at)) < end) {
        std::size_t equals = at + 5;
        bool standsAlone = manifest[at - 1] == ' ' || manifest[at - 1] == '\t' ||
                           manifest[at - 1] == '\r' || manifest[at - 1] == '\n';
        while (manifest[equals] == ' ') ++equals;
        if (standsAlone && manifest[equals] == '=') {
            std::size_t open = equals + 1;
            while (manifest[open] == ' ') ++open;
            char quote = manifest[open];
            std::size_t close =
                quote == '"' || quote == '\'' ? manifest.find(quote, open + 1) : std::string::npos;
            if (close < end) {
                return manifest.substr(0, open + 1) + level + manifest.substr(close);
            }
            break;
        }
        at += 5;
    }
    throw bundleError("its manifest's requestedExecutionLevel has no level");
}
