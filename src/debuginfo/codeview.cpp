// The CodeView dump: header, subsection directory, and the module and segment map
// subsections (the global publics are in codeview_symbols.cpp).
#include "debuginfo/codeview.h"

#include <string_view>

#include "common/name_tables.h"
#include "common/output.h"
#include "debuginfo/codeview_format.h"

namespace tarsel {
namespace {

// Walks CodeView data from its signature to the directory, and from each directory entry to its
// subsection, reporting fields as it goes. PrintCodeView goes over the entries twice, first to
// list them and then to hand each one to PrintCodeViewSubsection, which picks a printer by type.
// Offsets in the data count from its signature, so the data's own offset is added before each such
// read. The printers return the bytes they walked, and that sum, together with a shared text
// budget, bounds the output for a directory that repeats itself.
constexpr uint16_t sstModule = 0x120;
constexpr uint16_t sstGlobalPub = 0x12A;
constexpr uint16_t sstSegMap = 0x12D;

// Subsection names from sstModule (0x120) on, in order of value.
constexpr uint32_t kFirstSubsection = sstModule;
// Indexed by type minus 0x120, so a name left out would shift all those after it. For example,
// 0x12D gives index 13, "sstSegMap".
constexpr const char* kSubsectionNames[] = {
    "sstModule",    "sstTypes",       "sstPublic",      "sstPublicSym",   "sstSymbols",
    "sstAlignSym",  "sstSrcLnSeg",    "sstSrcModule",   "sstLibraries",   "sstGlobalSym",
    "sstGlobalPub", "sstGlobalTypes", "sstMPC",         "sstSegMap",      "sstSegName",
    "sstPreComp",   "sstPreCompMap",  "sstOffsetMap16", "sstOffsetMap32", "sstFileIndex",
    "sstStaticSym",
};

// The character fields have no terminating NUL, so the caller passes their size.
const char* ShownChars(const uint8_t* chars, size_t n) {
    return Shown(std::string_view(reinterpret_cast<const char*>(chars), n));
}

Value CharsValue(const uint8_t* chars, size_t n) {
    return Value::FileText(std::string_view(reinterpret_cast<const char*>(chars), n));
}

// The name of a subsection type, or null.
const char* KnownSubsectionName(uint32_t type) {
    // Without this test a smaller type would wrap around in the unsigned subtraction and give a
    // huge index.
    if (type < kFirstSubsection) return nullptr;
    return NameAt(kSubsectionNames, type - kFirstSubsection, nullptr);
}

// An unknown type goes into the value with a null name; the "<unknown>" of SubsectionName appears
// only in the printed text.
Value SubsectionValue(uint16_t type) { return Value::Enum(type, KnownSubsectionName(type)); }

// The name is stored last but printed first, so its place is worked out from cSeg before the
// segments are read: with cSeg 3 it starts 8 + 12 * 3 = 44 bytes after the offset. Returns 0 when
// the fixed header does not fit.
uint64_t PrintModule(Report& out, ByteView file, uint64_t offset) {
    const auto* module = file.At<OMFModule>(offset);
    if (!module) {
        out.Truncated();
        return 0;
    }
    uint32_t cSeg = module->cSeg;
    // The name follows the segment records.
    CountedString name =
        ReadCountedString(file, offset + sizeof(OMFModule) + sizeof(OMFSegDesc) * uint64_t{cSeg});
    out.Field("name", name.found ? Value::FileText(name.text) : Value::None(), "  Name: %s\n",
              name.found ? Shown(name.text) : kNullText);
    if (name.found && !name.whole) out.Truncated();

    out.Field("ovl_number", Value::Uint(module->ovlNumber), "  ovlNumber: %X",
              unsigned{module->ovlNumber});
    out.Field("i_lib", Value::Uint(module->iLib), "  iLib: %X", unsigned{module->iLib});
    out.Field("c_seg", Value::Uint(cSeg), "  cSeg: %X", cSeg);
    out.Field("style", CharsValue(module->Style, sizeof module->Style), "  Style: %s\n",
              ShownChars(module->Style, sizeof module->Style));
    // The span can hold fewer than cSeg records when the file ends early. The loop prints those
    // that are there, and the size comparison after the list adds the note.
    auto segments = file.Span<OMFSegDesc>(offset + sizeof(OMFModule), cSeg);
    {
        auto list = out.List("seg_info");
        uint32_t i = 0;
        for (const auto& s : segments) {
            auto item = out.Item();
            out.Field("seg", Value::Uint(s.Seg), "  SegInfo[%X] Seg: %X", i++, unsigned{s.Seg});
            out.Field("pad", Value::Uint(s.pad), "  pad: %X", unsigned{s.pad});
            out.Field("off", Value::Uint(s.Off), "  Off:%X", s.Off.value());
            out.Field("cb_seg", Value::Uint(s.cbSeg), "  cbSeg: %X\n", s.cbSeg.value());
        }
    }
    if (segments.size() < cSeg) out.Truncated();
    // Counts the records present, not cSeg, plus the name's length byte and the characters inside
    // the file. Two segments and a five-letter name give 8 + 24 + 1 + 5 = 38.
    return sizeof(OMFModule) + sizeof(OMFSegDesc) * segments.size() + 1 + name.text.size();
}

// cSeg decides how many descriptors are read, while cSegLog is only shown. Three complete
// descriptors make the result 4 + 20 * 3 = 64; a header that does not fit gives 0.
uint64_t PrintSegMap(Report& out, ByteView file, uint64_t offset) {
    const auto* map = file.At<OMFSegMap>(offset);
    if (!map) {
        out.Truncated();
        return 0;
    }
    out.Field("c_seg", Value::Uint(map->cSeg), "cSeg: %X\n", unsigned{map->cSeg});
    out.Field("c_seg_log", Value::Uint(map->cSegLog), "cSegLog: %X\n", unsigned{map->cSegLog});
    auto descriptors = file.Span<OMFSegMapDesc>(offset + sizeof(OMFSegMap), map->cSeg);
    {
        auto list = out.List("seg_desc");
        for (const auto& d : descriptors) {
            auto item = out.Item();
            out.Raw("\n");
            out.Field("flags", Value::Uint(d.flags), "  flags: %X\n", unsigned{d.flags});
            out.Field("ovl", Value::Uint(d.ovl), "  ovl: %X\n", unsigned{d.ovl});
            out.Field("group", Value::Uint(d.group), "  group: %X\n", unsigned{d.group});
            out.Field("frame", Value::Uint(d.frame), "  frame: %X\n", unsigned{d.frame});
            out.Field("i_seg_name", Value::Uint(d.iSegName), "  iSegName: %X\n",
                      unsigned{d.iSegName});
            out.Field("i_class_name", Value::Uint(d.iClassName), "  iClassName: %X\n",
                      unsigned{d.iClassName});
            out.Field("offset", Value::Uint(d.offset), "  offset: %X\n", d.offset.value());
            out.Field("cb_seg", Value::Uint(d.cbSeg), "  cbSeg: %X\n", d.cbSeg.value());
            out.Raw("\n");
        }
    }
    if (descriptors.size() < map->cSeg) out.Truncated();
    return sizeof(OMFSegMap) + sizeof(OMFSegMapDesc) * descriptors.size();
}

}  // namespace

const char* SubsectionName(uint32_t type) {
    const char* name = KnownSubsectionName(type);
    return name ? name : "<unknown>";
}

void PrintCodeView(Report& out, ByteView file, uint64_t offset) {
    // The data's offset came from a 32-bit PointerToRawData.
    out.Field("offset", Value::Uint(offset), "== CodeView Info at offset %08X==\n",
              static_cast<uint32_t>(offset));
    const auto* header = file.At<OMFSignature>(offset);
    if (!header) {
        out.Truncated();
        return;
    }
    out.Field("signature", CharsValue(header->Signature, sizeof header->Signature),
              "Signature: %s\n", ShownChars(header->Signature, sizeof header->Signature));
    out.Field("lfo_directory", Value::Uint(header->filepos), "lfoDirectory: %08X\n",
              header->filepos.value());
    out.Raw("\n");

    // Only the first directory is read; lfoNextDir is shown, not followed.
    uint64_t directory = offset + header->filepos;
    out.Raw("OMFDirHeader:\n");
    // The sum is made in 64 bits, so a large filepos leads past the end of the file instead of
    // wrapping to its start. Data at 0x400 with filepos 0x1000 has its directory at 0x1400.
    const auto* dir = file.At<OMFDirHeader>(directory);
    {
        auto block = out.Block("dir_header");
        // The note falls inside the dir_header block, which is already open. Returning here also
        // lets the code after the block use dir without another test.
        if (!dir) {
            out.Truncated();
            return;
        }
        out.Field("cb_dir_header", Value::Uint(dir->cbDirHeader), "  cbDirHeader: %X\n",
                  unsigned{dir->cbDirHeader});
        out.Field("cb_dir_entry", Value::Uint(dir->cbDirEntry), "  cbDirEntry: %X\n",
                  unsigned{dir->cbDirEntry});
        out.Field("c_dir", Value::Uint(dir->cDir), "  cDir: %X\n", dir->cDir.value());
        out.Field("lfo_next_dir", Value::Uint(dir->lfoNextDir), "  lfoNextDir: %X\n",
                  dir->lfoNextDir.value());
        out.Field("flags", Value::Uint(dir->flags), "  flags: %X\n", dir->flags.value());
    }
    out.Raw("\n");

    // The entries follow the 16-byte header, 12 bytes each, whatever cbDirHeader and
    // cbDirEntry say.
    out.Raw("OMFDirEntries:\n");
    // With the directory at 0x1400 the entries start at 0x1410, and the third is at 0x1428. Both
    // loops below use this one span, so they see the same entries even when cDir claims more than
    // the file holds.
    auto entries = file.Span<OMFDirEntry>(directory + sizeof(OMFDirHeader), dir->cDir);
    {
        auto list = out.List("dir_entries");
        for (const auto& e : entries) {
            auto item = out.Item();
            out.Raw("\n");
            out.Field("sub_section", SubsectionValue(e.SubSection), "  SubSection: %X (%s)\n",
                      unsigned{e.SubSection}, SubsectionName(e.SubSection));
            out.Field("i_mod", Value::Uint(e.iMod), "  iMod: %X\n", unsigned{e.iMod});
            out.Field("lfo", Value::Uint(e.lfo), "  lfo: %X\n", e.lfo.value());
            out.Field("cb", Value::Uint(e.cb), "  cb: %X\n", e.cb.value());
        }
    }
    // Kept in a variable because both lists are built from the same shortened span, and each needs
    // its own note.
    bool entriesCut = entries.size() < dir->cDir;
    if (entriesCut) out.Truncated();

    // The subsections of sound data do not overlap, so together they hold no more bytes
    // than the file. A directory whose entries point at the same data again and again
    // stops once that much has been walked: the report stays linear in the file size.
    {
        auto list = out.List("subsections");
        uint64_t walked = 0;
        uint32_t number = 1;
        // Created outside the loop so that all subsections draw on one allowance. A new budget per
        // entry would let repeated entries print the same symbols in full each time.
        ListingBudget budget(file);
        for (const auto& e : entries) {
            // Tested before each subsection, so the total can pass the file size by the last one
            // walked. In a file of 1000 bytes, two walks of 600 are both printed and a third entry
            // gets the note instead.
            if (walked > file.size()) {
                out.Truncated();
                return;
            }
            auto item = out.Item();
            out.Raw("\n");
            walked += PrintCodeViewSubsection(out, file, e.SubSection, offset + e.lfo, e.cb,
                                              number++, budget);
            if (budget.Spent()) return;  // the note is printed
        }
    }
    if (entriesCut) out.Truncated();
}

// The heading comes before the switch, so types without a printer are still listed. Those return 0
// and add nothing to the walked total; their number is limited by the 12 bytes each entry takes up
// in the file.
uint64_t PrintCodeViewSubsection(Report& out, ByteView file, uint16_t type, uint64_t offset,
                                 uint32_t, uint32_t entryNumber, ListingBudget& budget) {
    out.Field("directory_entry", Value::Uint(entryNumber), "DirectoryEntry: %u", entryNumber);
    out.Field("sub_section", SubsectionValue(type), " %s\n", SubsectionName(type));
    switch (type) {
        case sstModule:
            return PrintModule(out, file, offset);
        case sstGlobalPub:
            return PrintGlobalPublics(out, file, offset, budget);
        case sstSegMap:
            return PrintSegMap(out, file, offset);
        default:
            return 0;  // sstGlobalSym, sstStaticSym and the rest: the heading only
    }
}

}  // namespace tarsel
