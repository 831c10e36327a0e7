// The special archive members: the two linker members (symbol indexes) and the longnames
// member.
#include "coff/archive.h"

#include <cstring>

#include "coff/symbol_table.h"
#include "common/le_types.h"
#include "common/output.h"
#include "names/symbol_names.h"

namespace tarsel {
namespace {

// The column titles of the symbol rows.
constexpr const char* kSymbolColumns = "  MbrOffs   Name\n  --------  ----\n";

// One "  %08lX  %s" row per symbol, the names read one after the other from
// `namesOffset`; a name that runs into the end of the member ends the listing. The rows are
// the list "symbols": member_offset, member_name (with `memberNames`), name and demangled.
template <class OffsetOf>
void PrintSymbolRows(Report& out, ByteView member, uint64_t namesOffset, uint64_t count,
                     OffsetOf&& offsetOf, const MemberNames* memberNames) {
    out.Raw(kSymbolColumns);
    uint64_t at = namesOffset;
    // The names lie apart, but a short mangled name can demangle to a long text.
    ListingBudget budget(member);
    {
        auto list = out.List("symbols");
        for (uint64_t i = 0; i < count; ++i) {
            FileString name = member.CString(at);
            if (!name.found) {
                out.Truncated();
                break;
            }
            PresentedName shown = PresentName(name);
            if (!budget.SpendText(std::strlen(shown.shown))) {
                out.Truncated();
                break;
            }
            uint32_t memberOffset = offsetOf(i);
            if (memberNames) {
                // Every symbol of a member names it again: the names are charged too.
                FileString memberName = memberNames->NameAt(memberOffset);
                const char* shownMember = memberName.found ? Shown(memberName) : kNullText;
                if (!budget.SpendText(std::strlen(shownMember))) {
                    out.Truncated();
                    break;
                }
                auto item = out.Item();
                out.Datum("member_offset", Value::Uint(memberOffset));
                out.Datum("member_name", memberName.found ? Value::FileText(memberName.view())
                                                          : Value::None());
                ReportNameData(out, shown);
                out.Text("  %08X  (%s)  %s\n", memberOffset, shownMember, shown.shown);
            } else {
                auto item = out.Item();
                out.Datum("member_offset", Value::Uint(memberOffset));
                ReportNameData(out, shown);
                out.Text("  %08X  %s\n", memberOffset, shown.shown);
            }
            if (!name.terminated) {
                out.Truncated();
                break;
            }
            at += name.length + 1;
        }
    }
    out.Raw("\n");
}

}  // namespace

FileString LongNameAt(ByteView longNames, uint64_t offset, uint64_t* terminatorLength) {
    FileString s;
    *terminatorLength = 0;
    auto bytes = longNames.Bytes(offset, UINT64_MAX);
    if (offset >= longNames.size()) return s;
    s.found = true;
    s.data = reinterpret_cast<const char*>(bytes.data());
    size_t n = 0;
    for (; n < bytes.size(); ++n) {
        if (bytes[n] == 0) {
            *terminatorLength = 1;
            break;
        }
        if (bytes[n] == '/' && n + 1 < bytes.size() && bytes[n + 1] == '\n') {
            *terminatorLength = 2;
            break;
        }
    }
    s.length = n;
    // Only a NUL ends the text in place; a name ended by "/\n" is a bounded text.
    s.terminated = *terminatorLength == 1;
    return s;
}

FileString MemberNames::NameAt(uint32_t headerOffset) const {
    const auto* h = file_.At<IMAGE_ARCHIVE_MEMBER_HEADER>(headerOffset);
    if (!h || h->EndHeader[0] != '`' || h->EndHeader[1] != '\n') return {};
    if (h->Name[0] == '/' && h->Name[1] >= '0' && h->Name[1] <= '9') {
        uint64_t offset = 0;
        for (size_t i = 1; i < sizeof h->Name && h->Name[i] >= '0' && h->Name[i] <= '9'; ++i) {
            offset = offset * 10 + uint64_t(h->Name[i] - '0');
        }
        uint64_t terminator = 0;
        return LongNameAt(longNames_, offset, &terminator);
    }
    FileString s = FixedString(h->Name, sizeof h->Name);
    while (s.length > 0 && s.data[s.length - 1] == ' ') --s.length;
    // "name/" of both archive forms; the special members "/" and "//" keep theirs.
    if (s.length > 1 && s.data[s.length - 1] == '/' && s.data[0] != '/') --s.length;
    s.terminated = false;
    return s;
}

ByteView FindLongnamesMember(ByteView file) {
    uint64_t offset = IMAGE_ARCHIVE_START_SIZE;
    // The first linker member, the second one, then the longnames member.
    for (int i = 0; i < 3; ++i) {
        const auto* h = file.At<IMAGE_ARCHIVE_MEMBER_HEADER>(offset);
        if (!h || h->EndHeader[0] != '`' || h->EndHeader[1] != '\n') break;
        uint64_t size = 0;
        for (size_t k = 0; k < sizeof h->Size && h->Size[k] >= '0' && h->Size[k] <= '9'; ++k) {
            size = size * 10 + uint64_t(h->Size[k] - '0');
        }
        if (std::memcmp(h->Name, "//              ", 16) == 0) {
            return file.Sub(offset + sizeof *h, size);
        }
        offset += sizeof *h + size + (size & 1);
    }
    return {};
}

void PrintFirstLinkerMember(Report& out, ByteView member, const MemberNames* names) {
    auto block = out.Block("first_linker_member");
    out.Raw("First Linker Member:\n");
    // Counts and offsets of this member are big-endian.
    const auto* count = member.At<be32>(0);
    if (!count) {
        out.Truncated();
        out.Raw("\n");
        return;
    }
    out.Field("number_of_symbols", Value::Uint(*count), "  Symbols:         %08X\n",
              count->value());
    auto offsets = member.Span<be32>(4, *count);
    if (offsets.size() < *count) {
        out.Raw(kSymbolColumns);
        out.Truncated();
        out.Raw("\n");
        return;
    }
    PrintSymbolRows(out, member, 4 + 4 * uint64_t{*count}, *count,
                    [&](uint64_t i) { return offsets[i].value(); }, names);
}

void PrintSecondLinkerMember(Report& out, ByteView member, const MemberNames* names) {
    auto block = out.Block("second_linker_member");
    out.Raw("Second Linker Member:\n");
    const auto* memberCount = member.At<le32>(0);
    if (!memberCount) {
        out.Truncated();
        out.Raw("\n");
        return;
    }
    out.Field("number_of_members", Value::Uint(*memberCount), "  Archive Members: %08X\n",
              memberCount->value());
    auto offsets = member.Span<le32>(4, *memberCount);
    uint64_t symbolCountAt = 4 + 4 * uint64_t{*memberCount};
    const auto* symbolCount = member.At<le32>(symbolCountAt);
    if (offsets.size() < *memberCount || !symbolCount) {
        out.Truncated();
        out.Raw("\n");
        return;
    }
    out.Field("number_of_symbols", Value::Uint(*symbolCount), "  Symbols:         %08X\n",
              symbolCount->value());
    auto indices = member.Span<le16>(symbolCountAt + 4, *symbolCount);
    if (indices.size() < *symbolCount) {
        out.Raw(kSymbolColumns);
        out.Truncated();
        out.Raw("\n");
        return;
    }
    // Each index is 1-based into the member offsets; one outside them shows offset 0.
    PrintSymbolRows(
        out, member, symbolCountAt + 4 + 2 * uint64_t{*symbolCount}, *symbolCount,
        [&](uint64_t i) {
            uint32_t index = indices[i];
            return index >= 1 && index <= offsets.size() ? offsets[index - 1].value() : 0u;
        },
        names);
}

void PrintLongnames(Report& out, ByteView member, uint64_t size) {
    auto block = out.Block("longnames");
    out.Raw("Longnames:\n");
    uint64_t offset = 0;
    uint64_t end = member.size();
    {
        auto list = out.List("names");
        while (offset < end) {
            // GNU ar pads the member to an even size with one "\n" after the last name.
            if (offset + 1 == end && *member.At<uint8_t>(offset) == '\n') break;
            uint64_t terminator = 0;
            FileString name = LongNameAt(member, offset, &terminator);
            auto item = out.Item();
            out.Datum("offset", Value::Uint(offset));
            out.Datum("name", Value::FileText(name.view()));
            out.Text("  %05u: %s\n", static_cast<uint32_t>(offset), Shown(name));
            offset += name.length + terminator;
            if (terminator == 0) break;
        }
    }
    if (member.size() < size) out.Truncated();
    out.Raw("\n");
}

}  // namespace tarsel
