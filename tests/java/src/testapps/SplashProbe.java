package testapps;

import java.awt.SplashScreen;
import java.io.File;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

/**
 * Reports the splash screen the runtime shows ("splash URL WIDTHxHEIGHT", or
 * "splash none"), then waits until the file named by the first argument
 * exists, opens a window, reports whether the splash screen is still visible
 * once the window is shown ("after frame: visible" or "after frame: closed")
 * and waits until the file named by the second argument exists. The test
 * looks at the screen while it waits.
 */
public final class SplashProbe {
    private SplashProbe() {}

    private static void waitFor(String path) throws InterruptedException {
        File gate = new File(path);
        for (int i = 0; i < 1200 && !gate.exists(); i++) {
            Thread.sleep(50);
        }
    }

    private static boolean visible(SplashScreen splash) {
        try {
            return splash.isVisible();
        } catch (IllegalStateException closed) {
            return false;
        }
    }

    public static void main(String[] args) throws Exception {
        SplashScreen splash = SplashScreen.getSplashScreen();
        if (splash == null) {
            System.out.println("splash none");
        } else {
            System.out.println("splash " + splash.getImageURL() + " " + splash.getSize().width + "x"
                    + splash.getSize().height);
        }
        System.out.flush();
        waitFor(args[0]);
        final JFrame[] frame = new JFrame[1];
        SwingUtilities.invokeAndWait(new Runnable() {
            @Override
            public void run() {
                frame[0] = new JFrame("Probe frame");
                frame[0].setSize(200, 100);
                frame[0].setLocation(0, 0);
                frame[0].setVisible(true);
            }
        });
        Thread.sleep(1000);
        System.out.println("after frame: " + (splash != null && visible(splash) ? "visible" : "closed"));
        System.out.flush();
        waitFor(args[1]);
        System.exit(0);
    }
}
