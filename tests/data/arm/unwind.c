/* Functions whose unwind data the ARM64 and ARMv7 compilers write in both forms: packed
 * into the runtime function entry (small, regular frames) and as .xdata records (large
 * frames, many saved registers, variable-sized frames). Built by build.sh. */
typedef unsigned long size_type;

/* The images are read, never run: a stub stands in for the run-time library's stack probe,
 * which large and variable-sized frames call. */
#if defined(__aarch64__)
__attribute__((naked)) void __chkstk(void) { __asm__ volatile("ret"); }
#else
__attribute__((naked)) void __chkstk(void) { __asm__ volatile("bx lr"); }
#endif

__declspec(noinline) int leaf(int x) { return x * 3 + 1; }

__declspec(noinline) int small_frame(int x) {
    volatile int a[4];
    for (int i = 0; i < 4; ++i) a[i] = leaf(x + i);
    return a[0] + a[3];
}

__declspec(noinline) int many_registers(int a, int b, int c, int d) {
    int r = 0;
    for (int i = 0; i < a; ++i) {
        r += leaf(i) * b + leaf(r) * c + leaf(d) * i + leaf(a ^ b) + leaf(c ^ d);
        b = leaf(b) + r;
        c = leaf(c) - r;
        d = leaf(d) ^ r;
    }
    return r + b + c + d;
}

__declspec(noinline) int large_frame(int x) {
    volatile char buffer[70000];
    buffer[x & 0xFFFF] = (char)x;
    return buffer[(x >> 1) & 0xFFFF] + leaf(x);
}

__declspec(noinline) int variable_frame(int n) {
    volatile char* p = __builtin_alloca((size_type)n);
    p[0] = (char)n;
    return p[n - 1] + leaf(n);
}

int entry(void) {
    return small_frame(1) + many_registers(3, 4, 5, 6) + large_frame(7) + variable_frame(9);
}
