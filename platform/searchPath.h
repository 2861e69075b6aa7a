// The folders of a Windows PATH value, read as the command interpreter
// reads them. Pure code, so that its rules are tested on every host.
#pragma once

#include "config/strings.h"

namespace platform {

// Appends to folders each folder that the PATH value names, in order: the
// value is split at every ';' outside double quotes (a quoted part may hold
// ';'), then every double quote is removed from the entry ("C:\a;b\bin"
// and C:\"a;b"\bin both name C:\a;b\bin). A quote left open runs to the end
// of the value. Empty entries are skipped.
void searchPathFolders(const char* value, stringArray& folders);

}  // namespace platform
