// The export and symbol indexes behind the function names of the address listings.
#include "image/name_lookup.h"

#include <algorithm>
#include <cstring>

#include "common/le_types.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "image/fixed_fields.h"
#include "image/listing_support.h"

namespace tarsel {

uint64_t ImageBaseOf(const ImageView& image, bool pe32plus) {
    // ImageBase lies at optional header offset 24 (8 bytes) in PE32+, 28 (4 bytes) in PE32.
    auto base = ReadLittleEndian(image.File(), image.OptionalHeaderOffset() + (pe32plus ? 24 : 28),
                                 pe32plus ? 8 : 4);
    return base.value_or(0);
}

std::optional<uint32_t> VaToRva(uint64_t va, uint64_t imageBase) {
    if (va < imageBase || va - imageBase > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(va - imageBase);
}

FunctionNames::FunctionNames(const ImageView& image) : image_(image) {
    const IMAGE_FILE_HEADER& fh = image.FileHeader();
    if (fh.PointerToSymbolTable != 0 && fh.NumberOfSymbols != 0) {
        symbols_ = std::make_unique<SymbolTableView>(image.File(), fh.PointerToSymbolTable,
                                                     fh.NumberOfSymbols);
        symbols_->SetSections(image.Sections());
    }
}

void FunctionNames::IndexExports() {
    exportsIndexed_ = true;
    DataDirectoryEntry entry = image_.DataDirectory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (entry.VirtualAddress == 0) return;
    std::optional<uint64_t> at = RvaToPointer(entry.VirtualAddress, image_);
    if (!at) return;
    ByteView file = image_.File();
    const auto* dir = file.At<IMAGE_EXPORT_DIRECTORY>(*at);
    if (!dir) return;
    // The arrays as far as the file holds them: each index entry is one pair of entries of
    // the file, so the index grows no faster than the file.
    auto array = [&](uint32_t rva, uint32_t count, auto element) {
        using T = decltype(element);
        std::optional<uint64_t> offset = RvaToPointer(rva, image_);
        return offset ? file.Span<T>(*offset, count) : std::span<const T>{};
    };
    auto functions = array(dir->AddressOfFunctions, dir->NumberOfFunctions, le32{});
    auto ordinals = array(dir->AddressOfNameOrdinals, dir->NumberOfNames, le16{});
    exportNames_ = array(dir->AddressOfNames, dir->NumberOfNames, le32{});
    // An entry point inside the export directory's range is a forwarder string, no code.
    uint64_t start = entry.VirtualAddress;
    uint64_t end = start + entry.Size;
    size_t named = std::min(ordinals.size(), exportNames_.size());
    exports_.reserve(named);
    for (size_t j = 0; j < named; ++j) {
        uint16_t o = ordinals[j];
        if (o >= functions.size()) continue;
        uint32_t rva = functions[o];
        if (rva == 0 || (start <= rva && rva <= end)) continue;
        exports_.emplace_back(rva, static_cast<uint32_t>(j));
    }
    std::sort(exports_.begin(), exports_.end());
}

FileString FunctionNames::ExportName(uint32_t rva) const {
    auto it = std::lower_bound(exports_.begin(), exports_.end(),
                               std::pair<uint32_t, uint32_t>(rva, 0));
    if (it == exports_.end() || it->first != rva) return {};
    return StringAtRva(exportNames_[it->second], image_);
}

FileString FunctionNames::SymbolName(uint32_t rva) {
    if (!symbols_ || !symbols_->FindSymbolByRva(rva, cursor_)) return {};
    return cursor_.NameText();
}

FunctionNames::Found FunctionNames::Present(uint32_t rva, ListingBudget& budget,
                                            PresentedName& name) {
    if (!exportsIndexed_) IndexExports();
    // An empty name names nothing.
    FileString raw = ExportName(rva);
    if (!raw.found || raw.length == 0) raw = SymbolName(rva);
    if (!raw.found || raw.length == 0) return Found::None;
    // Many entries can name one long name, and a short mangled name can demangle to a long
    // text: both the bytes read and the text shown are charged.
    if (!budget.Spend(raw)) return Found::Spent;
    name = PresentName(raw);
    if (!budget.SpendText(std::strlen(name.shown))) return Found::Spent;
    return Found::Named;
}

}  // namespace tarsel
