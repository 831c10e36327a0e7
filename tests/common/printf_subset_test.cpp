// The subset formatter against the C library: every format of the table, with each of its
// argument sets, must print exactly what vsnprintf prints; formats outside the subset are
// refused before any argument is taken.
#include "report/printf_subset.h"

#include "common/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarsel::test {
namespace {

struct StringOut {
    std::string text;
    void Put(const char* data, size_t size) { text.append(data, size); }
    void Repeat(char c, size_t n) { text.append(n, c); }
};

__attribute__((format(printf, 1, 2))) std::string Subset(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StringOut out;
    FormatSubset(out, format, args);
    va_end(args);
    return out.text;
}

__attribute__((format(printf, 1, 2))) std::string Library(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Each line checks one format with one set of arguments against the C library.
#define EXPECT_SAME(...)                                                \
    do {                                                                \
        EXPECT_TRUE(IsSubsetFormat(FIRST(__VA_ARGS__, x)));             \
        EXPECT_EQ(Subset(__VA_ARGS__), Library(__VA_ARGS__)) << #__VA_ARGS__; \
    } while (0)
#define FIRST(a, ...) a

TEST(PrintfSubset, IntegersLikeTheLibrary) {
    for (unsigned v : {0u, 1u, 9u, 10u, 0xABCu, 65535u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_SAME("%u|%5u|%-5u|%05u|%.3u|%.0u|%8.3u", v, v, v, v, v, v, v);
        EXPECT_SAME("%X|%x|%08X|%-8X|%02X|%4X|%.2X|%*X|%-*X", v, v, v, v, v, v, v, 6, v, 6, v);
        EXPECT_SAME("%d|%5d|%-5d|%05d|%i|%.4d", static_cast<int>(v), static_cast<int>(v),
                    static_cast<int>(v), static_cast<int>(v), static_cast<int>(v),
                    static_cast<int>(v));
        // The h and hh conversions take the promoted int and print it cut to short or char,
        // which is what this line checks. Clang 14 and 15 flag an int passed to them as a
        // mismatch; the arguments are int on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#endif
        EXPECT_SAME("%hu|%hX|%hhu|%hhX|%hd|%hhd", v, v, v, v, static_cast<int>(v),
                    static_cast<int>(v));
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    }
    for (uint64_t v : {uint64_t{0}, uint64_t{0x123456789ABCDEF0}, ~uint64_t{0}}) {
        EXPECT_SAME("%lu|%lX|%016llX|%llu|%zu|%jX|%" PRIX64 "|%08" PRIx64, static_cast<unsigned long>(v),
                    static_cast<unsigned long>(v), static_cast<unsigned long long>(v),
                    static_cast<unsigned long long>(v), static_cast<size_t>(v),
                    static_cast<uintmax_t>(v), v, v);
        EXPECT_SAME("%ld|%lld|%zd|%jd", static_cast<long>(v), static_cast<long long>(v),
                    static_cast<ptrdiff_t>(v), static_cast<intmax_t>(v));
    }
    EXPECT_SAME("%d %d %-6d| %06d %.0d|%*d|%-*d|%*d", -1, -2147483647 - 1, -42, -42, 0, 5, -3, 5,
                -3, -5, 7);
}

TEST(PrintfSubset, StringsCharactersAndText) {
    EXPECT_SAME("plain text, no conversion");
    EXPECT_SAME("100%% sure, %s", "yes");
    for (const char* s : {"", "a", ".text", "exactly8", "longer than eight"}) {
        EXPECT_SAME("[%s][%8s][%-8s][%.3s][%-8.8s][%*s][%-*s][%.*s]", s, s, s, s, s, 3, s, 12, s,
                    2, s);
    }
    EXPECT_SAME("%*s[x]%*s", 0, "", 4, "");
    EXPECT_SAME("%.24s", "Thu Jan 01 00:00:00 1970\n");
    EXPECT_SAME("%c%c|%3c|%-3c|", 'a', 'Z', 'q', 'r');
    EXPECT_SAME("  %08X  %4u  %s (forwarder -> %s)\n", 0x1000u, 17u, "Name", "DLL.Func");
}

// FormatTo formats the subset itself; into a short buffer it must cut the text where
// snprintf cuts it (padding and zero fill too) and return the length it kept.
TEST(PrintfSubset, FormatToCutsLikeTheLibrary) {
    for (size_t capacity = 1; capacity <= 24; ++capacity) {
        char ours[32], theirs[32];
        std::memset(ours, '#', sizeof ours);
        size_t n = FormatTo(ours, capacity, "%-6s|%08X|%*s|%u", ".text", 0xABCu, 4, "", 7u);
        int full = std::snprintf(theirs, capacity, "%-6s|%08X|%*s|%u", ".text", 0xABCu, 4, "", 7u);
        EXPECT_STREQ(ours, theirs) << "capacity " << capacity;
        EXPECT_EQ(n, std::min(static_cast<size_t>(full), capacity - 1)) << "capacity " << capacity;
        EXPECT_EQ(ours[capacity], '#') << "wrote past capacity " << capacity;
    }
    char one[1] = {'x'};
    EXPECT_EQ(FormatTo(one, 1, "%s", "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
}

TEST(PrintfSubset, OtherConversionsAreLeftToTheLibrary) {
    for (const char* f : {"%p", "%f", "%e", "%g", "%o", "%#x", "%+d", "% d", "%ls", "%lc", "%n",
                          "%5%", "%.2c", "%", "trailing %", "%'d", "%Lf", "%q"}) {
        EXPECT_FALSE(IsSubsetFormat(f)) << f;
    }
    EXPECT_TRUE(IsSubsetFormat("%%"));
    EXPECT_TRUE(IsSubsetFormat("%-30s %08X"));
}

}  // namespace
}  // namespace tarsel::test
