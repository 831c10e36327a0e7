// Prints the export directory: its header fields, then one line per exported function with
// its entry point, its ordinal, every name that refers to it and its forwarder string.
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "common/output.h"
#include "common/time_text.h"
#include "image/image_tables.h"
#include "image/listing_support.h"

namespace tarsel {
namespace {

// The names of each function, in name-table order, found in one pass over the name-ordinal
// array (a counting sort of the name indexes by the function they name). A name-ordinal
// entry is 16 bits, so only the first 65536 functions can have names.
class NamesByFunction {
public:
    NamesByFunction(std::span<const le16> ordinals, size_t functionCount) {
        size_t limit = functionCount < 65536 ? functionCount : 65536;
        first_.assign(limit + 1, 0);
        for (const le16& o : ordinals) {
            if (o < limit) ++first_[o + 1u];
        }
        for (size_t i = 0; i < limit; ++i) first_[i + 1] += first_[i];
        names_.resize(first_[limit]);
        std::vector<uint32_t> next(first_.begin(), first_.end() - 1);
        for (size_t j = 0; j < ordinals.size(); ++j) {
            uint16_t o = ordinals[j];
            if (o < limit) names_[next[o]++] = static_cast<uint32_t>(j);
        }
    }

    // The name indexes of function i, in increasing order.
    std::span<const uint32_t> Of(size_t i) const {
        if (i + 1 >= first_.size()) return {};
        return std::span<const uint32_t>(names_).subspan(first_[i], first_[i + 1] - first_[i]);
    }

private:
    std::vector<uint32_t> first_;  // function i's names are names_[first_[i] .. first_[i+1])
    std::vector<uint32_t> names_;
};

// The array of `count` entries at rva: empty when no section holds it, clipped to the file
// (`cut` is set then).
template <class T, class W>
std::span<const T> ArrayAtRva(uint32_t rva, uint32_t count, const PeImage<W>& image, bool& cut) {
    std::optional<uint64_t> at = RvaToPointer(rva, image);
    if (!at) return {};
    std::span<const T> entries = image.File().template Span<T>(*at, count);
    if (entries.size() < count) cut = true;
    return entries;
}

// The names of a function lie anywhere in the name array, and their strings anywhere in the
// file: listed in function order they are a chain of cache misses. Asking for the name
// array entries of the function kAhead places on, and for the strings of the one half as
// far on, lets those reads overlap with the printing.
template <class W>
void PrefetchNames(size_t i, const NamesByFunction& byFunction, std::span<const le32> names,
                   const PeImage<W>& image) {
    constexpr size_t kAhead = 16;
    for (uint32_t j : byFunction.Of(i + kAhead)) {
        if (j < names.size()) __builtin_prefetch(&names[j]);
    }
    for (uint32_t j : byFunction.Of(i + kAhead / 2)) {
        if (j >= names.size()) continue;
        std::optional<uint64_t> at = RvaToPointer(names[j].value(), image);
        if (!at) continue;
        std::span<const uint8_t> first = image.File().Bytes(*at, 1);
        if (!first.empty()) __builtin_prefetch(first.data());
    }
}

}  // namespace

template <class W>
void PrintExportTable(Report& out, const PeImage<W>& image) {
    DataDirectoryEntry entry = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // Entry points inside [start, end], the end included, are forwarder strings.
    uint32_t start = entry.VirtualAddress;
    uint32_t end = start + entry.Size;
    // An RVA of 0 is skipped only because no section holds it.
    std::optional<uint64_t> directoryAt = RvaToPointer(start, image);
    if (!directoryAt) return;
    ByteView file = image.File();
    ListingBudget budget(file);

    out.Raw("exports table:\n\n");
    auto block = out.Block("exports");
    const auto* dir = file.At<IMAGE_EXPORT_DIRECTORY>(*directoryAt);
    if (!dir) {
        out.Truncated();
        out.Raw("\n");
        return;
    }
    FileString module = StringAtRva(dir->Name, image);
    budget.Spend(module);  // one string always fits in the budget
    uint32_t characteristics = dir->Characteristics;
    uint32_t stamp = dir->TimeDateStamp;
    unsigned majorVersion = dir->MajorVersion.value();
    unsigned minorVersion = dir->MinorVersion.value();
    uint32_t base = dir->Base;
    uint32_t functionCount = dir->NumberOfFunctions;
    uint32_t nameCount = dir->NumberOfNames;
    out.Field("name", FileTextOf(module), "  Name:            %s\n", Shown(module));
    out.Field("characteristics", Value::Uint(characteristics), "  Characteristics: %08X\n",
              characteristics);
    out.Field("time_date_stamp", Value::Stamp(stamp), "  TimeDateStamp:   %08X -> %.24s\n", stamp,
              StampText(stamp));
    out.Datum("major_version", Value::Uint(majorVersion));
    out.Datum("minor_version", Value::Uint(minorVersion));
    out.Text("  Version:         %u.%02u\n", majorVersion, minorVersion);
    out.Field("base", Value::Uint(base), "  Ordinal base:    %08X\n", base);
    out.Field("number_of_functions", Value::Uint(functionCount), "  # of functions:  %08X\n",
              functionCount);
    out.Field("number_of_names", Value::Uint(nameCount), "  # of Names:      %08X\n", nameCount);

    out.Raw("\n  Entry Pt  Ordn  Name\n");
    // An array that no section holds gives no entries: without the function array no line
    // is printed, without the name-ordinal array no function has names, and without the name
    // array each name prints as "(null)". Arrays cut by the end of the file give the entries
    // that fit, and the listing ends with the truncation note.
    bool cut = false;
    auto functions = ArrayAtRva<le32>(dir->AddressOfFunctions, functionCount, image, cut);
    auto ordinals = ArrayAtRva<le16>(dir->AddressOfNameOrdinals, nameCount, image, cut);
    auto names = ArrayAtRva<le32>(dir->AddressOfNames, nameCount, image, cut);
    NamesByFunction byFunction(ordinals, functions.size());

    {
        auto list = out.List("functions");
        for (size_t i = 0; i < functions.size() && !budget.Spent(); ++i) {
            PrefetchNames(i, byFunction, names, image);
            uint32_t ep = functions[i];
            if (ep == 0) continue;
            auto item = out.Item();
            uint32_t ordinal = base + static_cast<uint32_t>(i);
            out.Datum("rva", Value::Uint(ep));
            out.Field("ordinal", Value::Uint(ordinal), "  %08X  %4u", ep, ordinal);
            // The first name is the function's "name"; a function that more entries of the
            // name table refer to has the others in "other_names".
            bool named = false;
            std::optional<Scope> others;
            for (uint32_t j : byFunction.Of(i)) {
                FileString name =
                    j < names.size() ? StringAtRva(names[j].value(), image) : FileString{};
                if (!budget.Spend(name)) break;
                PresentedName shown = PresentName(name);
                if (!budget.SpendText(std::strlen(shown.shown))) break;
                if (named && !others) others.emplace(out.List("other_names"));
                std::optional<Scope> other;
                if (others) other.emplace(out.Item());
                ReportPresentedName(out, shown);
                named = true;
            }
            others.reset();
            if (start <= ep && ep <= end && !budget.Spent()) {
                FileString forwarder = StringAtRva(ep, image);
                if (budget.Spend(forwarder)) {
                    out.Field("forwarder", FileTextOf(forwarder), " (forwarder -> %s)",
                              Shown(forwarder));
                }
            }
            out.Raw("\n");
        }
    }
    if (cut || budget.Spent()) out.Truncated();
    out.Raw("\n");
}

#define INSTANTIATE(W) template void PrintExportTable<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
