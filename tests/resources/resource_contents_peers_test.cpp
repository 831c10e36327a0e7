// The decoded resource contents compared with what python3-pefile reads from the same
// images: the fixtures built from modern.rc (PE32 and PE32+), and wine's DLLs and programs
// from Debian's libwine package. Its amd64 build carries only the x86_64 PE files (the
// i386-windows folder is empty); the i386 ones come with the i386 build, which an amd64
// host fetches only with a foreign architecture added, so PE32 is checked on the fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/options.h"
#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"
#include "support/resource_builder.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

// The facts of the report in the form the pefile script prints them. String-table strings
// go to `strings`, the rest to the returned list.
std::vector<std::string> ReportFacts(const std::string& report, std::set<std::string>& strings) {
    enum { kNone, kVersion, kManifest, kStrings } block = kNone;
    std::string table;
    std::vector<std::string> facts;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != ' ') {
            block = StartsWith(line, "Version Information (") ? kVersion
                    : StartsWith(line, "Manifest (")          ? kManifest
                    : StartsWith(line, "String Table (")      ? kStrings
                                                              : kNone;
            continue;
        }
        if (block == kManifest) {
            facts.push_back("manifest " + line.substr(2));
        } else if (block == kStrings && line.size() > 8 && line[6] == ':') {
            strings.insert("stringid " + line.substr(2));
        } else if (block == kVersion) {
            for (const char* field : {"FileVersion:", "ProductVersion:"}) {
                if (StartsWith(line, (std::string("  ") + field).c_str())) {
                    std::string name(field, std::string(field).size() - 1);
                    facts.push_back("fixed " + name + " " + line.substr(2 + 30));
                }
            }
            if (StartsWith(line, "  StringFileInfo ")) {
                table = line.substr(17, line.size() - 18);
            } else if (StartsWith(line, "    ")) {
                facts.push_back("string " + table + " " + line.substr(4));
            }
        }
    }
    return facts;
}

std::string ModernReportOf(const std::string& path) {
    OptionsRecord o;
    o.modern = 1;
    o.listResourceDetails = 1;
    ScopedOptions options(o);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    Bytes image;
    image.Append(bytes);
    return ResourceReport(image);
}

void ExpectAgreesWithPefile(const std::string& path) {
    SCOPED_TRACE(path);
    int status = -1;
    std::string theirs = CommandOutput(PythonPefile().path + " '" TARSEL_SOURCE_DIR
                                       "/tests/support/pefile_resources.py' '" + path + "'",
                                       &status);
    ASSERT_EQ(status, 0) << theirs;
    std::vector<std::string> theirFacts;
    std::set<std::string> theirStrings;
    std::istringstream in(theirs);
    for (std::string line; std::getline(in, line);) {
        if (StartsWith(line, "stringid ")) {
            theirStrings.insert(line);
        } else {
            theirFacts.push_back(line);
        }
    }
    std::set<std::string> ourStrings;
    std::vector<std::string> ourFacts = ReportFacts(ModernReportOf(path), ourStrings);
    std::sort(theirFacts.begin(), theirFacts.end());
    std::sort(ourFacts.begin(), ourFacts.end());
    EXPECT_FALSE(theirFacts.empty() && theirStrings.empty());
    EXPECT_EQ(ourFacts, theirFacts);
    // pefile keeps one text per string ID (a later language replaces an earlier one); each
    // must be one of the texts shown for that ID, and the IDs must be the same.
    std::set<std::string> ourIds, theirIds;
    for (const std::string& s : ourStrings) ourIds.insert(s.substr(0, 13));
    for (const std::string& s : theirStrings) {
        theirIds.insert(s.substr(0, 13));
        EXPECT_TRUE(ourStrings.count(s)) << s;
    }
    EXPECT_EQ(ourIds, theirIds);
}

TEST(ResourceContentsPeers, FixturesAgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    for (const char* image : {"tests/data/resources/mingw-x64-modern.exe",
                              "tests/data/resources/mingw-x86-modern.exe"}) {
        ExpectAgreesWithPefile(std::string(TARSEL_SOURCE_DIR) + "/" + image);
    }
}

TEST(ResourceContentsPeers, WineFilesAgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const char* const files[] = {"comctl32.dll", "user32.dll", "kernelbase.dll", "shell32.dll",
                                 "regedit.exe",  "notepad.exe", "winecfg.exe",  "wordpad.exe"};
    size_t checked = 0;
    for (const char* name : files) {
        std::string path = RealPackageFile(
            "libwine", std::string("usr/lib/x86_64-linux-gnu/wine/x86_64-windows/") + name);
        if (path.empty()) continue;
        ExpectAgreesWithPefile(path);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << RealPackageMissing("libwine");
}

}  // namespace
}  // namespace tarsel::test
