// Symbol name presentation: demangling, undecoration, the plain-identifier test and the
// terminal-safe form of names read from the file.
#include "names/symbol_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/options.h"
#include "names/undecorate.h"
#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

// Checks how a stored symbol name becomes printed text, from single calls up to runs of the whole
// tool. PresentSymbolName takes no switches as arguments, so a test that needs particular ones
// installs an OptionsRecord through ScopedOptions before calling it. Names that start with '?'
// depend on the function pointers in OptionalServices, which one test clears and has to put back
// for the tests after it. The Undecorate tests call UnDecorateSymbolName directly to pin down its
// buffer limits, flags and error numbers.
struct PresentCase {
    const char* name;
    int demangle;
    int debugLevel;
    const char* expected;
};

TEST(SymbolNames, PresentedForms) {
    // The two switches act together: "?bad" prints as stored at debug level 0 and as failure text
    // at level 1, but with demangling off a '?' name stays raw even at level 1.
    const PresentCase cases[] = {
        {"_Z3fooi", 1, 0, "foo(int)"},
        {"_ZN2ns5Klass6methodEPKc", 1, 0, "ns::Klass::method(char const*)"},
        {"_Z3fooi", 0, 0, "_Z3fooi"},
        // Plain names are tried as type encodings.
        {"i", 1, 0, "int"},
        {"v", 1, 0, "void"},
        {"x", 1, 0, "long long"},
        {"3foo", 1, 0, "foo"},
        {"main", 1, 0, "main"},
        {"ExitProcess", 1, 0, "ExitProcess"},
        {"", 1, 0, ""},
        {"_GLOBAL__I_main", 1, 0, "global constructors keyed to main"},
        {"_GLOBAL__D__Z3fooi", 1, 0, "global destructors keyed to foo(int)"},
        // Characters outside the plain set keep a name from the demangler.
        {"_Z3fooi@8", 1, 0, "_Z3fooi@8"},
        {"_Z3foo i", 1, 0, "_Z3foo i"},
        // Microsoft names go to the undecoration service.
        {"?foo@@YAXH@Z", 1, 0, "void __cdecl foo(int)"},
        {"?bar@C@@QAEHXZ", 1, 0, "public: int __thiscall C::bar(void)"},
        {"?foo@@YAXH@Z", 0, 1, "?foo@@YAXH@Z"},
        {"?bad", 1, 0, "?bad"},
        {"?bad", 1, 1, "fail 13 on '?bad'"},
        {"?foo@@YAXH@Zjunk", 1, 2, "fail 13 on '?foo@@YAXH@Zjunk'"},
    };
    for (const PresentCase& c : cases) {
        // Built inside the loop, so a case sees its own two switches and the defaults for all
        // other options.
        OptionsRecord o;
        o.demangleNames = c.demangle;
        o.debugLevel = c.debugLevel;
        ScopedOptions scoped(o);
        EXPECT_STREQ(PresentSymbolName(c.name), c.expected)
            << "name '" << c.name << "' demangle " << c.demangle << " debug " << c.debugLevel;
    }
}

TEST(SymbolNames, UnchangedNamesAreTheCallersOwnText) {
    // The '@' keeps this name from the demangler. EXPECT_EQ on two char pointers compares
    // addresses, so an equal copy in another buffer would fail here.
    const char* raw = "GetModuleHandleA@4";
    EXPECT_EQ(PresentSymbolName(raw), raw);
}

TEST(SymbolNames, MicrosoftNamesWithoutTheServicePrintAsStored) {
    OptionsRecord o;
    o.debugLevel = 1;
    ScopedOptions scoped(o);
    // The service table is global, so it is saved whole and restored at the end. The checks in
    // between are EXPECT, not ASSERT, because an early return would leave the null pointer in
    // place for later tests.
    OptionalServicesRecord saved = OptionalServices;
    OptionalServices.undecorateSymbolName = nullptr;
    EXPECT_STREQ(PresentSymbolName("?foo@@YAXH@Z"), "?foo@@YAXH@Z");
    // Debug level 1 would give "fail 13 on '?bad'" if the service were there. Without it no
    // failure is reported, only the stored name.
    EXPECT_STREQ(PresentSymbolName("?bad"), "?bad");
    OptionalServices = saved;
}

TEST(SymbolNames, FailureTextIsCutToTheBuffer) {
    OptionsRecord o;
    o.debugLevel = 1;
    ScopedOptions scoped(o);
    std::string name = "?" + std::string(2000, 'x');
    // The text stops at 1023 characters: the 12 of "fail 13 on '" and then the first 1011 of the
    // name's 2001. The closing quote is lost in the cut.
    std::string expected = ("fail 13 on '" + name).substr(0, 1023);
    EXPECT_EQ(std::string(PresentSymbolName(name.c_str())), expected);
}

// A name whose substitutions double the text at every level.
std::string ExplosiveName(int levels) {
    // Digits for the numbered substitutions: level 0 uses "S_", level 1 "S0_", level 2 "S1_" and
    // so on. With 36 digits the scheme holds up to 37 levels; 36 levels end at "SY_".
    const std::string subs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name = "_Z1fI1AIiiE";
    for (int i = 0; i < levels; ++i) {
        std::string sub = i == 0 ? "S_" : "S" + subs.substr(i - 1, 1) + "_";
        name += "S_I" + sub + sub + "E";
    }
    return name + "EvT_";
}

TEST(SymbolNames, ExplosiveItaniumNamePrintsAsStored) {
    // Twelve levels make a stored name of 133 characters, so the shown text must exceed 532. This
    // proves that the pattern does demangle and expand, and that the larger name below is refused
    // for its size rather than its form.
    std::string modest = ExplosiveName(12);
    EXPECT_GT(std::strlen(PresentSymbolName(modest.c_str())), 4 * modest.size());
    // Far beyond the limit the name prints as stored instead of growing without bound.
    std::string name = ExplosiveName(36);
    // A pointer comparison again: on refusal the caller gets its own text back, not a partial
    // result.
    EXPECT_EQ(PresentSymbolName(name.c_str()), name.c_str());
    // A very long name is not given to the demangler at all.
    std::string longName = "_Z" + std::to_string(100000) + std::string(100000, 'a');
    EXPECT_EQ(PresentSymbolName(longName.c_str()), longName.c_str());
}

TEST(SymbolNames, PlainIdentifiers) {
    // The empty name counts as plain. Letters, digits, '_', '.' and '$' pass, while a single
    // control byte or a byte above 0x7F is enough to fail the whole name.
    const std::pair<const char*, bool> cases[] = {
        {"", true},       {"abc_.$09XYZ", true}, {"_Z3fooi", true},
        {"?foo", false},  {"a?b", false},        {"a b", false},
        {"a@4", false},   {"a<b>", false},       {"caf\xC3\xA9", false},
        {"a\x1B", false},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(IsPlainIdentifier(name), plain) << name;
    }
}

TEST(SymbolNames, ShownSymbolNameOfFileStrings) {
    // A default-made FileString holds no text and shows as a fixed placeholder, unlike an empty
    // name, which shows as nothing.
    EXPECT_STREQ(ShownSymbolName(FileString{}), "(null)");

    const char stored[] = "_Z3fooiXYZ";
    // The length of 7 covers just "_Z3fooi". The XYZ behind it stands for neighbouring file bytes,
    // which must not reach the demangler although no terminator separates them.
    FileString unterminated{stored, 7, false, true};
    EXPECT_STREQ(ShownSymbolName(unterminated), "foo(int)");

    // The escape byte would start a terminal control sequence, so it must come out as the four
    // visible characters \x1B, with the rest of the name unchanged.
    const char escape[] = "\x1B[2Jname";
    FileString withEscape{escape, std::strlen(escape), true, true};
    EXPECT_STREQ(ShownSymbolName(withEscape), "\\x1B[2Jname");
}

TEST(Undecorate, WritesAndCutsTheText) {
    char buffer[64];
    EXPECT_EQ(UnDecorateSymbolName("?foo@@YAXH@Z", buffer, sizeof buffer, 0), 21u);
    EXPECT_STREQ(buffer, "void __cdecl foo(int)");

    // One byte longer than the size passed below. With a size of 8 the result is 7 characters and
    // a terminator, and the '#' in the ninth byte shows that nothing was written past the limit.
    char small[9];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(UnDecorateSymbolName("?foo@@YAXH@Z", small, 8, 0), 7u);
    EXPECT_STREQ(small, "void __");
    EXPECT_EQ(small[8], '#');
}

TEST(Undecorate, FlagsLeaveOutParts) {
    char buffer[128];
    const std::tuple<const char*, uint32_t, const char*> cases[] = {
        {"?bar@C@@QAEHXZ", 0, "public: int __thiscall C::bar(void)"},
        {"?bar@C@@QAEHXZ", 0xFFF, "C::bar(void)"},
        {"?bar@C@@QAEHXZ", UNDNAME_NO_ACCESS_SPECIFIERS, "int __thiscall C::bar(void)"},
        {"?bar@C@@QAEHXZ", UNDNAME_NO_FUNCTION_RETURNS, "public: __thiscall C::bar(void)"},
        {"?s@C@@2HA", 0, "public: static int C::s"},
        {"?s@C@@2HA", UNDNAME_NO_MEMBER_TYPE, "public: int C::s"},
        {"?s@C@@2HA", UNDNAME_NAME_ONLY, "C::s"},
    };
    for (const auto& [name, flags, expected] : cases) {
        // ASSERT, because after a failed call the buffer holds the raw name and the text
        // comparison would only mislead.
        ASSERT_NE(UnDecorateSymbolName(name, buffer, sizeof buffer, flags), 0u) << name;
        EXPECT_STREQ(buffer, expected) << name << " flags " << flags;
    }
}

TEST(Undecorate, FailureLeavesTheRawNameAndAnErrorNumber) {
    // Failure still fills the buffer: five characters of the raw name and a terminator, although
    // the return value is 0.
    char buffer[6];
    EXPECT_EQ(UnDecorateSymbolName("?notaname", buffer, sizeof buffer, 0), 0u);
    EXPECT_STREQ(buffer, "?nota");
    EXPECT_EQ(UndecorateLastError(), kUndecorateBadName);

    EXPECT_EQ(UnDecorateSymbolName(nullptr, buffer, sizeof buffer, 0), 0u);
    // The error number belongs to the latest failed call, so it is read before the next one.
    EXPECT_EQ(UndecorateLastError(), kUndecorateBadParameter);

    // Longer than any compiler writes: rejected without being parsed.
    std::string deep = "?x@@3";
    // Opens 2000 nested templates, and the second loop closes them again. The name has 14007
    // characters, and its first 1023 are what the buffer must hold.
    for (int i = 0; i < 2000; ++i) deep += "V?$A@";
    deep += "H";
    for (int i = 0; i < 2000; ++i) deep += "@@";
    deep += "A";
    char big[1024];
    EXPECT_EQ(UnDecorateSymbolName(deep.c_str(), big, sizeof big, 0), 0u);
    EXPECT_EQ(std::string(big), deep.substr(0, 1023));
}

TEST(Undecorate, FoundThroughTheOptionalServices) {
    // ASSERT on both pointers, since the calls below go through them and would crash on null.
    ASSERT_NE(OptionalServices.undecorateSymbolName, nullptr);
    ASSERT_NE(OptionalServices.undecorateLastError, nullptr);
    char buffer[32];
    EXPECT_EQ(OptionalServices.undecorateSymbolName("?bad", buffer, sizeof buffer, 0), 0u);
    EXPECT_EQ(OptionalServices.undecorateLastError(), kUndecorateBadName);
}

// The switches reach the names through the whole tool: -D shows them raw, -d shows the
// failure text for a Microsoft name that cannot be undecorated.
TEST(SymbolNames, SwitchesOfTheTool) {
    ImageBuilder b(true);
    AddImports(b, b.AddSection(".idata", 0x2000, 0x40000040),
               {{"M.dll", {ByName(1, "_Z3fooi"), ByName(2, "?foo@@YAXH@Z"), ByName(3, "?bad")}}});
    TempFile file(b.Build().span());
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "     1  foo(int)\n     2  void __cdecl foo(int)\n     3  ?bad\n"},
        {{"-D"}, "     1  _Z3fooi\n     2  ?foo@@YAXH@Z\n     3  ?bad\n"},
        {{"-d"}, "     1  foo(int)\n     2  void __cdecl foo(int)\n     3  fail 13 on '?bad'\n"},
        {{"-D", "-d"}, "     1  _Z3fooi\n     2  ?foo@@YAXH@Z\n     3  ?bad\n"},
    };
    for (const auto& [switches, lines] : cases) {
        // Switches come before the path on the command line.
        std::vector<std::string> args = switches;
        args.push_back(file.path());
        RunResult r = RunTarsel(args);
        EXPECT_EQ(r.status, 0);
        std::string part = NameTablesPart(r.out);
        std::string heading = "  Ordn  Name\n";
        // Must stop the test on failure: npos plus the heading's length would wrap round to a
        // small offset and compare the wrong text.
        ASSERT_NE(part.find(heading), std::string::npos) << r.out;
        // Compares everything after the heading to the end of the part, so an extra row or a
        // missing blank line fails too. With both switches given, -D wins and "?bad" stays raw.
        EXPECT_EQ(part.substr(part.find(heading) + heading.size()), std::string(lines) + "\n\n")
            << switches.size();
    }
}

}  // namespace
}  // namespace tarsel::test
