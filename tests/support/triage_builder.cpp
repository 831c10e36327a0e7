// Rich headers and the triage fixture (see triage_builder.h).
#include "support/triage_builder.h"

#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

uint32_t Rotl(uint32_t v, uint32_t n) {
    n %= 32;
    // A count of 0 is handled apart because shifting a 32-bit value by 32 is undefined; a count of
    // 33 has already become 1.
    return n == 0 ? v : (v << n) | (v >> (32 - n));
}

constexpr uint32_t kStubStart = 0x80;

}  // namespace

// What TriageFixture's imports normalize to: lower case, no ".dll", known ordinals as names and
// others as ordN. Its "bad-name" import does not appear.
const char* const kTriageFixtureImports =
    "kernel32.exitprocess,kernel32.getlasterror,"
    "ws2_32.closesocket,ws2_32.socket,ws2_32.wsastartup,ws2_32.ord999,"
    "wsock32.ioctlsocket,wsock32.ord1107,"
    "oleaut32.sysallocstring,oleaut32.sysfreestring,oleaut32.variantclear,"
    "msvcrt.printf,msvcrt._exit";

uint32_t RichChecksum(std::span<const uint8_t> head, const std::vector<RichSpec>& entries) {
    uint32_t sum = static_cast<uint32_t>(head.size());
    for (uint32_t i = 0; i < head.size(); ++i) {
        // The NT header offset field is left out of the sum, but its bytes still count in the size
        // and in the rotation of later bytes.
        if (i >= 0x3C && i <= 0x3F) continue;
        sum += Rotl(head[i], i);
    }
    for (const RichSpec& e : entries) {
        // Product 0x0104, build 30795 and count 3 give 0x0104784B rotated left by 3, which adds
        // 0x0823C258.
        sum += Rotl((uint32_t{e.product} << 16) | e.build, e.count);
    }
    return sum;
}

Bytes RichStub(const std::vector<RichSpec>& entries, uint32_t key) {
    Bytes b;
    // Zero XORed with the key is the key itself, hence the three bare copies.
    b.U32(0x536E6144 ^ key).U32(key).U32(key).U32(key);  // "DanS", then zeros
    for (const RichSpec& e : entries) {
        b.U32(((uint32_t{e.product} << 16) | e.build) ^ key).U32(e.count ^ key);
    }
    b.Str("Rich", false).U32(key);
    b.Align(8);
    return b;
}

uint32_t AddRichHeader(ImageBuilder& b, const std::vector<RichSpec>& entries,
                       bool rightChecksum) {
    // The key depends on the bytes before the stub, so a first build with key 0 supplies them. The
    // stub's size does not depend on the key, so ntOffset stays right for the second stub.
    b.dosStub = RichStub(entries, 0);
    b.ntOffset = kStubStart + static_cast<uint32_t>(b.dosStub.size());
    Bytes built = b.Build();
    uint32_t key =
        RichChecksum(std::span<const uint8_t>(built.vec().data(), kStubStart), entries);
    // The changed key both encodes the entries and is stored, so they still decode; only the
    // comparison with the checksum fails.
    if (!rightChecksum) key += 1;
    b.dosStub = RichStub(entries, key);
    return key;
}

Bytes TriageFixture(bool pe32plus) {
    ImageBuilder b(pe32plus);
    auto& text = b.AddSection(".text", 0x1000, 0x60000020);
    for (uint32_t i = 0; i < 0x300; ++i) text.content.U8(static_cast<uint8_t>((i * 7 + i / 5) % 251));
    auto& idata = b.AddSection(".idata", 0x2000, 0xC0000040);
    AddImports(b, idata,
               {{"KERNEL32.dll", {ByName(0x120, "ExitProcess"), ByName(0x200, "GetLastError")}},
                {"WS2_32.dll", {ByOrdinal(3), ByOrdinal(23), ByOrdinal(115), ByOrdinal(999)}},
                {"wsock32.dll", {ByOrdinal(10), ByOrdinal(1107)}},
                {"OLEAUT32.dll", {ByOrdinal(2), ByOrdinal(6), ByOrdinal(9)}},
                {"msvcrt.dll", {ByName(1, "printf"), ByName(2, "bad-name"), ByName(3, "_exit")}}});
    auto& data = b.AddSection(".data", 0x3000, 0xC0000040);
    data.content.Zeros(0x200);
    AddRichHeader(b,
                  {{0x0104, 30795, 3},
                   {0x0105, 30795, 5},
                   {0x0001, 0, 13},
                   {0x00AB, 40219, 2},
                   {0x0102, 30795, 1}},
                  /*rightChecksum=*/pe32plus);
    if (pe32plus) {
        // One WIN_CERTIFICATE of type X509: length, revision 0x0200, type 1, 24 bytes.
        uint32_t table = b.OverlayOffset();
        b.overlay.U32(32).U16(0x0200).U16(1);
        for (uint8_t i = 0; i < 24; ++i) b.overlay.U8(static_cast<uint8_t>(0xA0 + i));
        // Entry 4 takes a file offset, not an RVA, and the size of 32 covers the 8-byte header and
        // 24 data bytes.
        b.SetDataDirectory(4, table, 32);
    } else {
        b.overlay.Str("appended data after the last section!", false);
    }
    return b.Build();
}

}  // namespace tarsel::test
