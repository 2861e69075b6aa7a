package testapps;

import com.tarvik.glimmet.util.FileAssociation;

/** Checks, registers and checks again a file association through the launcher's natives. */
public final class Associate {
    public static void main(String[] args) {
        String program = FileAssociation.launcherPath();
        if (program == null) {
            program = "/no/launcher";
        }
        Report.line("available=" + FileAssociation.isAvailable());
        Report.line("check before=" + FileAssociation.isRegistered("text/plain", "zembratest", ",1", program));
        Report.line("register=" + FileAssociation.register("text/plain", "zembratest", ",1", program));
        Report.line("check after=" + FileAssociation.isRegistered("text/plain", ".zembratest", ",1", program));
        Report.line("check null type=" + FileAssociation.isRegistered(null, "zembratest", ",1", program));
    }
}
