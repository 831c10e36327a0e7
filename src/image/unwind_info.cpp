// The fixed header of an x64 UNWIND_INFO (version and flags, prologue size, count of unwind
// codes, frame register and its scaled offset), and the kind of ARM-family unwind data.
#include "image/unwind_info.h"

#include <cstddef>

#include "common/name_tables.h"
#include "common/rva_lookup.h"

namespace tarsel {
namespace {

struct UNWIND_INFO {
    uint8_t VersionAndFlags;  // Version: bits 0-2, Flags: bits 3-7
    uint8_t SizeOfProlog;
    uint8_t CountOfCodes;
    uint8_t FrameRegisterAndOffset;  // FrameRegister: bits 0-3, FrameOffset: bits 4-7
};
static_assert(sizeof(UNWIND_INFO) == 4);

constexpr NamedValue kUnwindFlagNames[] = {
    {0x1, "EHANDLER"},
    {0x2, "UHANDLER"},
    {0x4, "CHAININFO"},
};

// The operation-info register numbers; 0 as the frame register means no frame pointer.
constexpr const char* kRegisterNames[] = {
    "RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI",
    "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15",
};

// The flags as "EHANDLER|UHANDLER", with bits that have no name in hexadecimal, or "none";
// written to `text` (48 bytes hold the longest).
const char* FlagText(unsigned flags, char (&text)[48]) {
    size_t used = 0;
    text[0] = '\0';
    ForEachSetFlag(kUnwindFlagNames, flags, [&](const char* name) {
        used += static_cast<size_t>(
            FormatTo(text + used, sizeof text - used, "%s%s", used ? "|" : "", name));
    });
    unsigned unnamed = flags & ~0x7u;
    if (unnamed != 0) {
        FormatTo(text + used, sizeof text - used, "%s0x%X", used ? "|" : "", unnamed);
        return text;
    }
    return used ? text : "none";
}

}  // namespace

template <class W>
void PrintX64UnwindInfo(Report& out, const PeImage<W>& image, uint32_t rva) {
    auto offset = RvaToPointer(rva, image);
    const UNWIND_INFO* u = offset ? image.File().template At<UNWIND_INFO>(*offset) : nullptr;
    if (!u) {
        out.Field("unwind", Value::None(), "    Unwind: ?\n");
        return;
    }
    auto block = out.Block("unwind");
    unsigned version = u->VersionAndFlags & 7u;
    unsigned flags = u->VersionAndFlags >> 3;
    unsigned frameRegister = u->FrameRegisterAndOffset & 0xF;
    unsigned frameOffset = u->FrameRegisterAndOffset >> 4;
    char frame[32];
    if (frameRegister == 0) {
        FormatTo(frame, sizeof frame, "none");
    } else {
        // The frame pointer is RSP plus 16 times FrameOffset once the prologue has run.
        FormatTo(frame, sizeof frame, "%s=RSP+%X", kRegisterNames[frameRegister],
                 16u * frameOffset);
    }
    char flagText[48];
    out.Datum("version", Value::Uint(version));
    out.Datum("flags", Value::Flags(flags, kUnwindFlagNames));
    out.Datum("size_of_prolog", Value::Uint(u->SizeOfProlog));
    out.Datum("frame_register",
              Value::Enum(frameRegister, frameRegister ? kRegisterNames[frameRegister] : nullptr));
    out.Datum("frame_offset", Value::Uint(frameOffset));
    out.Datum("count_of_codes", Value::Uint(u->CountOfCodes));
    out.Text("    Unwind: version %u  flags %s  prologue %u  frame %s  codes %u\n", version,
             FlagText(flags, flagText), unsigned{u->SizeOfProlog}, frame,
             unsigned{u->CountOfCodes});
}

void PrintArmUnwindKind(Report& out, uint32_t unwindData) {
    static constexpr const char* kKinds[] = {
        "xdata record",                   // 0: UnwindData is the RVA of the record
        "packed",                         // 1: packed unwind data
        "packed fragment (no prologue)",  // 2: packed, the function has no prologue
        "reserved (flag 3)",
    };
    auto block = out.Block("unwind");
    unsigned flag = unwindData & 3;
    out.Field("flag", Value::Enum(flag, kKinds[flag]), "    Unwind: %s\n", kKinds[flag]);
}

#define INSTANTIATE(W) template void PrintX64UnwindInfo<W>(Report&, const PeImage<W>&, uint32_t);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
