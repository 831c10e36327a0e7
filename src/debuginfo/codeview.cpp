// The CodeView dump: header, subsection directory, and the module and segment map
// subsections (the global publics are in codeview_symbols.cpp).
#include "debuginfo/codeview.h"

#include <string_view>

#include "common/name_tables.h"
#include "common/output.h"
#include "debuginfo/codeview_format.h"

namespace tarsel {
namespace {

constexpr uint16_t sstModule = 0x120;
constexpr uint16_t sstGlobalPub = 0x12A;
constexpr uint16_t sstSegMap = 0x12D;

// Subsection names from sstModule (0x120) on, in order of value.
constexpr uint32_t kFirstSubsection = sstModule;
constexpr const char* kSubsectionNames[] = {
    "sstModule",    "sstTypes",       "sstPublic",      "sstPublicSym",   "sstSymbols",
    "sstAlignSym",  "sstSrcLnSeg",    "sstSrcModule",   "sstLibraries",   "sstGlobalSym",
    "sstGlobalPub", "sstGlobalTypes", "sstMPC",         "sstSegMap",      "sstSegName",
    "sstPreComp",   "sstPreCompMap",  "sstOffsetMap16", "sstOffsetMap32", "sstFileIndex",
    "sstStaticSym",
};

const char* ShownChars(const uint8_t* chars, size_t n) {
    return Shown(std::string_view(reinterpret_cast<const char*>(chars), n));
}

uint64_t PrintModule(ByteView file, uint64_t offset) {
    const auto* module = file.At<OMFModule>(offset);
    if (!module) {
        PrintTruncated();
        return 0;
    }
    uint32_t cSeg = module->cSeg;
    // The name follows the segment records.
    CountedString name =
        ReadCountedString(file, offset + sizeof(OMFModule) + sizeof(OMFSegDesc) * uint64_t{cSeg});
    Print("  Name: %s\n", name.found ? Shown(name.text) : kNullText);
    if (name.found && !name.whole) PrintTruncated();

    Print("  ovlNumber: %X  iLib: %X  cSeg: %X  Style: %s\n", unsigned{module->ovlNumber},
          unsigned{module->iLib}, cSeg, ShownChars(module->Style, sizeof module->Style));
    auto segments = file.Span<OMFSegDesc>(offset + sizeof(OMFModule), cSeg);
    uint32_t i = 0;
    for (const auto& s : segments) {
        Print("  SegInfo[%X] Seg: %X  pad: %X  Off:%X  cbSeg: %X\n", i++, unsigned{s.Seg},
              unsigned{s.pad}, s.Off.value(), s.cbSeg.value());
    }
    if (segments.size() < cSeg) PrintTruncated();
    return sizeof(OMFModule) + sizeof(OMFSegDesc) * segments.size() + 1 + name.text.size();
}

uint64_t PrintSegMap(ByteView file, uint64_t offset) {
    const auto* map = file.At<OMFSegMap>(offset);
    if (!map) {
        PrintTruncated();
        return 0;
    }
    Print("cSeg: %X\n", unsigned{map->cSeg});
    Print("cSegLog: %X\n", unsigned{map->cSegLog});
    auto descriptors = file.Span<OMFSegMapDesc>(offset + sizeof(OMFSegMap), map->cSeg);
    for (const auto& d : descriptors) {
        PrintText("\n");
        Print("  flags: %X\n", unsigned{d.flags});
        Print("  ovl: %X\n", unsigned{d.ovl});
        Print("  group: %X\n", unsigned{d.group});
        Print("  frame: %X\n", unsigned{d.frame});
        Print("  iSegName: %X\n", unsigned{d.iSegName});
        Print("  iClassName: %X\n", unsigned{d.iClassName});
        Print("  offset: %X\n", d.offset.value());
        Print("  cbSeg: %X\n", d.cbSeg.value());
        PrintText("\n");
    }
    if (descriptors.size() < map->cSeg) PrintTruncated();
    return sizeof(OMFSegMap) + sizeof(OMFSegMapDesc) * descriptors.size();
}

}  // namespace

const char* SubsectionName(uint32_t type) {
    if (type < kFirstSubsection) return "<unknown>";
    return NameAt(kSubsectionNames, type - kFirstSubsection, "<unknown>");
}

void PrintCodeView(Report& out, ByteView file, uint64_t offset) {
    // The data's offset came from a 32-bit PointerToRawData.
    Print("== CodeView Info at offset %08X==\n", static_cast<uint32_t>(offset));
    const auto* header = file.At<OMFSignature>(offset);
    if (!header) {
        PrintTruncated();
        return;
    }
    Print("Signature: %s\n", ShownChars(header->Signature, sizeof header->Signature));
    Print("lfoDirectory: %08X\n", header->filepos.value());
    PrintText("\n");

    // Only the first directory is read; lfoNextDir is shown, not followed.
    uint64_t directory = offset + header->filepos;
    PrintText("OMFDirHeader:\n");
    const auto* dir = file.At<OMFDirHeader>(directory);
    if (!dir) {
        PrintTruncated();
        return;
    }
    Print("  cbDirHeader: %X\n", unsigned{dir->cbDirHeader});
    Print("  cbDirEntry: %X\n", unsigned{dir->cbDirEntry});
    Print("  cDir: %X\n", dir->cDir.value());
    Print("  lfoNextDir: %X\n", dir->lfoNextDir.value());
    Print("  flags: %X\n", dir->flags.value());
    PrintText("\n");

    // The entries follow the 16-byte header, 12 bytes each, whatever cbDirHeader and
    // cbDirEntry say.
    PrintText("OMFDirEntries:\n");
    auto entries = file.Span<OMFDirEntry>(directory + sizeof(OMFDirHeader), dir->cDir);
    for (const auto& e : entries) {
        PrintText("\n");
        Print("  SubSection: %X (%s)\n", unsigned{e.SubSection}, SubsectionName(e.SubSection));
        Print("  iMod: %X\n", unsigned{e.iMod});
        Print("  lfo: %X\n", e.lfo.value());
        Print("  cb: %X\n", e.cb.value());
    }
    bool entriesCut = entries.size() < dir->cDir;
    if (entriesCut) PrintTruncated();

    // The subsections of sound data do not overlap, so together they hold no more bytes
    // than the file. A directory whose entries point at the same data again and again
    // stops once that much has been walked: the report stays linear in the file size.
    uint64_t walked = 0;
    uint32_t number = 1;
    ListingBudget budget(file);
    for (const auto& e : entries) {
        if (walked > file.size()) {
            PrintTruncated();
            return;
        }
        PrintText("\n");
        walked +=
            PrintCodeViewSubsection(LegacyReport(), file, e.SubSection, offset + e.lfo, e.cb, number++, budget);
        if (budget.Spent()) return;  // the note is printed
    }
    if (entriesCut) PrintTruncated();
}

uint64_t PrintCodeViewSubsection(Report& out, ByteView file, uint16_t type, uint64_t offset, uint32_t,
                                 uint32_t entryNumber, ListingBudget& budget) {
    Print("DirectoryEntry: %u %s\n", entryNumber, SubsectionName(type));
    switch (type) {
        case sstModule:
            return PrintModule(file, offset);
        case sstGlobalPub:
            return PrintGlobalPublics(LegacyReport(), file, offset, budget);
        case sstSegMap:
            return PrintSegMap(file, offset);
        default:
            return 0;  // sstGlobalSym, sstStaticSym and the rest: the heading only
    }
}

}  // namespace tarsel
