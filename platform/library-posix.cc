// The Java runtime's libraries on POSIX systems, loaded with the dynamic
// loader.
#include "platform/platform.h"

#include <dlfcn.h>

namespace platform {

void* loadLibrary(const char* path, const char*) { return dlopen(path, RTLD_NOW | RTLD_GLOBAL); }

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace platform
