package testapps;

/** Lets an exception escape from main. */
public final class ThrowMain {
    public static void main(String[] args) throws Exception {
        Report.exportFile();
        Report.line("main throws");
        throw new IllegalStateException("thrown from main");
    }
}
