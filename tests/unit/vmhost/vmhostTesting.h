// The library kinds the runtime search's tests meet: the usual Windows and
// Linux VM libraries' headers.
#pragma once

#include "vmhost/libraryKind.h"

inline const libraryKind pe32{libraryKind::format::pe, 32, 0x014c};
inline const libraryKind pe64{libraryKind::format::pe, 64, 0x8664};
inline const libraryKind peArm64{libraryKind::format::pe, 64, 0xaa64};
inline const libraryKind elf64{libraryKind::format::elf, 64, 62};
inline const libraryKind elf32{libraryKind::format::elf, 32, 3};
