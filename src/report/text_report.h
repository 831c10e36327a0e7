// The text renderer: today's report, byte for byte. It prints each call's text layout and
// nothing of keys and values.
#pragma once

#include "report/report.h"

namespace tarsel {

class TextReport : public Report {
public:
    void Note(NoteKind kind, int indent, const char* detail) override;
    uint64_t IncompleteNotes() const override;
    void BeginFile() override {}
    void EndFile() override { depth_ = 0; }

    // Open scopes (tests check that a walk closes what it opens).
    int Depth() const { return depth_; }

    // Writes everything printed so far.
    void Flush();
    // The error number of the first write of the report that failed, or 0 (after a failure
    // the rest of the report is dropped).
    int WriteError() const;

protected:
    void Open(ScopeKind, const char*) override { ++depth_; }
    void Close() override {
        if (depth_ > 0) --depth_;
    }
    void EmitDatum(const char*, const Value&) override {}
    void Emit(const char* key, const Value& value, const char* label, const char* format,
              va_list args) override TARSEL_PRINTF(5, 0);
    void Layout(const char* format, va_list args) override TARSEL_PRINTF(2, 0);
    void Layout(std::string_view text) override;
    void LabelLayout(const char* label, const char* format, va_list args) override
        TARSEL_PRINTF(3, 0);

private:
    int depth_ = 0;
};

}  // namespace tarsel
