package testapps;

/**
 * Returns from main while a non-daemon thread still runs. The thread ends
 * the VM with System.exit(args[0]) when an argument is given, and otherwise
 * simply ends.
 */
public final class LingeringThread {
    public static void main(final String[] args) throws Exception {
        Report.exportFile();
        Thread worker = new Thread(new Runnable() {
            @Override
            public void run() {
                try {
                    Thread.sleep(500);
                } catch (InterruptedException interrupted) {
                    Thread.currentThread().interrupt();
                }
                if (args.length > 0) {
                    int code = Integer.parseInt(args[0]);
                    Report.line("thread exiting with " + code);
                    System.exit(code);
                }
                Report.line("thread done");
            }
        }, "lingering");
        worker.start();
        Report.line("main returns");
    }
}
