/* A freestanding image with Control Flow Guard: an indirect call through a table of
   address-taken functions, a stack cookie of its own and, on i386, a registered exception
   handler. Built by build.sh for x64, i386, ARM64 and ARMv7 with clang-15 and lld-link-15;
   no C runtime, its own entry point. The load configuration is in loadcfg.S. */

typedef unsigned long long u64;

/* The value the load configuration's SecurityCookie points at. */
#ifdef _WIN64
u64 __security_cookie = 0x2B992DDFA232ull;
#else
unsigned __security_cookie = 0xBB40E64E;
#endif

/* What the guard check pointers lead to: a check that lets every target through. */
static void guard_check(void) {}
void (*__guard_check_icall_fptr)(void) = guard_check;
void (*__guard_dispatch_icall_fptr)(void) = guard_check;

static volatile int counter;

__attribute__((noinline)) static int step(int x) {
    volatile int buffer[16];
    for (int i = 0; i < 16; ++i) buffer[i] = x + i;
    return buffer[x & 15];
}

__attribute__((noinline)) static int twice(int x) { return step(x) + step(x + 1); }

typedef int (*fn)(int);
/* Address-taken functions: both land in the guard function table. */
fn table[] = {step, twice};

#if defined(__i386__)
/* A handler in the image's SafeSEH table. */
int handler(void *record, void *frame, void *context, void *dispatch) {
    (void)record, (void)frame, (void)context, (void)dispatch;
    return 1;
}
__asm__(".safeseh _handler");
#endif

int entry(void) {
    for (int i = 0; i < 2; ++i) counter += table[i](counter);
    return counter;
}
