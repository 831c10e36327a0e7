// The .NET metadata block of every managed file of the fixtures and of the real packages,
// against monodis: the assembly's identity, every referenced assembly, the module's name and
// MVID, the TypeDef and TypeRef row counts and the scope and name of every TypeRef.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

// The Debian packages (tests/data/real-packages.txt) and npm packages whose managed files
// the walk reads; each is scanned whole for .dll, .exe and .node files.
constexpr const char* kPackages[] = {
    "libmono-corlib4.5-dll",
    "libmono-system4.0-cil",
    "libmono-system-xml4.0-cil",
    "libmono-system-core4.0-cil",
    "libmono-microsoft-csharp4.0-cil",
    "libmono-security4.0-cil",
    "npm/electron-winstaller",
    "npm/edge-js",
};

// A final newline adds no empty line, but empty lines inside the text are kept: OurFacts needs
// them to find the end of the metadata block.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A string shorter than the prefix compares unequal, so short and empty lines need no check of
// their own.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char text[4];
    for (uint8_t b : bytes) {
        std::snprintf(text, sizeof text, "%02x", b);
        s += text;
    }
    return s;
}

// The bytes of monodis' hex dump lines ("0x00000000: 00 24 00 ...") from `lines[i]` on.
std::vector<uint8_t> DumpBytes(const std::vector<std::string>& lines, size_t& i) {
    // Only lines of this form are consumed, and `i` is left on the first line that differs.
    // Callers that go on looping must allow for that.
    static const std::regex dumpLine("^0x[0-9a-f]{8}: ((?:[0-9A-F]{2} )+)\\s*$");
    std::vector<uint8_t> bytes;
    std::smatch m;
    for (; i < lines.size() && std::regex_match(lines[i], m, dumpLine); ++i) {
        std::istringstream in(m[1].str());
        for (std::string b; in >> b;) bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
    }
    return bytes;
}

// The token of a public key, computed here on the bytes monodis prints.
std::string TokenOfKey(const std::vector<uint8_t>& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The token is the last 8 bytes of the key's SHA-1 in reverse order. The digest has 20 bytes,
    // so bytes 12 to 19 are taken and byte 19 comes first.
    EVP_Digest(key.data(), key.size(), digest, &n, EVP_sha1(), nullptr);
    std::vector<uint8_t> token(digest + n - 8, digest + n);
    std::reverse(token.begin(), token.end());
    return Hex(token);
}

// Both readers fill this in the same normal form, so that the test can compare field by field.
// References go without their culture because PeerFacts does not collect it, and type references
// are sorted so that listing order does not matter.
struct Facts {
    bool managed = false;
    std::string module;
    std::string mvid;
    std::string assembly;  // display name, or "" when there is no Assembly row
    std::vector<std::string> refs;  // display names without the culture
    std::map<std::string, unsigned long> tables;
    std::vector<std::string> typeRefs;  // "[scope name]Namespace.Name", sorted
};

std::string WithoutCulture(const std::string& display) {
    static const std::regex culture(", Culture=[^,]*");
    return std::regex_replace(display, culture, "");
}

// The facts of our --modern -S report.
Facts OurFacts(const std::string& report) {
    Facts f;
    auto lines = Lines(report);
    auto begin = std::find(lines.begin(), lines.end(), ".NET Metadata:");
    // A report without the heading leaves `managed` false and the other facts empty.
    if (begin == lines.end()) return f;
    f.managed = true;
    // Values start at column 32, after the padded label; a line that ends sooner has an empty
    // value.
    auto value = [](const std::string& line) { return line.size() > 32 ? line.substr(32) : ""; };
    std::string section;
    std::string scope;
    // The block ends at its first empty line. Indentation gives the level: two spaces for a field,
    // four for a list item or a scope, six for a type within that scope. `section` and `scope`
    // therefore keep their values for the deeper lines that follow.
    for (auto it = begin + 1; it != lines.end() && !it->empty(); ++it) {
        const std::string& line = *it;
        if (StartsWith(line, "  ") && line[2] != ' ') {
            section = line.substr(2, line.find(':') - 2);
            if (section == "Module") f.module = value(line);
            if (section == "MVID") f.mvid = value(line);
            // "none" is stored as an empty name, which is also what PeerFacts leaves when there is
            // no Assembly row.
            if (section == "Assembly" && !StartsWith(value(line), "none")) f.assembly = value(line);
            if (section == "Tables") {
                std::istringstream in(value(line));
                // An entry such as " TypeRef 30" keeps the space after the comma; the stream
                // extraction below skips it.
                for (std::string entry; std::getline(in, entry, ',');) {
                    std::istringstream e(entry);
                    std::string name;
                    unsigned long rows = 0;
                    e >> name >> rows;
                    f.tables[name] = rows;
                }
            }
            continue;
        }
        if (section == "Referenced assemblies" && StartsWith(line, "    ")) {
            f.refs.push_back(WithoutCulture(line.substr(4)));
        } else if (section == "Type references" && StartsWith(line, "      ")) {
            f.typeRefs.push_back("[" + scope + "]" + line.substr(6));
        } else if (section == "Type references" && StartsWith(line, "    ")) {
            // Just the name before the first comma is kept, to match the "[scope name]" form in
            // which monodis prints type references.
            scope = line.substr(4, line.find(',') - 4);
        }
    }
    std::sort(f.typeRefs.begin(), f.typeRefs.end());
    return f;
}

// The quotes keep a path with spaces in one argument. Error output is dropped, so a file that
// monodis rejects simply yields no rows to match.
std::string Monodis(const std::string& monodis, const char* what, const std::string& path) {
    return CommandOutput("'" + monodis + "' " + what + " '" + path + "' 2>/dev/null");
}

// Counts the lines that open with a row number and a colon; headings and other text do not match.
size_t CountRows(const std::string& listing) {
    static const std::regex row("^[0-9]+: .*");
    size_t n = 0;
    for (const auto& line : Lines(listing)) n += std::regex_match(line, row);
    return n;
}

// The same facts as monodis lists them.
Facts PeerFacts(const std::string& monodis, const std::string& path) {
    Facts f;
    // The name is matched greedily, so it may contain spaces; the number between it and the MVID
    // is skipped. This row also decides whether the peer regards the file as managed.
    static const std::regex moduleRow("^1: (.*) [0-9]+ (\\{[0-9A-F-]{36}\\})$");
    std::smatch m;
    for (const auto& line : Lines(Monodis(monodis, "--module", path))) {
        if (std::regex_match(line, m, moduleRow)) {
            f.managed = true;
            f.module = m[1];
            f.mvid = m[2];
        }
    }
    if (!f.managed) return f;

    auto assembly = Lines(Monodis(monodis, "--assembly", path));
    std::string name, version, culture, token = "null";
    bool hasAssembly = false;
    for (size_t i = 0; i < assembly.size(); ++i) {
        const std::string& line = assembly[i];
        // Drops as many characters as the label has, its padding included: 15 for each of the
        // three labels used here.
        auto field = [&line](const char* label) { return line.substr(std::string(label).size()); };
        if (StartsWith(line, "Name:")) {
            hasAssembly = true;
            name = field("Name:          ");
        } else if (StartsWith(line, "Version:")) {
            version = field("Version:       ");
        } else if (StartsWith(line, "Culture:")) {
            // The line may end before column 15, where substr would throw. An empty culture
            // becomes "neutral" in the display name.
            culture = line.size() > 15 ? field("Culture:       ") : "";
        } else if (line == "\tDump:") {
            // Steps onto the first dump line. DumpBytes then stops one line past the dump, and the
            // decrement lets the loop's own increment land on that line. An empty dump leaves the
            // token "null".
            ++i;
            auto key = DumpBytes(assembly, i);
            --i;
            if (!key.empty()) token = TokenOfKey(key);
        }
    }
    if (hasAssembly) {
        f.assembly = name + ", Version=" + version + ", Culture=" +
                     (culture.empty() ? "neutral" : culture) + ", PublicKeyToken=" + token;
    }

    auto refs = Lines(Monodis(monodis, "--assemblyref", path));
    static const std::regex refStart("^[0-9]+: Version=(.*)$");
    for (size_t i = 0; i < refs.size(); ++i) {
        if (!std::regex_match(refs[i], m, refStart)) continue;
        std::string refVersion = m[1], refName, refToken = "null";
        unsigned long flags = 0;
        // The tabbed lines after a row's heading belong to that reference; the first line without
        // a tab ends it.
        for (++i; i < refs.size() && StartsWith(refs[i], "\t"); ++i) {
            if (StartsWith(refs[i], "\tName=")) refName = refs[i].substr(6);
            if (StartsWith(refs[i], "\tFlags=")) flags = std::stoul(refs[i].substr(7), nullptr, 16);
            if (refs[i] == "\tPublic Key:") {
                size_t at = i + 1;
                auto bytes = DumpBytes(refs, at);
                // Flag bit 1 says that the reference stores a full public key, whose token must be
                // computed. Otherwise the bytes are the token already and are printed in stored
                // order.
                if (!bytes.empty()) refToken = (flags & 1) ? TokenOfKey(bytes) : Hex(bytes);
                // Dump lines do not start with a tab, so they must be stepped over here or they
                // would end the inner loop early.
                i = at - 1;
            }
        }
        // The inner loop has stopped on the line after this reference, often the next row's
        // heading; without this step the outer increment would skip it.
        --i;
        f.refs.push_back(refName + ", Version=" + refVersion + ", PublicKeyToken=" + refToken);
    }

    f.tables["TypeDef"] = CountRows(Monodis(monodis, "--typedef", path));
    f.tables["TypeRef"] = CountRows(Monodis(monodis, "--typeref", path));
    static const std::regex typeRefRow("^[0-9]+: (.*)$");
    for (const auto& line : Lines(Monodis(monodis, "--typeref", path))) {
        if (std::regex_match(line, m, typeRefRow)) f.typeRefs.push_back(m[1]);
    }
    std::sort(f.typeRefs.begin(), f.typeRefs.end());
    return f;
}

// Collects files by extension alone, so native ones are included and the comparison sorts them
// out. A package that is not there is added to `missing` and does not fail the test.
std::vector<std::string> ManagedCandidates(std::vector<std::string>& missing) {
    std::vector<std::string> files;
    auto scan = [&files](const std::string& root) {
        std::error_code ec;
        // With an error code in place of exceptions, a folder that cannot be opened ends the scan
        // of that root quietly.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            // Mono's 4.5 folder links to the assemblies of its cache: each file once.
            if (ext == ".dll" || ext == ".exe" || ext == ".node") {
                files.push_back(fs::canonical(it->path(), ec).string());
            }
        }
    };
    scan(std::string(TARSEL_SOURCE_DIR) + "/tests/data/dotnet");
    for (const char* package : kPackages) {
        std::string root = RealPackageDirectory(package);
        if (root.empty()) {
            missing.push_back(package);
        } else {
            scan(root);
        }
    }
    std::sort(files.begin(), files.end());
    // Canonical paths turn links to one file into equal strings, but unique removes only
    // neighbours, hence the sort before it.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

TEST(DotNetMetadataPeers, AgreesWithMonodisOnEveryManagedFile) {
    const Peer monodis = FindPeer({"monodis"}, "mono-utils");
    if (monodis.path.empty()) GTEST_SKIP() << monodis.missing;
    std::vector<std::string> missing;
    auto files = ManagedCandidates(missing);
    for (const auto& package : missing) {
        std::printf("[ note ] %s\n", RealPackageMissing(package).c_str());
    }

    OptionsRecord o;
    o.modern = 1;
    o.listSymbolTable = 1;
    // Must be in force before DumpToString runs: OurFacts reads the metadata block and the type
    // references that these two options bring into the report.
    ScopedOptions options(o);
    size_t managed = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        Facts ours = OurFacts(DumpToString(bytes));
        Facts peer = PeerFacts(monodis.path, path);
        EXPECT_EQ(ours.managed, peer.managed);
        // A disagreement has been recorded by the line above; the remaining facts can be compared
        // only when both sides found metadata.
        if (!ours.managed || !peer.managed) continue;
        ++managed;
        EXPECT_EQ(ours.module, peer.module);
        EXPECT_EQ(ours.mvid, peer.mvid);
        EXPECT_EQ(ours.assembly, peer.assembly);
        EXPECT_EQ(ours.refs, peer.refs);
        for (const char* table : {"TypeDef", "TypeRef"}) {
            // Indexing the map gives 0 for a table that the report does not name, which agrees
            // with a peer count of no rows.
            EXPECT_EQ(ours.tables[table], peer.tables[table]) << table;
        }
        EXPECT_EQ(ours.typeRefs, peer.typeRefs);
        // A global assembly cache folder is named NAME/VERSION__TOKEN.
        static const std::regex gac("/gac/[^/]+/[^/_]+__([0-9a-f]{16})/");
        std::smatch m;
        if (std::regex_search(path, m, gac)) {
            EXPECT_NE(ours.assembly.find("PublicKeyToken=" + m[1].str()), std::string::npos);
        }
    }
    std::printf("[ note ] %zu managed files of %zu compared with monodis\n", managed, files.size());
    // The fixtures alone hold two assemblies.
    EXPECT_GE(managed, 2u);
}

}  // namespace
}  // namespace tarsel::test
