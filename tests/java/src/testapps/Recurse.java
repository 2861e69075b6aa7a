package testapps;

/**
 * Recurses as deep as its argument says and prints "depth N" on return;
 * with "overflow", recurses until the stack overflows and prints
 * "overflow N", the depth it reached.
 */
public final class Recurse {
    private static int reached;

    private static int down(int depth) {
        return depth == 0 ? 0 : 1 + down(depth - 1);
    }

    private static void deeper() {
        reached++;
        deeper();
    }

    public static void main(String[] args) {
        if (args[0].equals("overflow")) {
            try {
                deeper();
            } catch (StackOverflowError expected) {
                Report.line("overflow " + reached);
            }
            return;
        }
        Report.line("depth " + down(Integer.parseInt(args[0])));
    }
}
