// The JSON renderer: one compact JSON object per file, on one line (JSON Lines). A document
// is written with one write call when it is whole; one that grows large is streamed in
// pieces as the walk goes, so that memory does not grow with the report.
//
// Each file's object begins with "schema", then the blocks in the order the walk reports
// them, and ends with "complete" and "notes", which only the end of the walk knows.
// Integers are exact JSON integers; text taken from the file is written as UTF-8, with any
// byte that is not part of well-formed UTF-8 replaced by U+FFFD and the raw bytes kept
// beside it under "<key>_hex". Control characters (C0, DEL and the C1 range U+0080 to
// U+009F) are written as \u escapes, so the output is as safe on a terminal as the text. Whatever a walk reports, the output stays valid JSON: a
// scope left open is closed at the end of the file, a key that repeats in one scope gets a
// numbered suffix, and a keyed value reported straight into a list becomes an item.
#pragma once

#include <string>
#include <vector>

#include "report/report.h"

namespace tarsel {

class JsonReport final : public Report {
public:
    // The version of the document's layout, the value of its "schema" key.
    static constexpr const char* kSchema = "tarsel-report/1";

    JsonReport();

    void Note(NoteKind kind, int indent, const char* detail) override;
    uint64_t IncompleteNotes() const override { return incompleteNotes_; }
    bool PrintsLayout() const override { return false; }
    void BeginFile() override;
    void EndFile() override;

protected:
    void Open(ScopeKind kind, const char* key) override;
    void Close() override;
    void EmitDatum(const char* key, const Value& value) override;
    void Emit(const char* key, const Value& value, const char*, const char*, va_list) override {
        EmitDatum(key, value);
    }
    void Layout(const char*, va_list) override {}
    void Layout(std::string_view) override {}
    void LabelLayout(const char*, const char*, va_list) override {}

private:
    struct Frame {
        ScopeKind kind = ScopeKind::Block;
        bool empty = true;               // nothing written in it yet
        const char* key = nullptr;       // its key in the enclosing scope (null for items)
        uint64_t items = 0;              // items written, in a list
        std::vector<const char*> keys;   // keys written, in a block or item
        bool wrapped = false;            // an item opened for a keyed value in a list
    };

    Frame& Top() { return frames_[depth_ - 1]; }
    void Push(ScopeKind kind, const char* key);
    void Pop();
    // Writes the separator and the key of the next member of the top scope; returns false
    // when nothing may be written (no file is open).
    bool BeginMember(const char* key);
    void WriteKey(const char* key, int suffix);
    void WriteValue(const char* key, const Value& value);
    // Writes `s` as a JSON string; returns false when some byte was not UTF-8.
    bool WriteString(std::string_view s);
    void WriteHex(const char* data, size_t size);
    void WriteStamp(int64_t seconds);
    void WriteUnsigned(uint64_t v);
    void WriteSigned(int64_t v);
    // Makes the document stream from here when `coming` more bytes would not fit in what
    // is held.
    void Hold(size_t coming);
    void Put(const char* data, size_t size);
    void Put(std::string_view s) { Put(s.data(), s.size()); }
    void Put(char c);
    void FlushBuffer();
    std::string Path() const;

    std::vector<Frame> frames_;  // frames_[0 .. depth_) are open; kept for reuse
    size_t depth_ = 0;
    bool inFile_ = false;
    bool fileComplete_ = true;
    uint64_t incompleteNotes_ = 0;
    std::string notes_;  // the body of the file's "notes" array
    std::string buffer_;
    std::string* out_ = &buffer_;  // where the writer appends: the output or the notes
    bool streaming_ = false;  // the document outgrew what is held: written in pieces
};

}  // namespace tarsel
