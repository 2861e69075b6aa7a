/*
 * Machine-dependent JNI definitions for Windows (32-bit and 64-bit).
 *
 * The JDK's jni.h is the same on every platform and includes this file for
 * the few things that differ. The Linux JDK the launcher is built against
 * ships only the Linux version, so the Windows builds put this folder first
 * on their include path.
 *
 * JNICALL is __stdcall: on 32-bit Windows every JNI function, every native
 * method and the VM's exit hook use it (64-bit Windows has one calling
 * convention, and the compiler ignores the keyword there). jint is long,
 * which is 32 bits on every Windows target, as the Windows VM libraries
 * expect it.
 */
#ifndef ZEMBRA_JNI_MD_H
#define ZEMBRA_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif /* ZEMBRA_JNI_MD_H */
