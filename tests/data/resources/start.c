/* The smallest entry point: the image exists only to carry its resources. */
int start(void) { return 0; }
