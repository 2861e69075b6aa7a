package com.tarvik.glimmet.util;

/**
 * A stand-in for the association class that declares only one of the two
 * natives, with another signature, so that registering the launcher's
 * natives on it fails.
 */
public final class FileAssociation {
    private FileAssociation() {
    }

    static native int checkAssociation0(String extension);
}
