// The load configuration directory, walked once through its field table: the fourteen fixed
// fields from TimeDateStamp to EditList, read at their fixed offsets whatever the
// directory's own Size says, with no zero fill; with --modern the Size line before them,
// DependentLoadFlags among them and every later field that Size covers after them, and
// with -P the tables the later fields point at.
#include <cinttypes>

#include "common/options.h"
#include "image/guard_tables.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/load_config_layout.h"
#include "report/report.h"

namespace tarsel {
namespace {

// One field line: the label padded to the classic 30 columns, or to `width` for the later
// fields, one blank, then the value.
void HexLine(Report& out, const LoadConfigField& f, const Value& value, uint64_t v, int width) {
    if (f.part == LoadConfigPart::Later) {
        out.Field(f.key, value, "  %-*s %" PRIX64 "\n", width, f.label, v);
    } else {
        out.LabelField(f.key, value, f.label, " %" PRIX64 "\n", v);
    }
}

// Every value prints widened to 64 bits: a 32-bit or 16-bit value prints the same way.
void ReportField(Report& out, const LoadConfigField& f, uint64_t v, int laterWidth) {
    switch (f.shape) {
        case LoadConfigShape::Hex:
            HexLine(out, f, Value::Uint(v), v, laterWidth);
            break;
        case LoadConfigShape::Stamp:
            HexLine(out, f, Value::Stamp(static_cast<int64_t>(v)), v, laterWidth);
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
            HexLine(out, f, Value::Flags(v, GuardFlagNames()), v, laterWidth);
            ReportGuardFlagLines(out, static_cast<uint32_t>(v));
            break;
        case LoadConfigShape::LoadFlags:
            HexLine(out, f, Value::Flags(v, DependentLoadFlagNames()), v, laterWidth);
            ReportDependentLoadFlagLines(out, static_cast<uint16_t>(v));
            break;
    }
}

}  // namespace

template <class W>
void PrintLoadConfig(Report& out, const PeImage<W>& image) {
    auto lc = LoadConfigReader::Locate(image);
    if (!lc) return;
    const bool modern = Options.modern;
    const int laterWidth = LaterLabelWidth();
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
        ReportField(out, f, *value, laterWidth);
    }
    out.Text("\n");
    if (modern && Options.listPdata) PrintGuardTables(out, *lc, image);
}

#define INSTANTIATE(W) template void PrintLoadConfig<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
