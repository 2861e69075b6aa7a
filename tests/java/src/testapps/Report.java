package testapps;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.util.List;
import java.util.Properties;
import java.util.TreeSet;

/**
 * Prints what a test application received, one "key=value" fact per line,
 * with every character outside printable ASCII written as a Unicode escape
 * so that the output is exact whatever the console's character set.
 */
final class Report {

    private Report() {
    }

    static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c < 0x20 || c >= 0x7f) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    static void line(String text) {
        System.out.println(escape(text));
        System.out.flush();
    }

    static void arguments(String[] args) {
        line("argc=" + args.length);
        for (int i = 0; i < args.length; i++) {
            line("arg[" + i + "]=" + args[i]);
        }
    }

    // The launcher's properties, the class path, and the copied environment.
    static void properties() {
        String[] fixed = {"tarvik.executable.path", "tarvik.socket", "tarvik.exportenv", "java.class.path"};
        for (String name : fixed) {
            String value = System.getProperty(name);
            if (value != null) {
                line("prop " + name + "=" + value);
            }
        }
        TreeSet<String> copied = new TreeSet<String>();
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("tarvik.copyenv.")) {
                copied.add(name);
            }
        }
        for (String name : copied) {
            line("prop " + name + "=" + System.getProperty(name));
        }
    }

    static void vmArguments() {
        List<String> input = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (int i = 0; i < input.size(); i++) {
            line("vmarg[" + i + "]=" + input.get(i));
        }
    }

    // The export file, when the launcher made one: whether it exists, and
    // the variables in it whose names begin with ZEMBRA_T_, read back with
    // Java's own properties reader.
    static void exportFile() throws IOException {
        String path = System.getProperty("tarvik.exportenv");
        if (path == null) {
            return;
        }
        File file = new File(path);
        line("exportfile exists=" + file.isFile());
        if (!file.isFile()) {
            return;
        }
        Properties exported = new Properties();
        InputStream in = new FileInputStream(file);
        try {
            exported.load(in);
        } finally {
            in.close();
        }
        for (String name : new TreeSet<String>(exported.stringPropertyNames())) {
            if (name.startsWith("ZEMBRA_T_")) {
                line("export " + name + "=" + exported.getProperty(name));
            }
        }
    }
}
