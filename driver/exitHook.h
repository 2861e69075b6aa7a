// The functions the VM calls in place of ending the process itself, of
// aborting it and of printing, and the state of the VM's creation that they
// need.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>

// Deletes the files in exitTempFiles, records the code in the launcher,
// restarts the program when the restart rule holds, and ends the process
// with the code. Never returns.
void JNICALL exitHook(jint code);

// The VM is about to abort the process (a VM that dies while being created
// does so: a heap or metaspace it cannot have, -Xms above -Xmx). Removes the
// temporary files; during the VM's creation it then shows "VM creation
// failed." with the VM's reason and ends the process with -2, as a creation
// that fails by returning does. Later it returns, and the VM goes on.
void JNICALL abortHook();

// The VM's printing: formats the text, passes it on to where the VM meant
// it to go, and while the VM is being created reads it for the VM's reason
// (see vmReasonLines).
jint JNICALL vmOutputHook(std::FILE* stream, const char* format, va_list arguments);

// While a marker is set, the VM's printing drops the one text that holds
// it, with the line's end when that comes on its own right after: a report
// of the VM's about a file the launcher had it write, which the
// application never asked for. Null sets none; marker must stay valid
// while it is set.
void holdBackVmReport(const char* marker);
// Whether the VM has printed the report of the last marker set.
bool vmReportSeen();

// Bracket the VM's creation: the hooks above treat what happens between
// them as part of it.
void beginVmCreation();
void endVmCreation();

// For the next creation of the VM, which records for the class cache:
// its output is held back until endVmCreation passes it on, and when the
// creation fails (returning or aborting) the output is dropped and
// refused runs; refused does not return when it has started the launch
// again, and otherwise the failure goes on as without this.
void holdVmCreationOutput(void (*refused)());

// Ends the VM's creation and raises "VM creation failed: %s" with the
// VM's reason, or "VM creation failed." when it printed none.
[[noreturn]] void raiseVmCreationFailure();
