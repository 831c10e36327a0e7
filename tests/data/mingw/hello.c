/* A small console program: imports from the C runtime and KERNEL32, thread-local data,
   base relocations and a few exports, so that its report shows the common blocks. */
#include <stdio.h>
#include <windows.h>

__declspec(dllexport) int tarsel_answer(void) { return 42; }
__declspec(dllexport) const char* tarsel_greeting(void) { return "hello"; }

static __thread int counter;

int main(int argc, char** argv) {
    counter += argc;
    printf("%s %d %lu\n", tarsel_greeting(), tarsel_answer() + counter,
           (unsigned long)GetCurrentProcessId());
    (void)argv;
    return 0;
}
