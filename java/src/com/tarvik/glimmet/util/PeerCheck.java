package com.tarvik.glimmet.util;

import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.Socket;
import java.nio.ByteOrder;
import java.nio.charset.Charset;
import java.util.Arrays;
import java.util.Locale;

/**
 * Whether the process at the far end of a command connection runs as this
 * application's user: on Linux from the kernel's socket tables, on Windows
 * through the launcher's native.
 */
final class PeerCheck {
    private PeerCheck() {
    }

    // Why the connecting process may not send, or null when it runs as this
    // application's user.
    static String reason(Socket connection) {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        if (os.startsWith("linux")) {
            return linuxReason(connection);
        }
        if (os.startsWith("windows")) {
            try {
                return CommandListener.peerIsSameUser0(connection.getPort(), connection.getLocalPort())
                        ? null : "the connecting process runs as another user, or cannot be told";
            } catch (UnsatisfiedLinkError noLauncher) {
                return "the connecting process's user cannot be told without the launcher";
            }
        }
        return "the connecting process's user cannot be told on " + os;
    }

    // Linux: the owner of the connection's far end, from the kernel's
    // socket tables.
    private static String linuxReason(Socket connection) {
        long me;
        try {
            me = effectiveUid();
        } catch (IOException unreadable) {
            return "this process's user cannot be told: " + unreadable;
        }
        byte[] peer = mapped(connection.getInetAddress().getAddress());
        byte[] local = mapped(connection.getLocalAddress().getAddress());
        for (String table : new String[] {"/proc/net/tcp", "/proc/net/tcp6"}) {
            Long owner;
            try {
                owner = ownerOf(table, peer, connection.getPort(), local, connection.getLocalPort());
            } catch (IOException unreadable) {
                continue;
            }
            if (owner != null) {
                return owner.longValue() == me ? null : "the connecting process runs as user " + owner;
            }
        }
        return "the connecting socket is not in the system's tables (gone already?)";
    }

    // The uid of the socket whose local end is (address, port) and whose
    // far end is (remoteAddress, remotePort), or null. Sockets without
    // an inode (closed, waiting out their time) name no real owner.
    private static Long ownerOf(String table, byte[] address, int port, byte[] remoteAddress, int remotePort)
            throws IOException {
        BufferedReader lines = new BufferedReader(
                new InputStreamReader(new FileInputStream(table), Charset.forName("US-ASCII")));
        try {
            lines.readLine();  // the column names
            for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
                String[] fields = line.trim().split("\\s+");
                if (fields.length < 10 || "0".equals(fields[9])) {
                    continue;
                }
                if (matches(fields[1], address, port) && matches(fields[2], remoteAddress, remotePort)) {
                    return Long.valueOf(fields[7]);
                }
            }
            return null;
        } finally {
            lines.close();
        }
    }

    // Whether "HEX:PORT" as the tables print it is the 16-byte address
    // and port. Each 32-bit word of the address is printed as the
    // number it is in memory, so its bytes come out in native order.
    private static boolean matches(String field, byte[] address, int port) {
        int colon = field.indexOf(':');
        if (colon < 0 || Integer.parseInt(field.substring(colon + 1), 16) != port) {
            return false;
        }
        String hex = field.substring(0, colon);
        if (hex.length() != 8 && hex.length() != 32) {
            return false;
        }
        byte[] bytes = new byte[hex.length() / 2];
        boolean little = ByteOrder.nativeOrder() == ByteOrder.LITTLE_ENDIAN;
        for (int word = 0; word < bytes.length / 4; word++) {
            long value = Long.parseLong(hex.substring(word * 8, word * 8 + 8), 16);
            for (int i = 0; i < 4; i++) {
                int shift = little ? 8 * i : 8 * (3 - i);
                bytes[word * 4 + i] = (byte) (value >>> shift);
            }
        }
        return Arrays.equals(mapped(bytes), address);
    }

    // An address as 16 bytes: IPv4 as ::ffff:a.b.c.d.
    private static byte[] mapped(byte[] address) {
        if (address.length == 16) {
            return address;
        }
        byte[] bytes = new byte[16];
        bytes[10] = (byte) 0xFF;
        bytes[11] = (byte) 0xFF;
        System.arraycopy(address, 0, bytes, 12, 4);
        return bytes;
    }

    private static long effectiveUid() throws IOException {
        BufferedReader lines = new BufferedReader(
                new InputStreamReader(new FileInputStream("/proc/self/status"), Charset.forName("US-ASCII")));
        try {
            for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                if (line.startsWith("Uid:")) {
                    // real, effective, saved, file-system
                    return Long.parseLong(line.substring(4).trim().split("\\s+")[1]);
                }
            }
        } finally {
            lines.close();
        }
        throw new IOException("no Uid line in /proc/self/status");
    }
}
