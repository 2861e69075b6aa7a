package com.tarvik.glimmet.util;

import java.nio.charset.Charset;
import java.util.Locale;

/**
 * The commands of the command socket: {@code "open "} followed by an
 * absolute path in either style, without control characters.
 */
final class CommandProtocol {
    private static final byte[] OPEN = {'o', 'p', 'e', 'n', ' '};

    private CommandProtocol() {
    }

    // The document named by a command, or null when the command is not
    // "open" followed by an absolute path without control characters.
    static String documentOf(byte[] command) {
        if (command.length <= OPEN.length) {
            return null;
        }
        for (int i = 0; i < OPEN.length; i++) {
            if (command[i] != OPEN[i]) {
                return null;
            }
        }
        String path = new String(command, OPEN.length, command.length - OPEN.length, Charset.defaultCharset());
        for (int i = 0; i < path.length(); i++) {
            if (Character.isISOControl(path.charAt(i))) {
                return null;
            }
        }
        return isAbsolute(path) ? path : null;
    }

    // POSIX "/...", a Windows drive "C:\..." or "C:/...", or a UNC or
    // device path "\\...".
    private static boolean isAbsolute(String path) {
        if (path.startsWith("/") || path.startsWith("\\\\")) {
            return true;
        }
        if (path.length() < 3 || path.charAt(1) != ':') {
            return false;
        }
        char drive = Character.toUpperCase(path.charAt(0));
        char separator = path.charAt(2);
        return drive >= 'A' && drive <= 'Z' && (separator == '\\' || separator == '/');
    }

    // The command's first 200 bytes for the log, quoted, with the bytes
    // that are not printable ASCII (and the backslash) as \\xNN.
    static String quoted(byte[] command) {
        StringBuilder text = new StringBuilder("'");
        int shown = Math.min(command.length, 200);
        for (int i = 0; i < shown; i++) {
            int b = command[i] & 0xFF;
            if (b >= 0x20 && b < 0x7F && b != '\\') {
                text.append((char) b);
            } else {
                text.append(String.format(Locale.ROOT, "\\x%02x", b));
            }
        }
        return text.append(command.length > shown ? "'..." : "'").toString();
    }
}
