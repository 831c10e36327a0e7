/* A second, small function for the ARM libraries built by build.sh. */
int arm_add(int a, int b) { return a + b; }
