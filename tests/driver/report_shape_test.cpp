// One file's report, from the path to the dispatch by kind, tells the report well-shaped
// data: a few fixtures of every kind run through the shape-checking renderer, which must find
// no fault and print exactly what the text renderer prints, and the kind reported is the
// file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "report/output_buffer.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "report/text_report.h"
#include "support/debug_builder.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// The text renderer, keeping the file's kind as reported (the first "kind": records
// further down, such as auxiliary symbol records, have kinds of their own).
class KindReport final : public TextReport {
public:
    std::string kind;

protected:
    void EmitDatum(const char* key, const Value& value) override {
        if (kind.empty() && std::string_view(key) == "kind") kind = value.AsText();
    }
};

// An object whose SizeOfOptionalHeader is neither 0 nor that of a ROM image.
Bytes OddOptionalHeaderObject() {
    ObjectBuilder o(0x14C);
    o.AddSection(".text", 0x60500020).content.Append({0xC3});
    Bytes b = o.Build();
    b.Put16(16, 8);
    return b;
}

Bytes DebugFile() {
    DebugFileBuilder d;
    d.AddSection(".text", 0x1000, 0x200, 0x60000020);
    return d.Build();
}

Bytes ImportMember() {
    ShortImportMember m;
    m.symbol = "ExitProcess";
    m.dll = "KERNEL32.dll";
    return m.Build();
}

Bytes BigObj() {
    ObjectBuilder o(0x8664);
    o.bigObj = true;
    o.AddSection(".text", 0x60500020).content.Append({0xC3});
    o.AddSymbol("main", 0, 1, 0x20, 2);
    return o.Build();
}

TEST(DriverReportShape, FileReportsOfEveryKind) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // written to a file
        int modern;
        const char* kind;
        bool missing = false;  // the path given names no file
    };
    const Case cases[] = {
        {"image", ReadSourceBytes("samples/sample.exe"), 0, "image"},
        {"object", ReadSourceBytes("tests/data/coff/i686_sample.o"), 1, "object"},
        {"archive", ReadSourceBytes("tests/data/coff/libgeometry.a"), 0, "archive"},
        {"debug file", DebugFile().vec(), 0, "debug_file"},
        {"import member", ImportMember().vec(), 1, "import_member"},
        {"bigobj", BigObj().vec(), 1, "anonymous_object"},
        {"odd optional header", OddOptionalHeaderObject().vec(), 0, "unrecognized"},
        {"unknown bytes", {'x', 'y', 'z'}, 0, "unrecognized"},
        {"empty file", {}, 0, "unreadable"},
        {"missing file", {}, 0, "unreadable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedOptions options;
        Options.modern = c.modern;
        Options.listSymbolTable = Options.listHexDumps = 1;
        TempFile file(c.bytes);
        std::string path = c.missing ? file.path() + ".missing" : file.path();

        StringSink textSink;
        SetOutputSink(&textSink);
        KindReport text;
        uint64_t before = text.IncompleteNotes();
        PrintFileReport(text, path.c_str());
        uint64_t incomplete = text.IncompleteNotes() - before;
        text.Flush();

        StringSink shapeSink;
        SetOutputSink(&shapeSink);
        ShapeReport shape;
        PrintFileReport(shape, path.c_str());
        FlushOutput();
        SetOutputSink(nullptr);

        EXPECT_EQ(shape.Faults(), std::vector<std::string>{});
        EXPECT_EQ(shapeSink.text, textSink.text);
        EXPECT_EQ(text.kind, c.kind);
        const auto& reported = shape.FieldPaths();
        for (const char* key : {"file.path", "kind"}) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), key), reported.end()) << key;
        }
        // The size is known once the file is open.
        EXPECT_EQ(std::find(reported.begin(), reported.end(), "file.size") != reported.end(),
                  !c.missing);
        bool unreadable = std::string_view(c.kind) == "unreadable";
        // A file that cannot be read or recognised makes the report incomplete; the sound
        // fixtures do not.
        EXPECT_EQ(incomplete != 0, unreadable || std::string_view(c.kind) == "unrecognized");
        if (!unreadable) {
            EXPECT_EQ(textSink.text.rfind("Dump of file " + path + " (", 0), 0u) << textSink.text;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
