// The fixed header of an x64 UNWIND_INFO (version and flags, prologue size, count of unwind
// codes, frame register and its scaled offset), and the kind of ARM-family unwind data.
#include "image/unwind_info.h"

#include <string>

#include "common/name_tables.h"
#include "common/output.h"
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

std::string FlagText(unsigned flags) {
    std::string text;
    ForEachSetFlag(kUnwindFlagNames, flags, [&](const char* name) {
        if (!text.empty()) text += '|';
        text += name;
    });
    unsigned unnamed = flags & ~0x7u;
    if (unnamed != 0) {
        char hex[16];
        FormatTo(hex, sizeof hex, "%s0x%X", text.empty() ? "" : "|", unnamed);
        text += hex;
    }
    return text.empty() ? "none" : text;
}

}  // namespace

template <class W>
void PrintX64UnwindInfo(const PeImage<W>& image, uint32_t rva) {
    auto offset = RvaToPointer(rva, image);
    const UNWIND_INFO* u = offset ? image.File().template At<UNWIND_INFO>(*offset) : nullptr;
    if (!u) {
        PrintText("    Unwind: ?\n");
        return;
    }
    unsigned frameRegister = u->FrameRegisterAndOffset & 0xF;
    char frame[32];
    if (frameRegister == 0) {
        FormatTo(frame, sizeof frame, "none");
    } else {
        // The frame pointer is RSP plus 16 times FrameOffset once the prologue has run.
        FormatTo(frame, sizeof frame, "%s=RSP+%X", kRegisterNames[frameRegister],
                 16u * (u->FrameRegisterAndOffset >> 4));
    }
    Print("    Unwind: version %u  flags %s  prologue %u  frame %s  codes %u\n",
          unsigned{u->VersionAndFlags & 7u}, FlagText(u->VersionAndFlags >> 3).c_str(),
          unsigned{u->SizeOfProlog}, frame, unsigned{u->CountOfCodes});
}

void PrintArmUnwindKind(Report& out, uint32_t unwindData) {
    static constexpr const char* kKinds[] = {
        "xdata record",                   // 0: UnwindData is the RVA of the record
        "packed",                         // 1: packed unwind data
        "packed fragment (no prologue)",  // 2: packed, the function has no prologue
        "reserved (flag 3)",
    };
    Print("    Unwind: %s\n", kKinds[unwindData & 3]);
}

#define INSTANTIATE(W) template void PrintX64UnwindInfo<W>(const PeImage<W>&, uint32_t);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
