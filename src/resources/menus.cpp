// Menus: a header, then the items of the top level, each pop-up item followed by the items
// of its submenu; the last item of each level carries the end flag.
#include "resources/menus.h"

#include <string>
#include <vector>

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
// level, and the scopes of its pop-up item and of the list of its items. Closing the items
// of a level closes every enclosing level whose pop-up item was its last.
class MenuLevels {
public:
    explicit MenuLevels(Report& out) : out_(out) {}
    MenuLevels(const MenuLevels&) = delete;
    MenuLevels& operator=(const MenuLevels&) = delete;
    ~MenuLevels() {
        while (!scopes_.empty()) scopes_.pop_back();
    }

    int Indent() const { return 4 + 2 * static_cast<int>(open_.size()); }
    // Opens the submenu of the pop-up item whose scope is `popup`: its items become the
    // list "items" of that item. False, leaving `popup` open where it is, when the submenu
    // would lie deeper than the tree itself may.
    bool Open(Scope& popup, bool popupWasLast) {
        if (open_.size() >= kMaxResourceDepth) return false;
        open_.push_back(popupWasLast);
        scopes_.push_back(std::move(popup));
        scopes_.push_back(out_.List("items"));
        return true;
    }
    // Ends the current level; true when the whole menu has ended.
    bool Close() {
        while (!open_.empty()) {
            bool enclosingEnds = open_.back();
            open_.pop_back();
            scopes_.pop_back();  // the submenu's list
            scopes_.pop_back();  // its pop-up item
            if (!enclosingEnds) return false;
        }
        return true;
    }

private:
    Report& out_;
    std::vector<bool> open_;
    std::vector<Scope> scopes_;
};

// The item's text, after ": " (nothing for an empty text, as a separator has); its code
// units in `units`.
std::string Text(ResourceReader& r, bool& complete, std::span<const le16>& units) {
    complete = r.Units(units);
    std::string text;
    if (!units.empty()) text = ": ";
    AppendEscapedText(text, units);
    return text;
}

// After an item's line: whether the listing goes on to the next item. It stops after the
// note when the item ran past the data or its submenu would lie too deep, and after the
// last item of the top level. A pop-up item's scope `item` stays open for its submenu.
bool NextItem(Report& out, MenuLevels& levels, Scope& item, bool complete, bool popup,
              bool end) {
    if (!complete) {
        out.Truncated(levels.Indent());
        return false;
    }
    if (popup) {
        if (!levels.Open(item, end)) {
            out.Note(NoteKind::Stopped, levels.Indent(), "menu nesting too deep");
            return false;
        }
        return true;
    }
    item.Close();
    return !(end && levels.Close());
}

void PrintClassicItems(Report& out, ResourceReader& r) {
    MenuLevels levels(out);
    for (;;) {
        uint16_t flags, id = 0;
        if (!r.Word(flags) || (!(flags & kPopup) && !r.Word(id))) {
            out.Truncated(levels.Indent());
            return;
        }
        bool complete;
        std::span<const le16> units;
        std::string text = Text(r, complete, units);
        auto item = out.Item();
        out.Datum("popup", Value::Bool(flags & kPopup));
        if (flags & kPopup) {
            out.Field("flags", Value::Uint(flags), "%*spopup flags %04X", levels.Indent(), "",
                      flags);
        } else {
            out.Field("id", Value::Uint(id), "%*sitem %u", levels.Indent(), "", id);
            out.Field("flags", Value::Uint(flags), " flags %04X", flags);
        }
        out.Field("text_utf16", Value::Bytes(units.data(), units.size_bytes()), "%s\n",
                  text.c_str());
        if (!NextItem(out, levels, item, complete, flags & kPopup, flags & kEnd)) return;
    }
}

void PrintExtendedItems(Report& out, ResourceReader& r) {
    MenuLevels levels(out);
    for (;;) {
        uint32_t type, state, id;
        uint16_t flags;
        if (!r.Dword(type) || !r.Dword(state) || !r.Dword(id) || !r.Word(flags)) {
            out.Truncated(levels.Indent());
            return;
        }
        bool complete;
        std::span<const le16> units;
        std::string text = Text(r, complete, units);
        r.AlignTo4();
        uint32_t help = 0;
        if (complete && (flags & kExPopup)) complete = r.Dword(help);
        auto item = out.Item();
        out.Datum("popup", Value::Bool(flags & kExPopup));
        out.Datum("flags", Value::Uint(flags));
        const char* what = flags & kExPopup ? "popup" : "item";
        out.Field("id", Value::Uint(id), "%*s%s %u", levels.Indent(), "", what, id);
        out.Field("type", Value::Uint(type), " type %08X", type);
        out.Field("state", Value::Uint(state), " state %08X", state);
        if (flags & kExPopup) out.Field("help_id", Value::Uint(help), " help %08X", help);
        out.Field("text_utf16", Value::Bytes(units.data(), units.size_bytes()), "%s\n",
                  text.c_str());
        if (!NextItem(out, levels, item, complete, flags & kExPopup, flags & kExEnd)) return;
    }
}

}  // namespace

void PrintMenu(Report& out, const ResourceBytes& resource) {
    ResourceReader r(resource.bytes, 0);
    uint16_t version, offset;
    if (!r.Word(version) || !r.Word(offset)) {
        out.Truncated(4);
        return;
    }
    out.Datum("version", Value::Uint(version));
    out.Datum("offset", Value::Uint(offset));
    // The items start after the header and the header data whose size it gives: the help
    // ID of the extended form, none in the classic one.
    r.MoveTo(4 + uint64_t{offset});
    auto items = out.List("items");
    if (version == kExtendedVersion) {
        PrintExtendedItems(out, r);
    } else {
        PrintClassicItems(out, r);
    }
}

}  // namespace tarsel
