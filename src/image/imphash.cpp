// The import hash.
#include "image/imphash.h"

#include <optional>
#include <string_view>
#include <vector>

#include "common/listing_budget.h"
#include "image/crypto_library.h"
#include "image/import_ordinal_names.h"
#include "image/listing_support.h"

namespace tarsel {
namespace {

// pefile reads no more of a DLL or function name than this.
constexpr uint64_t kMaxNameLength = 512;
constexpr const char* kInvalidDllName = "*invalid*";
constexpr const char* kTooMuchData = "the imports claim more data than the file holds";
constexpr const char* kNoDigest = "digest algorithm not available";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

// A character that a file name may hold.
bool IsFileNameCharacter(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    for (char bad : std::string_view("\"*:<>?|")) {
        if (c == static_cast<unsigned char>(bad)) return false;
    }
    return true;
}

// A character that a function name may hold.
bool IsFunctionNameCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (char ok : std::string_view("_?@$().<>")) {
        if (c == static_cast<unsigned char>(ok)) return true;
    }
    return false;
}

template <class Pred>
bool AllOf(std::string_view s, Pred pred) {
    for (char c : s) {
        if (!pred(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The library part of the pairs: the DLL name in lower case, less a dll, ocx or sys
// extension.
std::string LibraryName(std::string_view lowerDll) {
    size_t dot = lowerDll.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = lowerDll.substr(dot + 1);
        if (extension == "dll" || extension == "ocx" || extension == "sys") {
            return std::string(lowerDll.substr(0, dot));
        }
    }
    return std::string(lowerDll);
}

// The file offset of rva: through the section that holds it, or, as pefile reads an RVA
// that no section holds, the same number taken as an offset (the headers are mapped at RVA
// 0, so for them this is where the loader finds them too); none when that lies outside the
// file.
std::optional<uint64_t> FileOffsetOfRva(uint32_t rva, const ImageView& image) {
    uint64_t at = RvaToPointer(rva, image).value_or(rva);
    if (at >= image.File().size()) return std::nullopt;
    return at;
}

}  // namespace

template <class W>
ImportHash ComputeImportHash(const PeImage<W>& image) {
    ImportHash result;
    uint32_t directory = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    if (directory == 0) return result;
    std::optional<uint64_t> start = FileOffsetOfRva(directory, image);
    if (!start) return result;
    ByteView file = image.File();
    ListingBudget budget(file);
    constexpr uint32_t width = W::kIsPe32Plus ? 8 : 4;
    constexpr uint64_t ordinalFlag = W::kIsPe32Plus ? IMAGE_ORDINAL_FLAG64 : IMAGE_ORDINAL_FLAG32;

    std::vector<std::string> functions;  // of one descriptor
    for (uint64_t offset = *start;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = file.At<IMAGE_IMPORT_DESCRIPTOR>(offset);
        if (!d) break;
        if (d->OriginalFirstThunk == 0 && d->TimeDateStamp == 0 && d->ForwarderChain == 0 &&
            d->Name == 0 && d->FirstThunk == 0) {
            break;
        }
        std::optional<uint64_t> nameAt = FileOffsetOfRva(d->Name, image);
        FileString dll = nameAt ? file.CString(*nameAt, kMaxNameLength) : FileString{};
        if (!budget.Spend(sizeof *d + dll.length + 1)) {
            result.failure = kTooMuchData;
            break;
        }
        if (dll.length == 0) continue;
        std::optional<uint64_t> table;
        if (d->OriginalFirstThunk != 0) table = FileOffsetOfRva(d->OriginalFirstThunk, image);
        if (!table) table = FileOffsetOfRva(d->FirstThunk, image);
        if (!table) continue;

        std::string lowerDll =
            AllOf(dll.view(), IsFileNameCharacter) ? LowerCase(dll.view()) : kInvalidDllName;
        functions.clear();
        bool dropped = false;
        for (uint64_t k = 0;; ++k) {
            std::optional<uint64_t> entry = ThunkAt(file, *table, k, width);
            if (!entry || *entry == 0) break;
            if (!budget.Spend(width)) {
                result.failure = kTooMuchData;
                break;
            }
            if (*entry & ordinalFlag) {
                uint32_t ordinal = static_cast<uint32_t>(*entry & 0xFFFF);
                const char* name = OrdinalImportName(lowerDll, ordinal);
                functions.push_back(name ? LowerCase(name) : "ord" + std::to_string(ordinal));
                continue;
            }
            // A hint/name entry that lies in no section leaves the whole DLL out.
            std::optional<uint64_t> at = FileOffsetOfRva(static_cast<uint32_t>(*entry), image);
            if (!at || !file.Contains(*at, sizeof(IMAGE_IMPORT_BY_NAME))) {
                dropped = true;
                break;
            }
            FileString name = file.CString(*at + sizeof(IMAGE_IMPORT_BY_NAME), kMaxNameLength);
            if (!budget.Spend(name)) {
                result.failure = kTooMuchData;
                break;
            }
            if (name.length == 0 || !AllOf(name.view(), IsFunctionNameCharacter)) continue;
            functions.push_back(LowerCase(name.view()));
        }
        if (result.failure) break;
        if (dropped) continue;
        std::string library = LibraryName(lowerDll);
        for (const std::string& f : functions) {
            // Each pair repeats the library: the text is charged as printed names are.
            if (!budget.SpendText(library.size() + f.size() + 2)) {
                result.failure = kTooMuchData;
                break;
            }
            if (!result.text.empty()) result.text += ',';
            result.text += library;
            result.text += '.';
            result.text += f;
        }
        if (result.failure) break;
    }
    if (!result.failure && !result.text.empty()) {
        std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(result.text.data()),
                                      result.text.size());
        if (!Md5Of(text, result.md5)) {
            const char* missing = StartCryptoLibrary();
            result.failure = missing ? missing : kNoDigest;
        }
    }
    return result;
}

#define INSTANTIATE(W) template ImportHash ComputeImportHash<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
