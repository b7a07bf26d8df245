#include <stdio.h>
#define MAX(a, b) ((a) > (b) ? (a) : (b))

/* A block comment
   over two lines */
static const char *names[] = {"alpha", "beta\n", NULL};

struct point { int x, y; };

int main(int argc, char **argv) {
    // line comment
    for (int i = 0; i < argc; ++i) {
        printf("%d: %s\n", i, argv[i]);
    }
    unsigned long mask = 0xFFul >> 2;
    return MAX(argc, 1) == 1 ? 0 : 'x';
}
