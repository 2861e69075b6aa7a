package com.tarvik.glimmet.util;

/**
 * The association class as applications shipped it before the removal
 * native existed: the check and the registration natives only, and the
 * methods that call them.
 */
public final class FileAssociation {
    private FileAssociation() {
    }

    private static native boolean checkAssociation0(String contentType, String extension, String icon,
            String programPath);

    private static native void addAssociation0(String contentType, String extension, String icon,
            String programPath);

    public static String launcherPath() {
        return System.getProperty("tarvik.executable.path");
    }

    public static boolean isRegistered(String contentType, String extension, String icon, String programPath) {
        return checkAssociation0(contentType, extension, icon, programPath);
    }

    public static boolean register(String contentType, String extension, String icon, String programPath) {
        addAssociation0(contentType, extension, icon, programPath);
        return true;
    }
}
