// Builds import, delay-load and export tables in test images (see name_table_builders.h).
#include "report/output_buffer.h"
#include "support/name_table_builders.h"

#include <gtest/gtest.h>

#include "common/output.h"
#include "support/shape_report.h"
#include "image/image_tables.h"

namespace tarsel::test {
namespace {

// Turns an RVA from Here() back into an index into the section's content, which is what the Put
// calls take.
uint32_t Offset(const ImageBuilder::Section& s, uint32_t rva) {
    return rva - s.Rva();
}

// Overwrites a slot that was reserved earlier with Zeros; at width 4 the upper half of the value
// is dropped.
void PutEntry(Bytes& content, uint32_t at, uint64_t value, unsigned width) {
    if (width == 8) {
        content.Put64(at, value);
    } else {
        content.Put32(at, static_cast<uint32_t>(value));
    }
}

// Appends a hint/name entry (2-aligned) and returns its RVA.
uint32_t AppendHintName(ImageBuilder::Section& s, const ImportEntry& e) {
    s.content.Align(2);
    uint32_t rva = s.Here();
    s.content.U16(e.hint).Str(e.name);
    return rva;
}

}  // namespace

ImportLayout AddImports(ImageBuilder& b, ImageBuilder::Section& s,
                        const std::vector<ImportModule>& modules, unsigned entryWidth) {
    // An explicit entryWidth can differ from the image's own width, and the ordinal flag follows
    // the chosen width.
    unsigned width = entryWidth ? entryWidth : (b.Pe32Plus() ? 8 : 4);
    uint64_t ordinalFlag = width == 8 ? 0x8000000000000000ull : 0x80000000ull;
    ImportLayout layout;
    s.content.Align(4);
    layout.descriptorsRva = s.Here();
    // The additional all-zero descriptor ends the list. The others are filled in at the end of
    // each module's pass, once its RVAs are known.
    s.content.Zeros(20 * (modules.size() + 1));
    for (size_t m = 0; m < modules.size(); ++m) {
        const ImportModule& mod = modules[m];
        // One entry more than the module has, left zero as the terminator.
        size_t tableSize = width * (mod.entries.size() + 1);
        s.content.Align(8);
        uint32_t lookup = s.Here();
        if (mod.lookupTable) s.content.Zeros(tableSize);
        uint32_t address = s.Here();
        s.content.Zeros(tableSize);
        for (size_t k = 0; k < mod.entries.size(); ++k) {
            const ImportEntry& e = mod.entries[k];
            // Both tables are already reserved here, so hint/name entries land behind them and
            // cannot split them. In a 4-byte table, ordinal 17 becomes 0x80000011.
            uint64_t value = e.byOrdinal ? (ordinalFlag | e.ordinal) : AppendHintName(s, e);
            if (mod.lookupTable) PutEntry(s.content, Offset(s, lookup) + width * k, value, width);
            // A bound module keeps its names and ordinals in the lookup table only, so without one
            // they are not written to any table.
            uint64_t inAddressTable = mod.timeDateStamp != 0 ? e.boundAddress : value;
            PutEntry(s.content, Offset(s, address) + width * k, inAddressTable, width);
        }
        uint32_t name = s.Here();
        s.content.Str(mod.name);
        uint32_t d = Offset(s, layout.descriptorsRva) + 20 * static_cast<uint32_t>(m);
        s.content.Put32(d + 0, mod.lookupTable ? lookup : 0);
        s.content.Put32(d + 4, mod.timeDateStamp);
        s.content.Put32(d + 8, mod.forwarderChain);
        s.content.Put32(d + 12, name);
        s.content.Put32(d + 16, address);
        layout.lookupRva.push_back(mod.lookupTable ? lookup : 0);
        layout.addressRva.push_back(address);
        layout.nameRva.push_back(name);
    }
    // The size includes the terminating descriptor: two modules give 60 bytes.
    b.SetDataDirectory(1, layout.descriptorsRva, 20 * static_cast<uint32_t>(modules.size() + 1));
    return layout;
}

DelayLayout AddDelayImports(ImageBuilder& b, ImageBuilder::Section& s,
                            const std::vector<DelayModule>& modules) {
    unsigned width = b.Pe32Plus() ? 8 : 4;
    uint64_t ordinalFlag = width == 8 ? 0x8000000000000000ull : 0x80000000ull;
    uint32_t imageBase = static_cast<uint32_t>(b.imageBase);
    DelayLayout layout;
    s.content.Align(4);
    layout.descriptorsRva = s.Here();
    s.content.Zeros(32 * (modules.size() + 1));
    for (size_t m = 0; m < modules.size(); ++m) {
        const DelayModule& mod = modules[m];
        // Added to each address this function places itself. With bit 0 clear and an image base of
        // 0x400000, a name at RVA 0x2040 is stored as 0x402040.
        uint32_t toStored = (mod.attributes & 1) ? 0 : imageBase;
        s.content.Align(8);
        uint32_t table = s.Here();
        s.content.Zeros(width * (mod.entries.size() + 1));
        for (size_t k = 0; k < mod.entries.size(); ++k) {
            const ImportEntry& e = mod.entries[k];
            uint64_t value =
                e.byOrdinal ? (ordinalFlag | e.ordinal) : AppendHintName(s, e) + toStored;
            PutEntry(s.content, Offset(s, table) + width * static_cast<uint32_t>(k), value, width);
        }
        uint32_t name = s.Here();
        s.content.Str(mod.name);
        uint32_t d = Offset(s, layout.descriptorsRva) + 32 * static_cast<uint32_t>(m);
        s.content.Put32(d + 0, mod.attributes);
        s.content.Put32(d + 4, name + toStored);
        // The handle, address, bound and unload fields are written just as the test gives them,
        // without toStored.
        s.content.Put32(d + 8, mod.moduleHandleRva);
        s.content.Put32(d + 12, mod.addressTableRva);
        s.content.Put32(d + 16, table + toStored);
        s.content.Put32(d + 20, mod.boundTableRva);
        s.content.Put32(d + 24, mod.unloadTableRva);
        s.content.Put32(d + 28, mod.timeDateStamp);
        // The layout keeps plain RVAs whatever form the descriptor uses, so a test can find the
        // bytes to patch in either case.
        layout.nameTableRva.push_back(table);
        layout.nameRva.push_back(name);
    }
    b.SetDataDirectory(13, layout.descriptorsRva, 32 * static_cast<uint32_t>(modules.size() + 1));
    return layout;
}

ExportLayout AddExports(ImageBuilder& b, ImageBuilder::Section& s, const ExportContents& contents) {
    ExportLayout layout;
    s.content.Align(4);
    layout.directoryRva = s.Here();
    uint32_t dir = Offset(s, layout.directoryRva);
    // Reserved now and filled last, because the directory refers to everything that follows it.
    s.content.Zeros(40);
    layout.functionsRva = s.Here();
    s.content.Zeros(4 * contents.entryPoints.size());
    layout.namesRva = s.Here();
    s.content.Zeros(4 * contents.names.size());
    layout.ordinalsRva = s.Here();
    // The ordinal table holds zero-based function indexes, without contents.base added. Entry j
    // belongs to name j, so both tables must keep the same order.
    for (const auto& n : contents.names) s.content.U16(n.second);
    layout.moduleNameRva = s.Here();
    s.content.Str(contents.moduleName);
    for (size_t j = 0; j < contents.names.size(); ++j) {
        // Here() is read before Str appends, so the pointer gets the start of the name.
        s.content.Put32(Offset(s, layout.namesRva) + 4 * static_cast<uint32_t>(j), s.Here());
        s.content.Str(contents.names[j].first);
    }
    for (size_t i = 0; i < contents.entryPoints.size(); ++i) {
        uint32_t ep = contents.entryPoints[i];
        // A forwarder replaces the entry point at its index with the RVA of its string. It needs a
        // slot in entryPoints, since an index past the end is never looked up.
        auto f = contents.forwarders.find(static_cast<uint16_t>(i));
        if (f != contents.forwarders.end()) {
            ep = s.Here();
            s.content.Str(f->second);
        }
        s.content.Put32(Offset(s, layout.functionsRva) + 4 * static_cast<uint32_t>(i), ep);
    }
    // Measured after the last forwarder string. A loader recognises a forwarder by its RVA lying
    // inside the export directory's range, so a smaller size would turn it into an ordinary
    // function address.
    layout.size = s.Here() - layout.directoryRva;
    s.content.Put32(dir + 4, contents.timeDateStamp);
    s.content.Put16(dir + 8, contents.majorVersion);
    s.content.Put16(dir + 10, contents.minorVersion);
    s.content.Put32(dir + 12, layout.moduleNameRva);
    s.content.Put32(dir + 16, contents.base);
    s.content.Put32(dir + 20, static_cast<uint32_t>(contents.entryPoints.size()));
    s.content.Put32(dir + 24, static_cast<uint32_t>(contents.names.size()));
    s.content.Put32(dir + 28, layout.functionsRva);
    s.content.Put32(dir + 32, layout.namesRva);
    s.content.Put32(dir + 36, layout.ordinalsRva);
    b.SetDataDirectory(0, layout.directoryRva, layout.size);
    return layout;
}

namespace {

// The name tables through the shape-checking renderer: every test of them also checks
// that what they report is well formed.
template <class W>
void PrintNameTables(const PeImage<W>& image) {
    ShapeReport out;
    PrintImportTable(out, image);
    PrintDelayImportTable(out, image, image.Magic() == IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    // The bound import listing is printed only when its data directory is set; the other three
    // printers are called for each image.
    if (image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).VirtualAddress != 0) {
        PrintBoundImportTable(out, image);
    }
    PrintExportTable(out, image);
    out.CheckClosed();
    // Comparing with an empty list makes a failure show the faults themselves, and EXPECT_EQ lets
    // the test carry on afterwards.
    EXPECT_EQ(out.Faults(), std::vector<std::string>{});
}

}  // namespace

std::string DumpNameTables(const Bytes& image) {
    ByteView file(image.vec().data(), image.size());
    uint64_t nt = file.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    StringSink sink;
    SetOutputSink(&sink);
    // The optional header's magic sits 24 bytes in, after the 4-byte signature and the 20-byte
    // file header. It selects the 64-bit or 32-bit image type.
    if (file.U16OrZero(nt + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        PrintNameTables(PeImage<Pe64>(file, nt));
    } else {
        PrintNameTables(PeImage<Pe32>(file, nt));
    }
    // The flush must come while the sink is still set, so that pending text reaches it. The sink
    // is a local object, so the global pointer is cleared before returning.
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

std::string NameTablesPart(const std::string& report) {
    size_t from = std::string::npos;
    for (const char* heading : {"Imports Table:\n", "Delay Imports Table:\n",
                                "Bound import descriptors:\n", "exports table:\n"}) {
        size_t at = report.find(heading);
        // npos is the largest size_t, so a heading that is not found never wins. "Imports Table:"
        // also matches inside "Delay Imports Table:", six characters in; the full delay heading
        // then gives the smaller position and replaces it.
        if (at < from) from = at;
    }
    return from == std::string::npos ? "" : report.substr(from);
}

}  // namespace tarsel::test
