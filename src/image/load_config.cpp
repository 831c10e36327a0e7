// The load configuration directory: the fourteen fields from TimeDateStamp to EditList, read
// at their fixed offsets whatever the directory's own Size says, with no zero fill.
#include <cinttypes>

#include "common/output.h"
#include "common/options.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/partial_block.h"

namespace tarsel {

template <class W>
void PrintLoadConfig(Report& out, const PeImage<W>& image) {
    using T = typename W::LoadConfig;
    auto block = OpenDirectoryBlock<T>(image, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG,
                                       "Image Load Configuration Directory:\n");
    if (!block) return;
    PartialBlock<T>& lc = *block;
    if (Options.modern && lc.Fits(&T::Size)) PrintLoadConfigSize(LegacyReport(), lc->Size);
    // Fields that are 64-bit in PE32+ are widened to 64 bits for both widths; a 32-bit
    // value prints the same way through either conversion.
    if (lc.Fits(&T::TimeDateStamp)) {
        Print("  TimeDateStamp:                 %X\n", uint32_t{lc->TimeDateStamp});
    }
    if (lc.Fits(&T::MinorVersion)) {
        Print("  Version:                       %u.%u\n", unsigned{lc->MajorVersion},
              unsigned{lc->MinorVersion});
    }
    if (lc.Fits(&T::GlobalFlagsClear)) {
        Print("  GlobalFlagsClear:              %X\n", uint32_t{lc->GlobalFlagsClear});
    }
    if (lc.Fits(&T::GlobalFlagsSet)) {
        Print("  GlobalFlagsSet:                %X\n", uint32_t{lc->GlobalFlagsSet});
    }
    if (lc.Fits(&T::CriticalSectionDefaultTimeout)) {
        Print("  CriticalSectionDefaultTimeout: %X\n", uint32_t{lc->CriticalSectionDefaultTimeout});
    }
    if (lc.Fits(&T::DeCommitFreeBlockThreshold)) {
        Print("  DeCommitFreeBlockThreshold:    %" PRIX64 "\n",
              uint64_t{lc->DeCommitFreeBlockThreshold});
    }
    if (lc.Fits(&T::DeCommitTotalFreeThreshold)) {
        Print("  DeCommitTotalFreeThreshold:    %" PRIX64 "\n",
              uint64_t{lc->DeCommitTotalFreeThreshold});
    }
    if (lc.Fits(&T::LockPrefixTable)) {
        Print("  LockPrefixTable:               %" PRIX64 "\n", uint64_t{lc->LockPrefixTable});
    }
    if (lc.Fits(&T::MaximumAllocationSize)) {
        Print("  MaximumAllocationSize:         %" PRIX64 "\n",
              uint64_t{lc->MaximumAllocationSize});
    }
    if (lc.Fits(&T::VirtualMemoryThreshold)) {
        Print("  VirtualMemoryThreshold:        %" PRIX64 "\n",
              uint64_t{lc->VirtualMemoryThreshold});
    }
    // PE32+ stores ProcessAffinityMask before ProcessHeapFlags; the lines keep the PE32
    // order for both widths.
    if (lc.Fits(&T::ProcessHeapFlags)) {
        Print("  ProcessHeapFlags:              %X\n", uint32_t{lc->ProcessHeapFlags});
    }
    if (lc.Fits(&T::ProcessAffinityMask)) {
        Print("  ProcessAffinityMask:           %" PRIX64 "\n", uint64_t{lc->ProcessAffinityMask});
    }
    if (lc.Fits(&T::CSDVersion)) {
        Print("  CSDVersion:                    %u\n", unsigned{lc->CSDVersion});
    }
    if (lc.Fits(&T::EditList)) {
        Print("  EditList:                      %" PRIX64 "\n", uint64_t{lc->EditList});
    }
    // With the fixed fields in the file, the later ones follow as far as Size covers them.
    if (Options.modern) {
        auto reader = LoadConfigReader::Locate(image);
        if (reader && image.File().Contains(reader->Offset(), sizeof(T))) {
            PrintLaterLoadConfigFields(LegacyReport(), *reader);
        }
    }
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintLoadConfig<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
