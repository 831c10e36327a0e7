// The .NET metadata block (--modern): the metadata root (ECMA-335 II.24.2.1), its streams,
// the identity of the module and the assembly, what the assembly references, and the facts
// of the runtime header that say how it runs (mixed mode, ReadyToRun, strong name).
#include "image/dotnet_metadata.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/hex_text.h"
#include "common/listing_budget.h"
#include "common/name_tables.h"
#include "common/options.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "image/crypto_library.h"
#include "image/digest_context.h"
#include "image/dotnet_names.h"
#include "image/dotnet_tables.h"

namespace tarsel {
namespace {

// Follows a .NET image from its runtime header to the metadata root, the stream headers, the heaps
// and the table rows, and writes what it finds as text and data together. PrintDotNetMetadata
// decides whether there is anything to show and hands over to MetadataReport::Run, which must fill
// the heaps and parse the table stream before a reporter can turn row cells into names. Rows are
// read through ReadRow or single cells, and the work is charged to one shared budget. The flag
// cut_ ties the reporters together: once it is set, ReadRow refuses further rows. PublicKeyToken
// reaches libcrypto, and so loads it, when a full public key has to be hashed.
constexpr uint32_t kMetadataSignature = 0x424A5342;    // "BSJB"
constexpr uint32_t kReadyToRunSignature = 0x00525452;  // "RTR"
constexpr uint64_t kMaxStreamNameSize = 32;            // with its NUL
constexpr uint32_t kAssemblyRefPublicKey = 0x0001;     // AssemblyFlags.PublicKey
// How many enclosing types or scopes a name may go through (a loop ends there).
constexpr int kMaxNameDepth = 16;

// The fixed part of the root. Length counts the bytes of the version string that follows it,
// padding included; the flags and the stream count come after that string.
struct MetadataRootHeader {
    le32 Signature;
    le16 MajorVersion;
    le16 MinorVersion;
    le32 Reserved;
    le32 Length;
};
// The version string is looked for at sizeof the header, so padding here would shift every later
// offset.
static_assert(sizeof(MetadataRootHeader) == 16);

// Followed in the file by the stream's name, NUL-terminated and padded to a multiple of four.
// Offset counts from the metadata root, not from the start of the file.
struct StreamHeader {
    le32 Offset;
    le32 Size;
};

// Just the leading fields, enough to recognize the header and print its version.
struct ReadyToRunHeader {
    le32 Signature;
    le16 MajorVersion;
    le16 MinorVersion;
};

struct StreamFound {
    uint32_t offset = 0;
    uint32_t size = 0;
    FileString name;
};

// Needs 16 readable bytes at g. The first three groups are stored as little-endian numbers, the
// last eight bytes are printed in file order. The text takes 38 characters and a NUL, which fits
// the buffer.
std::string GuidText(const uint8_t* g) {
    // Goes from the highest byte down, so the last stored byte ends up leftmost: 78 56 34 12 gives
    // 12345678.
    auto le = [g](int at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | g[at + i];
        return v;
    };
    char text[48];
    FormatTo(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", le(0, 4),
             le(4, 2), le(6, 2), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// An assembly's identity as the Assembly or an AssemblyRef row gives it.
struct AssemblyIdentity {
    // A name that was not found differs from an empty one: DisplayName prints kNullText for the
    // first and nothing for the second.
    FileString name;
    FileString culture;
    // Major, minor, build, revision, in that order.
    uint32_t version[4] = {};
    uint32_t flags = 0;
    uint32_t hashAlgorithm = 0;  // the Assembly row's HashAlgId
    // Null means that the row has an empty key. Unreadable means that the key's blob cannot be
    // read or its hash cannot be computed.
    enum class Token : uint8_t { Null, Known, Unreadable } token = Token::Null;
    // Filled by PublicKeyToken when the row holds a full key; storedToken stays empty then.
    uint8_t tokenBytes[8] = {};
    std::span<const uint8_t> storedToken;  // an AssemblyRef's token as stored

    // Meaningful only while token is Known: otherwise this returns eight zero bytes. A stored
    // token keeps the length the file gives it, so callers must use the span's size and not assume
    // eight.
    std::span<const uint8_t> TokenBytes() const {
        return storedToken.empty() ? std::span<const uint8_t>(tokenBytes) : storedToken;
    }

    // The display name as the runtime writes it, with the file's bytes as they are.
    std::string DisplayName() const {
        std::string s(name.found ? name.view() : kNullText);
        char text[64];
        FormatTo(text, sizeof text, ", Version=%u.%u.%u.%u", version[0], version[1], version[2],
                 version[3]);
        s += text;
        s += ", Culture=";
        // An empty culture is the neutral one, while a culture whose string cannot be found is
        // shown as kNullText.
        if (!culture.found) {
            s += kNullText;
        } else if (culture.length == 0) {
            s += "neutral";
        } else {
            s += culture.view();
        }
        s += ", PublicKeyToken=";
        if (token == Token::Null) {
            s += "null";
        } else if (token == Token::Unreadable) {
            s += "(unreadable)";
        } else {
            auto bytes = TokenBytes();
            s += LowerHex(bytes);
        }
        return s;
    }
};

// Serves for one Run: the streams, the tables and cut_ are not reset. It keeps references to the
// report, the image and the runtime header, so these must outlive it.
class MetadataReport {
public:
    MetadataReport(Report& out, const ImageView& image, const IMAGE_COR20_HEADER& cor)
        : out_(out), image_(image), cor_(cor), budget_(image.File()) {}

    void Run();

private:
    // The metadata root and its stream headers; false when the walk cannot go on.
    bool ReadRoot(ByteView meta);
    void ReportTables();
    void ReportModule();
    void ReportAssembly();
    void ReportAssemblyRefs();
    void ReportEntryPoint();
    void ReportRuntimeFacts();
    void ReportTypeDefs();
    void ReportTypeRefs();
    void ReportManifestResources();

    // Reads every column of a row into `cells`; false (with the note, once) when the row
    // lies outside the stream or the budget is spent.
    bool ReadRow(unsigned table, uint32_t row, uint32_t* cells, int indent);
    // A present table that the format does not define hides every table after it: the
    // tables are not read then.
    void StopAtUnknownTable() {
        // Row sizes of an unknown table cannot be computed, so the start of the tables behind it
        // is unknown too. cut_ is set directly rather than through Cut, because the note just
        // printed already gives the reason and a truncation note would be a second one.
        for (unsigned t = 0; t < kMaxTables; ++t) {
            if (!tables_.Present(t) || TableSchema(t).name) continue;
            char detail[48];
            FormatTo(detail, sizeof detail, "table 0x%02X has no published layout", t);
            out_.Note(NoteKind::Stopped, 2, detail);
            cut_ = true;
            return;
        }
    }
    // Marks the tables as cut off and prints the note (once).
    void Cut(int indent) {
        // The flag is tested before it is set, so a second call prints nothing.
        if (!cut_) out_.Truncated(indent);
        cut_ = true;
    }
    bool ReadIdentity(unsigned table, uint32_t row, AssemblyIdentity& id, int indent);
    void IdentityData(const AssemblyIdentity& id);
    // "Namespace.Name" of a TypeDef, with its enclosing types ("Outer/Inner").
    std::string TypeDefName(uint32_t row, int depth);
    // "Namespace.Name" of a TypeRef, with the TypeRefs that scope it ("Outer/Inner").
    std::string TypeRefName(uint32_t row, int depth);
    // The scope a TypeRef resolves to through the TypeRefs that enclose it.
    CodedReference TypeRefRootScope(uint32_t row);
    std::string QualifiedName(uint32_t nameIndex, uint32_t namespaceIndex);

    Report& out_;
    const ImageView& image_;
    const IMAGE_COR20_HEADER& cor_;
    // Shared by all the reporters. It bounds the work and the output for a file whose many rows
    // point at the same long string or key.
    ListingBudget budget_;
    std::vector<StreamFound> streams_;
    MetadataHeaps heaps_;
    MetadataTableStream tables_;
    bool haveTables_ = false;
    // Set when table reading has to stop, with or without a note already printed. ReadRow then
    // fails at once, and Run skips the steps that need rows.
    bool cut_ = false;
    std::vector<uint32_t> enclosing_;  // TypeDef row -> enclosing TypeDef row (0: none)
};

// Row numbers start at 1, as in metadata tokens. The caller's array needs room for the table's
// columns, hence kMaxColumns at the callers. After a failure the cells may be partly filled and
// must not be used.
bool MetadataReport::ReadRow(unsigned table, uint32_t row, uint32_t* cells, int indent) {
    if (cut_) return false;
    // The order matters: the range is tested first, so a row that is not there costs no budget.
    if (row == 0 || row > tables_.RowsInStream(table) || !budget_.Spend(tables_.RowSize(table))) {
        Cut(indent);
        return false;
    }
    size_t columns = TableSchema(table).columns.size();
    for (size_t c = 0; c < columns; ++c) {
        auto v = tables_.Cell(table, row, static_cast<unsigned>(c));
        if (!v) {
            Cut(indent);
            return false;
        }
        cells[c] = *v;
    }
    return true;
}

// Moves through the root in file order, since each position depends on the length of what came
// before. On failure streams_ may hold the headers read so far, but Run does not use them then.
bool MetadataReport::ReadRoot(ByteView meta) {
    const auto* root = meta.At<MetadataRootHeader>(0);
    if (!root) {
        out_.Truncated(2);
        return false;
    }
    if (root->Signature != kMetadataSignature) {
        out_.Note(NoteKind::NotEntered, 2, "no metadata signature (BSJB)");
        return false;
    }
    uint32_t length = root->Length;
    FileString version = meta.CString(sizeof *root, length);
    // The version string is cut at its NUL (the rest pads it to a multiple of four).
    out_.LabelField("metadata_version", Value::FileText(version.view()), "Metadata version:",
                    "%s\n", Shown(version));
    // Steps over the declared length, not the length of the text, because the padding counts. For
    // "v4.0.30319", 10 characters and a NUL padded to 12, the flags lie at 16 + 12 = 28. The sum
    // is 64-bit, so a huge Length cannot wrap round to a small offset.
    uint64_t at = uint64_t{sizeof *root} + length;
    const auto* flags = meta.At<le16>(at);
    // Two 16-bit fields, the flags and then the stream count; the step of 4 below passes both.
    const auto* count = meta.At<le16>(at + 2);
    if (!flags || !count) {
        out_.Truncated(2);
        return false;
    }
    out_.LabelField("metadata_flags", Value::Uint(*flags), "Metadata flags:", "%04X\n",
                    unsigned{flags->value()});
    out_.LabelText("Streams:", "%u\n", unsigned{count->value()});
    at += 4;
    auto list = out_.List("streams");
    for (unsigned i = 0; i < *count; ++i) {
        const auto* h = meta.At<StreamHeader>(at);
        FileString name = meta.CString(at + sizeof(StreamHeader), kMaxStreamNameSize);
        // A name that reaches the end of the metadata without its NUL cannot be read whole.
        if (!h || !name.found ||
            (!name.terminated && name.length < kMaxStreamNameSize) ||
            !budget_.Spend(sizeof(StreamHeader) + name.length + 1)) {
            out_.Truncated(4);
            return false;
        }
        // The name takes its length plus the NUL, rounded up to four. "#~" gives (2 + 1 + 3) & ~3
        // = 4, so its header takes 12 bytes in all; "#Strings" gives 12, so 20.
        at += sizeof(StreamHeader) + ((name.length + 1 + 3) & ~uint64_t{3});
        streams_.push_back({h->Offset, h->Size, name});
        auto item = out_.Item();
        out_.Datum("name", Value::FileText(name.view()));
        out_.Datum("offset", Value::Uint(h->Offset));
        out_.Datum("size", Value::Uint(h->Size));
        out_.Text("    %-8s  offset %08X  size %08X\n", Shown(name), h->Offset.value(),
                  h->Size.value());
    }
    return true;
}

// The dot is written only behind a non-empty namespace, so a type of the global namespace shows as
// its bare name. A name that cannot be found becomes kNullText, which keeps the result from ending
// in a dot.
std::string MetadataReport::QualifiedName(uint32_t nameIndex, uint32_t namespaceIndex) {
    FileString name = heaps_.String(nameIndex);
    FileString space = heaps_.String(namespaceIndex);
    std::string s;
    if (space.found && space.length != 0) {
        s = space.view();
        s += '.';
    }
    s += name.found ? name.view() : kNullText;
    return s;
}

// Prints the row counts that the stream declares, which may be more than it holds. It reads no
// rows, so Run can call it before checking that the tables fit, and a table without a known layout
// still shows up, under its number.
void MetadataReport::ReportTables() {
    out_.LabelText("Tables:", "%s", tables_.Valid() == 0 ? "none" : "");
    auto list = out_.List("tables");
    const char* separator = "";
    for (unsigned t = 0; t < kMaxTables; ++t) {
        if (!tables_.Present(t)) continue;
        const char* name = TableSchema(t).name;
        auto item = out_.Item();
        // Declared outside the branch because name may point into it until the text is written.
        char unnamed[8];
        if (!name) {
            FormatTo(unnamed, sizeof unnamed, "0x%02X", t);
            name = unnamed;
        }
        out_.Datum("name", Value::Text(name));
        out_.Datum("rows", Value::Uint(tables_.Rows(t)));
        out_.Text("%s%s %u", separator, name, tables_.Rows(t));
        separator = ", ";
    }
    out_.Text("\n");
}

// Reads row 1 alone. Columns 1 and 2 are the name and the index of the module's GUID.
void MetadataReport::ReportModule() {
    if (!tables_.Present(kModuleTable)) return;
    uint32_t cells[kMaxColumns];
    if (!ReadRow(kModuleTable, 1, cells, 2)) return;
    auto block = out_.Block("module");
    FileString name = heaps_.String(cells[1]);
    // The result is not tested: this is a single name, not a loop that could multiply it.
    budget_.SpendText(name.length);
    out_.LabelField("name", Value::FileText(name.view()), "Module:", "%s\n", Shown(name));
    // Null for index 0 as well as for a GUID outside the heap; both print as none.
    const uint8_t* mvid = heaps_.Guid(cells[2]);
    if (mvid) {
        out_.LabelField("mvid", Value::Bytes(mvid, 16), "MVID:", "%s\n", GuidText(mvid).c_str());
    } else {
        out_.LabelField("mvid", Value::None(), "MVID:", "none\n");
    }
}

// Fills id from either table, for ReportAssembly, ReportAssemblyRefs and the group headings of
// ReportTypeRefs. It returns false when the row cannot be read or the budget does not cover the
// key; the report is cut by then and id is incomplete.
bool MetadataReport::ReadIdentity(unsigned table, uint32_t row, AssemblyIdentity& id,
                                  int indent) {
    uint32_t cells[kMaxColumns];
    if (!ReadRow(table, row, cells, indent)) return false;
    // Assembly: HashAlgId first; AssemblyRef: the versions first.
    const uint32_t* c = table == kAssemblyTable ? cells + 1 : cells;
    if (table == kAssemblyTable) id.hashAlgorithm = cells[0];
    // From here on c has one layout for both tables: four version parts, flags, key, name,
    // culture. The name, for example, is cells[7] of an Assembly row and cells[6] of an
    // AssemblyRef row, and c[6] in both cases.
    for (int i = 0; i < 4; ++i) id.version[i] = c[i];
    id.flags = c[4];
    uint32_t keyIndex = c[5];
    id.name = heaps_.String(c[6]);
    id.culture = heaps_.String(c[7]);
    auto blob = heaps_.Blob(keyIndex);
    // A key is hashed: its bytes are charged like a row (many rows may share one long key).
    if (blob && !budget_.Spend(blob->size())) {
        Cut(indent);
        return false;
    }
    // The order of the cases matters. A blob that cannot be read must be told from an empty one
    // before it is dereferenced, and an empty one must not be hashed. An AssemblyRef without the
    // PublicKey flag stores the token itself, which is taken as it is.
    if (!blob) {
        id.token = AssemblyIdentity::Token::Unreadable;
    } else if (blob->empty()) {
        id.token = AssemblyIdentity::Token::Null;
    } else if (table == kAssemblyRefTable && !(id.flags & kAssemblyRefPublicKey)) {
        id.token = AssemblyIdentity::Token::Known;
        id.storedToken = *blob;
    } else {
        // What is left is a full public key: an Assembly row's, or that of an AssemblyRef with the
        // flag set. The token is computed from it.
        id.token = PublicKeyToken(*blob, id.tokenBytes) ? AssemblyIdentity::Token::Known
                                                        : AssemblyIdentity::Token::Unreadable;
    }
    return true;
}

// Adds the parts of the identity as separate values; the caller prints the display name as text.
void MetadataReport::IdentityData(const AssemblyIdentity& id) {
    {
        // The braces close the version block before the culture is written, so that the culture
        // belongs to the identity and not to the version.
        auto version = out_.Block("version");
        out_.Datum("major", Value::Uint(id.version[0]));
        out_.Datum("minor", Value::Uint(id.version[1]));
        out_.Datum("build", Value::Uint(id.version[2]));
        out_.Datum("revision", Value::Uint(id.version[3]));
    }
    out_.Datum("culture", Value::FileText(id.culture.view()));
    // Null and Unreadable tokens both become an empty value here; the display name is where they
    // can be told apart.
    if (id.token == AssemblyIdentity::Token::Known) {
        auto bytes = id.TokenBytes();
        out_.Datum("public_key_token", Value::Bytes(bytes.data(), bytes.size()));
    } else {
        out_.Datum("public_key_token", Value::None());
    }
}

// No Assembly table is a normal case, a module that belongs to another assembly, and is reported
// as such rather than as an error.
void MetadataReport::ReportAssembly() {
    if (!tables_.Present(kAssemblyTable)) {
        out_.LabelField("assembly", Value::None(), "Assembly:", "none (a module without a manifest)\n");
        return;
    }
    AssemblyIdentity id;
    if (!ReadIdentity(kAssemblyTable, 1, id, 2)) return;
    uint32_t hashAlgorithm = id.hashAlgorithm;
    std::string display = id.DisplayName();
    budget_.SpendText(display.size());
    auto block = out_.Block("assembly");
    // The value is the bare name, while the text shows the whole display name; IdentityData
    // supplies the remaining parts.
    out_.LabelField("name", Value::FileText(id.name.view()), "Assembly:", "%s\n",
                    Shown(display));
    IdentityData(id);
    out_.LabelField("flags", Value::Flags(id.flags, AssemblyFlagNames()), "Assembly flags:",
                    "%08X\n", id.flags);
    ForEachSetFlagOrBit(AssemblyFlagNames(), id.flags, 4,
                        [this](const char* name) { out_.Text("    %s\n", name); });
    // Null for an unknown number, so the data carries the number without a name while the text
    // says "unknown".
    const char* hashName = NameOf(HashAlgorithmNames(), hashAlgorithm, nullptr);
    out_.LabelField("hash_algorithm", Value::Enum(hashAlgorithm, hashName), "Hash algorithm:",
                    "%08X (%s)\n", hashAlgorithm, hashName ? hashName : "unknown");
}

void MetadataReport::ReportAssemblyRefs() {
    uint32_t rows = tables_.Rows(kAssemblyRefTable);
    out_.LabelText("Referenced assemblies:", "%u\n", rows);
    auto list = out_.List("assembly_refs");
    // Runs to the declared count. The first row beyond the stream makes ReadRow print the
    // truncation note, which ends the list.
    for (uint32_t r = 1; r <= rows; ++r) {
        AssemblyIdentity id;
        if (!ReadIdentity(kAssemblyRefTable, r, id, 4)) return;
        std::string display = id.DisplayName();
        if (!budget_.SpendText(display.size())) {
            Cut(4);
            return;
        }
        // Opened after the row and its text are paid for, so a cut leaves no empty item behind.
        auto item = out_.Item();
        out_.Field("name", Value::FileText(id.name.view()), "    %s\n", Shown(display));
        IdentityData(id);
        out_.Datum("flags", Value::Flags(id.flags, AssemblyFlagNames()));
    }
}

// Needs only the runtime header, so it also works when the metadata could not be read. The tables
// merely add the method's name.
void MetadataReport::ReportEntryPoint() {
    uint32_t token = cor_.EntryPointToken;
    // With this flag the field holds the RVA of native code and must not be split as a token.
    if (cor_.Flags & COMIMAGE_FLAGS_NATIVE_ENTRYPOINT) {
        out_.Datum("entry_point_native", Value::Bool(true));
        out_.LabelField("entry_point", Value::Uint(token), "Entry point:", "native, RVA %08X\n",
                        token);
        return;
    }
    out_.Datum("entry_point_native", Value::Bool(false));
    if (token == 0) {
        out_.LabelField("entry_point", Value::Uint(0), "Entry point:", "none\n");
        return;
    }
    // The top byte is the table and the low 24 bits are the row: 0x06000001 is row 1 of table 6,
    // MethodDef.
    unsigned table = token >> 24;
    uint32_t row = token & 0x00FFFFFF;
    const char* tableName = TableSchema(table).name;
    std::string method;
    // A method's name, where the tables can be read.
    if (table == kMethodDefTable && haveTables_ && !cut_ && row >= 1 &&
        row <= tables_.RowsInStream(kMethodDefTable)) {
        // Column 3 of a MethodDef row is its name. Reading the single cell avoids ReadRow, which
        // would mark the tables as cut if it failed.
        if (auto nameIndex = tables_.Cell(kMethodDefTable, row, 3)) {
            FileString name = heaps_.String(*nameIndex);
            budget_.SpendText(name.length);
            method = std::string(" (") + Shown(name) + ")";
        }
    }
    out_.LabelField("entry_point", Value::Uint(token), "Entry point:", "%s%s0x%08X%s\n",
                    tableName ? tableName : "", tableName ? " " : "", token, method.c_str());
}

// Mixed mode is the absence of the IL-only flag.
void MetadataReport::ReportRuntimeFacts() {
    bool mixed = !(cor_.Flags & COMIMAGE_FLAGS_ILONLY);
    out_.LabelField("mixed_mode", Value::Bool(mixed), "Mixed mode:", "%s\n", mixed ? "yes" : "no");

    const ReadyToRunHeader* r2r = nullptr;
    if (uint32_t rva = cor_.ManagedNativeHeader.VirtualAddress) {
        if (auto offset = RvaToPointer(rva, image_)) {
            r2r = image_.File().At<ReadyToRunHeader>(*offset);
            // A filled-in directory entry is not enough: without the RTR signature the header is
            // of another kind. A missing address, an address in no section or a header cut short
            // also leaves r2r null, and all of these print "no".
            if (r2r && r2r->Signature != kReadyToRunSignature) r2r = nullptr;
        }
    }
    if (r2r) {
        out_.LabelField("ready_to_run", Value::Bool(true), "ReadyToRun:", "yes, version %u.%u\n",
                        unsigned{r2r->MajorVersion}, unsigned{r2r->MinorVersion});
    } else {
        out_.LabelField("ready_to_run", Value::Bool(false), "ReadyToRun:", "no\n");
    }

    // Tells whether the directory entry is filled in; the signature itself is not verified.
    bool signature = cor_.StrongNameSignature.VirtualAddress != 0 &&
                     cor_.StrongNameSignature.Size != 0;
    out_.LabelField("strong_name_signature", Value::Bool(signature), "Strong name signature:",
                    "%s\n", signature ? "present" : "absent");
}

// Builds the name from the inside out by recursion; callers start at depth 0. ReportTypeDefs must
// have filled enclosing_ first, otherwise nested types appear without their outer types.
std::string MetadataReport::TypeDefName(uint32_t row, int depth) {
    auto nameIndex = tables_.Cell(kTypeDefTable, row, 1);
    auto spaceIndex = tables_.Cell(kTypeDefTable, row, 2);
    if (!nameIndex || !spaceIndex) return "?";
    std::string name = QualifiedName(*nameIndex, *spaceIndex);
    uint32_t outer = row < enclosing_.size() ? enclosing_[row] : 0;
    if (outer == 0 || outer > tables_.RowsInStream(kTypeDefTable)) return name;
    // Ends a chain that is too long or runs in a circle; the leading "?" shows that outer names
    // are left out.
    if (depth >= kMaxNameDepth) return "?/" + name;
    return TypeDefName(outer, depth + 1) + "/" + name;
}

void MetadataReport::ReportTypeDefs() {
    uint32_t rows = tables_.Rows(kTypeDefTable);
    // Enclosing types first: the NestedClass rows that lie in the stream, each charged.
    enclosing_.assign(std::min(rows, tables_.RowsInStream(kTypeDefTable)) + size_t{1}, 0);
    // The smaller of the two counts, so rows that are declared but not held are not looked up. The
    // same limit above keeps a huge declared count from sizing the vector, whose extra slot lets
    // the one-based row serve as the index.
    uint32_t nested = std::min(tables_.Rows(kNestedClassTable),
                               tables_.RowsInStream(kNestedClassTable));
    for (uint32_t r = 1; r <= nested; ++r) {
        if (!budget_.Spend(tables_.RowSize(kNestedClassTable))) break;
        auto inner = tables_.Cell(kNestedClassTable, r, 0);
        auto outer = tables_.Cell(kNestedClassTable, r, 1);
        // A type that claims to enclose itself is ignored; longer circles are left to the depth
        // limit of TypeDefName. If a type is listed twice, the later row wins.
        if (inner && outer && *inner < enclosing_.size() && *inner != *outer) {
            enclosing_[*inner] = *outer;
        }
    }

    out_.LabelText("Type definitions:", "%u\n", rows);
    auto list = out_.List("type_defs");
    for (uint32_t r = 1; r <= rows; ++r) {
        uint32_t cells[kMaxColumns];
        if (!ReadRow(kTypeDefTable, r, cells, 4)) return;
        std::string name = TypeDefName(r, 0);
        if (!budget_.SpendText(name.size())) {
            Cut(4);
            return;
        }
        uint32_t flags = cells[0];
        // The flags word mixes small numeric fields with single bits. The visibility always gets a
        // word, while layout and string format get one when they are not zero.
        std::string names = NameOf(TypeVisibilityNames(), flags & kTypeVisibilityMask, "?");
        auto add = [&names](const char* n) { (names += ' ') += n; };
        if (uint32_t layout = flags & kTypeLayoutMask) add(NameOf(TypeLayoutNames(), layout, "?"));
        if (uint32_t format = flags & kTypeStringFormatMask) {
            add(NameOf(TypeStringFormatNames(), format, "?"));
        }
        // The three fields already named are masked out, as their bits are parts of numbers and
        // would give false names if tested one by one.
        ForEachSetFlagOrBit(TypeAttributeFlagNames(), flags, 8, add,
                            kTypeVisibilityMask | kTypeLayoutMask | kTypeStringFormatMask);
        auto item = out_.Item();
        // The token of a row is its table number in the top byte and the row below it: TypeDef row
        // 5 is 0x02000005.
        uint32_t token = (uint32_t{kTypeDefTable} << 24) | r;
        out_.Datum("token", Value::Uint(token));
        out_.Datum("namespace", Value::FileText(heaps_.String(cells[2]).view()));
        out_.Datum("type_name", Value::FileText(heaps_.String(cells[1]).view()));
        out_.Datum("visibility", Value::Enum(flags & kTypeVisibilityMask,
                                             NameOf(TypeVisibilityNames(),
                                                    flags & kTypeVisibilityMask, nullptr)));
        out_.Field("flags", Value::Flags(flags, TypeAttributeFlagNames()),
                   "    %08X  %08X  %s (%s)\n", token, flags, Shown(name), names.c_str());
    }
}

// Like TypeDefName, but the outer type comes from the row's own scope column. A scope that is no
// TypeRef, is row 0 or is the row itself ends the chain. An outer row that cannot be read
// contributes "?", giving "?/Inner".
std::string MetadataReport::TypeRefName(uint32_t row, int depth) {
    auto scope = tables_.Cell(kTypeRefTable, row, 0);
    auto nameIndex = tables_.Cell(kTypeRefTable, row, 1);
    auto spaceIndex = tables_.Cell(kTypeRefTable, row, 2);
    if (!scope || !nameIndex || !spaceIndex) return "?";
    std::string name = QualifiedName(*nameIndex, *spaceIndex);
    CodedReference outer = DecodeCodedIndex(CodedIndex::ResolutionScope, *scope);
    if (!outer.valid || outer.table != kTypeRefTable || outer.row == 0 || outer.row == row) {
        return name;
    }
    if (depth >= kMaxNameDepth) return "?/" + name;
    return TypeRefName(outer.row, depth + 1) + "/" + name;
}

// Follows the scopes in a loop until one is not a TypeRef. If TypeRef 7 is scoped by TypeRef 3,
// and that by AssemblyRef 2, the result is AssemblyRef 2. A cell that cannot be read, or a chain
// beyond the depth limit, gives an empty reference.
CodedReference MetadataReport::TypeRefRootScope(uint32_t row) {
    CodedReference scope;
    for (int depth = 0; depth <= kMaxNameDepth; ++depth) {
        auto value = tables_.Cell(kTypeRefTable, row, 0);
        if (!value) return {};
        scope = DecodeCodedIndex(CodedIndex::ResolutionScope, *value);
        if (!scope.valid || scope.table != kTypeRefTable) return scope;
        row = scope.row;
    }
    return {};
}

// Works in two passes: the first finds the root scope of each row, the second prints the rows
// sorted by it. The heading of a scope is therefore read and charged once for its whole group.
void MetadataReport::ReportTypeRefs() {
    uint32_t rows = tables_.Rows(kTypeRefTable);
    out_.LabelText("Type references:", "%u\n", rows);
    // Each row is charged as it is read; the groups are the scopes the rows resolve to, the
    // referenced assemblies first, in table order.
    struct Entry {
        uint64_t group;
        uint32_t row;
        CodedReference scope;
    };
    std::vector<Entry> entries;
    uint32_t readable = tables_.RowsInStream(kTypeRefTable);
    for (uint32_t r = 1; r <= rows; ++r) {
        // Leaves the loop without calling Cut: that would set cut_, and ReadIdentity would then
        // refuse the headings of the rows already collected. The note for missing rows waits until
        // the end.
        if (r > readable || !budget_.Spend(tables_.RowSize(kTypeRefTable))) break;
        CodedReference scope = TypeRefRootScope(r);
        // An AssemblyRef's key is its row number; any other scope has bit 40 set and so sorts
        // behind them. Below that come the valid bit, the table and the row. AssemblyRef 2 gives
        // 2, and ModuleRef 1, table 0x1A, gives 0x1011A000001.
        uint64_t group = scope.valid && scope.table == kAssemblyRefTable
                             ? scope.row
                             : (uint64_t{1} << 40) | (uint64_t{scope.valid} << 32) |
                                   (uint64_t{scope.table} << 24) | (scope.row & 0xFFFFFF);
        entries.push_back({group, r, scope});
    }
    // Stable, so the types of one group stay in row order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.group < b.group; });

    auto groups = out_.List("type_refs");
    // Held open across iterations, since a group spans several entries. names is declared last
    // because it lies inside group: on an early return it is destroyed, and so closed, first.
    std::optional<Scope> group;
    std::optional<Scope> names;
    // No group has this key, as keys stay below 2^41, so the first entry opens a group.
    uint64_t current = UINT64_MAX;
    for (const Entry& e : entries) {
        if (e.group != current) {
            // The inner list has to be closed before the item around it.
            names.reset();
            group.reset();
            current = e.group;
            group.emplace(out_.Item());
            std::string heading;
            const CodedReference& s = e.scope;
            AssemblyIdentity id;
            // The row is checked here because ReadIdentity would cut the whole report for a row
            // outside the stream. A row beyond the end gets a heading with its token instead.
            if (s.valid && s.table == kAssemblyRefTable && s.row >= 1 &&
                s.row <= tables_.RowsInStream(kAssemblyRefTable)) {
                if (!ReadIdentity(kAssemblyRefTable, s.row, id, 4)) return;
                heading = id.DisplayName();
            } else if (!s.valid) {
                heading = "(no valid resolution scope)";
            } else if (s.table == kModuleTable) {
                heading = "(this module)";
            } else if (s.table == kModuleRefTable) {
                auto nameIndex = tables_.Cell(kModuleRefTable, s.row, 0);
                heading = "module ";
                FileString name = nameIndex ? heaps_.String(*nameIndex) : FileString{};
                heading += name.found ? name.view() : kNullText;
            } else if (s.row == 0) {
                heading = "(exported types)";
            } else {
                char text[48];
                FormatTo(text, sizeof text, "(%s 0x%08X)", TableSchema(s.table).name,
                         (uint32_t{s.table} << 24) | s.row);
                heading = text;
            }
            if (!budget_.SpendText(heading.size())) {
                Cut(4);
                return;
            }
            out_.Datum("scope_token", Value::Uint(s.valid ? (uint32_t{s.table} << 24) | s.row : 0));
            out_.Field("scope", Value::FileText(heading), "    %s\n", Shown(heading));
            names.emplace(out_.List("types"));
        }
        std::string name = TypeRefName(e.row, 0);
        if (!budget_.SpendText(name.size())) {
            Cut(6);
            return;
        }
        auto item = out_.Item();
        out_.Datum("token", Value::Uint((uint32_t{kTypeRefTable} << 24) | e.row));
        out_.Field("name", Value::FileText(name), "      %s\n", Shown(name));
    }
    // Closed by hand, inner scope first, so that the note below does not land inside the last
    // group.
    names.reset();
    group.reset();
    if (readable < rows) Cut(4);
}

// The columns are offset, flags, name and implementation; the last says where the resource's bytes
// are kept.
void MetadataReport::ReportManifestResources() {
    uint32_t rows = tables_.Rows(kManifestResourceTable);
    out_.LabelText("Manifest resources:", "%u\n", rows);
    auto list = out_.List("manifest_resources");
    for (uint32_t r = 1; r <= rows; ++r) {
        uint32_t cells[kMaxColumns];
        if (!ReadRow(kManifestResourceTable, r, cells, 4)) return;
        FileString name = heaps_.String(cells[2]);
        uint32_t visibility = cells[1] & kManifestResourceVisibilityMask;
        const char* visibilityName = NameOf(ManifestResourceVisibilityNames(), visibility, nullptr);
        CodedReference where = DecodeCodedIndex(CodedIndex::Implementation, cells[3]);
        std::string place;
        // Row 0 means that the resource lies in this file, so no place is printed.
        if (where.valid && where.row != 0) {
            // The name sits in a different column in each target table: 1 for File, 6 for
            // AssemblyRef and 2 for ExportedType, the remaining one. A row that cannot be read
            // shows as "?".
            unsigned nameColumn = where.table == kFileTable ? 1 : where.table == kAssemblyRefTable ? 6 : 2;
            auto index = tables_.Cell(where.table, where.row, nameColumn);
            place = std::string("  in ") + (where.table == kFileTable ? "file " : "") +
                    (index ? Shown(heaps_.String(*index)) : "?");
        }
        if (!budget_.SpendText(name.length + place.size())) {
            Cut(4);
            return;
        }
        auto item = out_.Item();
        out_.Datum("offset", Value::Uint(cells[0]));
        out_.Datum("flags", Value::Enum(cells[1], visibilityName));
        out_.Datum("implementation", Value::Uint(cells[3]));
        out_.Field("name", Value::FileText(name.view()), "    %08X  %-7s  %s%s\n", cells[0],
                   visibilityName ? visibilityName : "?", Shown(name), place.c_str());
    }
}

// Goes on after most failures: a missing or damaged root, stream or table skips what depends on
// it, while the facts of the runtime header are still printed.
void MetadataReport::Run() {
    ByteView file = image_.File();
    auto offset = RvaToPointer(cor_.MetaData.VirtualAddress, image_);
    out_.Text(".NET Metadata:\n");
    auto block = out_.Block("dotnet");
    if (!offset) {
        out_.Note(NoteKind::NotEntered, 2, "the metadata lies in no section");
    } else {
        ByteView meta = file.Sub(*offset, cor_.MetaData.Size);
        if (ReadRoot(meta)) {
            for (const StreamFound& s : streams_) {
                ByteView view = meta.Sub(s.offset, s.size);
                std::string_view name = s.name.view();
                // The first non-empty stream of a name is used and later ones are ignored.
                if (name == kStringsStreamName && heaps_.strings.empty()) heaps_.strings = view;
                if (name == kGuidStreamName && heaps_.guids.empty()) heaps_.guids = view;
                if (name == kBlobStreamName && heaps_.blobs.empty()) heaps_.blobs = view;
                if ((name == kTableStreamName || name == kUncompressedTableStreamName) &&
                    !haveTables_) {
                    haveTables_ = true;
                    // Only the flag is set here. The loop goes on to pick up the remaining heaps,
                    // and the note is printed once after it.
                    if (!tables_.Parse(view)) cut_ = true;
                }
            }
            if (!haveTables_) {
                out_.Note(NoteKind::NotEntered, 2, "no #~ stream");
            } else if (cut_) {
                out_.Truncated(2);
            } else {
                // The counts come first, so they are shown even if one of the next two checks
                // stops the reading of rows.
                ReportTables();
                StopAtUnknownTable();
                if (!cut_ && !tables_.AllTablesFit()) Cut(2);
                if (!cut_) {
                    ReportModule();
                    ReportAssembly();
                    ReportAssemblyRefs();
                }
            }
        }
    }
    // Outside the branches above on purpose: both calls rely on cor_, which is valid even without
    // metadata.
    ReportEntryPoint();
    ReportRuntimeFacts();
    // The long lists are optional and come last, so a budget they use up cannot cost the summary
    // above its lines.
    if (Options.listSymbolTable && haveTables_ && !cut_) {
        ReportTypeDefs();
        ReportTypeRefs();
        ReportManifestResources();
    }
    block.Close();
    out_.Text("\n");
}

}  // namespace

// The index counts GUIDs from 1, not bytes: index 2 is at offset 16. The product is 64-bit, so a
// large index cannot wrap back into the heap. The pointer leads into the heap's bytes, not to a
// copy.
const uint8_t* MetadataHeaps::Guid(uint32_t index) const {
    if (index == 0) return nullptr;
    auto bytes = guids.Bytes(uint64_t{index - 1} * 16, 16);
    return bytes.size() == 16 ? bytes.data() : nullptr;
}

// The index is a byte offset to a length prefix of one, two or four bytes, told apart by the top
// bits of the first. An empty optional means unreadable and an empty span means a blob of no
// bytes; ReadIdentity relies on the difference.
std::optional<std::span<const uint8_t>> MetadataHeaps::Blob(uint32_t index) const {
    auto head = blobs.Bytes(index, 4);
    // Near the end of the heap fewer than four bytes may come back, so the longer forms check the
    // size before using them.
    if (head.empty()) return std::nullopt;
    uint64_t length = 0;
    uint64_t size = 0;
    if ((head[0] & 0x80) == 0) {
        length = head[0];
        size = 1;
    } else if ((head[0] & 0xC0) == 0x80 && head.size() >= 2) {
        // The low six bits are the high part of the length: 81 20 gives (1 << 8) | 0x20 = 288.
        length = (uint64_t{head[0] & 0x3Fu} << 8) | head[1];
        size = 2;
    } else if ((head[0] & 0xE0) == 0xC0 && head.size() >= 4) {
        length = (uint64_t{head[0] & 0x1Fu} << 24) | (uint64_t{head[1]} << 16) |
                 (uint64_t{head[2]} << 8) | head[3];
        size = 4;
    } else {
        return std::nullopt;
    }
    // A blob that runs past the heap is refused rather than shortened, since the hash of half a
    // key would be a wrong token.
    if (!blobs.Contains(uint64_t{index} + size, length)) return std::nullopt;
    return blobs.Bytes(uint64_t{index} + size, length);
}

// The token is the last eight bytes of the key's SHA-1 digest in reverse order: of 20 bytes,
// token[0] is digest[19] and token[7] is digest[12]. On failure token is left untouched.
bool PublicKeyToken(std::span<const uint8_t> publicKey, uint8_t token[8]) {
    // A non-null result is the reason for a failure. This must come before the DigestContext,
    // whose constructor already calls into libcrypto.
    if (StartCryptoLibrary()) return false;
    DigestContext sha1("sha1");
    sha1.Update(publicKey);
    uint8_t digest[kMaxDigestSize];
    size_t length = sha1.Finish(digest);
    // Finish returns 0 on failure; without this test the index below would go under zero.
    if (length < 8) return false;
    for (int i = 0; i < 8; ++i) token[i] = digest[length - 1 - i];
    return true;
}

// Returns without a word when the option is off or the image has no runtime header or no metadata
// address, so native images get no empty block.
void PrintDotNetMetadata(Report& out, const ImageView& image) {
    if (!Options.modern) return;
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR).VirtualAddress;
    if (rva == 0) return;
    auto offset = RvaToPointer(rva, image);
    if (!offset) return;
    // The runtime header block above shows a header that the file cuts short.
    const auto* cor = image.File().At<IMAGE_COR20_HEADER>(*offset);
    if (!cor || cor->MetaData.VirtualAddress == 0) return;
    MetadataReport(out, image, *cor).Run();
}

}  // namespace tarsel
