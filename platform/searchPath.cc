#include "platform/searchPath.h"

#include <string>

namespace platform {

void searchPathFolders(const char* value, stringArray& folders) {
    std::string folder;
    bool quoted = false;
    for (const char* at = value;; ++at) {
        if (*at == 0 || (*at == ';' && !quoted)) {
            if (!folder.empty()) folders.add(duplicateString(folder.c_str()));
            if (*at == 0) return;
            folder.clear();
        } else if (*at == '"') {
            quoted = !quoted;
        } else {
            folder += *at;
        }
    }
}

}  // namespace platform
