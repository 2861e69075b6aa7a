package com.tarvik.glimmet.util;

import java.io.ByteArrayOutputStream;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.Charset;

/**
 * The receiving side of the single-instance command socket.
 *
 * <p>When a document is opened while the application already runs, a second
 * launcher started with {@code +SHELL} connects to 127.0.0.1 on the port of
 * the launcher's "socket" directive, sends the bytes {@code "open "}
 * followed by the document's absolute path, and closes the connection. The
 * launcher passes that port to the application in the system property
 * {@value #PORT_PROPERTY}.
 *
 * <p>A listener binds to 127.0.0.1 only and accepts connections on one
 * daemon thread, one connection after the other, so documents reach the
 * handler in the order in which their connections arrived. A connection is
 * read until the peer closes it; a command longer than
 * {@link #MAX_COMMAND_BYTES} bytes, a peer that does not finish within the
 * read timeout, and every command other than "open" followed by a path are
 * dropped without a word, and the listener goes on with the next
 * connection. The path bytes are decoded with the VM's default character
 * set, as the launcher's arguments to main are.
 */
public final class CommandListener implements Closeable {

    /** System property in which the launcher passes the command socket's port. */
    public static final String PORT_PROPERTY = "tarvik.socket";
    /** Largest command accepted, in bytes. */
    public static final int MAX_COMMAND_BYTES = 64 * 1024;
    /** Time that one connection may take to deliver its whole command. */
    public static final int DEFAULT_TIMEOUT_MILLIS = 5000;

    private static final byte[] OPEN = {'o', 'p', 'e', 'n', ' '};

    /** Receives the documents. Called on the listener's thread. */
    public interface DocumentHandler {
        /** Asked to open the document at the given absolute path. */
        void open(String path);
    }

    private final ServerSocket server;
    private final DocumentHandler handler;
    private final int timeoutMillis;
    private final Thread thread;

    private CommandListener(ServerSocket server, DocumentHandler handler, int timeoutMillis) {
        this.server = server;
        this.handler = handler;
        this.timeoutMillis = timeoutMillis;
        this.thread = new Thread(new Runnable() {
            @Override
            public void run() {
                acceptLoop();
            }
        }, "command-listener-" + server.getLocalPort());
        this.thread.setDaemon(true);
    }

    /**
     * Starts listening on the port that the launcher passed in
     * {@value #PORT_PROPERTY}.
     *
     * @return the running listener, or null when the property is not set
     *     (the launcher was given no "socket" directive, or the application
     *     runs without the launcher)
     * @throws IllegalStateException when the property is not a port number
     *     from 1 to 65535
     * @throws IOException when the port cannot be bound, typically because
     *     another instance already listens on it
     */
    public static CommandListener startFromProperty(DocumentHandler handler) throws IOException {
        String text = System.getProperty(PORT_PROPERTY);
        if (text == null) {
            return null;
        }
        int port;
        try {
            port = Integer.parseInt(text.trim());
        } catch (NumberFormatException notNumber) {
            throw new IllegalStateException(PORT_PROPERTY + " is not a port number: '" + text + "'");
        }
        if (port < 1 || port > 65535) {
            throw new IllegalStateException(PORT_PROPERTY + " is not a port number: '" + text + "'");
        }
        return start(port, handler, DEFAULT_TIMEOUT_MILLIS);
    }

    /**
     * Starts listening on 127.0.0.1 at the given port (0 picks a free one,
     * see {@link #getPort()}).
     *
     * @param timeoutMillis time that one connection may take to deliver its
     *     whole command before it is dropped; at least 1
     * @throws IOException when the port cannot be bound
     */
    public static CommandListener start(int port, DocumentHandler handler, int timeoutMillis) throws IOException {
        if (handler == null) {
            throw new NullPointerException("handler");
        }
        if (timeoutMillis < 1) {
            throw new IllegalArgumentException("timeoutMillis must be at least 1");
        }
        ServerSocket server = new ServerSocket();
        try {
            server.bind(new InetSocketAddress(InetAddress.getByAddress(new byte[] {127, 0, 0, 1}), port));
        } catch (IOException bindFailed) {
            server.close();
            throw bindFailed;
        }
        CommandListener listener = new CommandListener(server, handler, timeoutMillis);
        listener.thread.start();
        return listener;
    }

    /** The port the listener is bound to. */
    public int getPort() {
        return server.getLocalPort();
    }

    /** Stops accepting connections; a command being read is dropped. */
    @Override
    public void close() throws IOException {
        server.close();
    }

    private void acceptLoop() {
        while (!server.isClosed()) {
            Socket connection;
            try {
                connection = server.accept();
            } catch (IOException closedOrFailed) {
                if (server.isClosed()) {
                    return;
                }
                continue;
            }
            String path = null;
            try {
                path = readDocument(connection);
            } catch (IOException unreadable) {
                // A peer that resets, stalls or sends too much: drop its command.
            } finally {
                try {
                    connection.close();
                } catch (IOException ignored) {
                    // Nothing more to do with this connection.
                }
            }
            if (path != null) {
                deliver(path);
            }
        }
    }

    private void deliver(String path) {
        try {
            handler.open(path);
        } catch (RuntimeException handlerFailed) {
            // The listener outlives a faulty handler call; the failure is the
            // application's, so it is shown rather than swallowed.
            handlerFailed.printStackTrace();
        }
    }

    // The document named by the connection's command, or null when the
    // command is not "open" followed by a path.
    private String readDocument(Socket connection) throws IOException {
        long deadline = System.currentTimeMillis() + timeoutMillis;
        InputStream in = connection.getInputStream();
        ByteArrayOutputStream command = new ByteArrayOutputStream();
        byte[] chunk = new byte[8192];
        for (;;) {
            long left = deadline - System.currentTimeMillis();
            if (left <= 0) {
                throw new SocketTimeoutException("command not finished in time");
            }
            connection.setSoTimeout((int) Math.min(left, Integer.MAX_VALUE));
            int n = in.read(chunk);
            if (n < 0) {
                break;
            }
            if (command.size() + n > MAX_COMMAND_BYTES) {
                throw new IOException("command longer than " + MAX_COMMAND_BYTES + " bytes");
            }
            command.write(chunk, 0, n);
        }
        byte[] bytes = command.toByteArray();
        if (bytes.length <= OPEN.length) {
            return null;
        }
        for (int i = 0; i < OPEN.length; i++) {
            if (bytes[i] != OPEN[i]) {
                return null;
            }
        }
        return new String(bytes, OPEN.length, bytes.length - OPEN.length, Charset.defaultCharset());
    }
}
