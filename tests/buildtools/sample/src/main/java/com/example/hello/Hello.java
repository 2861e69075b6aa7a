package com.example.hello;

/** The sample application: one line, with the greeting the directives set. */
public class Hello {
    public static void main(String[] args) {
        System.out.println(System.getProperty("sample.greeting", "Hello") + " from the sample application "
                           + String.join(" ", args));
    }
}
