/* A tiny x64 executable with no C runtime, linked with /DEBUG so that its debug directory
   holds a CODEVIEW (RSDS) entry pointing at its program database. */
static volatile int counter;

int entry(void) {
    for (int i = 0; i < 3; ++i) counter += i;
    return counter;
}
