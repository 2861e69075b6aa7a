package testapps;

/** Ends the VM from main with System.exit(args[0]). */
public final class ExitMain {
    public static void main(String[] args) throws Exception {
        Report.exportFile();
        int code = Integer.parseInt(args[0]);
        Report.line("exiting with " + code);
        System.exit(code);
    }
}
