// Lays out import, delay-load import and export tables inside a section of an ImageBuilder,
// and prints just those listings of a built image.
//
//   ImageBuilder b(false);
//   auto& rdata = b.AddSection(".rdata", 0x2000, 0x40000040);
//   AddImports(b, rdata, {{"KERNEL32.dll", {ByName(1, "ExitProcess"), ByOrdinal(17)}}});
//   std::string text = DumpNameTables(b.Build());
//
// Each Add* call appends its data to the section's content and points the data directory at
// it; the returned layout tells a test where each piece went, so that it can patch a defect.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace tarsel::test {

// One entry of an import lookup table (or of a delay-load import name table).
struct ImportEntry {
    bool byOrdinal = false;
    uint16_t ordinal = 0;
    uint16_t hint = 0;
    std::string name;
    uint64_t boundAddress = 0;  // written to the address table of a bound module
};
inline ImportEntry ByName(uint16_t hint, std::string name, uint64_t bound = 0) {
    return {false, 0, hint, std::move(name), bound};
}
inline ImportEntry ByOrdinal(uint16_t ordinal, uint64_t bound = 0) {
    return {true, ordinal, 0, "", bound};
}

struct ImportModule {
    std::string name;
    std::vector<ImportEntry> entries;
    uint32_t timeDateStamp = 0;  // non-zero: the address table holds the bound addresses
    uint32_t forwarderChain = 0;
    bool lookupTable = true;  // false: OriginalFirstThunk 0, the names sit in the address table
};

struct ImportLayout {
    uint32_t descriptorsRva = 0;
    std::vector<uint32_t> lookupRva, addressRva, nameRva;  // per module
};

// Import descriptors, then per module its lookup table, address table, hint/name entries and
// module name. Entries are 8 bytes for a PE32+ builder unless `entryWidth` says otherwise.
ImportLayout AddImports(ImageBuilder& b, ImageBuilder::Section& s,
                        const std::vector<ImportModule>& modules, unsigned entryWidth = 0);

struct DelayModule {
    std::string name;
    std::vector<ImportEntry> entries;
    uint32_t attributes = 1;  // bit 0 clear: every address is stored as a virtual address
    uint32_t timeDateStamp = 0;
    uint32_t moduleHandleRva = 0, addressTableRva = 0, boundTableRva = 0, unloadTableRva = 0;
};

struct DelayLayout {
    uint32_t descriptorsRva = 0;
    std::vector<uint32_t> nameTableRva, nameRva;  // per module, as RVAs
};

DelayLayout AddDelayImports(ImageBuilder& b, ImageBuilder::Section& s,
                            const std::vector<DelayModule>& modules);

struct ExportContents {
    std::string moduleName;
    uint32_t base = 1;
    uint32_t timeDateStamp = 0;
    uint16_t majorVersion = 0, minorVersion = 0;
    std::vector<uint32_t> entryPoints;  // per function; 0 leaves a gap
    // Name table in its stored order: each name and the index of its function.
    std::vector<std::pair<std::string, uint16_t>> names;
    // Function index -> forwarder string, stored inside the export range.
    std::map<uint16_t, std::string> forwarders;
};

struct ExportLayout {
    uint32_t directoryRva = 0, size = 0;
    uint32_t functionsRva = 0, namesRva = 0, ordinalsRva = 0, moduleNameRva = 0;
};

ExportLayout AddExports(ImageBuilder& b, ImageBuilder::Section& s, const ExportContents& contents);

// The import, delay-load import, bound import and export listings of a built image, in
// report order, with the switches in force (the rest of the report left out).
std::string DumpNameTables(const Bytes& image);

// The part of a whole report from its import listing on ("Imports Table:" or the first of
// the later listings that appears), or "" when it has none.
std::string NameTablesPart(const std::string& report);

}  // namespace tarsel::test
