/* A freestanding x64 image with a load configuration directory, exception data for its
   functions and base relocations for its pointers. Built by build.sh with clang-15 and
   lld-link-15; no C runtime, its own entry point. */

typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;

/* The leading part of IMAGE_LOAD_CONFIG_DIRECTORY64, up to SEHandlerCount. */
struct load_config64 {
    u32 Size;
    u32 TimeDateStamp;
    u16 MajorVersion, MinorVersion;
    u32 GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout;
    u64 DeCommitFreeBlockThreshold, DeCommitTotalFreeThreshold, LockPrefixTable;
    u64 MaximumAllocationSize, VirtualMemoryThreshold, ProcessAffinityMask;
    u32 ProcessHeapFlags;
    u16 CSDVersion, DependentLoadFlags;
    u64 EditList, SecurityCookie, SEHandlerTable, SEHandlerCount;
};

static u64 cookie = 0x2B992DDFA232ull;

/* The linker points data directory entry 10 at this symbol. */
const struct load_config64 _load_config_used = {
    sizeof(struct load_config64),
    0x5F3A1B2C,
    3, 1,
    0x10, 0x200, 0x7530,
    0x1000, 0x20000, 0,
    0x7FFE0000, 0x100000, 0xF,
    0x40000,
    2, 0,
    0, (u64)&cookie, 0, 0,
};

static volatile int counter;

__attribute__((noinline)) static int step(int x) {
    volatile int buffer[16];
    for (int i = 0; i < 16; ++i) buffer[i] = x + i;
    return buffer[x & 15];
}

__attribute__((noinline)) static int twice(int x) { return step(x) + step(x + 1); }

typedef int (*fn)(int);
/* Absolute addresses: each needs a DIR64 base relocation. */
fn table[] = {step, twice};

int entry(void) {
    for (int i = 0; i < 2; ++i) counter += table[i](counter);
    return counter;
}
