/* A 32-bit object with relocations, a static function and a data symbol. */
extern int printf(const char *format, ...);

static const char greeting[] = "hello from i686";

static int twice(int x) { return 2 * x; }

int sample_entry(int value) {
    printf("%s %d\n", greeting, twice(value));
    return value;
}
