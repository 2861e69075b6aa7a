// The way out of a launch that found no Java runtime.
#pragma once

class noRuntimeFailure;

// Shows the no-runtime failure and ends the process. Where failures go to a
// box and the system has a box with buttons, the box offers to open the
// download page (then the process ends with failureExitCode) and, where a
// folder can be chosen, to choose a runtime's folder: a folder whose
// runtime fits is remembered for the user and the program starts again,
// finding it first; one that does not fit is named in the box, which
// shows again. Otherwise the failure is shown as any other.
[[noreturn]] void offerRuntime(const noRuntimeFailure& failure);
