/* The other object of the image: the data and the function that relocs.c refers to, and
   the TLS index that thread-local accesses read (the C run-time's, in a full program). */
int counter = 40;
__declspec(thread) int perThread = 1;
unsigned int _tls_index;

int bump(int by) { return counter += by; }
