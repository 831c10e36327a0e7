// With --modern, the relocation type names of objects and images built by clang-15 and
// lld-link-15 for x64, ARM64 and ARMv7 (tests/data/relocs, see build.sh there) are the
// names that llvm-readobj gives them, without its IMAGE_REL_<machine>_ prefix.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report/output_buffer.h"
#include "coff/object_file.h"
#include "common/output.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

const std::string kData = std::string(TARSEL_SOURCE_DIR) + "/tests/data/relocs/";

std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << std::hex << std::uppercase << v;
    return s.str();
}

std::string ReadobjOutput(const std::string& options, const std::string& file) {
    return CommandOutput(Readobj().path + " " + options + " " + kData + file + " 2>/dev/null");
}

// The object's relocation listing (-B --modern), dumped in process: the object dispatch
// takes only the machines of the classic report, the listing itself serves every machine.
std::string ObjectRelocations(const std::string& file) {
    OptionsRecord o;
    o.listBaseRelocations = 1;
    o.modern = 1;
    ScopedOptions s(o);
    std::vector<uint8_t> bytes = ReadSourceBytes("tests/data/relocs/" + file);
    EXPECT_FALSE(bytes.empty()) << file;
    StringSink sink;
    SetOutputSink(&sink);
    TextReport report;
    PrintObjectFile(report, ByteView(bytes.data(), bytes.size()));
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

// "section address symbol-index type symbol" for each relocation of our listing ...
std::vector<std::string> ListedRelocations(const std::string& report) {
    std::vector<std::string> out;
    std::string section;
    for (const std::string& line : Lines(report)) {
        if (StartsWith(line, "Section ") && line.find(") relocations") != std::string::npos) {
            section = std::to_string(std::stoul(line.substr(8, 2), nullptr, 16));
        } else if (StartsWith(line, "  Address: ")) {
            // "  Address: %08lX  SymIndex: %08lX  Type: %s  Symbol: %s"
            std::string rest = line.substr(47);
            size_t symbol = rest.find("  Symbol: ");
            std::string type = rest.substr(0, symbol);
            std::string name = symbol == std::string::npos ? "" : rest.substr(symbol + 10);
            out.push_back(section + " " + Hex(std::stoul(line.substr(11, 8), nullptr, 16)) + " " +
                          std::to_string(std::stoul(line.substr(31, 8), nullptr, 16)) + " " +
                          type + " " + name);
        }
    }
    return out;
}

// ... and of llvm-readobj's ("Section (N) name {", then "0xADDR IMAGE_REL_M_TYPE sym (INDEX)").
std::vector<std::string> ReadobjRelocations(const std::string& text) {
    std::vector<std::string> out;
    std::string section;
    for (const std::string& raw : Lines(text)) {
        std::string line = raw.substr(std::min(raw.find_first_not_of(' '), raw.size()));
        if (StartsWith(line, "Section (")) {
            section = line.substr(9, line.find(')') - 9);
            continue;
        }
        if (!StartsWith(line, "0x")) continue;
        std::istringstream in(line);
        std::string address, type, symbol, index;
        in >> address >> type >> symbol >> index;
        // IMAGE_REL_AMD64_REL32 -> REL32
        size_t machineEnd = type.find('_', std::string("IMAGE_REL_").size());
        out.push_back(section + " " + Hex(std::stoul(address, nullptr, 16)) + " " +
                      index.substr(1, index.size() - 2) + " " + type.substr(machineEnd + 1) + " " +
                      symbol);
    }
    return out;
}

TEST(RealRelocations, ObjectRelocationTypesAgreeWithLlvmReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* file :
         {"clang-x64-relocs.obj", "clang-arm64-relocs.obj", "clang-armv7-relocs.obj"}) {
        std::vector<std::string> ours = ListedRelocations(ObjectRelocations(file));
        std::vector<std::string> theirs = ReadobjRelocations(ReadobjOutput("-r", file));
        EXPECT_GE(ours.size(), 9u) << file;
        EXPECT_EQ(ours, theirs) << file;
        for (const auto& r : ours) EXPECT_EQ(r.find("???_"), std::string::npos) << file << ": " << r;
    }
}

// llvm-readobj names base relocation type 7 of ARM images "ARM_MOV32(T)"; the published
// name is THUMB_MOV32. Every other name is the same.
std::string PublishedBaseRelocName(const std::string& readobjName) {
    return readobjName == "ARM_MOV32(T)" ? "THUMB_MOV32" : readobjName;
}

// "address type" for each base relocation of our listing (-B --modern) ...
std::vector<std::string> ListedBaseRelocations(const std::string& report) {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : Lines(report)) {
        if (line == "base relocations:") inside = true;
        if (!inside || line.size() < 12 || !StartsWith(line, "  ") || line[10] != ' ') continue;
        out.push_back(Hex(std::stoul(line.substr(2, 8), nullptr, 16)) + " " + line.substr(11));
    }
    return out;
}

// ... and of llvm-readobj's ("Type: NAME", then "Address: 0x...").
std::vector<std::string> ReadobjBaseRelocations(const std::string& text) {
    std::vector<std::string> out;
    std::string type;
    for (const std::string& raw : Lines(text)) {
        std::string line = raw.substr(std::min(raw.find_first_not_of(' '), raw.size()));
        if (StartsWith(line, "Type: ")) type = PublishedBaseRelocName(line.substr(6));
        if (StartsWith(line, "Address: ")) {
            out.push_back(Hex(std::stoul(line.substr(9), nullptr, 16)) + " " + type);
        }
    }
    return out;
}

TEST(RealRelocations, ImageBaseRelocationTypesAgreeWithLlvmReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::pair<const char*, const char*> cases[] = {
        {"lld-x64-relocs.dll", "DIR64"},
        {"lld-arm64-relocs.dll", "DIR64"},
        {"lld-armv7-relocs.dll", "THUMB_MOV32"},
    };
    for (const auto& [file, expectedType] : cases) {
        RunResult r = RunTarsel({"-B", "--modern", kData + file});
        ASSERT_EQ(r.status, 0) << file;
        std::vector<std::string> ours = ListedBaseRelocations(r.out);
        EXPECT_EQ(ours, ReadobjBaseRelocations(ReadobjOutput("--coff-basereloc", file))) << file;
        bool seen = false;
        for (const auto& e : ours) seen = seen || e.ends_with(std::string(" ") + expectedType);
        EXPECT_TRUE(seen) << file << " has no " << expectedType << " entry";
    }
}

}  // namespace
}  // namespace tarsel::test
