// What each note kind is called in data and whether it makes a report incomplete.
#include "report/report.h"

namespace tarsel {
namespace {

struct NoteKindRow {
    NoteKind kind;
    const char* code;
    bool incomplete;
};

constexpr NoteKindRow kNoteKinds[] = {
    {NoteKind::Truncated, "truncated", true},
    {NoteKind::Stopped, "stopped", true},
    {NoteKind::NotEntered, "not_entered", false},
    {NoteKind::BadLength, "bad_length", false},
    {NoteKind::MemoryFault, "memory_fault", true},
    {NoteKind::Unrecognized, "unrecognized", true},
    {NoteKind::Unreadable, "unreadable", true},
    {NoteKind::Remark, "remark", false},
};

const NoteKindRow& RowOf(NoteKind kind) {
    for (const auto& row : kNoteKinds) {
        if (row.kind == kind) return row;
    }
    return kNoteKinds[0];
}

}  // namespace

const char* NoteCode(NoteKind kind) { return RowOf(kind).code; }

bool NoteMakesIncomplete(NoteKind kind) { return RowOf(kind).incomplete; }

}  // namespace tarsel
