// Hexadecimal and character dumps of section raw data, one hand-built row per 16 bytes.
#include "common/hex_dump.h"

#include <array>

#include "common/listing_budget.h"
#include "common/output.h"
#include "common/pe_format.h"

namespace tarsel {
namespace {

// Two digits per byte value, so a byte costs one table read and a 2-byte copy.
struct HexPairs {
    char lower[256][2];
    char upper[256][2];
    constexpr HexPairs() : lower(), upper() {
        constexpr char kLower[] = "0123456789abcdef";
        constexpr char kUpper[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            lower[i][0] = kLower[i >> 4];
            lower[i][1] = kLower[i & 15];
            upper[i][0] = kUpper[i >> 4];
            upper[i][1] = kUpper[i & 15];
        }
    }
};
constexpr HexPairs kHex;

constexpr size_t kOffsetPart = 11;  // "XXXXXXXX:  "
constexpr size_t kBytePart = 49;    // 16 columns of 3, and the blank after the eighth
constexpr size_t kRowBytes = 16;

inline char* PutPair(char* out, const char (&pair)[2]) {
    out[0] = pair[0];
    out[1] = pair[1];
    return out + 2;
}

// Builds the row for the k (1 to 16) bytes at d, at offset o; returns its length with the
// newline.
size_t BuildRow(char* row, const uint8_t* d, size_t k, uint32_t o) {
    char* p = row;
    p = PutPair(p, kHex.upper[(o >> 24) & 0xFF]);
    p = PutPair(p, kHex.upper[(o >> 16) & 0xFF]);
    p = PutPair(p, kHex.upper[(o >> 8) & 0xFF]);
    p = PutPair(p, kHex.upper[o & 0xFF]);
    *p++ = ':';
    *p++ = ' ';
    *p++ = ' ';
    for (size_t j = 0; j < kRowBytes; ++j) {
        if (j < k) {
            p = PutPair(p, kHex.lower[d[j]]);
        } else {
            p[0] = ' ';
            p[1] = ' ';
            p += 2;
        }
        *p++ = ' ';
        if (j == 7) *p++ = ' ';
    }
    for (size_t j = 0; j < k; ++j) {
        uint8_t c = d[j];
        *p++ = (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
    }
    *p++ = '\n';
    return static_cast<size_t>(p - row);
}

}  // namespace

void PrintHexRows(Report& out, std::span<const uint8_t> data) {
    char row[kOffsetPart + kBytePart + kRowBytes + 1];
    const uint8_t* d = data.data();
    size_t remaining = data.size();
    uint32_t offset = 0;
    while (remaining != 0) {
        size_t k = remaining < kRowBytes ? remaining : kRowBytes;
        out.Raw(std::string_view(row, BuildRow(row, d, k, offset)));
        d += k;
        remaining -= k;
        offset += kRowBytes;
    }
}

void PrintSectionHexDumps(Report& out, ByteView object, uint64_t firstSection, uint32_t count) {
    out.Text("Section Hex Dumps\n");
    auto list = out.List("hex_dumps");
    auto sections = object.Span<IMAGE_SECTION_HEADER>(firstSection, count);
    // Damaged headers can point many sections at one long run of raw data; the budget stops
    // the dump once it has shown more bytes than the file could hold in distinct sections.
    ListingBudget budget(object);
    uint32_t i = 1;
    for (const auto& s : sections) {
        uint32_t number = i++;
        // Sections without raw data (uninitialised data) are left out altogether.
        if (s.PointerToRawData == 0) continue;
        auto bytes = object.Bytes(s.PointerToRawData, s.SizeOfRawData);
        if (!budget.Spend(bytes.size())) {
            list.Close();
            out.Truncated();
            return;
        }
        auto item = out.Item();
        FileString name = FixedString(s.Name, 8);
        out.Datum("number", Value::Uint(number));
        out.Datum("name", Value::FileText(name.view()));
        out.Datum("size_of_raw_data", Value::Uint(s.SizeOfRawData));
        out.Datum("pointer_to_raw_data", Value::Uint(s.PointerToRawData));
        out.Text("section %02X (%s)  size: %08X  file offs: %08X\n", number, Shown(name),
                 s.SizeOfRawData.value(), s.PointerToRawData.value());
        // The bytes as data, once; the rows are their text layout, built only to be printed.
        out.Datum("data", Value::Bytes(bytes.data(), bytes.size()));
        if (out.PrintsLayout()) PrintHexRows(out, bytes);
        if (bytes.size() < s.SizeOfRawData) out.Truncated();
        out.Text("\n");
    }
    list.Close();
    if (sections.size() < count) out.Truncated();
}

}  // namespace tarsel
