package zembrademo;

import com.tarvik.glimmet.util.CommandListener;
import com.tarvik.glimmet.util.FileAssociation;
import java.awt.BorderLayout;
import java.awt.GraphicsEnvironment;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import javax.swing.DefaultListModel;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JScrollPane;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * The ZembraW demo: shows what the launcher handed to the application (its
 * own path, the arguments, the copied environment), asks the launcher's
 * natives about a file association, and receives documents that later
 * starts with +SHELL forward over the command socket.
 *
 * <pre>
 *   ZembraDemo [documents...]          print what the launcher passed, then exit
 *   ZembraDemo --listen [documents...] also wait up to 30 s for one forwarded document
 *   ZembraDemo --window [documents...] show it in a window that collects documents
 * </pre>
 */
public final class DemoApp {

    private static final String EXTENSION = "zdemo";

    public static void main(String[] args) throws Exception {
        boolean listen = false;
        boolean window = false;
        List<String> documents = new ArrayList<String>();
        for (String arg : args) {
            if (arg.equals("--listen")) {
                listen = true;
            } else if (arg.equals("--window")) {
                window = true;
            } else {
                documents.add(arg);
            }
        }
        List<String> report = describe(documents);
        for (String line : report) {
            System.out.println(line);
        }
        if (window && !GraphicsEnvironment.isHeadless()) {
            showWindow(report);
        } else if (window) {
            System.out.println("No display: --window needs DISPLAY to be set.");
        } else if (listen) {
            waitForOneDocument();
        }
    }

    private static List<String> describe(List<String> documents) {
        List<String> lines = new ArrayList<String>();
        String program = FileAssociation.launcherPath();
        lines.add("ZembraW demo on Java " + System.getProperty("java.version") + " ("
                + System.getProperty("java.vm.name") + ")");
        lines.add("  started by:      " + (program != null ? program : "no launcher (plain java)"));
        lines.add("  class path:      " + System.getProperty("java.class.path"));
        lines.add("  max heap:        " + Runtime.getRuntime().maxMemory() / (1024 * 1024) + " MiB");
        lines.add("  user (copyenv):  " + System.getProperty("tarvik.copyenv.USER", "(not set)"));
        lines.add("  documents:       " + (documents.isEmpty() ? "(none)" : documents.toString()));
        lines.add("  command socket:  port " + System.getProperty(CommandListener.PORT_PROPERTY, "(none)"));
        String self = program != null ? program : "ZembraDemo";
        lines.add("  association natives bound: " + FileAssociation.isAvailable());
        lines.add("  ." + EXTENSION + " documents open with this program: "
                + FileAssociation.isRegistered("application/x-zembra-demo", EXTENSION, ",0", self));
        return lines;
    }

    private static void waitForOneDocument() throws IOException, InterruptedException {
        final CountDownLatch received = new CountDownLatch(1);
        CommandListener listener = CommandListener.startFromProperty(new CommandListener.DocumentHandler() {
            @Override
            public void open(String path) {
                System.out.println("Received a document from another start: " + path);
                received.countDown();
            }
        });
        if (listener == null) {
            System.out.println("No socket directive: nothing to listen on.");
            return;
        }
        System.out.println("Listening on 127.0.0.1:" + listener.getPort() + " for a document...");
        if (!received.await(30, TimeUnit.SECONDS)) {
            System.out.println("No document arrived.");
        }
        listener.close();
    }

    private static void showWindow(final List<String> report) throws Exception {
        final DefaultListModel<String> model = new DefaultListModel<String>();
        for (String line : report) {
            model.addElement(line);
        }
        SwingUtilities.invokeAndWait(new Runnable() {
            @Override
            public void run() {
                JFrame frame = new JFrame("ZembraW demo");
                frame.setDefaultCloseOperation(WindowConstants.EXIT_ON_CLOSE);
                frame.add(new JLabel(" Documents opened with +SHELL appear below."), BorderLayout.NORTH);
                frame.add(new JScrollPane(new JList<String>(model)), BorderLayout.CENTER);
                frame.setSize(720, 320);
                frame.setLocationByPlatform(true);
                frame.setVisible(true);
            }
        });
        CommandListener.startFromProperty(new CommandListener.DocumentHandler() {
            @Override
            public void open(final String path) {
                SwingUtilities.invokeLater(new Runnable() {
                    @Override
                    public void run() {
                        model.addElement("  opened: " + path);
                    }
                });
            }
        });
    }
}
