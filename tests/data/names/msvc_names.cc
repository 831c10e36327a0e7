// A small DLL in the Microsoft ABI for the name-table tests, built without any C runtime:
// Microsoft-decorated C++ exports, a forwarder (from the link line), an import by name and
// one by ordinal from helper.dll, and a delay-loaded import from late.dll.
extern "C" __declspec(dllimport) int helper_value(int);
extern "C" __declspec(dllimport) int helper_by_ordinal(int);
extern "C" __declspec(dllimport) int late_value(int);

// The linker's delay-load thunks call this helper to bind an import on first use; the
// tests only read the tables, so it binds nothing.
extern "C" void* __stdcall __delayLoadHelper2(const void*, void**) { return nullptr; }

namespace demo {
__declspec(dllexport) int scale(int value) { return helper_value(value) * 3; }

struct __declspec(dllexport) Counter {
    int next();
    static int created;
};
int Counter::next() {
    ++created;
    return late_value(created) + helper_by_ordinal(created);
}
int Counter::created = 0;
}  // namespace demo

extern "C" __declspec(dllexport) int plain(int x) { return x + 1; }

extern "C" int __stdcall DllEntry(void*, unsigned long, void*) { return 1; }
