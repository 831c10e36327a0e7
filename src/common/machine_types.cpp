/*
 * Holds the table of published machine types and serves it in two ways: whole, as a span for name
 * lookups, and as a membership test by binary search. The search relies on ascending values, which
 * a compile-time check enforces, so a new entry put in the wrong place stops the build.
 */
#include "common/machine_types.h"

#include <algorithm>

#include "common/pe_format.h"

namespace tarsel {
namespace {

// Every machine type the published format names, by the name of its IMAGE_FILE_MACHINE_
// constant, in ascending order of value.
#define TARSEL_MACHINE(name) NamedValue{IMAGE_FILE_MACHINE_##name, #name}
constexpr NamedValue kPublishedMachines[] = {
    TARSEL_MACHINE(I386),
    TARSEL_MACHINE(R3000BE),
    TARSEL_MACHINE(R3000),
    TARSEL_MACHINE(R4000),
    TARSEL_MACHINE(R10000),
    TARSEL_MACHINE(WCEMIPSV2),
    TARSEL_MACHINE(ALPHA),
    TARSEL_MACHINE(SH3),
    TARSEL_MACHINE(SH3DSP),
    TARSEL_MACHINE(SH4),
    TARSEL_MACHINE(SH5),
    TARSEL_MACHINE(ARM),
    TARSEL_MACHINE(THUMB),
    TARSEL_MACHINE(ARMNT),
    TARSEL_MACHINE(AM33),
    TARSEL_MACHINE(POWERPC),
    TARSEL_MACHINE(POWERPCFP),
    TARSEL_MACHINE(POWERPCBE),
    TARSEL_MACHINE(IA64),
    TARSEL_MACHINE(MIPS16),
    TARSEL_MACHINE(ALPHA64),
    TARSEL_MACHINE(AXP64),
    TARSEL_MACHINE(MIPSFPU),
    TARSEL_MACHINE(MIPSFPU16),
    TARSEL_MACHINE(EBC),
    TARSEL_MACHINE(RISCV32),
    TARSEL_MACHINE(RISCV64),
    TARSEL_MACHINE(RISCV128),
    TARSEL_MACHINE(LOONGARCH32),
    TARSEL_MACHINE(LOONGARCH64),
    TARSEL_MACHINE(AMD64),
    TARSEL_MACHINE(M32R),
    TARSEL_MACHINE(ARM64EC),
    TARSEL_MACHINE(ARM64X),
    TARSEL_MACHINE(ARM64),
};
#undef TARSEL_MACHINE

// Equal neighbours pass, as they must: ALPHA64 and AXP64 are two names for one value, 0x0284.
static_assert(std::is_sorted(std::begin(kPublishedMachines), std::end(kPublishedMachines),
                             [](const NamedValue& a, const NamedValue& b) {
                                 return a.value < b.value;
                             }));

}  // namespace

// The span points at static constant data, so callers may keep it.
std::span<const NamedValue> PublishedMachineTypes() { return kPublishedMachines; }

bool IsPublishedMachine(uint16_t machine) {
    // The key carries a null name, which is harmless because the comparison reads only the values.
    return std::binary_search(std::begin(kPublishedMachines), std::end(kPublishedMachines),
                              NamedValue{machine, nullptr},
                              [](const NamedValue& a, const NamedValue& b) {
                                  return a.value < b.value;
                              });
}

}  // namespace tarsel
