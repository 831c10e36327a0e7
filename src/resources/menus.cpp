// Menus: a header, then the items of the top level, each pop-up item followed by the items
// of its submenu; the last item of each level carries the end flag.
#include "resources/menus.h"

#include <string>
#include <vector>

#include "common/output.h"
#include "resources/resource_reader.h"
#include "resources/resource_text.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

constexpr uint16_t kExtendedVersion = 1;
// Item flags of the classic form.
constexpr uint16_t kPopup = 0x0010;
constexpr uint16_t kEnd = 0x0080;
// Item flags of the extended form.
constexpr uint16_t kExPopup = 0x0001;
constexpr uint16_t kExEnd = 0x0080;

// The submenus being listed: for each, whether its pop-up item was the last of its own
// level. Closing the items of a level closes every enclosing level whose pop-up item was
// its last.
class MenuLevels {
public:
    int Indent() const { return 4 + 2 * static_cast<int>(open_.size()); }
    // False when the submenu would lie deeper than the tree itself may.
    bool Open(bool popupWasLast) {
        if (open_.size() >= kMaxResourceDepth) return false;
        open_.push_back(popupWasLast);
        return true;
    }
    // Ends the current level; true when the whole menu has ended.
    bool Close() {
        while (!open_.empty()) {
            bool enclosingEnds = open_.back();
            open_.pop_back();
            if (!enclosingEnds) return false;
        }
        return true;
    }

private:
    std::vector<bool> open_;
};

// The item's text, after ": " (nothing for an empty text, as a separator has).
std::string Text(ResourceReader& r, bool& complete) {
    std::span<const le16> units;
    complete = r.Units(units);
    std::string text;
    if (!units.empty()) text = ": ";
    AppendEscapedText(text, units);
    return text;
}

void PrintTooDeep(int indent) {
    Print("%*s[stopped: menu nesting too deep]\n", indent, "");
}

// After an item's line: whether the listing goes on to the next item. It stops after the
// note when the item ran past the data or its submenu would lie too deep, and after the
// last item of the top level.
bool NextItem(MenuLevels& levels, bool complete, bool popup, bool end) {
    if (!complete) {
        PrintTruncated(levels.Indent());
        return false;
    }
    if (popup) {
        if (!levels.Open(end)) {
            PrintTooDeep(levels.Indent());
            return false;
        }
        return true;
    }
    return !(end && levels.Close());
}

void PrintClassicItems(ResourceReader& r) {
    MenuLevels levels;
    for (;;) {
        uint16_t flags, id = 0;
        if (!r.Word(flags) || (!(flags & kPopup) && !r.Word(id))) {
            PrintTruncated(levels.Indent());
            return;
        }
        bool complete;
        std::string text = Text(r, complete);
        if (flags & kPopup) {
            Print("%*spopup flags %04X%s\n", levels.Indent(), "", flags, text.c_str());
        } else {
            Print("%*sitem %u flags %04X%s\n", levels.Indent(), "", id, flags, text.c_str());
        }
        if (!NextItem(levels, complete, flags & kPopup, flags & kEnd)) return;
    }
}

void PrintExtendedItems(ResourceReader& r) {
    MenuLevels levels;
    for (;;) {
        uint32_t type, state, id;
        uint16_t flags;
        if (!r.Dword(type) || !r.Dword(state) || !r.Dword(id) || !r.Word(flags)) {
            PrintTruncated(levels.Indent());
            return;
        }
        bool complete;
        std::string text = Text(r, complete);
        r.AlignTo4();
        uint32_t help = 0;
        if (complete && (flags & kExPopup)) complete = r.Dword(help);
        if (flags & kExPopup) {
            Print("%*spopup %u type %08X state %08X help %08X%s\n", levels.Indent(), "", id, type,
                  state, help, text.c_str());
        } else {
            Print("%*sitem %u type %08X state %08X%s\n", levels.Indent(), "", id, type, state,
                  text.c_str());
        }
        if (!NextItem(levels, complete, flags & kExPopup, flags & kExEnd)) return;
    }
}

}  // namespace

void PrintMenu(Report& out, const ResourceBytes& resource) {
    ResourceReader r(resource.bytes, 0);
    uint16_t version, offset;
    if (!r.Word(version) || !r.Word(offset)) {
        PrintTruncated(4);
        return;
    }
    // The items start after the header and the header data whose size it gives: the help
    // ID of the extended form, none in the classic one.
    r.MoveTo(4 + uint64_t{offset});
    if (version == kExtendedVersion) {
        PrintExtendedItems(r);
    } else {
        PrintClassicItems(r);
    }
}

}  // namespace tarsel
