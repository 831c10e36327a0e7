// A real image from resources.rc (tests/data/resources/build.sh): its resource part, and
// its tree compared with what llvm-readobj reads from the same file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "support/golden.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

const char* const kImage = "tests/data/resources/mingw-x64-resources.exe";
const char* const kReadobj = "/usr/bin/llvm-readobj-15";

std::string ReportWithDetails() {
    OptionsRecord o;
    o.listResourceDetails = 1;
    ScopedOptions options(o);
    std::vector<uint8_t> bytes = ReadSourceBytes(kImage);
    Bytes image;
    image.Append(bytes);
    return ResourceReport(image);
}

TEST(RealImage, ResourcePartWithDetails) {
    ExpectGolden(ReportWithDetails(), "resources/mingw-x64-resources.txt");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The tree as a list of facts in walk order: "id N" for a type, name or language, "dir N M"
// for a directory's named and ID counts, "data RVA SIZE CODEPAGE" for a data entry.
std::vector<std::string> FactsFromReport(const std::string& report) {
    // The type names this image uses, written out independently of the code under test.
    const std::map<std::string, unsigned long> typeIds = {
        {"MENU", 4}, {"DIALOG", 5}, {"STRING", 6}, {"VERSION", 16}};
    const std::regex dir(
        R"(^( *)ResDir \((.*)\) Entries:[0-9A-F]+ \(Named:([0-9A-F]+), ID:([0-9A-F]+)\) .*$)");
    const std::regex id(R"(^ *ID: ([0-9A-F]{8})  DataEntryOffs: [0-9A-F]{8}$)");
    const std::regex data(
        R"(^ *DataRVA: ([0-9A-F]+)  DataSize: ([0-9A-F]+)  CodePage: ([0-9A-F]+)$)");
    std::vector<std::string> facts;
    std::smatch m;
    for (const std::string& line : Lines(report)) {
        if (line.rfind("String Table", 0) == 0 || line.rfind("Dialogs", 0) == 0) break;
        if (std::regex_match(line, m, dir)) {
            size_t depth = m[1].length() / 4;
            if (depth == 1) {
                auto t = typeIds.find(m[2]);
                facts.push_back("id " + std::to_string(t != typeIds.end()
                                                           ? t->second
                                                           : std::stoul(m[2], nullptr, 16)));
            } else if (depth > 1) {
                facts.push_back("id " + std::to_string(std::stoul(m[2], nullptr, 16)));
            }
            facts.push_back("dir " + std::to_string(std::stoul(m[3], nullptr, 16)) + " " +
                            std::to_string(std::stoul(m[4], nullptr, 16)));
        } else if (std::regex_match(line, m, id)) {
            facts.push_back("id " + std::to_string(std::stoul(m[1], nullptr, 16)));
        } else if (std::regex_match(line, m, data)) {
            facts.push_back("data " + std::to_string(std::stoul(m[1], nullptr, 16)) + " " +
                            std::to_string(std::stoul(m[2], nullptr, 16)) + " " +
                            std::to_string(std::stoul(m[3], nullptr, 16)));
        }
    }
    return facts;
}

std::vector<std::string> FactsFromReadobj(const std::string& text) {
    const std::regex ident(R"(^ *(Type|Name|Language): .*\(ID (\d+)\) \[$)");
    const std::regex named(R"(^ *Number of String Entries: (\d+)$)");
    const std::regex ids(R"(^ *Number of ID Entries: (\d+)$)");
    const std::regex rva(R"(^ *DataRVA: 0x([0-9A-F]+)$)");
    const std::regex size(R"(^ *DataSize: (\d+)$)");
    const std::regex codePage(R"(^ *Codepage: (\d+)$)");
    std::vector<std::string> facts;
    std::string pendingNamed, pendingData;
    std::smatch m;
    for (const std::string& line : Lines(text)) {
        if (std::regex_match(line, m, ident)) {
            facts.push_back("id " + m[2].str());
        } else if (std::regex_match(line, m, named)) {
            pendingNamed = m[1];
        } else if (std::regex_match(line, m, ids)) {
            facts.push_back("dir " + pendingNamed + " " + m[1].str());
        } else if (std::regex_match(line, m, rva)) {
            pendingData = "data " + std::to_string(std::stoul(m[1], nullptr, 16));
        } else if (std::regex_match(line, m, size)) {
            pendingData += " " + m[1].str();
        } else if (std::regex_match(line, m, codePage)) {
            facts.push_back(pendingData + " " + m[1].str());
        }
    }
    return facts;
}

TEST(RealImage, TreeAgreesWithLlvmReadobj) {
    if (access(kReadobj, X_OK) != 0) GTEST_SKIP() << kReadobj << " is not installed";
    std::string command =
        std::string(kReadobj) + " --coff-resources '" + TARSEL_SOURCE_DIR + "/" + kImage + "'";
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        ASSERT_EQ(pclose(p), 0) << text;
    }
    std::vector<std::string> theirs = FactsFromReadobj(text);
    std::vector<std::string> ours = FactsFromReport(ReportWithDetails());
    // IDs of 4 types, 8 names and 8 languages; 13 directories; 8 data entries.
    ASSERT_EQ(theirs.size(), 41u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace tarsel::test
