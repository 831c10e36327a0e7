// Inline functions and templates become COMDAT sections; a weak symbol is a weak external.
template <class T> T twice(T v) { return v + v; }
inline int counter() { static int n; return ++n; }
extern "C" int __attribute__((weak)) optional_hook(int);
extern "C" int objects_entry(int x) {
    int r = twice(x) + counter();
    if (optional_hook) r += optional_hook(x);
    return r + static_cast<int>(twice(2.5));
}
