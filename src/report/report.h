// The report interface: what every dumper tells about the file it walks. A dumper walks each
// structure once and says what it found here (scopes, fields with their raw values and the
// text layout the report prints for them, layout-only text, notes); a renderer writes it,
// as today's text report or as data. No dumper writes anything by itself.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "report/format.h"
#include "report/named_value.h"

namespace tarsel {

// A raw value as the file holds it (or as this program computed it). Cheap to build: it
// points into the mapped file or at constant text and never owns anything.
struct Value {
    enum class Kind : uint8_t {
        Null,      // no value (a field that is absent)
        Uint,      // an unsigned integer
        Int,       // a signed integer
        Bool,      // yes or no
        Stamp,     // a time stamp: seconds since 1970-01-01 00:00:00 UTC
        FileText,  // text taken from the file, as stored (any bytes)
        Text,      // our own text (wording of this program, always UTF-8)
        Enum,      // an enumeration: value, and its name or none
        Flags,     // a flag set: value, and the table that names its bits
        Bytes,     // raw bytes (digests, GUIDs as stored, hex dumps)
        Decimal,   // a number with a fraction that this program computed, as its decimal
                   // text ("6.1234": digits, a point, digits); data renderers write it as a
                   // number, exactly as given
    };

    Kind kind = Kind::Null;
    uint64_t number = 0;              // Uint, Int (as two's complement), Bool, Stamp, Enum, Flags
    const char* text = nullptr;       // FileText, Text, Enum name (null: unnamed), Bytes, Decimal
    size_t length = 0;                // FileText, Text, Bytes, Decimal
    const NamedValue* table = nullptr;  // Flags
    size_t tableSize = 0;

    static constexpr Value None() { return {}; }
    static constexpr Value Uint(uint64_t v) { return {Kind::Uint, v}; }
    static constexpr Value Int(int64_t v) { return {Kind::Int, static_cast<uint64_t>(v)}; }
    static constexpr Value Bool(bool v) { return {Kind::Bool, v ? 1u : 0u}; }
    static constexpr Value Stamp(int64_t seconds) {
        return {Kind::Stamp, static_cast<uint64_t>(seconds)};
    }
    static constexpr Value FileText(std::string_view s) {
        return {Kind::FileText, 0, s.data(), s.size()};
    }
    static constexpr Value Text(std::string_view s) { return {Kind::Text, 0, s.data(), s.size()}; }
    // `name` is the name the report shows for the value, or null where it has none.
    static constexpr Value Enum(uint64_t v, const char* name) { return {Kind::Enum, v, name}; }
    static constexpr Value Flags(uint64_t v, std::span<const NamedValue> names) {
        return {Kind::Flags, v, nullptr, 0, names.data(), names.size()};
    }
    static Value Bytes(const void* data, size_t size) {
        return {Kind::Bytes, 0, static_cast<const char*>(data), size};
    }
    static constexpr Value Decimal(std::string_view digits) {
        return {Kind::Decimal, 0, digits.data(), digits.size()};
    }

    int64_t AsInt() const { return static_cast<int64_t>(number); }
    std::string_view AsText() const { return {text, length}; }
    std::span<const NamedValue> Names() const { return {table, tableSize}; }
};

// What a note says. The kind decides both the line the text report prints and whether the
// report counts as incomplete (--strict).
enum class NoteKind : uint8_t {
    Truncated,     // "[truncated: past end of file]": a listing ran into the end of the file
    Stopped,       // "[stopped: <detail>]": a walk was cut off (budget, nesting, loop)
    NotEntered,    // "[not entered: <detail>]": a directory that was not walked
    BadLength,     // a length field that cannot be right (the line is the detail as given)
    MemoryFault,   // the memory-fault line: the rest of the file's report is skipped
    Unrecognized,  // the file, or a structure the report needed, is not what it should be
    Unreadable,    // the file could not be opened or mapped
    Remark,        // a line that says something about the file and is no failure
};

// The stable code of a note kind, as data renderers name it ("truncated", "stopped"...).
const char* NoteCode(NoteKind kind);
// True when a note of this kind makes the report incomplete.
bool NoteMakesIncomplete(NoteKind kind);

class Report;

// Closes the scope it was opened for when it goes out of scope (a block, a list or an item).
class [[nodiscard]] Scope {
public:
    explicit Scope(Report* report) : report_(report) {}
    Scope(Scope&& other) noexcept : report_(other.report_) { other.report_ = nullptr; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    ~Scope() { Close(); }
    // Closes it now (once).
    inline void Close();

private:
    Report* report_;
};

// The interface every dumper reports through. Keys are the published field names in
// snake_case ("time_date_stamp", "size_of_raw_data"); a key is unique within its scope.
//
// Every call that carries text takes the text layout the report prints for it: a printf
// format with its arguments, exactly what the line or the part of a line reads today. A
// renderer of data ignores the layout and writes the key and the raw value; the text
// renderer ignores the key and the value and prints the layout.
class Report {
public:
    virtual ~Report() = default;

    // Scopes. A block is a named group of fields (an object under a key); a list holds items
    // (an array under a key); an item is one entry of the list it is in (an object).
    Scope Block(const char* key) {
        Open(ScopeKind::Block, key);
        return Scope(this);
    }
    Scope List(const char* key) {
        Open(ScopeKind::List, key);
        return Scope(this);
    }
    Scope Item() {
        Open(ScopeKind::Item, nullptr);
        return Scope(this);
    }

    // A field whose text layout is `format`.
    void Field(const char* key, const Value& value, const char* format, ...) TARSEL_PRINTF(4, 5) {
        va_list args;
        va_start(args, format);
        Emit(key, value, nullptr, format, args);
        va_end(args);
    }
    // A field printed as one line of a header block: two spaces, `label` padded to the label
    // column, then the formatted layout (which supplies the line's end).
    void LabelField(const char* key, const Value& value, const char* label, const char* format,
                    ...) TARSEL_PRINTF(5, 6) {
        va_list args;
        va_start(args, format);
        Emit(key, value, label, format, args);
        va_end(args);
    }
    // A field that the text report does not print on its own (its value is part of a line
    // printed as layout, or the text report does not show it).
    void Datum(const char* key, const Value& value) { EmitDatum(key, value); }

    // Layout-only text: headings, rulers, blank lines, and lines whose facts were reported
    // as data beside them. Data renderers ignore it.
    void Text(const char* format, ...) TARSEL_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        Layout(format, args);
        va_end(args);
    }
    // Raw layout text, exactly as given.
    void Raw(std::string_view text) { Layout(text); }
    // A header-block line of layout only.
    void LabelText(const char* label, const char* format, ...) TARSEL_PRINTF(3, 4) {
        va_list args;
        va_start(args, format);
        LabelLayout(label, format, args);
        va_end(args);
    }

    // A note. Bracketed kinds (Truncated, Stopped, NotEntered) print
    // "<indent blanks>[<kind>: <detail>]"; Truncated needs no detail. The other kinds print
    // `detail` as the whole line (with its newline, if any). The kind decides whether the
    // report counts as incomplete.
    virtual void Note(NoteKind kind, int indent, const char* detail) = 0;
    void Truncated(int indent = 2) { Note(NoteKind::Truncated, indent, nullptr); }

    // How many notes of this run made a report incomplete.
    virtual uint64_t IncompleteNotes() const = 0;

    // False for a renderer of data, which ignores all layout: a dumper may then skip layout
    // that costs real work to build (the rows of a hex dump), never a fact.
    virtual bool PrintsLayout() const { return true; }

    // One file's report begins or ends (an archive's members are inside their archive's).
    // EndFile closes every scope still open, so that a walk cut short by a memory fault
    // still leaves a whole report behind.
    virtual void BeginFile() = 0;
    virtual void EndFile() = 0;

protected:
    enum class ScopeKind : uint8_t { Block, List, Item };

    virtual void Open(ScopeKind kind, const char* key) = 0;
    virtual void Close() = 0;
    // `label` non-null: a header-block line.
    virtual void EmitDatum(const char* key, const Value& value) = 0;
    virtual void Emit(const char* key, const Value& value, const char* label, const char* format,
                      va_list args) TARSEL_PRINTF(5, 0) = 0;
    virtual void Layout(const char* format, va_list args) TARSEL_PRINTF(2, 0) = 0;
    virtual void Layout(std::string_view text) = 0;
    virtual void LabelLayout(const char* label, const char* format, va_list args)
        TARSEL_PRINTF(3, 0) = 0;

    friend class Scope;
};

inline void Scope::Close() {
    if (report_) {
        Report* r = report_;
        report_ = nullptr;
        r->Close();
    }
}

}  // namespace tarsel
