// A real image from resources.rc (tests/data/resources/build.sh): its resource part, and
// its tree compared with what llvm-readobj reads from the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/options.h"
#include "support/golden.h"
#include "support/resource_builder.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

const char* const kImage = "tests/data/resources/mingw-x64-resources.exe";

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

// The line without its leading blanks, and how many blanks there were.
std::string Trimmed(const std::string& line, size_t* indent = nullptr) {
    size_t at = line.find_first_not_of(' ');
    if (indent) *indent = at == std::string::npos ? 0 : at;
    return at == std::string::npos ? std::string() : line.substr(at);
}

// The tree as a list of facts in walk order: "id N" for a type, name or language, "dir N M"
// for a directory's named and ID counts, "data RVA SIZE CODEPAGE" for a data entry.
std::vector<std::string> FactsFromReport(const std::string& report) {
    // The type names this image uses, written out independently of the code under test.
    const std::map<std::string, unsigned long> typeIds = {
        {"MENU", 4}, {"DIALOG", 5}, {"STRING", 6}, {"VERSION", 16}};
    std::vector<std::string> facts;
    for (const std::string& line : Lines(report)) {
        if (StartsWith(line, "String Table") || StartsWith(line, "Dialogs")) break;
        size_t indent;
        std::string t = Trimmed(line, &indent);
        unsigned long a, b, c;
        if (StartsWith(t, "ResDir (")) {
            size_t close = t.find(") Entries:");
            size_t counts = t.find("(Named:");
            if (close == std::string::npos || counts == std::string::npos ||
                std::sscanf(t.c_str() + counts, "(Named:%lX, ID:%lX)", &a, &b) != 2) {
                facts.push_back("unreadable: " + line);
                continue;
            }
            std::string label = t.substr(8, close - 8);
            if (indent == 4) {
                auto type = typeIds.find(label);
                facts.push_back("id " + std::to_string(type != typeIds.end()
                                                           ? type->second
                                                           : std::stoul(label, nullptr, 16)));
            } else if (indent > 4) {
                facts.push_back("id " + std::to_string(std::stoul(label, nullptr, 16)));
            }
            facts.push_back("dir " + std::to_string(a) + " " + std::to_string(b));
        } else if (std::sscanf(t.c_str(), "ID: %lX  DataEntryOffs:", &a) == 1) {
            facts.push_back("id " + std::to_string(a));
        } else if (std::sscanf(t.c_str(), "DataRVA: %lX  DataSize: %lX  CodePage: %lX", &a, &b,
                               &c) == 3) {
            facts.push_back("data " + std::to_string(a) + " " + std::to_string(b) + " " +
                            std::to_string(c));
        }
    }
    return facts;
}

std::vector<std::string> FactsFromReadobj(const std::string& text) {
    std::vector<std::string> facts;
    unsigned long named = 0, rva = 0, size = 0;
    for (const std::string& line : Lines(text)) {
        std::string t = Trimmed(line);
        unsigned long v;
        size_t id = t.find("(ID ");
        if ((StartsWith(t, "Type: ") || StartsWith(t, "Name: ") || StartsWith(t, "Language: ")) &&
            id != std::string::npos && std::sscanf(t.c_str() + id, "(ID %lu)", &v) == 1) {
            facts.push_back("id " + std::to_string(v));
        } else if (std::sscanf(t.c_str(), "Number of String Entries: %lu", &v) == 1) {
            named = v;
        } else if (std::sscanf(t.c_str(), "Number of ID Entries: %lu", &v) == 1) {
            facts.push_back("dir " + std::to_string(named) + " " + std::to_string(v));
        } else if (std::sscanf(t.c_str(), "DataRVA: 0x%lX", &v) == 1) {
            rva = v;
        } else if (std::sscanf(t.c_str(), "DataSize: %lu", &v) == 1) {
            size = v;
        } else if (std::sscanf(t.c_str(), "Codepage: %lu", &v) == 1) {
            facts.push_back("data " + std::to_string(rva) + " " + std::to_string(size) + " " +
                            std::to_string(v));
        }
    }
    return facts;
}

TEST(RealImage, TreeAgreesWithLlvmReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    std::string command =
        Readobj().path + " --coff-resources '" + TARSEL_SOURCE_DIR + "/" + kImage + "'";
    int status = -1;
    std::string text = CommandOutput(command, &status);
    ASSERT_EQ(status, 0) << text;
    std::vector<std::string> theirs = FactsFromReadobj(text);
    std::vector<std::string> ours = FactsFromReport(ReportWithDetails());
    // IDs of 4 types, 8 names and 8 languages; 13 directories; 8 data entries.
    ASSERT_EQ(theirs.size(), 41u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace tarsel::test
