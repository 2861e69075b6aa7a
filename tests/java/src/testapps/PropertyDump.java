package testapps;

import java.util.TreeSet;

/** Prints every system property, "name=value", in name order. */
public final class PropertyDump {
    public static void main(String[] args) {
        for (String name : new TreeSet<String>(System.getProperties().stringPropertyNames())) {
            Report.line(name + "=" + System.getProperty(name));
        }
    }
}
