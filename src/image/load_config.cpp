// The load configuration directory, walked once through its field table: the fourteen fixed
// fields from TimeDateStamp to EditList, read at their fixed offsets whatever the
// directory's own Size says, with no zero fill; with --modern the Size line before them and
// every later field that Size covers after them.
#include <cinttypes>

#include "common/options.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/load_config_layout.h"
#include "report/report.h"

namespace tarsel {
namespace {

// Every value prints widened to 64 bits: a 32-bit or 16-bit value prints the same way.
void ReportField(Report& out, const LoadConfigField& f, uint64_t v) {
    switch (f.shape) {
        case LoadConfigShape::Hex:
            out.LabelField(f.key, Value::Uint(v), f.label, " %" PRIX64 "\n", v);
            break;
        case LoadConfigShape::Stamp:
            out.LabelField(f.key, Value::Stamp(static_cast<int64_t>(v)), f.label, " %" PRIX64 "\n",
                           v);
            break;
        case LoadConfigShape::Decimal:
            out.LabelField(f.key, Value::Uint(v), f.label, " %" PRIu64 "\n", v);
            break;
        case LoadConfigShape::Version: {
            unsigned major = static_cast<unsigned>(v & 0xFFFF);
            unsigned minor = static_cast<unsigned>(v >> 16);
            out.Datum("major_version", Value::Uint(major));
            out.Datum("minor_version", Value::Uint(minor));
            out.LabelText(f.label, " %u.%u\n", major, minor);
            break;
        }
        case LoadConfigShape::GuardFlags:
            out.LabelField(f.key, Value::Flags(v, GuardFlagNames()), f.label, " %" PRIX64 "\n", v);
            ReportGuardFlagLines(out, static_cast<uint32_t>(v));
            break;
    }
}

}  // namespace

template <class W>
void PrintLoadConfig(Report& out, const PeImage<W>& image) {
    auto lc = LoadConfigReader::Locate(image);
    if (!lc) return;
    const bool modern = Options.modern;
    auto block = out.Block("load_config");
    out.Text("Image Load Configuration Directory:\n");
    for (const LoadConfigField& f : LoadConfigFields()) {
        if (f.part != LoadConfigPart::Fixed && !modern) continue;
        // The later fields lie in order: once one passes Size, none after it fits either.
        if (!lc->InsideSize(f)) break;
        // The first field the file does not hold wholly ends the block with the note.
        auto value = lc->InFile(f);
        if (!value) {
            out.Truncated();
            break;
        }
        ReportField(out, f, *value);
    }
    out.Text("\n");
}

#define INSTANTIATE(W) template void PrintLoadConfig<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
