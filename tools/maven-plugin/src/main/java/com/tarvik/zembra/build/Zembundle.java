package com.tarvik.zembra.build;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * Runs the zembundle of an unpacked ZembraW release with a config file: the
 * build plugins hand it their settings under the keys of zembundle's config
 * file, so that every text reaches zembundle as it is, whatever a command
 * line would make of quotes or line ends.
 */
public final class Zembundle {

    private Zembundle() {}

    /** Why zembundle could not be found or run, or did not succeed. */
    public static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message);
        }
    }

    /** Whether the build runs on Windows, and so wants the Windows programs. */
    public static boolean onWindows() {
        return System.getProperty("os.name", "").startsWith("Windows");
    }

    /** The program name of the release's folder home, with ".exe" on Windows. */
    public static File program(File home, String name) {
        return new File(home, onWindows() ? name + ".exe" : name);
    }

    /**
     * Writes settings (key to value; a File as its absolute path, a Boolean
     * as true or false, a null left out) into configFile and runs home's zembundle with it; its
     * output goes to log, line by line.
     */
    public static void run(File home, Map<String, Object> settings, File configFile,
                           java.util.function.Consumer<String> log) throws Failure {
        File zembundle = program(home, "zembundle");
        if (!zembundle.isFile()) {
            throw new Failure("no " + zembundle.getName() + " in " + home
                              + ": set zembraHome to the folder of an unpacked ZembraW release");
        }
        try {
            File folder = configFile.getAbsoluteFile().getParentFile();
            Files.createDirectories(folder.toPath());
            try (Writer out = new OutputStreamWriter(Files.newOutputStream(configFile.toPath()),
                                                     StandardCharsets.UTF_8)) {
                out.write(json(settings));
            }
            List<String> command = new ArrayList<>();
            command.add(zembundle.getAbsolutePath());
            command.add("--config");
            command.add(configFile.getAbsolutePath());
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            process.getOutputStream().close();
            String output;
            try (InputStream in = process.getInputStream()) {
                output = new String(readAll(in), StandardCharsets.UTF_8);
            }
            int code = process.waitFor();
            for (String line : output.split("\\R")) {
                if (!line.isEmpty()) log.accept(line);
            }
            if (code != 0) {
                throw new Failure(zembundle + " failed with exit code " + code + ": " + output.trim());
            }
        } catch (IOException failure) {
            throw new Failure("cannot run " + zembundle + ": " + failure.getMessage());
        } catch (InterruptedException interrupted) {
            Thread.currentThread().interrupt();
            throw new Failure("interrupted while running " + zembundle);
        }
    }

    private static byte[] readAll(InputStream in) throws IOException {
        java.io.ByteArrayOutputStream bytes = new java.io.ByteArrayOutputStream();
        byte[] buffer = new byte[8192];
        for (int n; (n = in.read(buffer)) > 0;) bytes.write(buffer, 0, n);
        return bytes.toByteArray();
    }

    /** The settings as one JSON object of strings and, for the flags, booleans. */
    static String json(Map<String, Object> settings) {
        StringBuilder out = new StringBuilder("{");
        for (Map.Entry<String, Object> setting : settings.entrySet()) {
            Object value = setting.getValue();
            if (value == null) continue;
            if (out.length() > 1) out.append(',');
            out.append("\n  ");
            quote(setting.getKey(), out);
            out.append(": ");
            if (value instanceof Boolean) {
                out.append(value);
            } else {
                quote(value instanceof File ? ((File) value).getAbsolutePath() : value.toString(), out);
            }
        }
        return out.append("\n}\n").toString();
    }

    private static void quote(String text, StringBuilder out) {
        out.append('"');
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        out.append('"');
    }
}
