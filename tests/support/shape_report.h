// A renderer for tests that checks the shape of what a walk reports, the way a JSON
// document has to be shaped: every scope opened is closed, a keyed field or block lies in a
// block or an item (never straight in a list), a list holds only items, no key repeats
// within one scope. It prints the text layout too (through the text renderer), so a test
// can run a whole report through it and compare its text.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "report/text_report.h"

namespace tarsel::test {

class ShapeReport final : public Report {
public:
    // Every fault found so far, one line each ("key 'x' repeats in sections[3]").
    const std::vector<std::string>& Faults() const { return faults_; }
    // The key path of each field reported, in order ("file_header.machine").
    const std::vector<std::string>& FieldPaths() const { return paths_; }

    void Note(NoteKind kind, int indent, const char* detail) override {
        ++notes_;
        text_.Note(kind, indent, detail);
    }
    uint64_t IncompleteNotes() const override { return text_.IncompleteNotes(); }
    void BeginFile() override {
        if (!stack_.empty()) faults_.push_back("a file begins inside an open scope");
        stack_.push_back({ScopeKind::Block, "", {}});
        text_.BeginFile();
    }
    void EndFile() override {
        if (stack_.size() != 1) {
            faults_.push_back(std::to_string(stack_.size() - 1) + " scope(s) left open at " +
                              Path());
        }
        stack_.clear();
        text_.EndFile();
    }
    // Ends a walk that was run without BeginFile/EndFile.
    void CheckClosed() {
        if (!stack_.empty() && !(stack_.size() == 1 && stack_[0].name.empty())) {
            faults_.push_back("scope(s) left open at " + Path());
        }
    }

protected:
    void Open(ScopeKind kind, const char* key) override {
        if (stack_.empty()) stack_.push_back({ScopeKind::Block, "", {}});
        Frame& top = stack_.back();
        std::string name;
        if (kind == ScopeKind::Item) {
            if (top.kind != ScopeKind::List) faults_.push_back("an item outside a list at " + Path());
            name = "[" + std::to_string(top.items++) + "]";
        } else {
            Keyed(key);
            name = key ? key : "?";
        }
        stack_.push_back({kind, name, {}});
    }
    void Close() override {
        if (stack_.size() <= 1) {
            faults_.push_back("a scope closed that was not open");
            return;
        }
        stack_.pop_back();
    }
    void EmitDatum(const char* key, const Value&) override { Keyed(key); }
    void Emit(const char* key, const Value& value, const char* label, const char* format,
              va_list args) override TARSEL_PRINTF(5, 0) {
        Keyed(key);
        Forward(key, value, label, format, args);
    }
    void Layout(const char* format, va_list args) override TARSEL_PRINTF(2, 0) {
        ForwardLayout(format, args);
    }
    void Layout(std::string_view text) override { text_.Raw(text); }
    void LabelLayout(const char* label, const char* format, va_list args) override
        TARSEL_PRINTF(3, 0) {
        ForwardLabel(label, format, args);
    }

private:
    struct Frame {
        ScopeKind kind;
        std::string name;
        std::set<std::string> keys;
        int items = 0;
    };

    // The text renderer's protected hooks, reached through a friend-free subclass.
    struct Text final : TextReport {
        using TextReport::Emit;
        using TextReport::LabelLayout;
        using TextReport::Layout;
    };

    void Keyed(const char* key) {
        if (stack_.empty()) stack_.push_back({ScopeKind::Block, "", {}});
        Frame& top = stack_.back();
        if (!key || !*key) {
            faults_.push_back("a field without a key at " + Path());
            return;
        }
        if (top.kind == ScopeKind::List) {
            faults_.push_back(std::string("key '") + key + "' straight in the list " + Path());
        }
        if (!top.keys.insert(key).second) {
            faults_.push_back(std::string("key '") + key + "' repeats in " + Path());
        }
        paths_.push_back(Path().empty() ? key : Path() + "." + key);
    }
    std::string Path() const {
        std::string p;
        for (const auto& f : stack_) {
            if (f.name.empty()) continue;
            if (!p.empty() && f.name[0] != '[') p += '.';
            p += f.name;
        }
        return p;
    }
    TARSEL_PRINTF(5, 0)
    void Forward(const char* key, const Value& value, const char* label, const char* format,
                 va_list args) {
        text_.Emit(key, value, label, format, args);
    }
    TARSEL_PRINTF(2, 0) void ForwardLayout(const char* format, va_list args) {
        text_.Layout(format, args);
    }
    TARSEL_PRINTF(3, 0) void ForwardLabel(const char* label, const char* format, va_list args) {
        text_.LabelLayout(label, format, args);
    }

    Text text_;
    std::vector<Frame> stack_;
    std::vector<std::string> faults_;
    std::vector<std::string> paths_;
    int notes_ = 0;
};

}  // namespace tarsel::test
