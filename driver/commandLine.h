// The command line: four flags behind "+", VM options behind "-J-", and the
// application's arguments.
#pragma once

#include <memory>

#include "config/configFile.h"

class javaVm;

// Scans every argument after the first: "+GUI", "+SHELL" and "+DEBUG" set
// their switches, "+CONFIG" takes the next argument as the directive file
// (resolved against the current directory; replaces configPath) and opens a
// reader for it at once, and every other argument is added to appParams.
// Returns the reader of the last "+CONFIG", or null. Raises
// "+CONFIG must be followed by a path" and the failure to open the file.
std::unique_ptr<configFile> scanCommandLine(javaVm& launcher, int argc, char** argv,
                                            ownedText& configPath);
