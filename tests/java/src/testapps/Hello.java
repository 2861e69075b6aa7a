package testapps;

/** The smallest application: the benchmark's subject. */
public final class Hello {
    public static void main(String[] args) {
        System.out.println("Hello, world");
    }
}
