package demo;

import java.util.List;

/** Javadoc with {@code code}. */
@FunctionalInterface
public interface Mapper<T, R> {
    R apply(T value);
}

public class Main {
    private static final int LIMIT = 10;

    public static void main(String[] args) throws Exception {
        List<String> items = List.of("a", "b");
        for (var item : items) {
            System.out.println(item + LIMIT + 'c' + 1.5f);
        }
        Mapper<String, Integer> len = String::length;
        int n = items.isEmpty() ? 0 : len.apply(items.get(0));
        String block = """
            text block
            """;
    }
}
