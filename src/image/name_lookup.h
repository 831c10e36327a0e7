// The names an image gives the functions it holds, looked up by RVA: the names of its
// exports and, when it has a COFF symbol table, its symbols. Each source is indexed once,
// on the first look-up, and every look-up after that is a binary search.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "coff/symbol_table.h"
#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/listing_budget.h"

namespace tarsel {

// ImageBase as the optional header holds it: 32 bits in PE32, 64 bits in PE32+ (0 when the
// field lies outside the file).
uint64_t ImageBaseOf(const ImageView& image, bool pe32plus);

// The RVA of a virtual address of the image: none below ImageBase or 4 GiB or more past it.
std::optional<uint32_t> VaToRva(uint64_t va, uint64_t imageBase);

class FunctionNames {
public:
    // `image` must outlive this object.
    explicit FunctionNames(const ImageView& image);

    enum class Found : uint8_t {
        None,   // neither the exports nor the symbols name the RVA
        Named,  // `name` is set: valid until the next look-up
        Spent,  // the name would overrun `budget`: the listing is cut off
    };
    // The name of the function at `rva` as the report presents it: the first export name
    // (in name-table order) of a function exported at rva, or else the first EXTERNAL
    // symbol, or STATIC symbol with a type, whose section address plus Value is rva. The
    // name is charged to `budget` as read and as printed.
    Found Present(uint32_t rva, ListingBudget& budget, PresentedName& name);

private:
    void IndexExports();
    FileString ExportName(uint32_t rva) const;
    FileString SymbolName(uint32_t rva);

    const ImageView& image_;
    bool exportsIndexed_ = false;
    // (RVA, index into the name array) of every named function that is not a forwarder,
    // sorted: the first pair of an RVA is its first name in name-table order.
    std::vector<std::pair<uint32_t, uint32_t>> exports_;
    std::span<const le32> exportNames_;  // the name array, as far as the file holds it
    std::unique_ptr<SymbolTableView> symbols_;  // none without a symbol table
    SymbolCursor cursor_;
};

}  // namespace tarsel
