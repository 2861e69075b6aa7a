// zembratestdep.dll: a DLL that the variant testvmdep.dll of the test VM
// imports, as a real jvm.dll imports the C runtime that its home's bin
// folder holds. Its name is the tests' own, so that nothing on the system
// provides it.
#include <windows.h>

extern "C" __declspec(dllexport) const char* zembraTestDependency() { return "bin"; }
