/* A mingw-w64 console program with thread-local data and a TLS callback, so that the image
   has a TLS directory with a callback array. Built by build.sh for i686 and x86_64. */
#include <windows.h>

__thread int perThread = 42;
static volatile int attached;

static void NTAPI on_tls(PVOID module, DWORD reason, PVOID reserved) {
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) attached = 1;
}

/* The loader calls the pointers in .CRT$XL* between .CRT$XLA and .CRT$XLZ. */
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK tls_callback = on_tls;

int main(void) { return perThread + attached; }
