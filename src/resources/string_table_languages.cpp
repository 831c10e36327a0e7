// String-table blocks in every language: each string converted whole from UTF-16 and shown
// whole.
#include "resources/string_table_languages.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "resources/resource_text.h"
#include "resources/string_tables.h"

namespace tarsel {
namespace {

void AppendConverted(std::string& out, std::span<const le16> units) {
    AppendEscapedText(out, units);
}

// The strings of one block, read no further than its data entry's size, each shown whole.
void PrintBlock(Report& out, const ResourceBytes& block) {
    uint32_t firstId = (block.ref.name - 1u) * kStringsPerBlock;
    PrintStringBlock(out, block.bytes, 0, firstId, block.ref.language, kWholeString,
                     AppendConverted);
}

}  // namespace

void PrintStringTablesByLanguage(Report& out, std::span<const ResourceBytes> blocks) {
    if (blocks.empty()) return;
    std::map<uint32_t, size_t> firstUse;
    for (size_t i = 0; i < blocks.size(); ++i) firstUse.emplace(blocks[i].ref.language, i);
    std::vector<size_t> order(blocks.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return firstUse[blocks[a].ref.language] < firstUse[blocks[b].ref.language];
    });
    auto list = out.List("string_tables");
    for (size_t i = 0; i < order.size(); ++i) {
        const ResourceBytes& block = blocks[order[i]];
        if (i == 0 || blocks[order[i - 1]].ref.language != block.ref.language) {
            out.Text("String Table (language %04X)\n", block.ref.language);
        }
        PrintBlock(out, block);
        if (i + 1 == order.size() || blocks[order[i + 1]].ref.language != block.ref.language) {
            out.Raw("\n");
        }
    }
}

}  // namespace tarsel
