package testapps;

/** Prints its arguments, the launcher's properties and the VM's input arguments. */
public final class PrintArgs {
    public static void main(String[] args) throws Exception {
        Report.arguments(args);
        Report.properties();
        Report.exportFile();
        Report.vmArguments();
    }
}
