// The function the VM calls in place of ending the process itself.
#pragma once

#include <jni.h>

// Deletes the files in exitTempFiles, records the code in the launcher,
// restarts the program when the restart rule holds, and ends the process
// with the code. Never returns.
void JNICALL exitHook(jint code);
