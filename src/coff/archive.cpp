// The archive walk: member headers in file order, then each member's contents by kind.
#include "coff/archive.h"

#include <cstring>
#include <string_view>

#include "coff/object_file.h"
#include "coff/object_formats.h"
#include "common/machine_types.h"
#include "common/options.h"
#include "common/output.h"
#include "common/time_text.h"

namespace tarsel {
namespace {

constexpr uint64_t kHeaderSize = sizeof(IMAGE_ARCHIVE_MEMBER_HEADER);

std::string_view NameField(const IMAGE_ARCHIVE_MEMBER_HEADER& h) {
    return {h.Name, 16};
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal field parsed leniently, as atol does: leading blanks, an optional sign, then
// digits up to the first other character; no digits give 0. Never reads past the field,
// and saturates instead of overflowing.
int64_t ParseSigned(const char* field, size_t width) {
    size_t i = 0;
    while (i < width && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < width && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < width && IsDigit(field[i]); ++i) {
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
            break;
        }
        value = value * 10 + (field[i] - '0');
    }
    return negative ? -value : value;
}

// A member's Size: a negative value counts as 0, so that the walk always moves forward.
uint64_t ParseSize(const IMAGE_ARCHIVE_MEMBER_HEADER& h) {
    int64_t v = ParseSigned(h.Size, sizeof h.Size);
    return v < 0 ? 0 : static_cast<uint64_t>(v);
}

enum class MemberKind { Linker, Longnames, Import, Object, HeaderOnly };

// A member that is not special by name is dumped as an object only when it begins like a
// COFF object: a machine value of the published format (whether or not the file header
// listing names it), or 0 not followed by 0xFFFF (a short import header and an anonymous
// object begin 0x0000, 0xFFFF). ELF objects and bitcode that some archives hold show their
// header only.
bool BeginsLikeObject(ByteView data) {
    if (data.size() < 2) return false;
    uint16_t machine = data.U16OrZero(0);
    if (machine == IMAGE_FILE_MACHINE_UNKNOWN) return data.U16OrZero(2) != IMPORT_OBJECT_HDR_SIG2;
    return IsPublishedMachine(machine);
}

MemberKind KindOf(const IMAGE_ARCHIVE_MEMBER_HEADER& h, ByteView data) {
    std::string_view name = NameField(h);
    if (name == "/               ") return MemberKind::Linker;
    if (name == "//              ") return MemberKind::Longnames;
    if (name.find(".dll/") != std::string_view::npos) return MemberKind::Import;
    // The 64-bit symbol index of very large GNU archives.
    if (name.substr(0, 8) == "/SYM64/ ") return MemberKind::HeaderOnly;
    return BeginsLikeObject(data) ? MemberKind::Object : MemberKind::HeaderOnly;
}

// With --modern, a member that the classic report shows by header only is dumped by its
// contents: a short import member or bigobj object (the anonymous header), or a COFF object
// of a published machine named like an import member (the import descriptors of an import
// library). False once the names budget is spent.
bool PrintTodaysMember(Report& out, const IMAGE_ARCHIVE_MEMBER_HEADER& h, ByteView data,
                       ListingBudget& budget) {
    if (NameField(h).substr(0, 8) == "/SYM64/ ") return true;
    uint16_t first = data.U16OrZero(0);
    if (first == IMAGE_FILE_MACHINE_UNKNOWN && data.U16OrZero(2) == IMPORT_OBJECT_HDR_SIG2) {
        return PrintAnonymousObject(out, data, budget);
    }
    if (IsPublishedMachine(first)) PrintObjectFile(out, data);
    return true;
}

// A text field of the member header, as the report shows it (up to a NUL).
template <size_t N>
FileString HeaderText(const char (&field)[N]) {
    return FixedString(field, N);
}

}  // namespace

bool PrintArchiveMemberHeader(Report& out, const IMAGE_ARCHIVE_MEMBER_HEADER& h, uint64_t fileOffset,
                              ByteView longNames, ListingBudget& budget) {
    auto block = out.Block("header");
    out.Field("offset", Value::Uint(fileOffset), "Archive Member Header (%08X):\n",
              static_cast<uint32_t>(fileOffset));
    FileString name = HeaderText(h.Name);
    out.Field("name", Value::FileText(name.view()), "  Name:     %s", Shown(name));
    if (h.Name[0] == '/' && IsDigit(h.Name[1])) {
        // "/123": the name 123 bytes into the longnames member. Without that member, or
        // with an offset outside it, the name cannot be located.
        int64_t offset = ParseSigned(h.Name + 1, sizeof h.Name - 1);
        uint64_t terminator = 0;
        FileString longName = LongNameAt(longNames, static_cast<uint64_t>(offset), &terminator);
        if (!budget.SpendText(longName.length)) {
            out.Raw("\n");
            out.Truncated();
            return false;
        }
        out.Field("long_name", longName.found ? Value::FileText(longName.view()) : Value::None(),
                  "  (%s)\n", Shown(longName));
    }
    out.Raw("\n");
    FileString date = HeaderText(h.Date);
    int64_t seconds = ParseSigned(h.Date, sizeof h.Date);
    out.Datum("date", Value::FileText(date.view()));
    out.Datum("date_stamp", Value::Stamp(seconds));
    out.Text("  Date:     %s %s", Shown(date), TimeText64(seconds));
    FileString userId = HeaderText(h.UserID);
    out.Field("user_id", Value::FileText(userId.view()), "  UserID:   %s\n", Shown(userId));
    FileString groupId = HeaderText(h.GroupID);
    out.Field("group_id", Value::FileText(groupId.view()), "  GroupID:  %s\n", Shown(groupId));
    FileString mode = HeaderText(h.Mode);
    out.Field("mode", Value::FileText(mode.view()), "  Mode:     %s\n", Shown(mode));
    FileString size = HeaderText(h.Size);
    out.Field("size", Value::FileText(size.view()), "  Size:     %s\n", Shown(size));
    out.Raw("\n");
    return true;
}

void PrintArchive(Report& out, ByteView file) {
    if (file.size() < IMAGE_ARCHIVE_START_SIZE ||
        std::memcmp(file.data(), IMAGE_ARCHIVE_START, IMAGE_ARCHIVE_START_SIZE) != 0) {
        out.Note(NoteKind::Unrecognized, 0, "Not a valid .LIB file - signature not found\n");
        return;
    }
    ByteView longNames;
    ListingBudget budget(file);
    bool firstLinkerSeen = false;
    bool secondLinkerSeen = false;

    // The linker members come before the longnames member that their members' names
    // may need.
    MemberNames memberNames(file, Options.modern ? FindLongnamesMember(file) : ByteView());
    const MemberNames* linkerNames = Options.modern ? &memberNames : nullptr;

    uint64_t offset = IMAGE_ARCHIVE_START_SIZE;
    // The first header is printed whatever it holds, provided it lies in the file.
    if (!file.Contains(offset, kHeaderSize)) {
        if (file.size() > offset) out.Truncated();
        return;
    }
    // One item per member: its header block, then the blocks of its contents.
    auto members = out.List("members");
    for (;;) {
        auto member = out.Item();
        const auto& h = *file.At<IMAGE_ARCHIVE_MEMBER_HEADER>(offset);
        if (!PrintArchiveMemberHeader(out, h, offset, longNames, budget)) return;

        uint64_t size = ParseSize(h);
        // The member's data only, clipped to the file: nothing of a member's dump can
        // reach past its end.
        ByteView data = file.Sub(offset + kHeaderSize, size);
        switch (KindOf(h, data)) {
            case MemberKind::Linker:
                if (!firstLinkerSeen) {
                    PrintFirstLinkerMember(out, data, linkerNames);
                    firstLinkerSeen = true;
                } else if (!secondLinkerSeen) {
                    PrintSecondLinkerMember(out, data, linkerNames);
                    secondLinkerSeen = true;
                }
                break;
            case MemberKind::Longnames:
                longNames = data;
                PrintLongnames(out, data, size);
                break;
            case MemberKind::Object:
                PrintObjectFile(out, data);
                break;
            case MemberKind::Import:
            case MemberKind::HeaderOnly:
                if (Options.modern && !PrintTodaysMember(out, h, data, budget)) return;
                break;
        }

        // The next header follows the data and its fill byte (for an odd Size). It must
        // lie before the end of the file and end with "`\n".
        uint64_t next = offset + kHeaderSize + size + (size & 1);
        if (next < offset || !(next + kHeaderSize < file.size())) break;
        const auto* nh = file.At<IMAGE_ARCHIVE_MEMBER_HEADER>(next);
        if (!nh || nh->EndHeader[0] != '`' || nh->EndHeader[1] != '\n') break;
        offset = next;
    }
}

}  // namespace tarsel
