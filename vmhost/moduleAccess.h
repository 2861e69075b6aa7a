// A jar manifest's Add-Opens and Add-Exports, applied in the running VM as
// the JDK's launcher applies them for `java -jar`.
#pragma once

#include <jni.h>

#include "config/strings.h"

// The module and the package of an entry "module/package" as the JDK's
// launcher splits it (trailing '/' ignored, exactly one '/' between the
// two); false, with both left null, for any other entry. Caller-owned.
bool splitModulePackage(const char* entry, ownedText& module, ownedText& package);

// Opens (opens) or exports (exports) each "module/package" entry to every
// unnamed module, before the main class is loaded. An entry that is no
// such pair, whose module the boot layer lacks, or whose module lacks the
// package, is skipped without a word, as `java -jar` skips it. Runtimes
// before Java 9 (featureVersion below 9; 0 when unknown) have no modules:
// nothing is applied. Each entry gets a trace line while tracing. Raises
// jniException when the VM fails a call.
void applyModuleAccess(JNIEnv* env, int featureVersion, const stringArray& opens,
                       const stringArray& exports);
