// The process-wide state of one launch and the trace output: the narrow
// part of the driver that the lower layers (config/, desktop/, vmhost/) may
// see, without the launch sequence. The driver writes the state; the lower
// layers get the values they need as parameters (the program's file and
// path through the launch object) and read here only the trace switch, the
// exit hook's code and, in the natives the VM calls, executablePath. What
// the exit hook needs is filled in where it arises: exportenv's file in
// exitTempFiles, the launcher that starts the VM in currentLauncher.
//
// Everything the exit hook, the natives and the catalogue read is written
// before the VM is created, so no lock is needed.
#pragma once

#include <cstdint>

#include "config/strings.h"

class javaVm;

extern int savedArgc;
extern char** savedArgv;           // savedArgv[0] is the program file's full path
extern char* executablePath;       // savedArgv[0] resolved, owned
extern std::int32_t guiFlag;       // "+GUI": failures in a message box
extern std::int32_t debugFlag;     // "+DEBUG": tracing on
extern std::int32_t shellFlag;     // "+SHELL": forward documents
extern std::int32_t hookExitCode;  // the code the exit hook received
extern javaVm* currentLauncher;    // the launcher that started the VM
extern stringArray exitTempFiles;  // deleted by the exit hook
// The making mode of the class cache: the record to make the archive
// from, owned; null in an application's launch.
extern char* recordToMake;

// Writes a trace line when tracing is on: a printf format on standard
// output, converted to what the output expects.
void trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
