// The .NET metadata block (--modern): whole reports of the mcs-built assemblies
// (tests/data/dotnet), the block of built images and of damaged ones, the table layout rules
// of the "#~" stream, the heap reads and the data the block reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/output.h"
#include "image/block_capture.h"
#include "image/dotnet_metadata.h"
#include "image/dotnet_tables.h"
#include "hostile/sample_inputs.h"
#include "support/golden.h"
#include "support/metadata_builder.h"
#include "support/report_bound.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

OptionsRecord Modern(bool symbols) {
    OptionsRecord o;
    o.modern = 1;
    o.listSymbolTable = symbols ? 1 : 0;
    return o;
}

std::string Block(const Bytes& file, bool symbols = true) {
    ScopedOptions options(Modern(symbols));
    return CaptureBlock<Pe32>(file, [](const auto& image) {
        ShapeReport out;
        PrintDotNetMetadata(out, image);
        out.CheckClosed();
        EXPECT_EQ(out.Faults(), std::vector<std::string>{});
    });
}

TEST(DotNetMetadata, WholeReportsOfMcsAssemblies) {
    struct Case {
        const char* file;
        bool symbols;
        const char* golden;
    };
    const Case cases[] = {
        {"Hello.exe", false, "image/dotnet/hello-modern.txt"},
        {"Hello.exe", true, "image/dotnet/hello-modern-S.txt"},
        {"Greeting.dll", true, "image/dotnet/greeting-modern-S.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        ScopedOptions options(Modern(c.symbols));
        auto bytes = ReadSourceBytes(std::string("tests/data/dotnet/") + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        ExpectGolden(DumpToString(bytes), c.golden);
    }
}

TEST(DotNetMetadata, DefaultReportHasNoMetadataBlock) {
    auto bytes = ReadSourceBytes("tests/data/dotnet/Hello.exe");
    ScopedOptions options(OptionsRecord{});
    std::string report = DumpToString(bytes);
    EXPECT_NE(report.find(".NET Runtime Header:"), std::string::npos);
    EXPECT_EQ(report.find(".NET Metadata:"), std::string::npos);
}

TEST(DotNetMetadata, BuiltImages) {
    ExpectGolden(Block(ManagedImageWithMetadata()), "image/dotnet/sample-S.txt");
    // TypeDef and AssemblyRef counts far past the end of the stream: the counts are listed,
    // the rows are not read.
    ExpectGolden(Block(ManagedImageWithMetadata({}, {{0x02, 0x00FFFFFF}, {0x23, 0x7FFFFFFF}})),
                 "image/dotnet/tables-past-stream.txt");
}

// The facts that come from the runtime header rather than the metadata.
TEST(DotNetMetadata, RuntimeHeaderFacts) {
    MetadataBuilder m;
    m.Row(0x00, Bytes().U16(0).U16(m.String("m.dll")).U16(0).U16(0).U16(0));
    struct Case {
        const char* label;
        ManagedImageOptions options;
        std::vector<std::string> lines;
    };
    ManagedImageOptions mixed;
    mixed.corFlags = 0x00000010;  // NATIVE_ENTRYPOINT, ILONLY clear
    mixed.entryPointToken = 0x0000649C;
    ManagedImageOptions r2r;
    r2r.readyToRunHeader = Bytes().U32(0x00525452).U16(9).U16(2).U32(0).U32(0);
    ManagedImageOptions notR2r;
    notR2r.readyToRunHeader = Bytes().U32(0x00525453).U16(9).U16(2).U32(0).U32(0);
    ManagedImageOptions typeEntry;
    typeEntry.entryPointToken = 0x02000005;  // a TypeDef token: shown, not looked up
    const Case cases[] = {
        {"mixed mode, native entry point", mixed,
         {"  Entry point:                  native, RVA 0000649C\n",
          "  Mixed mode:                   yes\n", "  ReadyToRun:                   no\n",
          "  Strong name signature:        absent\n"}},
        {"ReadyToRun", r2r,
         {"  Entry point:                  none\n", "  Mixed mode:                   no\n",
          "  ReadyToRun:                   yes, version 9.2\n"}},
        {"another signature", notR2r, {"  ReadyToRun:                   no\n"}},
        {"TypeDef token", typeEntry, {"  Entry point:                  TypeDef 0x02000005\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = Block(ManagedImage(m.Build(), c.options), false);
        for (const auto& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << text;
    }
}

// Damaged metadata: each case ends the walk with its note; the runtime header's facts follow.
TEST(DotNetMetadata, DamagedMetadata) {
    Bytes sample = ManagedImageWithMetadata();
    // The .text section's raw data is the first after the headers, at 0x200.
    const uint32_t cor = 0x200;
    const uint32_t metadata = cor + (kManagedMetadataRva - 0x2000);
    ASSERT_EQ(std::string(sample.vec().begin() + metadata, sample.vec().begin() + metadata + 4),
              "BSJB");
    struct Case {
        const char* label;
        Bytes file;
        std::string expected;
    };
    auto patched = [&](uint32_t at, uint32_t v) {
        Bytes b = sample;
        b.Put32(at, v);
        return b;
    };
    auto cut = [&](uint32_t size) {
        Bytes b = sample;
        b.vec().resize(size);
        return b;
    };
    // The version string is 12 bytes ("v4.0.30319" padded); the stream count follows it.
    const uint32_t streams = metadata + 16 + 12;
    MetadataBuilder unknown;
    unknown.Row(0x00, Bytes().U16(0).U16(unknown.String("u.dll")).U16(0).U16(0).U16(0));
    unknown.rowCountOverride[0x2D] = 5;
    const Case cases[] = {
        {"no signature", patched(metadata, 0x11111111),
         "  [not entered: no metadata signature (BSJB)]\n"},
        {"metadata in no section", patched(cor + 8, 0x00090000),
         "  [not entered: the metadata lies in no section]\n"},
        {"version length past the end", patched(metadata + 12, 0x7FFFFFFF),
         "  [truncated: past end of file]\n  Entry point:"},
        // The stream headers run on through the metadata, to its end.
        {"stream count 0xFFFF", patched(streams, 0xFFFF0000),
         "    [truncated: past end of file]\n  Entry point:"},
        {"#~ stream past the metadata", patched(streams + 4, 0x7FFFFFF0),
         "  [truncated: past end of file]\n  Entry point:"},
        {"file cut inside the tables", cut(metadata + 0x80),
         "  [truncated: past end of file]\n"},
        {"a table the format does not define",
         ManagedImage(unknown.Build()), "  Tables:                       Module 1, 0x2D 5\n"
                                        "  [stopped: table 0x2D has no published layout]\n"
                                        "  Entry point:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = Block(c.file);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        // After a note, no row of the tables is listed.
        EXPECT_EQ(text.find("Type definitions:"), std::string::npos) << text;
    }
}

// Many rows sharing one long name or one long key: what the block prints and hashes is
// charged, so the report stays linear in the file and ends with the note.
TEST(DotNetMetadata, SharedNamesAndKeysStayLinear) {
    for (bool sharedKey : {true, false}) {
        SCOPED_TRACE(sharedKey ? "references sharing one key" : "resources in one long-named file");
        MetadataBuilder m;
        m.heapSizes = kHeapStringsWide;
        uint32_t longName = m.String(std::string(100000, 'n'));
        uint32_t shortName = m.String("s");
        Bytes key;
        key.Zeros(16000);
        uint32_t longKey = m.Blob(key);
        m.Row(kModuleTable, Bytes().U16(0).U32(shortName).U16(0).U16(0).U16(0));
        for (int i = 0; i < (sharedKey ? 3000 : 1); ++i) {
            // AssemblyRef: versions, Flags (PublicKey), the key, Name, Culture, HashValue.
            m.Row(kAssemblyRefTable, Bytes().U16(1).U16(0).U16(0).U16(0).U32(1).U16(longKey)
                                         .U32(shortName).U32(0).U16(0));
        }
        // File: Flags, Name, HashValue.
        m.Row(kFileTable, Bytes().U32(0).U32(longName).U16(0));
        for (int i = 0; i < (sharedKey ? 1 : 3000); ++i) {
            // ManifestResource: Offset, Flags, Name, Implementation (File 1, tag 0).
            m.Row(kManifestResourceTable, Bytes().U32(0).U32(1).U32(shortName).U16(1 << 2));
        }
        Bytes file = ManagedImage(m.Build());
        std::string text = Block(file);
        EXPECT_LE(text.size(), ReportBound(file.size()));
        EXPECT_NE(text.find("    [truncated: past end of file]\n"), std::string::npos) << text.substr(0, 2000);
    }
}

// Row sizes of II.22 under the width rules of II.24.2.6: heap indexes by the HeapSizes
// bits, simple indexes by the row count of their table, coded indexes by the largest table
// they can point at and their tag bits.
TEST(DotNetMetadata, RowSizesFollowTheIndexWidths) {
    struct Case {
        const char* label;
        uint8_t heapSizes;
        std::map<unsigned, uint32_t> rows;
        unsigned table;
        uint32_t rowSize;
    };
    const Case cases[] = {
        {"TypeRef, small", 0, {{kTypeRefTable, 0x3FFF}}, kTypeRefTable, 6},
        // ResolutionScope has two tag bits: 2^14 TypeRef rows widen it.
        {"TypeRef, 2^14 rows", 0, {{kTypeRefTable, 0x4000}}, kTypeRefTable, 8},
        {"TypeRef, wide strings", kHeapStringsWide, {{kTypeRefTable, 1}}, kTypeRefTable, 10},
        // HasCustomAttribute has five tag bits, CustomAttributeType three.
        {"CustomAttribute, 0x7FF methods", 0, {{kMethodDefTable, 0x7FF}, {0x0C, 1}}, 0x0C, 6},
        {"CustomAttribute, 0x800 methods", 0, {{kMethodDefTable, 0x800}, {0x0C, 1}}, 0x0C, 8},
        {"CustomAttribute, 0x2000 methods", 0, {{kMethodDefTable, 0x2000}, {0x0C, 1}}, 0x0C, 10},
        {"TypeDef, 0xFFFF fields", 0, {{kFieldTable, 0xFFFF}, {kTypeDefTable, 1}},
         kTypeDefTable, 14},
        {"TypeDef, 0x10000 fields", 0, {{kFieldTable, 0x10000}, {kTypeDefTable, 1}},
         kTypeDefTable, 16},
        {"Assembly, wide blobs", kHeapBlobWide, {{kAssemblyTable, 1}}, kAssemblyTable, 24},
        {"AssemblyRef, all heaps wide", kHeapStringsWide | kHeapGuidWide | kHeapBlobWide,
         {{kAssemblyRefTable, 1}}, kAssemblyRefTable, 28},
        {"Module, wide GUIDs", kHeapGuidWide, {{kModuleTable, 1}}, kModuleTable, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes header;
        uint64_t valid = 0;
        for (const auto& [t, n] : c.rows) valid |= uint64_t{1} << t;
        header.U32(0).U8(2).U8(0).U8(c.heapSizes).U8(1).U64(valid).U64(0);
        for (const auto& [t, n] : c.rows) header.U32(n);
        MetadataTableStream tables;
        ASSERT_TRUE(tables.Parse(ByteView(header.span().data(), header.size())));
        EXPECT_EQ(tables.RowSize(c.table), c.rowSize);
        // None of the rows is in this stream of header only.
        EXPECT_FALSE(tables.AllTablesFit());
        EXPECT_EQ(tables.RowsInStream(c.table), 0u);
    }
}

TEST(DotNetMetadata, CodedIndexesDecodeByTag) {
    CodedReference r = DecodeCodedIndex(CodedIndex::ResolutionScope, (7 << 2) | 2);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.table, kAssemblyRefTable);
    EXPECT_EQ(r.row, 7u);
    r = DecodeCodedIndex(CodedIndex::HasCustomAttribute, (3 << 5) | 14);
    EXPECT_EQ(r.table, kAssemblyTable);
    EXPECT_EQ(r.row, 3u);
    // Tags 0, 1 and 4 of CustomAttributeType name no table; tag 5 is past the list.
    EXPECT_FALSE(DecodeCodedIndex(CodedIndex::CustomAttributeType, (1 << 3) | 0).valid);
    EXPECT_FALSE(DecodeCodedIndex(CodedIndex::CustomAttributeType, (1 << 3) | 5).valid);
    EXPECT_EQ(DecodeCodedIndex(CodedIndex::CustomAttributeType, (1 << 3) | 3).table,
              kMemberRefTable);
}

TEST(DotNetMetadata, HeapReadsStayInsideTheirStreams) {
    const uint8_t strings[] = {0, 'a', 'b', 0, 'c', 'u', 't'};
    const uint8_t guids[20] = {1, 2, 3};
    const uint8_t blobs[] = {0, 2, 'x', 'y', 0x80, 0x03, 'a', 'b', 'c', 0xC0, 0, 0, 1, 'z',
                             0x05, 'q'};
    MetadataHeaps heaps;
    heaps.strings = ByteView(strings, sizeof strings);
    heaps.guids = ByteView(guids, sizeof guids);
    heaps.blobs = ByteView(blobs, sizeof blobs);
    EXPECT_EQ(heaps.String(1).view(), "ab");
    // A string that runs to the end of #Strings is cut there.
    FileString cut = heaps.String(4);
    EXPECT_EQ(cut.view(), "cut");
    EXPECT_FALSE(cut.terminated);
    EXPECT_FALSE(heaps.String(7).found);
    EXPECT_EQ(heaps.Guid(1), guids);
    EXPECT_EQ(heaps.Guid(0), nullptr);
    EXPECT_EQ(heaps.Guid(2), nullptr);  // only 4 of its 16 bytes are there
    struct BlobCase {
        uint32_t index;
        bool found;
        std::string bytes;
    };
    const BlobCase blobCases[] = {
        {0, true, ""},     {1, true, "xy"},  {4, true, "abc"}, {9, true, "z"},
        {14, false, ""},   // a length of 5 with one byte left
        {16, false, ""},   // past the heap
        {2, false, ""},    // 'x' (0x78) read as a length of 120
    };
    for (const auto& c : blobCases) {
        SCOPED_TRACE(c.index);
        auto blob = heaps.Blob(c.index);
        ASSERT_EQ(blob.has_value(), c.found);
        if (blob) {
            EXPECT_EQ(std::string(blob->begin(), blob->end()), c.bytes);
        }
    }
}

TEST(DotNetMetadata, PublicKeyTokenOfTheEcmaKey) {
    const uint8_t key[16] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    uint8_t token[8];
    ASSERT_TRUE(PublicKeyToken(key, token));
    const uint8_t expected[8] = {0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89};
    EXPECT_EQ(std::vector<uint8_t>(token, token + 8), std::vector<uint8_t>(expected, expected + 8));
}

// Records the data side of a walk: each field's key path and its value as text.
class DataRecorder final : public Report {
public:
    std::map<std::string, std::string> fields;

    void Note(NoteKind, int, const char*) override {}
    uint64_t IncompleteNotes() const override { return 0; }
    void BeginFile() override {}
    void EndFile() override {}

protected:
    void Open(ScopeKind kind, const char* key) override {
        if (kind == ScopeKind::Item) {
            path_.push_back("[" + std::to_string(items_.back()++) + "]");
        } else {
            path_.push_back(key);
        }
        items_.push_back(0);
    }
    void Close() override {
        path_.pop_back();
        items_.pop_back();
    }
    void EmitDatum(const char* key, const Value& v) override { Record(key, v); }
    void Emit(const char* key, const Value& v, const char*, const char*, va_list) override {
        Record(key, v);
    }
    void Layout(const char*, va_list) override {}
    void Layout(std::string_view) override {}
    void LabelLayout(const char*, const char*, va_list) override {}

private:
    void Record(const char* key, const Value& v) {
        std::string path;
        for (const auto& p : path_) path += (p[0] == '[' || path.empty() ? "" : ".") + p;
        path += (path.empty() ? "" : ".") + std::string(key);
        std::string text;
        switch (v.kind) {
            case Value::Kind::Null: text = "null"; break;
            case Value::Kind::Uint:
            case Value::Kind::Flags: text = std::to_string(v.number); break;
            case Value::Kind::Bool: text = v.number ? "true" : "false"; break;
            case Value::Kind::Enum:
                text = std::to_string(v.number) + "/" + (v.text ? v.text : "null");
                break;
            case Value::Kind::FileText:
            case Value::Kind::Text: text = std::string(v.AsText()); break;
            case Value::Kind::Bytes:
                for (size_t i = 0; i < v.length; ++i) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(v.text[i]));
                    text += hex;
                }
                break;
            default: text = "?"; break;
        }
        fields[path] = text;
    }
    std::vector<std::string> path_;
    std::vector<int> items_ = {0};
};

TEST(DotNetMetadata, DataOfTheBlock) {
    ScopedOptions options(Modern(true));
    Bytes file = ManagedImageWithMetadata();
    ByteView view(file.span().data(), file.size());
    PeImage<Pe32> image(view, ImageBuilder::kNtOffset);
    DataRecorder data;
    PrintDotNetMetadata(data, image);
    const std::map<std::string, std::string> expected = {
        {"dotnet.metadata_version", "v4.0.30319"},
        {"dotnet.metadata_flags", "0"},
        {"dotnet.streams[0].name", "#~"},
        {"dotnet.streams[4].name", "#Blob"},
        {"dotnet.tables[0].name", "Module"},
        {"dotnet.tables[2].name", "TypeDef"},
        {"dotnet.tables[2].rows", "3"},
        {"dotnet.module.name", "Sample.dll"},
        {"dotnet.module.mvid", "78563412341278569abcdef012345678"},
        {"dotnet.assembly.name", "Sample"},
        {"dotnet.assembly.version.major", "1"},
        {"dotnet.assembly.version.revision", "4"},
        {"dotnet.assembly.culture", ""},
        {"dotnet.assembly.public_key_token", "b77a5c561934e089"},
        {"dotnet.assembly.flags", "1"},
        {"dotnet.assembly.hash_algorithm", "32772/SHA1"},
        {"dotnet.assembly_refs[0].name", "mscorlib"},
        {"dotnet.assembly_refs[0].version.major", "4"},
        {"dotnet.assembly_refs[0].public_key_token", "b77a5c561934e089"},
        {"dotnet.entry_point", std::to_string(0x06000001)},
        {"dotnet.entry_point_native", "false"},
        {"dotnet.mixed_mode", "false"},
        {"dotnet.ready_to_run", "false"},
        {"dotnet.strong_name_signature", "true"},
        {"dotnet.type_defs[1].namespace", "Demo.Sample"},
        {"dotnet.type_defs[1].type_name", "Widget"},
        {"dotnet.type_defs[1].flags", std::to_string(0x00100001)},
        {"dotnet.type_defs[1].visibility", "1/Public"},
        {"dotnet.type_defs[2].type_name", "Part"},
        {"dotnet.type_refs[0].scope_token", std::to_string(0x23000001)},
        {"dotnet.type_refs[0].types[0].name", "System.Object"},
        {"dotnet.manifest_resources[0].name", "Sample.data"},
        {"dotnet.manifest_resources[0].flags", "1/Public"},
    };
    for (const auto& [path, value] : expected) {
        auto it = data.fields.find(path);
        ASSERT_NE(it, data.fields.end()) << path;
        EXPECT_EQ(it->second, value) << path;
    }

    // The shape a data renderer needs: scopes closed, keys unique, items only in lists.
    ShapeReport shape;
    shape.BeginFile();
    PrintDotNetMetadata(shape, image);
    shape.EndFile();
    EXPECT_TRUE(shape.Faults().empty()) << shape.Faults().front();
}

}  // namespace
}  // namespace tarsel::test
