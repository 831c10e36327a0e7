// Damaged copies of a well-formed file, made deterministically from the file itself.
//
// A light parse of the file (image, object, archive with its object members, separate
// debug file) finds where its structures begin and which fields hold counts, offsets and
// sizes, in an image's resources down to the lengths inside version information, message
// tables, manifests, dialogs, menus and icon groups. From that come two kinds of damage: the file truncated at every 8 bytes through
// its headers, at each structure start found and at a set of sizes near its end; and the
// whole file with one such field set to 0, 0x7FFFFFFF or 0xFFFFFFFF (0x7FFF and 0xFFFF for
// 16-bit fields; the decimal texts for the Size field of an archive member header).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarsel::test {

struct Damage {
    std::string label;           // what was done, for failure messages
    uint64_t keep = 0;           // bytes of the original kept (a truncation keeps fewer)
    uint64_t patchOffset = 0;    // where `patch` is written over the original
    std::vector<uint8_t> patch;  // empty for a truncation
};

// Every damage of the file, in a fixed order: truncations first, then field changes.
std::vector<Damage> DamagesOf(std::span<const uint8_t> file);

// The damaged bytes.
std::vector<uint8_t> Apply(const Damage& damage, std::span<const uint8_t> file);

// At most `limit` of the damages, chosen evenly over the list (all of them when the list is
// no longer), so that the choice is the same on every run.
std::vector<Damage> EvenSample(std::vector<Damage> all, size_t limit);

}  // namespace tarsel::test
