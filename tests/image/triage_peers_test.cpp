// The triage facts of --modern against their peers, over every image the tests can read:
// the fixtures under tests/data and samples/, the real files fetched into build-real/
// (Debian packages and npm packages) and the builder's triage fixtures. The import hash,
// the Rich header hash, the overlay and each section's entropy and MD5 must agree with
// python3-pefile (tests/support/pefile_triage.py); the file digests with md5sum, sha1sum
// and sha256sum; the Authenticode image digest with the digest that each SHA-256
// signature signed. The ordinal tables of the import hash are checked against pefile on
// images that import every ordinal, and against wine's export tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "image/imphash.h"
#include "image/import_ordinal_names.h"
#include "support/golden.h"
#include "support/name_table_builders.h"
#include "support/peer_tools.h"
#include "support/real_files.h"
#include "support/text_lines.h"
#include "support/triage_builder.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

// What our report says of one file.
struct OurFacts {
    std::map<std::string, std::string> lines;  // "Imphash" -> value, first occurrence
    std::vector<std::pair<std::string, std::string>> sections;  // entropy, MD5
    std::vector<std::pair<std::string, std::string>> signatures;  // algorithm, signed digest
};

// Every file that starts with "MZ" in the trees the tests read, and the triage fixtures
// written out; and our --modern report of each, from one run of the tool.
class Corpus {
public:
    Corpus() {
        std::vector<std::string> roots = {std::string(TARSEL_SOURCE_DIR) + "/tests/data",
                                          std::string(TARSEL_SOURCE_DIR) + "/samples"};
        const char* real = std::getenv("TARSEL_REAL_DIR");
        roots.push_back(real && *real ? real : std::string(TARSEL_SOURCE_DIR) + "/build-real");
        for (const std::string& root : roots) {
            std::error_code ec;
            if (!fs::exists(root, ec)) continue;
            for (auto it = fs::recursive_directory_iterator(
                     root, fs::directory_options::follow_directory_symlink, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (ec) break;
                if (!it->is_regular_file(ec) || it->file_size(ec) < 2) continue;
                std::ifstream in(it->path(), std::ios::binary);
                char magic[2] = {};
                in.read(magic, 2);
                if (magic[0] == 'M' && magic[1] == 'Z') paths.push_back(it->path().string());
            }
        }
        for (bool plus : {false, true}) {
            fixtures_.push_back(std::make_unique<TempFile>(TriageFixture(plus).span(), ".exe"));
            paths.push_back(fixtures_.back()->path());
        }
        std::string list;
        for (const std::string& p : paths) list += p + "\n";
        listFile_ = std::make_unique<TempFile>(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
        ReadOurReports();
    }

    const std::string& ListFile() const { return listFile_->path(); }

    // The lines of pefile_triage.py for `fact`, by file: the values after the path.
    std::map<std::string, std::vector<std::vector<std::string>>> Pefile(const char* fact) const {
        std::string out = CommandOutput(PythonPefile().path + " '" TARSEL_SOURCE_DIR
                                        "/tests/support/pefile_triage.py' " + fact + " < '" +
                                        ListFile() + "'");
        std::map<std::string, std::vector<std::vector<std::string>>> facts;
        for (const std::string& line : Lines(out)) {
            std::istringstream words(line);
            std::string kind, path, word;
            words >> kind >> path;
            std::vector<std::string> values;
            while (words >> word) values.push_back(word);
            if (kind == "error") {
                refused.insert(path);
            } else {
                facts[path].push_back(values);
            }
        }
        return facts;
    }

    std::vector<std::string> paths;
    std::map<std::string, OurFacts> ours;
    mutable std::set<std::string> refused;  // files that pefile does not read as images

private:
    void ReadOurReports() {
        TempFile out(std::span<const uint8_t>{});
        std::vector<std::string> args = {"--modern"};
        args.insert(args.end(), paths.begin(), paths.end());
        RunResult r = RunTarsel(args, out.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::ifstream in(out.path(), std::ios::binary);
        OurFacts* facts = nullptr;
        std::string algorithm;
        for (std::string line; std::getline(in, line);) {
            if (StartsWith(line, "Dump of file ")) {
                std::string path = line.substr(13, line.rfind(" (") - 13);
                facts = &ours[path];
                continue;
            }
            if (!facts) continue;
            if (StartsWith(line, "    entropy: ")) {
                facts->sections.emplace_back(line.substr(13, line.find("  MD5: ") - 13),
                                             line.substr(line.find("  MD5: ") + 7));
            } else if (StartsWith(line, "  ") && line.size() > 32 && line[2] != ' ' &&
                       line.find(':') < 32) {
                facts->lines.emplace(line.substr(2, line.find(':') - 2), line.substr(32));
            }
            size_t at = line.find("Digest algorithm:");
            if (at != std::string::npos) algorithm = line.substr(line.find_first_not_of(' ', at + 17));
            at = line.find("Signed digest:");
            if (at != std::string::npos) {
                facts->signatures.emplace_back(algorithm,
                                               line.substr(line.find_first_not_of(' ', at + 14)));
            }
        }
    }

    std::vector<std::unique_ptr<TempFile>> fixtures_;
    std::unique_ptr<TempFile> listFile_;
};

const Corpus& TheCorpus() {
    static const Corpus corpus;
    return corpus;
}

// Our facts of a file pefile reads; fails when our report has no triage block for it.
const OurFacts* OursFor(const Corpus& c, const std::string& path) {
    auto it = c.ours.find(path);
    bool found = it != c.ours.end() && it->second.lines.count("Imphash");
    EXPECT_TRUE(found) << "no File identity block for " << path;
    return found ? &it->second : nullptr;
}

std::string NoneAsDash(const std::string& v) { return v == "none" ? "-" : v; }

// The files checked and the disagreements; the count is printed for the record.
void ExpectAgreement(const char* fact, size_t checked, const std::vector<std::string>& bad,
                     const char* what = "images") {
    std::printf("%s: %zu %s checked, %zu disagree\n", fact, checked, what, bad.size());
    std::string list;
    for (size_t i = 0; i < bad.size() && i < 20; ++i) list += bad[i] + "\n";
    EXPECT_TRUE(bad.empty()) << list;
    EXPECT_GT(checked, 2u);
}

TEST(TriagePeers, ImphashAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const Corpus& c = TheCorpus();
    size_t checked = 0;
    std::vector<std::string> bad;
    for (const auto& [path, values] : c.Pefile("imphash")) {
        const OurFacts* ours = OursFor(c, path);
        if (!ours) continue;
        ++checked;
        std::string mine = NoneAsDash(ours->lines.at("Imphash"));
        if (mine != values[0][0]) bad.push_back(path + ": " + mine + ", pefile " + values[0][0]);
    }
    ExpectAgreement("imphash", checked, bad);
}

TEST(TriagePeers, RichHashAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const Corpus& c = TheCorpus();
    size_t checked = 0, withHeader = 0;
    std::vector<std::string> bad;
    for (const auto& [path, values] : c.Pefile("rich")) {
        const OurFacts* ours = OursFor(c, path);
        if (!ours) continue;
        ++checked;
        std::string mine = NoneAsDash(ours->lines.at("Rich hash (MD5)"));
        if (mine != "-") ++withHeader;
        if (mine != values[0][0]) bad.push_back(path + ": " + mine + ", pefile " + values[0][0]);
    }
    std::printf("%zu with a Rich header\n", withHeader);
    EXPECT_GE(withHeader, 2u);  // the two triage fixtures at least
    ExpectAgreement("Rich header hash", checked, bad);
}

TEST(TriagePeers, OverlayAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const Corpus& c = TheCorpus();
    size_t checked = 0;
    std::vector<std::string> bad;
    for (const auto& [path, values] : c.Pefile("overlay")) {
        const OurFacts* ours = OursFor(c, path);
        if (!ours) continue;
        ++checked;
        const std::string& mine = ours->lines.at("Overlay");
        std::string theirs = "none";
        if (values[0][0] != "-") {
            char text[64];
            std::snprintf(text, sizeof text, "offset %08llX, size %s",
                          std::strtoull(values[0][0].c_str(), nullptr, 10), values[0][1].c_str());
            theirs = text;
        }
        // Ours goes on with what the certificate table has to do with it.
        if (mine.compare(0, theirs.size(), theirs) != 0 || (theirs == "none") != (mine == "none")) {
            bad.push_back(path + ": " + mine + ", pefile " + theirs);
        }
    }
    ExpectAgreement("overlay", checked, bad);
}

TEST(TriagePeers, SectionEntropyAndMd5AgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const Corpus& c = TheCorpus();
    size_t checked = 0, sections = 0;
    std::vector<std::string> bad;
    for (const auto& [path, values] : c.Pefile("section")) {
        const OurFacts* ours = OursFor(c, path);
        if (!ours) continue;
        ++checked;
        if (ours->sections.size() != values.size()) {
            bad.push_back(path + ": " + std::to_string(ours->sections.size()) + " sections, pefile " +
                          std::to_string(values.size()));
            continue;
        }
        for (size_t i = 0; i < values.size(); ++i, ++sections) {
            const auto& [entropy, md5] = ours->sections[i];
            double theirs = std::strtod(values[i][1].c_str(), nullptr);
            if (std::fabs(std::strtod(entropy.c_str(), nullptr) - theirs) > 0.0001 ||
                md5 != values[i][2]) {
                bad.push_back(path + " section " + values[i][0] + ": " + entropy + " " + md5 +
                              ", pefile " + values[i][1] + " " + values[i][2]);
            }
        }
    }
    std::printf("%zu sections\n", sections);
    ExpectAgreement("section entropy and MD5", checked, bad);
}

TEST(TriagePeers, FileDigestsAgreeWithCoreutils) {
    const Corpus& c = TheCorpus();
    for (const auto& [tool, label] : {std::pair<const char*, const char*>{"md5sum", "MD5"},
                                      {"sha1sum", "SHA-1"},
                                      {"sha256sum", "SHA-256"}}) {
        const Peer& peer = FindPeer({tool}, "coreutils");
        if (peer.path.empty()) GTEST_SKIP() << peer.missing;
        std::string out = CommandOutput("xargs -d '\\n' '" + peer.path + "' < '" + c.ListFile() + "'");
        size_t checked = 0;
        std::vector<std::string> bad;
        for (const std::string& line : Lines(out)) {
            size_t gap = line.find("  ");
            if (gap == std::string::npos) continue;
            std::string digest = line.substr(0, gap), path = line.substr(gap + 2);
            auto it = c.ours.find(path);
            if (it == c.ours.end() || !it->second.lines.count(label)) continue;  // not an image
            ++checked;
            if (it->second.lines.at(label) != digest) {
                bad.push_back(path + ": " + it->second.lines.at(label) + ", " + tool + " " + digest);
            }
        }
        ExpectAgreement(label, checked, bad);
    }
}

// Every SHA-256 signature signed the image's Authenticode digest, the one the triage block
// shows (in lower case).
TEST(TriagePeers, AuthentihashIsTheSignedDigest) {
    const Corpus& c = TheCorpus();
    size_t checked = 0;
    std::vector<std::string> bad;
    for (const auto& [path, facts] : c.ours) {
        for (const auto& [algorithm, digest] : facts.signatures) {
            if (algorithm != "sha256") continue;
            ++checked;
            std::string lower = digest;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto mine = facts.lines.find("Authentihash (SHA-256)");
            if (mine == facts.lines.end() || mine->second != lower) {
                bad.push_back(path + ": signed " + digest);
            }
        }
    }
    ExpectAgreement("Authenticode digest", checked, bad, "SHA-256 signatures");
}

// ---- The ordinal tables -------------------------------------------------------------------

constexpr uint16_t kLastOrdinal = 1200;

// An image whose one DLL imports every ordinal from 1 to 1200, and 65535.
Bytes EveryOrdinal(const std::string& dll) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x1000, 0xC0000040);
    std::vector<ImportEntry> entries;
    for (uint16_t o = 1; o <= kLastOrdinal; ++o) entries.push_back(ByOrdinal(o));
    entries.push_back(ByOrdinal(65535));
    AddImports(b, idata, {{dll, entries}});
    return b.Build();
}

TEST(OrdinalTablesPeers, EveryOrdinalAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    for (const auto& [dll, second] : {std::pair<const char*, const char*>{"ws2_32.dll", "bind"},
                                      {"WSOCK32.DLL", "bind"},
                                      {"OleAut32.dll", "sysallocstring"}}) {
        SCOPED_TRACE(dll);
        Bytes image = EveryOrdinal(dll);
        ByteView view(image.data(), image.size());
        ImportHash ours = ComputeImportHash(PeImage<Pe32>(view, 0x80));
        ASSERT_TRUE(ours.HasHash());
        TempFile file(image.span(), ".dll");
        TempFile list(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(file.path().data()), file.path().size()));
        std::string theirs = CommandOutput(PythonPefile().path + " '" TARSEL_SOURCE_DIR
                                           "/tests/support/pefile_triage.py' imphash < '" +
                                           list.path() + "'");
        EXPECT_EQ(theirs, "imphash " + file.path() + " " + LowerHex(ours.md5) + "\n") << ours.text;
        // The names are there (the hash alone would pass two empty tables).
        std::string library(dll, std::string_view(dll).find('.'));
        for (char& ch : library) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(ours.text.find("," + library + "." + second + ","), std::string::npos)
            << ours.text.substr(0, 200);
    }
}

// wine's export table as "ordinal name" pairs, read with our own export listing.
std::map<uint32_t, std::string> WineExports(const std::string& dll) {
    std::map<uint32_t, std::string> exports;
    std::string path = RealPackageFile(
        "libwine", "usr/lib/x86_64-linux-gnu/wine/x86_64-windows/" + dll);
    if (path.empty()) return exports;
    RunResult r = RunTarsel({path});
    bool listing = false;
    for (const std::string& line : Lines(r.out)) {
        if (StartsWith(line, "  Entry Pt  Ordn  Name")) {
            listing = true;
            continue;
        }
        if (!listing) continue;
        if (line.empty()) break;
        std::istringstream words(line);
        std::string entry, name;
        uint32_t ordinal = 0;
        if (words >> entry >> ordinal >> name) exports[ordinal] = name;
    }
    return exports;
}

// Every name of the tables is one that wine's DLL exports; the ordinals are its ordinals
// but for the functions it exports by name only, whose ordinals pefile takes from another
// build of the DLL.
TEST(OrdinalTablesPeers, NamesAreWinesExports) {
    struct Dll {
        const char* file;
        std::set<uint32_t> otherOrdinals;
    };
    std::set<uint32_t> ws2Other;
    for (uint32_t o = 24; o <= 50; ++o) ws2Other.insert(o);
    for (uint32_t o = 58; o <= 99; ++o) ws2Other.insert(o);
    const Dll dlls[] = {{"ws2_32.dll", ws2Other}, {"oleaut32.dll", {144, 145, 151, 300, 301}}};
    size_t checked = 0;
    for (const Dll& d : dlls) {
        std::map<uint32_t, std::string> exports = WineExports(d.file);
        if (exports.empty()) continue;
        ++checked;
        std::set<std::string> names;
        for (const auto& [o, n] : exports) names.insert(n);
        size_t same = 0;
        for (const NamedValue& e : OrdinalNameTable(d.file)) {
            EXPECT_TRUE(names.count(e.name)) << d.file << ": " << e.name;
            auto it = exports.find(e.value);
            bool agrees = it != exports.end() && it->second == e.name;
            EXPECT_EQ(agrees, !d.otherOrdinals.count(e.value)) << d.file << " ordinal " << e.value;
            same += agrees;
        }
        std::printf("%s: %zu of %zu ordinals as wine exports them\n", d.file, same,
                    OrdinalNameTable(d.file).size());
    }
    if (checked == 0) GTEST_SKIP() << RealPackageMissing("libwine");
}

}  // namespace
}  // namespace tarsel::test
