// The man page: every example in it runs as written, and its OPTIONS section names every
// switch of the usage text with the usage text's own words.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "driver/command_line.h"
#include "support/golden.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

const char* const kPage = "doc/tarsel.1";

// The roff lines of one section: from ".SH NAME" up to the next ".SH".
std::vector<std::string> SectionLines(const std::string& name) {
    std::istringstream in(ReadSourceFile(kPage));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            std::string title = line.substr(3);
            title.erase(0, title.find_first_not_of(" \""));
            title.erase(title.find_last_not_of(" \"") + 1);
            inside = title == name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// Plain text of a roff line: the escapes the page uses, and font changes, undone.
std::string Unescape(const std::string& roff) {
    static const std::pair<std::string, std::string> kEscapes[] = {
        {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""},   {"\\fB", ""},
        {"\\fI", ""}, {"\\fR", ""},   {"\\fP", ""},    {"\\e", "\\"},
    };
    std::string text;
    for (size_t i = 0; i < roff.size();) {
        bool replaced = false;
        for (const auto& [escape, plain] : kEscapes) {
            if (roff.compare(i, escape.size(), escape) == 0) {
                text += plain;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) text += roff[i++];
    }
    return text;
}

// The text of the section as one line: macro names dropped, quotes of macro arguments
// dropped, lines joined with blanks.
std::string SectionText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        std::string words = line;
        if (!words.empty() && words[0] == '.') {
            size_t blank = words.find(' ');
            words = blank == std::string::npos ? "" : words.substr(blank + 1);
            std::erase(words, '"');
        }
        text += Unescape(words) + " ";
    }
    return text;
}

// The commands of the EXAMPLES section: the lines of its .EX/.EE blocks.
std::vector<std::string> ExampleCommands() {
    std::vector<std::string> commands;
    bool inside = false;
    for (const auto& line : SectionLines("EXAMPLES")) {
        if (line == ".EX") {
            inside = true;
        } else if (line == ".EE") {
            inside = false;
        } else if (inside && !line.empty()) {
            commands.push_back(Unescape(line));
        }
    }
    return commands;
}

std::vector<std::string> Words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A small x64 object with one function, and an archive of it behind a linker member.
Bytes SmallObject() {
    ObjectBuilder o(0x8664);
    auto& text = o.AddSection(".text", 0x60500020);
    text.content.Append({0x31, 0xC0, 0xC3});  // xor eax, eax; ret
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(3, 0, 0)});
    o.AddSymbol("main", 0, 1, 0x20, 2);
    return o.Build();
}

Bytes SmallArchive() {
    Bytes object = SmallObject();
    Bytes linkerMember;
    uint32_t objectHeader = 8 + 60 + 13 + 1;  // after "!<arch>\n" and this 13-byte member
    linkerMember.BE32(1).BE32(objectHeader).Str("main");
    ArchiveBuilder a;
    a.AddMember("/", linkerMember);
    EXPECT_EQ(a.AddMember("small.obj/", object), objectHeader);
    return a.Build();
}

void ExpectReport(const std::string& text, const std::string& what) {
    EXPECT_FALSE(text.empty()) << what;
    EXPECT_EQ(text.rfind("Dump of file ", 0), 0u) << what << " printed:\n" << text;
}

// "tarsel SWITCHES FILE [| pager | > file]": run on a fixture of the file's kind.
void RunSingleFileExample(const std::vector<std::string>& words, const std::string& command) {
    std::vector<std::string> args(words.begin() + 1, words.end());
    auto end = std::find_if(args.begin(), args.end(),
                            [](const std::string& w) { return w == "|" || w == ">"; });
    args.erase(end, args.end());
    ASSERT_FALSE(args.empty()) << command;
    std::string file = args.back();
    args.pop_back();
    for (const auto& a : args) ASSERT_EQ(a[0], '-') << "not a switch in: " << command;

    std::optional<TempFile> fixture;
    std::string path;
    if (EndsWith(file, ".exe") || EndsWith(file, ".dll")) {
        path = std::string(TARSEL_SOURCE_DIR) + "/samples/sample.exe";
    } else if (EndsWith(file, ".obj") || EndsWith(file, ".o")) {
        fixture.emplace(SmallObject().span(), ".obj");
    } else if (EndsWith(file, ".a") || EndsWith(file, ".lib")) {
        fixture.emplace(SmallArchive().span(), ".a");
    } else {
        FAIL() << "no fixture for the file of: " << command;
    }
    if (fixture) path = fixture->path();
    args.push_back(path);
    RunResult r = RunTarsel(args);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.err, "") << command;
    ExpectReport(r.out, command);
    EXPECT_EQ(r.out.rfind("Dump of file " + path + " ", 0), 0u) << command;
}

// A shell pipeline that runs tarsel over the files it finds: run it as written, with the
// built tarsel first on PATH, in a directory holding two DLLs (one in a subdirectory) and
// an EXE; its output goes to the file the command names.
void RunShellExample(const std::vector<std::string>& words, const std::string& command) {
    auto redirect = std::find(words.begin(), words.end(), ">");
    ASSERT_TRUE(redirect != words.end() && redirect + 1 != words.end()) << command;
    const std::string output = *(redirect + 1);

    char tmpl[] = "/tmp/tarsel-example-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path sample = fs::path(TARSEL_SOURCE_DIR) / "samples/sample.exe";
    fs::create_directory(dir / "sub");
    fs::copy_file(sample, dir / "a.dll");
    fs::copy_file(sample, dir / "sub" / "b.dll");
    fs::copy_file(sample, dir / "c.exe");
    std::ofstream(dir / "example.sh") << command << "\n";

    const std::string binDir = fs::path(TARSEL_BINARY).parent_path().string();
    const std::string shell = "cd '" + dir.string() + "' && PATH='" + binDir +
                              ":/usr/bin:/bin' TZ=UTC /bin/sh example.sh";
    int status = std::system(shell.c_str());
    EXPECT_EQ(status, 0) << command;

    std::ifstream in(dir / output, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    ExpectReport(text, command);
    size_t reports = 0;
    for (size_t at = text.find("Dump of file "); at != std::string::npos;
         at = text.find("Dump of file ", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 2u) << "one report per DLL, and none for the EXE: " << command;
    EXPECT_NE(text.find("\n" + std::string(86, '=') + "\n"), std::string::npos) << command;
    fs::remove_all(dir);
}

TEST(ManPage, ExamplesRunAsWritten) {
    const std::vector<std::string> commands = ExampleCommands();
    ASSERT_FALSE(commands.empty()) << kPage << " has no EXAMPLES commands";
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        std::vector<std::string> words = Words(command);
        if (!words.empty() && words[0] == "tarsel") {
            RunSingleFileExample(words, command);
        } else if (std::find(words.begin(), words.end(), "xargs") != words.end()) {
            RunShellExample(words, command);
        } else {
            ADD_FAILURE() << "an example this test does not know how to run: " << command;
        }
    }
}

TEST(ManPage, OptionsDescribeEverySwitchOfTheUsageText) {
    const std::string options = SectionText(SectionLines("OPTIONS"));
    ASSERT_FALSE(options.empty());
    std::istringstream usage(UsageText);
    int switches = 0;
    for (std::string line; std::getline(usage, line);) {
        // "  -A    include everything in dump."
        if (line.rfind("  -", 0) != 0) continue;
        ++switches;
        const std::string letter = line.substr(2, 2);
        std::string description = line.substr(line.find_first_not_of(' ', 4));
        description[0] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
        // The item: its tag, then the usage text's sentence, capitalised.
        EXPECT_NE(options.find(letter + " " + description), std::string::npos)
            << "OPTIONS lacks \"" << letter << "\" described as \"" << description << "\"";
    }
    EXPECT_GT(switches, 0) << "no switch lines found in the usage text";
}

}  // namespace
}  // namespace tarsel::test
