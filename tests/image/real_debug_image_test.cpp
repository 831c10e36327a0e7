// A real image linked with /DEBUG by lld-link: its debug directory and RSDS entry, checked
// against llvm-readobj's reading of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "common/output.h"
#include "support/golden.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

const char* const kTinyExe = "tests/data/debug/tiny.exe";

std::string FromDebugDirectory(const std::string& report) {
    size_t at = report.find("Debug Formats in File");
    return at == std::string::npos ? "" : report.substr(at);
}

TEST(RealDebugImage, RsdsEntryOfAnLldLinkedImage) {
    OptionsRecord o;
    o.listSymbolTable = 1;
    ScopedOptions options(o);
    std::vector<uint8_t> exe = ReadSourceBytes(kTinyExe);
    ASSERT_FALSE(exe.empty());
    ExpectGolden(FromDebugDirectory(DumpToString(exe)), "debug/lld_tiny_exe.txt");
}

// Each entry's fields as llvm-readobj prints them ("Name: 0x..." lines, the time stamp and
// type with the number in parentheses), formatted as our table rows show them (without
// the type name column).
std::vector<std::string> RowsFromReadobj(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, uint32_t> fields;
    auto flush = [&] {
        if (fields.size() < 8) return;
        char row[128];
        FormatTo(row, sizeof row, "%08X %08X %08X %08X %08X %u.%02u", fields["SizeOfData"],
                 fields["AddressOfRawData"], fields["PointerToRawData"], fields["Characteristics"],
                 fields["TimeDateStamp"], fields["MajorVersion"], fields["MinorVersion"]);
        rows.push_back(row);
        fields.clear();
    };
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        size_t hex = line.rfind("0x");
        if (line.find("DebugEntry {") != std::string::npos) flush();
        if (colon == std::string::npos || hex == std::string::npos || hex < colon) continue;
        std::string key = line.substr(0, colon);
        key.erase(0, key.find_first_not_of(' '));
        static const char* const kKeys[] = {
            "Characteristics", "TimeDateStamp",    "MajorVersion",    "MinorVersion", "Type",
            "SizeOfData",      "AddressOfRawData", "PointerToRawData"};
        for (const char* k : kKeys) {
            if (key == k)
                fields[key] = static_cast<uint32_t>(std::stoul(line.substr(hex), nullptr, 16));
        }
    }
    flush();
    return rows;
}

std::vector<std::string> OurRows(const std::string& report) {
    std::vector<std::string> rows;
    std::istringstream in(FromDebugDirectory(report));
    std::string line;
    for (int i = 0; std::getline(in, line) && !line.empty(); ++i) {
        if (i >= 3) rows.push_back(line.substr(18));  // after "  " and the type column
    }
    return rows;
}

TEST(RealDebugImage, RowsAgreeWithLlvmReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    std::string command = Readobj().path + " --coff-debug-directory '" + TARSEL_SOURCE_DIR +
                          "/" + kTinyExe + "'";
    int status = -1;
    std::string readobj = CommandOutput(command, &status);
    ASSERT_EQ(status, 0) << command;
    std::vector<std::string> expected = RowsFromReadobj(readobj);
    ASSERT_EQ(expected.size(), 2u) << readobj;
    EXPECT_EQ(OurRows(DumpToString(ReadSourceBytes(kTinyExe))), expected);
}

}  // namespace
}  // namespace tarsel::test
