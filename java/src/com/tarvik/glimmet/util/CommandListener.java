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
import java.nio.channels.SocketChannel;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.SynchronousQueue;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import java.util.logging.SimpleFormatter;

/**
 * The receiving side of the single-instance command socket.
 *
 * <p>When a document is opened while the application already runs, a second
 * launcher started with {@code +SHELL} connects to 127.0.0.1 on the port of
 * the launcher's "socket" directive, sends the bytes {@code "open "}
 * followed by the document's absolute path, ends its side of the
 * connection and waits until the listener closes it. The launcher passes
 * that port to the application in the system property
 * {@value #PORT_PROPERTY}.
 *
 * <p>What a listener accepts, and from whom:
 * <ul>
 * <li>It binds to 127.0.0.1 only.
 * <li>Only a process of the user this application runs as may send. On
 *     Linux the listener looks up the connecting socket's owner in
 *     {@code /proc/net/tcp} and {@code /proc/net/tcp6}; on Windows it asks
 *     the launcher, which binds a native method of this class for that
 *     (the connecting process's token user). Where the owner cannot be
 *     told (Windows without the launcher's native, other systems, a peer
 *     that has already gone) every command is ignored.
 * <li>A command is {@code "open "} followed by an absolute path in either
 *     style ({@code /home/ann/a.txt}, {@code C:\Work\a.txt},
 *     {@code \\server\share\a.txt}) without control characters, at most
 *     {@link #MAX_COMMAND_BYTES} bytes in all, read until the peer ends
 *     its side, within the connection's time bound. The path bytes are
 *     decoded with the VM's default character set, as the launcher's
 *     arguments to main are.
 * </ul>
 * Everything else is ignored: counted ({@link #ignoredCommands()}) and
 * logged (level INFO, logger {@code com.tarvik.glimmet.util.CommandListener}).
 *
 * <p>Connections are served at once, each on a thread of its own, at most
 * {@link #MAX_CONNECTIONS} at a time (one more is closed at once), so an
 * idle or slow client never delays another's document. The handler is
 * called on one delivery thread, one document after the other, in the
 * order in which their commands were read; a handler that throws anything
 * is reported (level SEVERE) and the listener goes on. A failing
 * {@code accept} (for example when the process is out of descriptors) is
 * retried after a pause that grows up to two seconds.
 */
public final class CommandListener implements Closeable {

    /** System property in which the launcher passes the command socket's port. */
    public static final String PORT_PROPERTY = "tarvik.socket";
    /** Largest command accepted, in bytes. */
    public static final int MAX_COMMAND_BYTES = 64 * 1024;
    /** Time that one connection may take to deliver its whole command. */
    public static final int DEFAULT_TIMEOUT_MILLIS = 5000;
    /** Connections served at the same time; more are closed at once. */
    public static final int MAX_CONNECTIONS = 16;

    private static final long LONGEST_PAUSE_MILLIS = 2000;
    private static final Logger LOG = Logger.getLogger(CommandListener.class.getName());

    /** Receives the documents. Called on the listener's delivery thread. */
    public interface DocumentHandler {
        /** Asked to open the document at the given absolute path. */
        void open(String path);
    }

    private final ServerSocket server;
    private final DocumentHandler handler;
    private final int timeoutMillis;
    private final Thread acceptor;
    private final Thread deliverer;
    private final ThreadPoolExecutor connections;
    private final BlockingQueue<String> documents = new LinkedBlockingQueue<String>(MAX_CONNECTIONS * 4);
    private final AtomicInteger ignored = new AtomicInteger();

    private CommandListener(ServerSocket server, DocumentHandler handler, int timeoutMillis) {
        this.server = server;
        this.handler = handler;
        this.timeoutMillis = timeoutMillis;
        final String name = "command-listener-" + server.getLocalPort();
        this.acceptor = daemon(new Runnable() {
            @Override
            public void run() {
                acceptLoop();
            }
        }, name);
        this.deliverer = daemon(new Runnable() {
            @Override
            public void run() {
                deliverLoop();
            }
        }, name + "-delivery");
        final AtomicInteger count = new AtomicInteger();
        this.connections = new ThreadPoolExecutor(0, MAX_CONNECTIONS, 10, TimeUnit.SECONDS,
                new SynchronousQueue<Runnable>(), new ThreadFactory() {
                    @Override
                    public Thread newThread(Runnable body) {
                        return daemon(body, name + "-connection-" + count.incrementAndGet());
                    }
                });
    }

    private static Thread daemon(Runnable body, String name) {
        Thread thread = new Thread(body, name);
        thread.setDaemon(true);
        return thread;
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
            server.bind(new InetSocketAddress(InetAddress.getByAddress(new byte[] {127, 0, 0, 1}), port),
                    MAX_CONNECTIONS);
        } catch (IOException bindFailed) {
            server.close();
            throw bindFailed;
        }
        prepareJdkClasses();
        CommandListener listener = new CommandListener(server, handler, timeoutMillis);
        listener.deliverer.start();
        listener.acceptor.start();
        return listener;
    }

    /** The port the listener is bound to. */
    public int getPort() {
        return server.getLocalPort();
    }

    /**
     * How many connections were ignored so far: commands that are not
     * "open" and an absolute path, too long or too slow, from another
     * user, or beyond {@link #MAX_CONNECTIONS}.
     */
    public int ignoredCommands() {
        return ignored.get();
    }

    /** Stops accepting connections; commands not yet handed over are dropped. */
    @Override
    public void close() throws IOException {
        server.close();
        connections.shutdownNow();
        deliverer.interrupt();
    }

    private void acceptLoop() {
        long pause = 0;
        while (!server.isClosed()) {
            final Socket connection;
            try {
                connection = server.accept();
            } catch (Throwable failed) {
                if (server.isClosed()) {
                    return;
                }
                // Out of descriptors, for example: wait instead of spinning.
                pause = pause == 0 ? 50 : Math.min(pause * 2, LONGEST_PAUSE_MILLIS);
                log(Level.WARNING, "accept failed; trying again in " + pause + " ms: " + failed, null);
                try {
                    Thread.sleep(pause);
                } catch (InterruptedException stopped) {
                    return;
                }
                continue;
            }
            pause = 0;
            try {
                connections.execute(new Runnable() {
                    @Override
                    public void run() {
                        serve(connection);
                    }
                });
            } catch (Throwable busy) {
                // RejectedExecutionException, or no thread to be had.
                ignore("more than " + MAX_CONNECTIONS + " connections at once, or no thread: " + busy);
                closeQuietly(connection);
            }
        }
    }

    private void serve(Socket connection) {
        try {
            String reason = PeerCheck.reason(connection);
            if (reason != null) {
                ignore(reason);
                return;
            }
            byte[] command = readCommand(connection);
            if (command == null) {
                return;
            }
            String path = CommandProtocol.documentOf(command);
            if (path == null) {
                ignore("not \"open\" and an absolute path: " + CommandProtocol.quoted(command));
                return;
            }
            long left = timeoutMillis;
            if (!documents.offer(path, left, TimeUnit.MILLISECONDS)) {
                ignore("too many documents waiting for the handler");
            }
        } catch (InterruptedException stopped) {
            Thread.currentThread().interrupt();
        } catch (Throwable failed) {
            // The system short of descriptors or memory, for example.
            ignore("failed while serving: " + failed);
        } finally {
            closeQuietly(connection);
        }
    }

    private void deliverLoop() {
        for (;;) {
            String path;
            try {
                path = documents.take();
            } catch (InterruptedException stopped) {
                return;
            }
            try {
                handler.open(path);
            } catch (Throwable handlerFailed) {
                // The listener outlives a faulty handler call; the failure is
                // the application's, so it is shown rather than swallowed.
                log(Level.SEVERE, "the document handler failed on " + path, handlerFailed);
            }
        }
    }

    private void ignore(String reason) {
        ignored.incrementAndGet();
        log(Level.INFO, "command ignored: " + reason, null);
    }

    // A logging that fails (say, out of descriptors) must not end a thread
    // of the listener.
    private static void log(Level level, String message, Throwable thrown) {
        try {
            LOG.log(level, message, thrown);
        } catch (Throwable failed) {
            // Nowhere left to report it.
        }
    }

    private static void closeQuietly(Socket connection) {
        try {
            connection.close();
        } catch (Throwable ignoredClose) {
            // Nothing more to do with this connection.
        }
    }

    // Some of the JDK's classes that the listener needs open a file or a
    // socket the first time they are used, and stay unusable for good when
    // that first use fails (for want of descriptors, say). They are used
    // once here, while that still works: the formatting of a log record
    // (the time-zone data) and closing an open socket.
    private static void prepareJdkClasses() {
        try {
            new SimpleFormatter().format(new LogRecord(Level.INFO, ""));
            SocketChannel.open().close();
        } catch (Throwable failed) {
            // Then the first real use tries again.
        }
    }

    // The command's bytes up to the end of the stream, or null (counted as
    // ignored) when it is too long, too slow or unreadable.
    private byte[] readCommand(Socket connection) {
        long deadline = System.currentTimeMillis() + timeoutMillis;
        ByteArrayOutputStream command = new ByteArrayOutputStream();
        byte[] chunk = new byte[8192];
        try {
            InputStream in = connection.getInputStream();
            for (;;) {
                long left = deadline - System.currentTimeMillis();
                if (left <= 0) {
                    throw new SocketTimeoutException();
                }
                connection.setSoTimeout((int) Math.min(left, Integer.MAX_VALUE));
                int n = in.read(chunk);
                if (n < 0) {
                    return command.toByteArray();
                }
                if (command.size() + n > MAX_COMMAND_BYTES) {
                    ignore("longer than " + MAX_COMMAND_BYTES + " bytes");
                    return null;
                }
                command.write(chunk, 0, n);
            }
        } catch (SocketTimeoutException slow) {
            ignore("not finished within " + timeoutMillis + " ms");
        } catch (IOException unreadable) {
            ignore("unreadable: " + unreadable);
        }
        return null;
    }

    /**
     * Whether the process that owns the connection from 127.0.0.1:peerPort
     * to 127.0.0.1:listenerPort runs as this process's user. Bound by the
     * launcher on Windows, to this class (PeerCheck calls it).
     */
    static native boolean peerIsSameUser0(int peerPort, int listenerPort);
}
