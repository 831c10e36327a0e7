// Prints section headers with their decoded characteristics and alignment.
#include "common/section_table.h"

#include "common/listing_budget.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/options.h"

namespace tarsel {

namespace {

// Tested against the whole value; the alignment bits and 0x00002000 have no entry.
constexpr NamedValue kSectionCharacteristics[] = {
    {IMAGE_SCN_TYPE_DSECT, "DSECT"},
    {IMAGE_SCN_TYPE_NOLOAD, "NOLOAD"},
    {IMAGE_SCN_TYPE_GROUP, "GROUP"},
    {IMAGE_SCN_TYPE_NO_PAD, "NO_PAD"},
    {IMAGE_SCN_TYPE_COPY, "COPY"},
    {IMAGE_SCN_CNT_CODE, "CODE"},
    {IMAGE_SCN_CNT_INITIALIZED_DATA, "INITIALIZED_DATA"},
    {IMAGE_SCN_CNT_UNINITIALIZED_DATA, "UNINITIALIZED_DATA"},
    {IMAGE_SCN_LNK_OTHER, "OTHER"},
    {IMAGE_SCN_LNK_INFO, "INFO"},
    {IMAGE_SCN_LNK_OVER, "OVER"},
    {IMAGE_SCN_LNK_REMOVE, "REMOVE"},
    {IMAGE_SCN_LNK_COMDAT, "COMDAT"},
    {IMAGE_SCN_MEM_PROTECTED, "PROTECTED"},
    {IMAGE_SCN_MEM_FARDATA, "FARDATA"},
    {IMAGE_SCN_MEM_SYSHEAP, "SYSHEAP"},
    {IMAGE_SCN_MEM_PURGEABLE, "PURGEABLE"},
    {IMAGE_SCN_MEM_LOCKED, "LOCKED"},
    {IMAGE_SCN_MEM_PRELOAD, "PRELOAD"},
    {IMAGE_SCN_LNK_NRELOC_OVFL, "NRELOC_OVFL"},
    {IMAGE_SCN_MEM_DISCARDABLE, "DISCARDABLE"},
    {IMAGE_SCN_MEM_NOT_CACHED, "NOT_CACHED"},
    {IMAGE_SCN_MEM_NOT_PAGED, "NOT_PAGED"},
    {IMAGE_SCN_MEM_SHARED, "SHARED"},
    {IMAGE_SCN_MEM_EXECUTE, "EXECUTE"},
    {IMAGE_SCN_MEM_READ, "READ"},
    {IMAGE_SCN_MEM_WRITE, "WRITE"},
};

// Only three bits of the alignment field are looked at: 0x00800000 is ignored, so the
// 128-byte value decodes as the default and 256 bytes as 1 byte.
constexpr uint32_t kAlignMask = 0x00700000;
constexpr NamedValue kAlignmentNames[] = {
    {0x00100000, "ALIGN_1BYTES"},  {0x00200000, "ALIGN_2BYTES"},  {0x00300000, "ALIGN_4BYTES"},
    {0x00400000, "ALIGN_8BYTES"},  {0x00500000, "ALIGN_16BYTES"}, {0x00600000, "ALIGN_32BYTES"},
    {0x00700000, "ALIGN_64BYTES"}, {0x00000000, "ALIGN_DEFAULT(16)"},
};

// With --modern the whole four-bit alignment field is decoded, as the published format
// defines it; the value 0xF, which it leaves undefined, shows as "?". The flags are the
// classic ones (0x00002000, which has no name, shows as a number when set).
constexpr uint32_t kModernAlignMask = IMAGE_SCN_ALIGN_MASK;
constexpr NamedValue kModernAlignmentNames[] = {
    {0x00100000, "ALIGN_1BYTES"},    {0x00200000, "ALIGN_2BYTES"},
    {0x00300000, "ALIGN_4BYTES"},    {0x00400000, "ALIGN_8BYTES"},
    {0x00500000, "ALIGN_16BYTES"},   {0x00600000, "ALIGN_32BYTES"},
    {0x00700000, "ALIGN_64BYTES"},   {0x00800000, "ALIGN_128BYTES"},
    {0x00900000, "ALIGN_256BYTES"},  {0x00A00000, "ALIGN_512BYTES"},
    {0x00B00000, "ALIGN_1024BYTES"}, {0x00C00000, "ALIGN_2048BYTES"},
    {0x00D00000, "ALIGN_4096BYTES"}, {0x00E00000, "ALIGN_8192BYTES"},
    {0x00000000, "ALIGN_DEFAULT(16)"},
};

// The characteristics of one section: the value with the table that names its flags, the
// alignment it decodes to, and the line of flag names and alignment under it.
void PrintCharacteristics(Report& out, uint32_t characteristics) {
    uint32_t alignMask = Options.modern ? kModernAlignMask : kAlignMask;
    std::span<const NamedValue> alignNames =
        Options.modern ? std::span<const NamedValue>(kModernAlignmentNames)
                       : std::span<const NamedValue>(kAlignmentNames);
    uint32_t alignment = characteristics & alignMask;
    const char* alignmentName = NameOf(alignNames, alignment, nullptr);
    out.Field("characteristics", Value::Flags(characteristics, kSectionCharacteristics),
              "    characteristics: %08X\n", characteristics);
    out.Datum("alignment", Value::Enum(alignment, alignmentName));
    out.Text("    ");
    auto flag = [&out](const char* name) { out.Text("  %s", name); };
    if (Options.modern) {
        ForEachSetFlagOrBit(kSectionCharacteristics, characteristics, 8, flag, kModernAlignMask);
    } else {
        ForEachSetFlag(kSectionCharacteristics, characteristics, flag);
    }
    out.Text("  %s\n", alignmentName ? alignmentName : "?");
}

void PrintMeasure(Report& out, const SectionMeasure& m) {
    if (m.entropy[0] == '\0') {
        // Not measured: past the budget, or cut short by a memory fault.
        out.Datum("entropy", Value::None());
        out.Datum("md5", Value::None());
        out.Text("    entropy: ?  MD5: ?\n");
        return;
    }
    out.Field("entropy", Value::Decimal(m.entropy), "    entropy: %s", m.entropy);
    if (m.md5[0] != '\0') {
        out.Field("md5", Value::Bytes(m.md5Bytes, sizeof m.md5Bytes), "  MD5: %s\n", m.md5);
    } else {
        out.Field("md5", Value::None(), "  MD5: none\n");
    }
}

bool IsLongSectionName(const uint8_t (&name)[8]) {
    return name[0] == '/' && name[1] >= '0' && name[1] <= '9';
}

}  // namespace

FileString LongSectionName(const uint8_t (&name)[8], ByteView stringTable) {
    if (!IsLongSectionName(name)) return {};
    // Up to seven decimal digits; the base-64 form "//" of very large tables is not read.
    uint64_t value = 0;
    for (size_t i = 1; i < 8 && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
    }
    return stringTable.CString(value);
}

void PrintSectionTable(Report& out, ByteView view, uint64_t offset, uint32_t count, bool isImage,
                       const ByteView* stringTable, std::span<const SectionMeasure> measures) {
    out.Text("Section Table\n");
    auto list = out.List("sections");
    auto sections = view.Span<IMAGE_SECTION_HEADER>(offset, count);
    const char* sizeLabel = isImage ? "VirtSize" : "PhysAddr";
    const char* sizeKey = isImage ? "virtual_size" : "physical_address";
    uint32_t i = 1;
    // Many headers can name one long string: the names shown are charged to a budget.
    ListingBudget budget(view);
    for (const auto& s : sections) {
        auto item = out.Item();
        uint32_t number = i++;
        FileString name = FixedString(s.Name, 8);
        out.Datum("number", Value::Uint(number));
        out.Datum("name", Value::FileText(name.view()));
        // The column holds eight bytes of the shown name, never part of a character.
        const char* shownName = ShownPrefix(name.view(), 8);
        if (stringTable && IsLongSectionName(s.Name)) {
            FileString longName = LongSectionName(s.Name, *stringTable);
            if (!budget.SpendText(longName.length)) {
                out.Truncated();
                return;
            }
            out.Datum("long_name",
                      longName.found ? Value::FileText(longName.view()) : Value::None());
            out.Datum(sizeKey, Value::Uint(s.Misc));
            out.Datum("virtual_address", Value::Uint(s.VirtualAddress));
            out.Text("  %02X %-8s  (%s)  %s: %08X  VirtAddr:  %08X\n", number, shownName,
                     longName.found ? Shown(longName) : kNullText, sizeLabel,
                     s.Misc.value(), s.VirtualAddress.value());
        } else {
            out.Datum(sizeKey, Value::Uint(s.Misc));
            out.Datum("virtual_address", Value::Uint(s.VirtualAddress));
            out.Text("  %02X %-8s  %s: %08X  VirtAddr:  %08X\n", number, shownName,
                     sizeLabel, s.Misc.value(), s.VirtualAddress.value());
        }
        out.Datum("pointer_to_raw_data", Value::Uint(s.PointerToRawData));
        out.Datum("size_of_raw_data", Value::Uint(s.SizeOfRawData));
        out.Text("    raw data offs:   %08X  raw data size: %08X\n", s.PointerToRawData.value(),
                 s.SizeOfRawData.value());
        out.Datum("pointer_to_relocations", Value::Uint(s.PointerToRelocations));
        out.Datum("number_of_relocations", Value::Uint(s.NumberOfRelocations));
        out.Text("    relocation offs: %08X  relocations:   %08X\n",
                 s.PointerToRelocations.value(), s.NumberOfRelocations.value());
        out.Datum("pointer_to_linenumbers", Value::Uint(s.PointerToLinenumbers));
        out.Datum("number_of_linenumbers", Value::Uint(s.NumberOfLinenumbers));
        out.Text("    line # offs:     %08X  line #'s:      %08X\n",
                 s.PointerToLinenumbers.value(), s.NumberOfLinenumbers.value());
        PrintCharacteristics(out, s.Characteristics);
        if (number <= measures.size()) PrintMeasure(out, measures[number - 1]);
        out.Text("\n");
    }
    // The note follows the list: it tells about the table, not about one of its entries.
    list.Close();
    if (sections.size() < count) out.Truncated();
}

}  // namespace tarsel
