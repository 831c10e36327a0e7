// Prints the bound import directory: each module the image was bound against, its time
// stamp, and the modules it forwards to.
#include "common/output.h"
#include "common/time_text.h"
#include "image/image_tables.h"
#include "image/listing_support.h"

namespace tarsel {

template <class W>
void PrintBoundImportTable(Report& out, const PeImage<W>& image) {
    ByteView file = image.File();
    // Binders place this directory in the header area, so its address is a file offset;
    // module names are counted from its start. Its Size is not needed.
    uint64_t directory = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).VirtualAddress;
    ListingBudget budget(file);

    out.Raw("Bound import descriptors:\n\n");
    out.Raw("  Module        TimeDate\n");
    out.Raw("  ------------  --------\n");
    uint64_t at = directory;
    bool complete = true;
    {
        auto list = out.List("bound_imports");
        while (complete) {
            const auto* d = file.At<IMAGE_BOUND_IMPORT_DESCRIPTOR>(at);
            if (!d) {
                complete = false;
                break;
            }
            uint32_t stamp = d->TimeDateStamp;
            if (stamp == 0) break;
            FileString name = file.CString(directory + d->OffsetModuleName);
            if (!budget.Spend(name)) {
                complete = false;
                break;
            }
            auto item = out.Item();
            out.Field("dll", FileTextOf(name), "  %-12s", Shown(name));
            out.Field("time_date_stamp", Value::Stamp(stamp), "  %08X -> %s", stamp,
                      TimeText(stamp));
            at += sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR);
            // The forwarder references follow their descriptor; the next descriptor follows
            // them.
            unsigned refs = d->NumberOfModuleForwarderRefs;
            if (refs == 0) continue;
            auto forwarders = out.List("forwarder_refs");
            for (unsigned k = 0; k < refs; ++k, at += sizeof(IMAGE_BOUND_FORWARDER_REF)) {
                const auto* r = file.At<IMAGE_BOUND_FORWARDER_REF>(at);
                FileString forwarder =
                    r ? file.CString(directory + r->OffsetModuleName) : FileString{};
                if (!r || !budget.Spend(forwarder)) {
                    complete = false;
                    break;
                }
                auto ref = out.Item();
                uint32_t forwarderStamp = r->TimeDateStamp;
                out.Field("dll", FileTextOf(forwarder), "    forwarder:  %-12s", Shown(forwarder));
                out.Field("time_date_stamp", Value::Stamp(forwarderStamp), "  %08X -> %s",
                          forwarderStamp, TimeText(forwarderStamp));
            }
        }
    }
    if (!complete) out.Truncated();
    out.Raw("\n");
}

#define INSTANTIATE(W) template void PrintBoundImportTable<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
