// The light parse that finds structure starts and count/offset fields, and the damages
// made from them.
#include "hostile/damage.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel::test {
namespace {

// Turns one input file into a list of damaged variants: truncations at chosen sizes, and
// overwrites of single fields with extreme values. DamagesOf picks a parser from the file's first
// bytes, and the parser fills a shared Layout with structure starts, a header end mark and field
// positions. Section tables are read before anything that needs an RVA turned into a file offset.
// Starts and the header mark become cut points, while fields become patches through Encode. Apply
// builds the bytes of one variant, and EvenSample thins a long list without changing its order.
enum class Encoding { kLittleEndian, kBigEndian, kDecimalText };

// A patchable number in the file: `offset` counts from the start of the file, `width` is in bytes,
// and `name` is the label that ends up in the damage's description.
struct Field {
    uint64_t offset;
    unsigned width;
    Encoding encoding;
    std::string name;
};

std::string Hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// What the light parse found. Every read goes through the view, so a parse of a file that
// is itself odd stays inside it.
class Layout {
public:
    explicit Layout(ByteView file) : file_(file) {}

    ByteView file() const { return file_; }
    // Drops offset 0 and offsets at or past the end, since a cut there would leave an empty or
    // unchanged file. Parsers can therefore pass computed offsets, or a pointer that is zero,
    // without checking them first.
    void Start(uint64_t offset) {
        if (offset > 0 && offset < file_.size()) starts_.insert(offset);
    }
    // Keeps a single mark counted from the start of the file, and it only grows. DamagesOf cuts at
    // steps of 8 bytes below it, so a section table deep inside an archive extends the dense cuts
    // over the members before it.
    void HeadersUpTo(uint64_t end) { headerEnd_ = std::max(headerEnd_, end); }
    void Le(uint64_t offset, unsigned width, const std::string& name) {
        Add(offset, width, Encoding::kLittleEndian, name);
    }
    void Be32(uint64_t offset, const std::string& name) {
        Add(offset, 4, Encoding::kBigEndian, name);
    }
    void Decimal(uint64_t offset, unsigned width, const std::string& name) {
        Add(offset, width, Encoding::kDecimalText, name);
    }

    const std::set<uint64_t>& starts() const { return starts_; }
    uint64_t headerEnd() const { return headerEnd_; }
    const std::vector<Field>& fields() const { return fields_; }

private:
    // Parsers record fields at offsets taken from the file itself, so a field that does not lie
    // wholly inside the file is dropped here. The first record at an offset wins, whatever the
    // width or name of a later one, which keeps two parse paths from producing the same patches
    // twice.
    void Add(uint64_t offset, unsigned width, Encoding e, const std::string& name) {
        if (!file_.Contains(offset, width)) return;
        if (!seen_.insert(offset).second) return;
        fields_.push_back({offset, width, e, name});
    }

    ByteView file_;
    std::set<uint64_t> starts_;
    // Offsets already in fields_, kept apart so that fields_ can stay in the order the parsers
    // found them.
    std::set<uint64_t> seen_;
    uint64_t headerEnd_ = 0;
    std::vector<Field> fields_;
};

// Adds a member's offset to a base held as a 64-bit file offset, so no pointer into the file is
// formed and the result may lie past its end until Layout checks it.
#define FIELD_AT(base, Type, member) ((base) + offsetof(Type, member))
// Records the little-endian field `member` of the Type at `base`, labelled with `prefix` and
// the field's name.
#define LE_FIELD(layout, base, Type, member, prefix)                                    \
    (layout).Le(FIELD_AT(base, Type, member), sizeof(Type::member),                    \
                std::string(prefix) + #member)

// What RvaToOffset needs of a section header: where the section sits in memory, how many bytes it
// covers there, and where its data starts in the file.
struct Section {
    uint32_t virtualAddress;
    uint32_t extent;
    uint32_t rawPointer;
};

// The file header, section table and symbol table of an image or object whose file header
// lies at `header`; pointers count from `base`. Returns the sections.
std::vector<Section> ParseCoff(Layout& l, uint64_t base, uint64_t header, const std::string& who) {
    ByteView f = l.file();
    const auto* fh = f.At<IMAGE_FILE_HEADER>(header);
    if (!fh) return {};
    l.Start(header);
    LE_FIELD(l, header, IMAGE_FILE_HEADER, NumberOfSections, who);
    LE_FIELD(l, header, IMAGE_FILE_HEADER, PointerToSymbolTable, who);
    LE_FIELD(l, header, IMAGE_FILE_HEADER, NumberOfSymbols, who);
    LE_FIELD(l, header, IMAGE_FILE_HEADER, SizeOfOptionalHeader, who);

    // The section table follows the optional header, whose length comes from the file header. With
    // the header at 0x84 and an optional header of 0xE0 bytes, the table is at 0x84 + 0x14 + 0xE0
    // = 0x178.
    uint64_t table = header + sizeof(IMAGE_FILE_HEADER) + fh->SizeOfOptionalHeader;
    l.Start(header + sizeof(IMAGE_FILE_HEADER));
    auto headers = f.Span<IMAGE_SECTION_HEADER>(table, fh->NumberOfSections);
    std::vector<Section> sections;
    // Bounded by the headers the view returned, not by NumberOfSections, so an overstated count
    // does not lead to reads past them.
    for (size_t i = 0; i < headers.size(); ++i) {
        const auto& s = headers[i];
        // A section header is 40 bytes, so for a table at 0x178 the header with index 2 is at
        // 0x1C8.
        uint64_t at = table + 40 * i;
        std::string n = who + "section[" + std::to_string(i) + "].";
        l.Start(at);
        // Recorded without LE_FIELD so that the label reads VirtualSize and not Misc.
        l.Le(FIELD_AT(at, IMAGE_SECTION_HEADER, Misc), 4, n + "VirtualSize");
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, VirtualAddress, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, SizeOfRawData, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, PointerToRawData, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, PointerToRelocations, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, PointerToLinenumbers, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, NumberOfRelocations, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, NumberOfLinenumbers, n);
        // A zero pointer means the section has no data in the file. Without the test, an object
        // inside an archive would add its own base as a start for such a section. The sums are
        // 64-bit because `base` is, so two large 32-bit values cannot wrap round to a small
        // offset.
        if (s.PointerToRawData != 0) {
            l.Start(base + s.PointerToRawData);
            l.Start(base + s.PointerToRawData + s.SizeOfRawData);
        }
        if (s.PointerToRelocations != 0) l.Start(base + s.PointerToRelocations);
        if (s.PointerToLinenumbers != 0) l.Start(base + s.PointerToLinenumbers);
        // Object files normally leave the virtual size zero, so the raw size stands in. Without it
        // such a section would have an extent of 0 and RvaToOffset could never match it.
        uint32_t extent = s.Misc != 0 ? s.Misc.value() : s.SizeOfRawData.value();
        sections.push_back({s.VirtualAddress, extent, s.PointerToRawData});
    }
    l.HeadersUpTo(table + 40 * headers.size());

    if (fh->PointerToSymbolTable != 0) {
        uint64_t symbols = base + fh->PointerToSymbolTable;
        // Symbol records are 18 bytes and the string table comes straight after them: 10 symbols
        // at 0x600 put it at 0x600 + 180 = 0x6B4. The 64-bit factor keeps a huge symbol count from
        // wrapping.
        uint64_t strings = symbols + 18ull * fh->NumberOfSymbols;
        l.Start(symbols);
        l.Start(strings);
        // The string table opens with its own size as a four-byte number.
        l.Le(strings, 4, who + "string table size");
    }
    return sections;
}

// The file offset of an RVA, through the first section that holds it.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t* offset) {
    for (const auto& s : sections) {
        // The lower bound is tested first so that the subtraction cannot wrap, and comparing the
        // difference avoids adding address and extent, which could overflow 32 bits. With address
        // 0x1000, extent 0x800 and raw pointer 0x400, RVA 0x1234 gives 0x634, while 0x1800 is just
        // outside. The result is not compared with the file size, so callers must go on using
        // checked reads.
        if (rva >= s.virtualAddress && rva - s.virtualAddress < s.extent) {
            *offset = uint64_t{s.rawPointer} + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}

// Records the entries of a debug directory and the leading counts of the data they point to.
// Images and separate debug files share it, each passing the directory's size divided by the entry
// size as `count`; at most 8 entries are looked at.
void ParseDebugDirectory(Layout& l, uint64_t at, uint64_t count, const std::string& who) {
    ByteView f = l.file();
    auto entries = f.Span<IMAGE_DEBUG_DIRECTORY>(at, std::min<uint64_t>(count, 8));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint64_t e = at + sizeof(IMAGE_DEBUG_DIRECTORY) * i;
        std::string n = who + "debug[" + std::to_string(i) + "].";
        l.Start(e);
        LE_FIELD(l, e, IMAGE_DEBUG_DIRECTORY, SizeOfData, n);
        LE_FIELD(l, e, IMAGE_DEBUG_DIRECTORY, AddressOfRawData, n);
        LE_FIELD(l, e, IMAGE_DEBUG_DIRECTORY, PointerToRawData, n);
        // PointerToRawData is a file offset, so unlike most directory contents this needs no
        // section lookup.
        uint64_t data = entries[i].PointerToRawData;
        l.Start(data);
        switch (entries[i].Type) {
            case 1:  // COFF symbols header
                LE_FIELD(l, data, IMAGE_COFF_SYMBOLS_HEADER, NumberOfSymbols, n + "coff.");
                LE_FIELD(l, data, IMAGE_COFF_SYMBOLS_HEADER, LvaToFirstSymbol, n + "coff.");
                LE_FIELD(l, data, IMAGE_COFF_SYMBOLS_HEADER, NumberOfLinenumbers, n + "coff.");
                LE_FIELD(l, data, IMAGE_COFF_SYMBOLS_HEADER, LvaToFirstLinenumber, n + "coff.");
                break;
            case 2:  // CodeView: an NBxx header holds the offset of its directory
                l.Le(data + 4, 4, n + "codeview offset");
                break;
            case 4:  // misc
                LE_FIELD(l, data, IMAGE_DEBUG_MISC, Length, n + "misc.");
                break;
            default:
                break;
        }
    }
}

// The blocks of version information from `at` to `end`: each block's length and value
// length, then its children, three levels deep.
void ParseVersionBlocks(Layout& l, uint64_t at, uint64_t end, unsigned depth,
                        const std::string& who) {
    ByteView f = l.file();
    // Takes at most 8 sibling blocks, and only while the six-byte header of length, value length
    // and type fits before `end`.
    for (int i = 0; i < 8 && at + 6 <= end; ++i) {
        uint16_t length = f.U16OrZero(at);
        uint16_t valueLength = f.U16OrZero(at + 2);
        std::string n = who + "block[" + std::to_string(i) + "].";
        l.Start(at);
        l.Le(at, 2, n + "wLength");
        l.Le(at + 2, 2, n + "wValueLength");
        // A length below the header size cannot be right, and a length of 0 would keep the loop on
        // the same block.
        if (length < 6) return;
        // Steps over the UTF-16 key to its terminator, staying inside the block. For a block at
        // 0x200 with the 15-character key VS_VERSION_INFO, the key starts at 0x206 and its
        // terminator is at 0x224.
        uint64_t key = at + 6;
        while (key + 2 <= at + length && f.U16OrZero(key) != 0) key += 2;
        // The value starts at the next multiple of 4 after the terminator: (0x224 + 2 + 3) rounded
        // down is 0x228. A 52-byte value then puts the children at 0x25C.
        uint64_t value = (key + 2 + 3) & ~uint64_t{3};
        // The word at offset 4 is the block's type. For text, type 1, the value length counts
        // 16-bit characters and has to be doubled to give bytes.
        uint64_t valueBytes = f.U16OrZero(at + 4) == 1 ? 2ull * valueLength : valueLength;
        uint64_t children = (value + valueBytes + 3) & ~uint64_t{3};
        // Callers start at depth 0, and a block at depth 3 is recorded but not descended into. If
        // the value fills the block, `children` lies at or past the end passed down and the nested
        // call finds nothing.
        if (depth < 3) ParseVersionBlocks(l, children, at + length, depth + 1, n);
        at = (at + length + 3) & ~uint64_t{3};
    }
}

// The counts and lengths inside the resources whose contents --modern decodes: version
// information, manifests, message tables, dialogs, menus and icon groups; `at` is the file
// offset of the resource directory. Sixteen entries a directory are enough for the fixtures.
void ParseResourceContents(Layout& l, const std::vector<Section>& sections, uint64_t at) {
    ByteView f = l.file();
    // Lists the entries of the directory `dir` bytes into the resource tree. Offsets inside the
    // tree count from its root at `at`, not from the start of the file. Named entries come before
    // numbered ones in one array, so the two counts are added.
    auto entries = [&](uint64_t dir) {
        const auto* d = f.At<IMAGE_RESOURCE_DIRECTORY>(at + dir);
        uint64_t count = 0;
        if (d) count = std::min<uint64_t>(d->NumberOfNamedEntries + d->NumberOfIdEntries, 16);
        return f.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(at + dir + sizeof(IMAGE_RESOURCE_DIRECTORY),
                                                      count);
    };
    // The high bit of OffsetToData marks a subdirectory, and the remaining bits are its offset in
    // the tree. The loops expect subdirectories at the type and name levels and a data entry at
    // the language level, and skip an entry of the other kind, so the walk is never deeper than
    // three and a directory loop cannot trap it.
    constexpr uint32_t kDirectory = 0x80000000u;
    for (const auto& type : entries(0)) {
        if (!(type.OffsetToData & kDirectory)) continue;
        for (const auto& name : entries(type.OffsetToData & ~kDirectory)) {
            if (!(name.OffsetToData & kDirectory)) continue;
            for (const auto& language : entries(name.OffsetToData & ~kDirectory)) {
                if (language.OffsetToData & kDirectory) continue;
                uint64_t entryAt = at + language.OffsetToData;
                const auto* entry = f.At<IMAGE_RESOURCE_DATA_ENTRY>(entryAt);
                uint64_t data = 0;
                // The data entry is found by an offset in the tree, but its own OffsetToData is an
                // RVA and has to go through the sections.
                if (!entry || !RvaToOffset(sections, entry->OffsetToData, &data)) continue;
                std::string n = "resource " + std::to_string(type.Name) + "/" +
                                std::to_string(name.Name) + ".";
                uint64_t end = data + entry->Size;
                l.Start(data);
                // A cut halfway leaves the start of the contents readable while their recorded
                // size runs past the end of the file.
                l.Start(data + entry->Size / 2);
                l.Le(entryAt + offsetof(IMAGE_RESOURCE_DATA_ENTRY, Size), 4, n + "Size");
                // A type given by name has the high bit set in Name, so it matches none of these
                // numbers and gets just the Size field and the cuts above.
                switch (type.Name) {
                    case 16:  // version information
                        ParseVersionBlocks(l, data, end, 0, n + "version.");
                        break;
                    case 24:  // manifest: the byte order mark, or the first characters
                        l.Le(data, 2, n + "manifest.first bytes");
                        break;
                    case 11: {  // message table: blocks, and the first entries of each
                        l.Le(data, 4, n + "messages.NumberOfBlocks");
                        const auto* count = f.At<le32>(data);
                        uint32_t shown = count ? std::min<uint32_t>(*count, 4) : 0;
                        // Each block is three 32-bit numbers after the block count: low id, high
                        // id and the offset of its entries, which counts from the start of the
                        // resource. For the second block b is 3, so it starts at data + 16, its
                        // HighId is at data + 20 and its entry offset is blocks[5].
                        auto blocks = f.Span<le32>(data + 4, 3 * uint64_t{shown});
                        for (size_t b = 0; b + 2 < blocks.size(); b += 3) {
                            std::string m = n + "messages.block[" + std::to_string(b / 3) + "].";
                            uint64_t block = data + 4 + 4 * b;
                            l.Le(block + 4, 4, m + "HighId");
                            l.Le(block + 8, 4, m + "OffsetToEntries");
                            uint64_t e = data + blocks[b + 2];
                            for (int k = 0; k < 4 && e + 4 <= end; ++k) {
                                l.Start(e);
                                l.Le(e, 2, m + "entry[" + std::to_string(k) + "].Length");
                                uint16_t length = f.U16OrZero(e);
                                // An entry's length includes its four-byte header, so a smaller
                                // value ends the walk; a zero would not advance it.
                                if (length < 4) break;
                                e += length;
                            }
                        }
                        break;
                    }
                    case 5:  // dialog: the control count of either form
                        // The extended form of a dialog template has 0xFFFF in its second word and
                        // its control count at offset 16; the plain form has the count at offset
                        // 8.
                        l.Le(data + (f.U16OrZero(data + 2) == 0xFFFF ? 16 : 8), 2,
                             n + "dialog.controls");
                        break;
                    case 4:  // menu: the offset of the items
                        l.Le(data + 2, 2, n + "menu.offset");
                        break;
                    case 12:
                    case 14:  // cursor and icon groups
                        l.Le(data + 4, 2, n + "group.idCount");
                        break;
                    default:
                        break;
                }
            }
        }
    }
}

// The .NET metadata root at `at`: its version length, its stream headers and, in the "#~"
// stream, the Valid mask and every row count.
void ParseMetadata(Layout& l, uint64_t at) {
    ByteView f = l.file();
    const auto* length = f.At<le32>(at + 12);
    // Records nothing unless the signature matches and the version length can be read, because the
    // position of each later field depends on that length.
    if (!f.At<le32>(at) || *f.At<le32>(at) != 0x424A5342 || !length) return;
    l.Start(at);
    l.Le(at + 12, 4, "metadata.Length");
    // The version string starts at offset 16 and takes `length` bytes. Two bytes of flags follow
    // it, then the stream count.
    uint64_t p = at + 16 + *length;
    l.Le(p + 2, 2, "metadata.Streams");
    const auto* count = f.At<le16>(p + 2);
    p += 4;
    for (unsigned i = 0; count && i < std::min<unsigned>(*count, 8); ++i) {
        const auto* offset = f.At<le32>(p);
        FileString name = f.CString(p + 8, 32);
        // The next header's position depends on this name's length, so an unterminated name ends
        // the walk.
        if (!offset || !name.terminated) return;
        std::string n = "stream[" + std::to_string(i) + "].";
        l.Start(p);
        l.Le(p, 4, n + "Offset");
        l.Le(p + 4, 4, n + "Size");
        // Stream offsets count from the metadata root, not from the start of the file.
        uint64_t stream = at + *offset;
        l.Start(stream);
        if (name.view() == "#~" || name.view() == "#-") {
            // The 64-bit mask is recorded as two halves because the extreme values written into a
            // field are 32-bit.
            l.Le(stream + 8, 4, "tables.Valid low");
            l.Le(stream + 12, 4, "tables.Valid high");
            const auto* valid = f.At<le64>(stream + 8);
            // Each set bit in Valid stands for a table that is present and has one four-byte row
            // count, packed from offset 24 without gaps. A mask of 0x7 gives counts at 24, 28 and
            // 32, and the table rows begin at 36.
            unsigned present = valid ? static_cast<unsigned>(__builtin_popcountll(*valid)) : 0;
            for (unsigned r = 0; r < present; ++r) {
                l.Le(stream + 24 + 4 * r, 4, "tables.Rows[" + std::to_string(r) + "]");
            }
            l.Start(stream + 24 + 4 * present);
        }
        // A stream header is 8 bytes plus the name with its terminator, padded to a multiple of 4.
        // For "#~" the length is 2, (2 + 4) rounded down is 4, and the header takes 12 bytes;
        // "#Strings" takes 8 + 12 = 20.
        p += 8 + ((name.length + 4) & ~uint64_t{3});
    }
}

// Records the directory entries of an image and, for those it can locate in the file, the main
// counts and pointers of the structure behind them. `sections` must already hold the image's
// section table, or no RVA can be resolved.
void ParseDataDirectories(Layout& l, uint64_t nt, bool pe32plus,
                          const std::vector<Section>& sections) {
    ByteView f = l.file();
    // The optional header follows the 4-byte signature and the 20-byte file header. The directory
    // count is at 92 in it for PE32 and 108 for PE32+, and the array starts right after the count,
    // hence 24 + 96 = 120 and 24 + 112 = 136 from `nt`.
    uint64_t oh = nt + 24;
    uint64_t countAt = oh + (pe32plus ? 108 : 92);
    l.Le(countAt, 4, "NumberOfRvaAndSizes");
    const auto* count = f.At<le32>(countAt);
    uint64_t dir = nt + (pe32plus ? 136 : 120);
    auto entries = f.Span<IMAGE_DATA_DIRECTORY>(dir, count ? std::min<uint32_t>(*count, 16) : 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t rva = entries[i].VirtualAddress;
        uint32_t size = entries[i].Size;
        if (rva == 0 && size == 0) continue;
        std::string n = "DataDirectory[" + std::to_string(i) + "].";
        // Recorded before the RVA is looked up, so an entry that points into no section still has
        // its own two numbers damaged.
        l.Le(dir + 8 * i, 4, n + "VirtualAddress");
        l.Le(dir + 8 * i + 4, 4, n + "Size");

        uint64_t at = 0;
        if (i == IMAGE_DIRECTORY_ENTRY_SECURITY) {
            at = rva;  // a file offset, not an RVA
        } else if (!RvaToOffset(sections, rva, &at)) {
            continue;
        }
        l.Start(at);
        l.Start(at + size);
        switch (i) {
            case IMAGE_DIRECTORY_ENTRY_EXPORT:
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, Name, "export.");
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, NumberOfFunctions, "export.");
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, NumberOfNames, "export.");
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, AddressOfFunctions, "export.");
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, AddressOfNames, "export.");
                LE_FIELD(l, at, IMAGE_EXPORT_DIRECTORY, AddressOfNameOrdinals, "export.");
                break;
            case IMAGE_DIRECTORY_ENTRY_IMPORT: {
                auto descriptors = f.Span<IMAGE_IMPORT_DESCRIPTOR>(at, 4);
                for (size_t k = 0; k < descriptors.size(); ++k) {
                    // A descriptor with a zero Name ends the import list.
                    if (descriptors[k].Name == 0) break;
                    uint64_t d = at + sizeof(IMAGE_IMPORT_DESCRIPTOR) * k;
                    std::string m = "import[" + std::to_string(k) + "].";
                    l.Start(d);
                    LE_FIELD(l, d, IMAGE_IMPORT_DESCRIPTOR, OriginalFirstThunk, m);
                    LE_FIELD(l, d, IMAGE_IMPORT_DESCRIPTOR, Name, m);
                    LE_FIELD(l, d, IMAGE_IMPORT_DESCRIPTOR, FirstThunk, m);
                    uint64_t thunks = 0;
                    if (RvaToOffset(sections, descriptors[k].OriginalFirstThunk, &thunks)) {
                        l.Start(thunks);
                        // Four bytes are recorded for both image kinds; in PE32+, where a thunk
                        // has eight, these are the low half.
                        l.Le(thunks, 4, m + "first thunk");
                    }
                }
                break;
            }
            case IMAGE_DIRECTORY_ENTRY_RESOURCE:
                LE_FIELD(l, at, IMAGE_RESOURCE_DIRECTORY, NumberOfNamedEntries, "resource.");
                LE_FIELD(l, at, IMAGE_RESOURCE_DIRECTORY, NumberOfIdEntries, "resource.");
                // The second number of the first entry, straight after the directory header. Its
                // high bit tells a subdirectory from data, so the extreme values also switch its
                // kind.
                l.Le(at + sizeof(IMAGE_RESOURCE_DIRECTORY) + 4, 4, "resource[0].OffsetToData");
                ParseResourceContents(l, sections, at);
                break;
            case IMAGE_DIRECTORY_ENTRY_SECURITY:
                l.Le(at, 4, "certificate.dwLength");
                break;
            case IMAGE_DIRECTORY_ENTRY_BASERELOC:
                LE_FIELD(l, at, IMAGE_BASE_RELOCATION, SizeOfBlock, "relocation block.");
                break;
            case IMAGE_DIRECTORY_ENTRY_DEBUG:
                ParseDebugDirectory(l, at, size / sizeof(IMAGE_DEBUG_DIRECTORY), "");
                break;
            case IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG:
                l.Le(at, 4, "load config.Size");
                break;
            case IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT:
                LE_FIELD(l, at, IMAGE_BOUND_IMPORT_DESCRIPTOR, OffsetModuleName, "bound import.");
                LE_FIELD(l, at, IMAGE_BOUND_IMPORT_DESCRIPTOR, NumberOfModuleForwarderRefs, "bound import.");
                break;
            case IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT:
                LE_FIELD(l, at, IMAGE_DELAYLOAD_DESCRIPTOR, DllNameRVA, "delay import.");
                LE_FIELD(l, at, IMAGE_DELAYLOAD_DESCRIPTOR, ImportAddressTableRVA, "delay import.");
                LE_FIELD(l, at, IMAGE_DELAYLOAD_DESCRIPTOR, ImportNameTableRVA, "delay import.");
                break;
            case IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR:
                l.Le(at, 4, "clr.cb");
                l.Le(at + 8, 4, "clr.MetaData.VirtualAddress");
                l.Le(at + 12, 4, "clr.MetaData.Size");
                l.Le(at + 20, 4, "clr.EntryPointToken");
                // The metadata has its own RVA in the CLR header, so it needs a second lookup
                // before it can be parsed.
                if (const auto* metadataRva = f.At<le32>(at + 8)) {
                    uint64_t metadata = 0;
                    if (RvaToOffset(sections, *metadataRva, &metadata)) ParseMetadata(l, metadata);
                }
                break;
            default:
                break;
        }
    }
}

// Works from the DOS header to the NT headers, then the sections, then the directories. e_lfanew
// is recorded before the signature check, so a DOS program without NT headers still gets that
// field damaged.
void ParseImage(Layout& l) {
    ByteView f = l.file();
    l.HeadersUpTo(std::min<uint64_t>(f.size(), sizeof(IMAGE_DOS_HEADER)));
    l.Le(offsetof(IMAGE_DOS_HEADER, e_lfanew), 4, "e_lfanew");
    const auto* dos = f.At<IMAGE_DOS_HEADER>(0);
    if (!dos) return;
    uint64_t nt = dos->e_lfanew;
    const auto* signature = f.At<le32>(nt);
    if (!signature || *signature != IMAGE_NT_SIGNATURE) return;
    l.Start(nt);
    auto sections = ParseCoff(l, 0, nt + 4, "");
    // The optional header's first word tells PE32+ from PE32, which decides where the directories
    // are.
    bool pe32plus = f.U16OrZero(nt + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    ParseDataDirectories(l, nt, pe32plus, sections);
}

// The machine number is just two bytes and could occur by chance, so a whole file header must also
// fit at `at`.
bool IsObjectAt(ByteView f, uint64_t at) {
    uint16_t machine = f.U16OrZero(at);
    return (machine == IMAGE_FILE_MACHINE_I386 || machine == IMAGE_FILE_MACHINE_AMD64 ||
            machine == IMAGE_FILE_MACHINE_ALPHA || machine == IMAGE_FILE_MACHINE_IA64) &&
           f.Contains(at, sizeof(IMAGE_FILE_HEADER));
}

void ParseArchive(Layout& l) {
    ByteView f = l.file();
    constexpr int kMembers = 24;  // enough to reach the linker members, longnames and objects
    uint64_t at = IMAGE_ARCHIVE_START_SIZE;
    int linkerMembers = 0;
    for (int i = 0; i < kMembers; ++i) {
        const auto* h = f.At<IMAGE_ARCHIVE_MEMBER_HEADER>(at);
        // The end marker is checked from the second member on, because by then `at` rests on the
        // previous member's size; a mismatch means the walk has lost its place and stops.
        if (!h || (i > 0 && std::memcmp(h->EndHeader, "`\n", 2) != 0)) break;
        std::string n = "member[" + std::to_string(i) + "].";
        uint64_t data = at + sizeof(IMAGE_ARCHIVE_MEMBER_HEADER);
        l.Start(at);
        l.Start(at + offsetof(IMAGE_ARCHIVE_MEMBER_HEADER, EndHeader));
        l.Start(data);
        // Extends the dense cuts over the first member's header and the first 64 bytes of its
        // data.
        if (i == 0) l.HeadersUpTo(data + 64);
        l.Decimal(at + offsetof(IMAGE_ARCHIVE_MEMBER_HEADER, Size), 10, n + "Size");
        uint64_t size = 0;
        // The size is decimal text padded with spaces, so the first non-digit ends it: "1234" and
        // six spaces give 1234. Ten digits fit easily in 64 bits.
        for (char c : std::string_view(h->Size, sizeof h->Size)) {
            if (c < '0' || c > '9') break;
            size = size * 10 + static_cast<uint64_t>(c - '0');
        }
        std::string_view name(h->Name, sizeof h->Name);
        if (name == "/               ") {
            // The first two linker members share the name "/", so their order tells them apart.
            // The first stores its numbers big-endian, the second little-endian.
            if (linkerMembers++ == 0) {
                l.Be32(data, n + "first linker symbol count");
            } else if (const auto* members = f.At<le32>(data)) {
                l.Le(data, 4, n + "second linker member count");
                // The symbol count follows the member offsets, four bytes each: with 3 members it
                // is at data + 4 + 12.
                l.Le(data + 4 + 4ull * *members, 4, n + "second linker symbol count");
            }
        } else if (name.substr(0, 2) != "//" && name.find(".dll/") == std::string_view::npos &&
                   IsObjectAt(f, data)) {
            // Pointers in an object count from the object's own start, so the member's data offset
            // is passed as the base as well as the header.
            ParseCoff(l, data, data, n);
        }
        // Members start at even offsets, so an odd size is followed by one byte of padding: a size
        // of 5 advances by 6.
        at = data + size + (size & 1);
    }
}

void ParseObject(Layout& l) { ParseCoff(l, 0, 0, ""); }

// Walks a separate debug file, where the section headers follow the file header directly, then the
// exported names, then the debug directory. Each position is the sum of the sizes before it, so a
// wrong size shifts what comes after.
void ParseDebugFile(Layout& l) {
    ByteView f = l.file();
    using H = IMAGE_SEPARATE_DEBUG_HEADER;
    const auto* h = f.At<H>(0);
    if (!h) return;
    l.Le(offsetof(H, NumberOfSections), 4, "NumberOfSections");
    l.Le(offsetof(H, ExportedNamesSize), 4, "ExportedNamesSize");
    l.Le(offsetof(H, DebugDirectorySize), 4, "DebugDirectorySize");
    uint64_t table = sizeof(H);
    l.Start(table);
    auto sections = f.Span<IMAGE_SECTION_HEADER>(table, h->NumberOfSections);
    for (size_t i = 0; i < sections.size(); ++i) {
        uint64_t at = table + 40 * i;
        std::string n = "section[" + std::to_string(i) + "].";
        l.Start(at);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, SizeOfRawData, n);
        LE_FIELD(l, at, IMAGE_SECTION_HEADER, PointerToRawData, n);
    }
    uint64_t names = table + 40ull * sections.size();
    uint64_t debug = names + h->ExportedNamesSize;
    l.Start(names);
    l.Start(debug);
    l.HeadersUpTo(debug + h->DebugDirectorySize);
    ParseDebugDirectory(l, debug, h->DebugDirectorySize / sizeof(IMAGE_DEBUG_DIRECTORY), "");
}

// Gives the bytes that store `value` in the field's own form, exactly f.width of them. For two
// bytes, 0x7FFF is FF 7F little-endian; for a four-byte big-endian field, 0x7FFFFFFF is 7F FF FF
// FF.
std::vector<uint8_t> Encode(const Field& f, uint32_t value) {
    std::vector<uint8_t> out(f.width);
    switch (f.encoding) {
        case Encoding::kLittleEndian:
            for (unsigned i = 0; i < f.width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
            break;
        case Encoding::kBigEndian:
            for (unsigned i = 0; i < f.width; ++i) {
                out[i] = static_cast<uint8_t>(value >> (8 * (f.width - 1 - i)));
            }
            break;
        case Encoding::kDecimalText: {
            std::string text = std::to_string(value);
            // Pads on the right with spaces, as archive headers do. The largest value, 4294967295,
            // has exactly ten digits, so the ten-character size field never cuts it short.
            text.resize(f.width, ' ');
            std::copy(text.begin(), text.end(), out.begin());
            break;
        }
    }
    return out;
}

}  // namespace

// Lists the truncations first, by rising size, then the field patches in the order they were
// parsed, so the same file gives the same list each time. A file of no known kind has an empty
// layout but still gets the cuts near its start and end.
std::vector<Damage> DamagesOf(std::span<const uint8_t> bytes) {
    ByteView file(bytes.data(), bytes.size());
    Layout layout(file);
    uint16_t first = file.U16OrZero(0);
    if (first == IMAGE_DOS_SIGNATURE) {
        ParseImage(layout);
    } else if (first == IMAGE_SEPARATE_DEBUG_SIGNATURE) {
        ParseDebugFile(layout);
    } else if (file.size() >= IMAGE_ARCHIVE_START_SIZE &&
               std::memcmp(file.data(), IMAGE_ARCHIVE_START, IMAGE_ARCHIVE_START_SIZE) == 0) {
        ParseArchive(layout);
    } else if (IsObjectAt(file, 0)) {
        ParseObject(layout);
    }

    const uint64_t size = file.size();
    // A set, because the sources below often name the same size and each should be tried once.
    std::set<uint64_t> cuts = {1, 2, 4};
    for (uint64_t t = 8; t < layout.headerEnd(); t += 8) cuts.insert(t);
    for (uint64_t s : layout.starts()) {
        cuts.insert(s);
        // Cutting four bytes into a structure leaves its first number readable and the rest
        // missing.
        cuts.insert(s + 4);
    }
    for (uint64_t back : {1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4096}) {
        // Keeps the subtraction from wrapping: a 100-byte file gets cuts from 99 down to 36 and
        // none for 128 or more.
        if (back < size) cuts.insert(size - back);
    }

    std::vector<Damage> out;
    for (uint64_t t : cuts) {
        // Starts plus 4 and steps below the header mark can reach past the end of the file, and
        // such a cut would change nothing.
        if (t == 0 || t >= size) continue;
        out.push_back({"truncated to " + Hex(t) + " bytes", t, 0, {}});
    }
    for (const auto& f : layout.fields()) {
        // Zero, the largest signed value and the largest unsigned value. Two-byte fields get the
        // 16-bit equivalents, since the low half of 0x7FFFFFFF would be 0xFFFF and repeat the last
        // case.
        uint32_t extremes[] = {0, 0x7FFFFFFF, 0xFFFFFFFF};
        if (f.width == 2) {
            extremes[1] = 0x7FFF;
            extremes[2] = 0xFFFF;
        }
        auto original = file.Bytes(f.offset, f.width);
        for (uint32_t v : extremes) {
            std::vector<uint8_t> patch = Encode(f, v);
            // Skips a value the field already holds, as the result would be the undamaged file. A
            // count that is already 0 yields two damages, not three.
            if (std::equal(patch.begin(), patch.end(), original.begin(), original.end())) continue;
            out.push_back({f.name + " = " + Hex(v) + " (at " + Hex(f.offset) + ")", size,
                           f.offset, std::move(patch)});
        }
    }
    return out;
}

// Truncates first and patches afterwards. A patch that does not fit wholly in the kept bytes is
// left out, never written in part, and a `keep` beyond the file's size keeps the whole file.
std::vector<uint8_t> Apply(const Damage& damage, std::span<const uint8_t> file) {
    std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<ptrdiff_t>(
                                                             std::min<uint64_t>(damage.keep, file.size())));
    if (!damage.patch.empty() && damage.patchOffset + damage.patch.size() <= out.size()) {
        std::copy(damage.patch.begin(), damage.patch.end(),
                  out.begin() + static_cast<ptrdiff_t>(damage.patchOffset));
    }
    return out;
}

std::vector<Damage> EvenSample(std::vector<Damage> all, size_t limit) {
    if (all.size() <= limit) return all;
    std::vector<Damage> chosen;
    chosen.reserve(limit);
    // Here the list is longer than `limit`, so each index is larger than the one before and no
    // element is moved from twice. Ten damages with a limit of 4 give indexes 0, 2, 5 and 7; a
    // limit of 0 gives an empty list.
    for (size_t i = 0; i < limit; ++i) chosen.push_back(std::move(all[i * all.size() / limit]));
    return chosen;
}

}  // namespace tarsel::test
