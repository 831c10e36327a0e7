// The global publics subsection: its symbol records, their type names, and the text of the
// data and public symbol records (with decorated names undecorated).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/name_tables.h"
#include "common/options.h"
#include "common/output.h"
#include "debuginfo/codeview.h"
#include "debuginfo/codeview_format.h"

namespace tarsel {
namespace {

constexpr NamedValue kSymbolRecordNames[] = {
    {0x0001, "S_COMPILE"},      {0x0002, "S_REGISTER"},   {0x0003, "S_CONSTANT"},
    {0x0004, "S_UDT"},          {0x0005, "S_SSEARCH"},    {0x0006, "S_END"},
    {0x0007, "S_SKIP"},         {0x0008, "S_CVRESERVE"},  {0x0009, "S_OBJNAME"},
    {0x000A, "S_ENDARG"},       {0x000B, "S_COBOLUDT"},   {0x000C, "S_MANYREG"},
    {0x000D, "S_RETURN"},       {0x000E, "S_ENTRYTHIS"},

    {0x0100, "S_BPREL16"},      {0x0101, "S_LDATA16"},    {0x0102, "S_GDATA16"},
    {0x0103, "S_PUB16"},        {0x0104, "S_LPROC16"},    {0x0105, "S_GPROC16"},
    {0x0106, "S_THUNK16"},      {0x0107, "S_BLOCK16"},    {0x0108, "S_WITH16"},
    {0x0109, "S_LABEL16"},      {0x010A, "S_CEXMODEL16"}, {0x010B, "S_VFTABLE16"},
    {0x010C, "S_REGREL16"},

    {0x0200, "S_BPREL32"},      {0x0201, "S_LDATA32"},    {0x0202, "S_GDATA32"},
    {0x0203, "S_PUB32"},        {0x0204, "S_LPROC32"},    {0x0205, "S_GPROC32"},
    {0x0206, "S_THUNK32"},      {0x0207, "S_BLOCK32"},    {0x0208, "S_WITH32"},
    {0x0209, "S_LABEL32"},      {0x020A, "S_CEXMODEL32"}, {0x020B, "S_VFTABLE32"},
    {0x020C, "S_REGREL32"},     {0x020D, "S_LTHREAD32"},  {0x020E, "S_GTHREAD32"},
    {0x020F, "S_SLINK32"},

    {0x0300, "S_LPROCMIPS"},    {0x0301, "S_GPROCMIPS"},

    {0x0400, "S_PROCREF"},      {0x0401, "S_DATAREF"},    {0x0402, "S_ALIGN"},
    {0x0403, "S_LPROCREF"},

    {0x1009, "S_PUBSYM32_NEW"},
};
static_assert(std::size(kSymbolRecordNames) == 50);

constexpr uint16_t S_LDATA32 = 0x0201;
constexpr uint16_t S_GDATA32 = 0x0202;
constexpr uint16_t S_PUB32 = 0x0203;
constexpr uint16_t S_PUBSYM32_NEW = 0x1009;

// The undecoration buffer and the flags that ask for every UNDNAME option from 0x0001 to
// 0x0800: the names come out short, without calling conventions and access specifiers.
constexpr uint32_t kNameBufferSize = 512;
constexpr uint32_t kUndecorateFlags = 0xFFF;

// A decorated name the undecoration left as it was, "?member@scope@@rest", is shown as
// "scope::member(rest)". When the first "@" starts the first "@@" there is no scope
// between them, and everything after that "@" stands in the scope's place.
std::string_view RewriteDecoratedName(std::string_view name, char* buffer) {
    size_t p = name.find('@');
    size_t q = name.find("@@");
    if (p == std::string_view::npos || q == std::string_view::npos) return {};
    std::string_view scope = q > p ? name.substr(p + 1, q - p - 1) : name.substr(p + 1);
    std::string_view member = name.substr(1, p - 1);
    std::string_view rest = name.substr(q + 2);
    size_t n = FormatTo(buffer, kNameBufferSize, "%.*s::%.*s(%.*s)", static_cast<int>(scope.size()),
                        scope.data(), static_cast<int>(member.size()), member.data(),
                        static_cast<int>(rest.size()), rest.data());
    return {buffer, n};
}

// What the name text of a data symbol is.
enum class NameForm : uint8_t {
    Stored,       // the name as stored
    Undecorated,  // what the undecoration service or the rewrite made of a decorated name
    Failed,       // the undecoration's failure, when the debug level asks for it
};

struct NameText {
    std::string_view text;
    NameForm form = NameForm::Stored;
    uint32_t error = 0;  // the service's error, for NameForm::Failed
};

// The name text of a data symbol: the stored name, or for a decorated one ("?...") what
// the undecoration service makes of it, in `buffer` (kNameBufferSize bytes).
NameText DataSymbolNameText(std::string_view stored, char* buffer) {
    if (stored.empty() || stored[0] != '?') return {stored};

    // The service takes a NUL-terminated name; a counted name holds at most 255 characters.
    char name[256];
    size_t length = std::min(stored.size(), sizeof name - 1);
    std::memcpy(name, stored.data(), length);
    name[length] = '\0';
    std::string_view raw(name);

    uint32_t written = 0;
    bool called = false;
    if (auto undecorate = OptionalServices.undecorateSymbolName) {
        called = true;
        written = undecorate(name, buffer, kNameBufferSize, kUndecorateFlags);
        buffer[kNameBufferSize - 1] = '\0';
    }
    if (called && written == 0 && Options.debugLevel != 0) {
        uint32_t error =
            OptionalServices.undecorateLastError ? OptionalServices.undecorateLastError() : 0;
        size_t n = FormatTo(buffer, kNameBufferSize, "fail %u on '%s'", error, name);
        return {{buffer, n}, NameForm::Failed, error};
    }
    if (written == 0) {
        // Not undecorated (the service failed or is absent): the buffer holds the raw name.
        std::memcpy(buffer, name, raw.size() + 1);
    }
    if (buffer[0] == '?') {
        std::string_view rewritten = RewriteDecoratedName(raw, buffer);
        if (!rewritten.empty()) return {rewritten, NameForm::Undecorated};
    }
    std::string_view text(buffer, std::strlen(buffer));
    return {text, text == stored ? NameForm::Stored : NameForm::Undecorated};
}

// The fields of a 16:32 data or public symbol record, as the report shows them.
struct PublicSymbol {
    bool fits = false;  // false when the fixed fields run past the end of the file
    uint16_t seg = 0;
    uint32_t off = 0;
    uint32_t typind = 0;
    CountedString name;
    NameText shown;  // the name's text before escaping
};

// A data symbol record (types 0x0201-0x0203); `buffer` (kNameBufferSize bytes) holds an
// undecorated name.
PublicSymbol ReadDataSymbol(ByteView file, uint64_t offset, char* buffer) {
    PublicSymbol s;
    const auto* record = file.At<DATASYM32>(offset);
    if (!record) return s;
    s.fits = true;
    s.seg = record->seg;
    s.off = record->off;
    s.typind = record->typind;
    s.name = ReadCountedString(file, offset + offsetof(DATASYM32, nameLength));
    s.shown = DataSymbolNameText(s.name.text, buffer);
    return s;
}

// A public symbol record with a 32-bit type index (type 0x1009): no undecoration.
PublicSymbol ReadNewPublicSymbol(ByteView file, uint64_t offset) {
    PublicSymbol s;
    const auto* record = file.At<PUBSYM32>(offset);
    if (!record) return s;
    s.fits = true;
    s.seg = record->seg;
    s.off = record->off;
    s.typind = record->typind;
    s.name = ReadCountedString(file, offset + offsetof(PUBSYM32, nameLength));
    s.shown = {s.name.text};
    return s;
}

// The record text: "%04X:%08X type:%X " and the shown name; empty when the fixed fields do
// not fit. Returns false when the record runs past the end of the file.
bool RecordText(const PublicSymbol& s, std::string& text) {
    text.clear();
    if (!s.fits) return false;
    char head[64];
    FormatTo(head, sizeof head, "%04X:%08X type:%X ", unsigned{s.seg}, s.off, s.typind);
    text = head;
    AppendShown(text, s.shown.text);
    return s.name.whole;
}

// The data of one record of the global publics.
void ReportSymbol(Report& out, uint16_t rectyp, const PublicSymbol* s) {
    out.Datum("rectyp", Value::Enum(rectyp, NameOf(kSymbolRecordNames, rectyp, nullptr)));
    if (!s || !s->fits) return;
    out.Datum("seg", Value::Uint(s->seg));
    out.Datum("off", Value::Uint(s->off));
    out.Datum("typind", Value::Uint(s->typind));
    out.Datum("name", s->name.found ? Value::FileText(s->name.text) : Value::None());
    if (s->shown.form == NameForm::Undecorated) {
        out.Datum("demangled", Value::FileText(s->shown.text));
    } else if (s->shown.form == NameForm::Failed) {
        out.Datum("undecoration_error", Value::Uint(s->shown.error));
    }
}

}  // namespace

const char* SymbolRecordName(uint32_t type) {
    static char unknown[32];
    if (const char* name = NameOf(kSymbolRecordNames, type, nullptr)) return name;
    FormatTo(unknown, sizeof unknown, "<Unknown:%X>", type);
    return unknown;
}

bool FormatDataSymbol(ByteView file, uint64_t offset, std::string& text) {
    char buffer[kNameBufferSize];
    return RecordText(ReadDataSymbol(file, offset, buffer), text);
}

bool FormatNewPublicSymbol(ByteView file, uint64_t offset, std::string& text) {
    return RecordText(ReadNewPublicSymbol(file, offset), text);
}

uint64_t PrintGlobalPublics(Report& out, ByteView file, uint64_t offset, ListingBudget& budget) {
    const auto* header = file.At<OMFSymHash>(offset);
    if (!header) {
        out.Truncated();
        return 0;
    }
    out.Field("symhash", Value::Uint(header->symhash), "symhash:  %X\n",
              unsigned{header->symhash});
    out.Field("addrhash", Value::Uint(header->addrhash), "addrhash: %X\n",
              unsigned{header->addrhash});
    out.Field("cb_symbol", Value::Uint(header->cbSymbol), "cbSymbol: %X\n",
              header->cbSymbol.value());
    out.Field("cb_h_sym", Value::Uint(header->cbHSym), "cbHSym:   %X\n", header->cbHSym.value());
    out.Field("cb_h_addr", Value::Uint(header->cbHAddr), "cbHAddr:  %X\n",
              header->cbHAddr.value());

    // The records fill cbSymbol bytes; the hash tables after them are not read. Records
    // that do not add up to cbSymbol end the walk where the next one would not fit.
    auto list = out.List("symbols");
    uint64_t at = offset + sizeof(OMFSymHash);
    uint64_t remaining = header->cbSymbol;
    std::string text;
    char buffer[kNameBufferSize];
    while (remaining >= sizeof(le16)) {
        const auto* reclen = file.At<le16>(at);
        if (!reclen) {
            out.Truncated();
            break;
        }
        uint64_t size = uint64_t{*reclen} + sizeof(le16);
        if (remaining < size) break;
        const auto* record = file.At<SYMTYPE>(at);
        if (!record || !file.Contains(at, size)) {
            out.Truncated();
            break;
        }
        uint16_t rectyp = record->rectyp;
        PublicSymbol symbol;
        bool known = true;
        switch (rectyp) {
            case S_LDATA32:
            case S_GDATA32:
            case S_PUB32:
                symbol = ReadDataSymbol(file, at, buffer);
                break;
            case S_PUBSYM32_NEW:
                symbol = ReadNewPublicSymbol(file, at);
                break;
            default:
                known = false;
                break;
        }
        bool whole = known ? RecordText(symbol, text) : (text.clear(), true);
        if (!budget.SpendText(text.size())) {
            out.Truncated();
            break;
        }
        if (whole || !text.empty()) {
            auto item = out.Item();
            ReportSymbol(out, rectyp, known ? &symbol : nullptr);
            out.Text("  %s %s\n", SymbolRecordName(rectyp), text.c_str());
        }
        if (!whole) {
            out.Truncated();
            break;
        }
        at += size;
        remaining -= size;
    }
    return sizeof(OMFSymHash) + (header->cbSymbol - remaining);
}

}  // namespace tarsel
