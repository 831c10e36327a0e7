// A small DLL for the name-table tests, built without the C runtime: C and C++ exports, a
// forwarder (from mingw_exports.def) and two imports from KERNEL32.
extern "C" __declspec(dllimport) unsigned long __stdcall GetTickCount(void);
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);

namespace demo {
__declspec(dllexport) int scale(int value) { return value * 3; }
__declspec(dllexport) long total(const int* values, unsigned count) {
    long sum = 0;
    for (unsigned i = 0; i < count; ++i) sum += values[i];
    return sum;
}
}  // namespace demo

extern "C" __declspec(dllexport) unsigned long plain_ticks(void) {
    return GetTickCount() + GetCurrentProcessId();
}

extern "C" int __stdcall DllEntry(void*, unsigned long, void*) { return 1; }
