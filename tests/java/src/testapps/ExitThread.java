package testapps;

/** Ends the VM with System.exit(args[0]) from another thread while main waits. */
public final class ExitThread {
    public static void main(String[] args) throws Exception {
        Report.exportFile();
        final int code = Integer.parseInt(args[0]);
        Thread exiter = new Thread(new Runnable() {
            @Override
            public void run() {
                Report.line("thread exiting with " + code);
                System.exit(code);
            }
        }, "exiter");
        exiter.start();
        Report.line("main waiting");
        for (;;) {
            Thread.sleep(1000);
        }
    }
}
