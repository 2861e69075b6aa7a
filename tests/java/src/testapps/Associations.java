package testapps;

import com.tarvik.glimmet.util.FileAssociation;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

/**
 * Runs the association operations its arguments name, in order, for the
 * content type of the property zembra.assoc.type (null when absent), the
 * extension of zembra.assoc.ext and the icon of zembra.assoc.icon (default
 * empty), with the launcher's own path; prints one line for each: "check=",
 * "add=" or "remove=" and the answer. The argument "window" shows a window
 * titled "Associations" and waits to be ended.
 */
public final class Associations {
    private Associations() {
    }

    public static void main(String[] args) throws Exception {
        String type = System.getProperty("zembra.assoc.type");
        String extension = System.getProperty("zembra.assoc.ext");
        String icon = System.getProperty("zembra.assoc.icon", "");
        String program = FileAssociation.launcherPath();
        for (String operation : args) {
            if (operation.equals("check")) {
                Report.line("check=" + FileAssociation.isRegistered(type, extension, icon, program));
            } else if (operation.equals("add")) {
                Report.line("add=" + FileAssociation.register(type, extension, icon, program));
            } else if (operation.equals("remove")) {
                Report.line("remove=" + FileAssociation.unregister(type, extension));
            } else if (operation.equals("window")) {
                SwingUtilities.invokeAndWait(new Runnable() {
                    @Override
                    public void run() {
                        JFrame frame = new JFrame("Associations");
                        frame.setSize(200, 100);
                        frame.setVisible(true);
                    }
                });
                Thread.sleep(60000);
            } else {
                throw new IllegalArgumentException(operation);
            }
        }
    }
}
