/* A mingw-w64 console program, linked with a build id (build.sh). */
#include <stdio.h>

int main(void) {
    puts("hello");
    return 0;
}
