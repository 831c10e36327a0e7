// The switch byte of a fuzzing input means the same switches on the command line: every
// byte value, given as its command-line argument, sets exactly the Options it stands for.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/switch_byte.h"

namespace tarsel::test {
namespace {

// Takes each value from 0 to 255 through two routes and compares the results: the arguments built
// from the byte go through ParseCommandLine into the global Options, and SwitchesFromByte gives
// the record wanted. Every round makes its own ScopedOptions from a default OptionsRecord, so
// switches set for one byte don't count for the next. The counter is an int because a uint8_t
// would wrap before reaching 256. The argument strings must all be in the vector before pointers
// to them are taken, since growing it could move them.
TEST(SwitchByte, CommandLineArgumentMatchesOptions) {
    for (int b = 0; b < 256; ++b) {
        ScopedOptions restore{OptionsRecord{}};
        std::vector<std::string> store = {"tarsel"};
        std::vector<std::string> args = SwitchArgumentsFromByte(static_cast<uint8_t>(b));
        store.insert(store.end(), args.begin(), args.end());
        store.push_back("file");
        std::string arg;
        for (const auto& a : args) arg += (arg.empty() ? "" : " ") + a;
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        CommandLine cl = ParseCommandLine(static_cast<int>(store.size()), argv.data());
        ASSERT_FALSE(cl.printUsage) << arg;
        OptionsRecord want = SwitchesFromByte(static_cast<uint8_t>(b));
        SCOPED_TRACE("switch byte " + std::to_string(b) + " (" + arg + ")");
        EXPECT_EQ(Options.listBaseRelocations, want.listBaseRelocations);
        EXPECT_EQ(Options.listHexDumps, want.listHexDumps);
        EXPECT_EQ(Options.listSymbolTable, want.listSymbolTable);
        EXPECT_EQ(Options.listLineNumbers, want.listLineNumbers);
        EXPECT_EQ(Options.listIatAddresses, want.listIatAddresses);
        EXPECT_EQ(Options.listPdata, want.listPdata);
        EXPECT_EQ(Options.listResourceDetails, want.listResourceDetails);
        EXPECT_EQ(Options.demangleNames, want.demangleNames);
        EXPECT_EQ(Options.debugLevel, want.debugLevel);
        EXPECT_EQ(Options.modern, want.modern);
        EXPECT_EQ(Options.json, want.json);
    }
}

}  // namespace
}  // namespace tarsel::test
