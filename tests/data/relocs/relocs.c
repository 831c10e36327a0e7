/* Code and data that need relocations of many kinds: absolute addresses in data (base
   relocations in the image), calls to another object's function, and reads of another
   object's data and of a thread-local variable. */
extern int counter;
extern int bump(int by);
extern __declspec(thread) int perThread;

int *const counterAddress = &counter;
int (*const bumpAddress)(int) = bump;

__declspec(dllexport) int *where(void) { return &counter; }

__declspec(dllexport) int entry(void) {
    if (counter == 0x12345) return 7;
    counter += 2;
    perThread += 1;
    return bump(counter) + *counterAddress + bumpAddress(1);
}
