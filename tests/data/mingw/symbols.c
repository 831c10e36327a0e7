/* A small image without the C runtime: two functions with unwind data and a few
   symbols, linked by GNU ld, which keeps the COFF symbol table in the image. */
__attribute__((noinline)) static int helper_with_a_long_name(int x) { return x * 3 + 1; }
__attribute__((noinline)) int tarsel_add(int a, int b) { return helper_with_a_long_name(a) + b; }
int start(void) { return tarsel_add(1, 2); }
