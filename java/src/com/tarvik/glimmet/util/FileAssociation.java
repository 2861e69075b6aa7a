package com.tarvik.glimmet.util;

/**
 * Checks, creates and removes the desktop's file association for a document
 * type: documents with a given extension open with a program, started with
 * the launcher's {@code +SHELL} switch followed by the document's path. On
 * Windows the association lives in the registry; on Linux in the user's
 * shared MIME-info database, a desktop entry and {@code mimeapps.list}.
 *
 * <p>The work is done by native methods that the native launcher registers
 * on this class before the application's main method runs. When the
 * application runs without that launcher (for example with
 * {@code java -cp}), the natives are absent: {@link #isAvailable()} answers
 * false, {@link #isRegistered} answers false and {@link #register} and
 * {@link #unregister} do nothing and answer false. No method of this class
 * throws because the natives are missing.
 *
 * <p>The launcher tells the application its own path in the system property
 * {@value #EXECUTABLE_PATH_PROPERTY}; {@link #launcherPath()} reads it. The
 * program path given to {@link #register} is used unchanged in the open
 * command.
 *
 * <p>All methods may be called from any thread.
 */
public final class FileAssociation {

    /** System property in which the launcher passes its own program path. */
    public static final String EXECUTABLE_PATH_PROPERTY = "tarvik.executable.path";

    private FileAssociation() {
    }

    private static native boolean checkAssociation0(String contentType, String extension, String icon,
            String programPath);

    private static native void addAssociation0(String contentType, String extension, String icon,
            String programPath);

    private static native void removeAssociation0(String contentType, String extension);

    /**
     * The path of the launcher program that started this VM, or null when
     * the VM was not started by the launcher.
     */
    public static String launcherPath() {
        return System.getProperty(EXECUTABLE_PATH_PROPERTY);
    }

    /**
     * Whether the launcher's natives are bound in this VM, so that
     * {@link #isRegistered} and {@link #register} reach the desktop. Asks
     * the natives with an empty check, which touches nothing.
     */
    public static boolean isAvailable() {
        try {
            checkAssociation0(null, "", "", "");
            return true;
        } catch (UnsatisfiedLinkError absent) {
            return false;
        }
    }

    /**
     * Whether the association is in place exactly as {@link #register} with
     * the same arguments would leave it.
     *
     * @param contentType MIME type of the documents, or null to leave it out of the check
     * @param extension the file extension, with or without its leading '.'
     * @param icon Windows: the icon as "path,index", where one that begins
     *     with ',' names an icon inside {@code programPath}; Linux: an icon
     *     file's path or the name of an icon of the theme, where an empty one
     *     or one that begins with ',' gives the desktop entry no icon
     * @param programPath the program that opens the documents
     * @return true when the association is registered; false when it is
     *     not, when it differs, or when the natives are absent
     */
    public static boolean isRegistered(String contentType, String extension, String icon, String programPath) {
        requireArguments(extension, icon, programPath);
        try {
            return checkAssociation0(contentType, extension, icon, programPath);
        } catch (UnsatisfiedLinkError absent) {
            return false;
        }
    }

    /**
     * Registers the association. The launcher reports no failure of its
     * own: call {@link #isRegistered} afterwards to learn whether the
     * registration took effect.
     *
     * @param contentType MIME type of the documents, or null to write none
     * @param extension the file extension, with or without its leading '.'
     * @param icon Windows: the icon as "path,index", where one that begins
     *     with ',' names an icon inside {@code programPath}; Linux: an icon
     *     file's path or the name of an icon of the theme, where an empty one
     *     or one that begins with ',' gives the desktop entry no icon
     * @param programPath the program that opens the documents
     * @return true when the request reached the launcher's natives; false
     *     when they are absent and nothing was done
     */
    public static boolean register(String contentType, String extension, String icon, String programPath) {
        requireArguments(extension, icon, programPath);
        try {
            addAssociation0(contentType, extension, icon, programPath);
            return true;
        } catch (UnsatisfiedLinkError absent) {
            return false;
        }
    }

    /**
     * Removes the association that {@link #register} made for the
     * extension: what it wrote, and nothing that another program wrote. Like
     * {@code register}, it reports no failure of its own; call
     * {@link #isRegistered} afterwards to learn whether the association is
     * gone.
     *
     * @param contentType MIME type given to {@code register}, or null when it was given none
     * @param extension the file extension, with or without its leading '.'
     * @return true when the request reached the launcher's natives; false
     *     when they are absent and nothing was done
     */
    public static boolean unregister(String contentType, String extension) {
        if (extension == null) {
            throw new NullPointerException("extension must not be null");
        }
        try {
            removeAssociation0(contentType, extension);
            return true;
        } catch (UnsatisfiedLinkError absent) {
            return false;
        }
    }

    private static void requireArguments(String extension, String icon, String programPath) {
        if (extension == null || icon == null || programPath == null) {
            throw new NullPointerException("extension, icon and programPath must not be null");
        }
    }
}
