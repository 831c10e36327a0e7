// Writes large synthetic PE/COFF inputs for the benchmarks into a directory.
//
//   generate OUTDIR [NAME...]
//
// Without names every input is written. Each input is a well-formed file of its kind (peers
// such as llvm-readobj and GNU objdump read them without complaint); the sizes are chosen so
// that a quadratic walk or a slow formatting loop shows up as seconds, not milliseconds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Little-endian byte buffer.

struct Buffer {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void U32BigEndian(uint32_t v) {
        U8(static_cast<uint8_t>(v >> 24));
        U8(static_cast<uint8_t>(v >> 16));
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    void Append(const void* data, size_t n) {
        auto p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void Append(const Buffer& other) { Append(other.bytes.data(), other.size()); }
    // A NUL-terminated string.
    void CString(std::string_view s) {
        Append(s.data(), s.size());
        U8(0);
    }
    // A fixed-width field, filled with `fill`.
    void Field(std::string_view s, size_t width, uint8_t fill) {
        size_t n = std::min(s.size(), width);
        Append(s.data(), n);
        bytes.insert(bytes.end(), width - n, fill);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void Fill(size_t n, uint8_t v) { bytes.insert(bytes.end(), n, v); }
    void AlignTo(size_t alignment, uint8_t fill = 0) {
        while (bytes.size() % alignment != 0) bytes.push_back(fill);
    }
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

std::string Format(const char* format, unsigned value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Pseudo-random bytes (xorshift64*), the same on every run.
void FillPseudoRandom(std::vector<uint8_t>& out, size_t n, uint64_t seed) {
    size_t start = out.size();
    out.resize(start + n);
    uint64_t x = seed;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        uint64_t v = x * 0x2545F4914F6CDD1DULL;
        std::memcpy(out.data() + start + i, &v, 8);
    }
    for (; i < n; ++i) out[start + i] = static_cast<uint8_t>(i * 131);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::perror(path.c_str());
    return ok;
}

// ---------------------------------------------------------------------------------------
// COFF constants used below.

constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint32_t kTimeStamp = 0x65A0B1C2;

constexpr uint32_t kScnCode = 0x00000020;
constexpr uint32_t kScnInitializedData = 0x00000040;
constexpr uint32_t kScnUninitializedData = 0x00000080;
constexpr uint32_t kScnAlign16 = 0x00500000;
constexpr uint32_t kScnAlign8 = 0x00400000;
constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnRead = 0x40000000;
constexpr uint32_t kScnWrite = 0x80000000;

constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassFile = 103;

constexpr uint16_t kRelAmd64Addr64 = 1;
constexpr uint16_t kRelAmd64Rel32 = 4;

// ---------------------------------------------------------------------------------------
// COFF symbol table with its string table.

struct SymbolTable {
    Buffer records;
    Buffer strings;  // without the 4-byte size field
    uint32_t count = 0;

    void Name(std::string_view name) {
        if (name.size() <= 8) {
            records.Field(name, 8, 0);
        } else {
            records.U32(0);
            records.U32(static_cast<uint32_t>(4 + strings.size()));
            strings.CString(name);
        }
    }
    void Symbol(std::string_view name, uint32_t value, int16_t section, uint16_t type,
                uint8_t storageClass, uint8_t auxCount) {
        Name(name);
        records.U32(value);
        records.U16(static_cast<uint16_t>(section));
        records.U16(type);
        records.U8(storageClass);
        records.U8(auxCount);
        ++count;
    }
    void SectionAux(uint32_t length, uint16_t relocations, uint16_t number) {
        records.U32(length);
        records.U16(relocations);
        records.U16(0);  // line numbers
        records.U32(0);  // checksum
        records.U16(number);
        records.U8(0);   // selection
        records.Zeros(3);
        ++count;
    }
    void FileAux(std::string_view fileName) {
        records.Field(fileName, 18, 0);
        ++count;
    }
    // Records followed by the string table.
    void AppendTo(Buffer& out) const {
        out.Append(records);
        out.U32(static_cast<uint32_t>(4 + strings.size()));
        out.Append(strings);
    }
};

// ---------------------------------------------------------------------------------------
// PE32+ image writer.

struct ImageSection {
    std::string name;
    uint32_t characteristics = 0;
    std::vector<uint8_t> data;
    uint32_t virtualSize = 0;  // 0: the size of the data
    // Filled by the layout.
    uint32_t rva = 0;
    uint32_t fileOffset = 0;
    uint32_t rawSize = 0;
};

constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kHeadersSize = 0x400;  // room for the headers and up to 16 sections
constexpr uint32_t kNtOffset = 0x80;

class ImageWriter {
public:
    bool dll = false;
    uint16_t subsystem = 3;  // console
    uint32_t entryPoint = 0;
    uint32_t directory[16][2] = {};
    std::vector<ImageSection> sections;
    // Bytes after the last section (a COFF symbol table), at an offset the layout decides.
    Buffer trailer;
    uint32_t pointerToSymbolTable = 0;  // relative to the trailer's start, when set
    uint32_t numberOfSymbols = 0;

    // The RVA the next section will get.
    uint32_t NextRva() const {
        if (sections.empty()) return kSectionAlignment;
        const ImageSection& last = sections.back();
        uint32_t size = std::max<uint32_t>(last.virtualSize, last.data.size());
        return AlignUp(last.rva + size, kSectionAlignment);
    }

    ImageSection& AddSection(std::string name, uint32_t characteristics) {
        uint32_t rva = NextRva();
        sections.push_back({});
        ImageSection& s = sections.back();
        s.name = std::move(name);
        s.characteristics = characteristics;
        s.rva = rva;
        return s;
    }

    // The file offset the trailer will get, once every section is final.
    uint32_t TrailerOffset() {
        Layout();
        if (sections.empty()) return kHeadersSize;
        return sections.back().fileOffset + sections.back().rawSize;
    }

    std::vector<uint8_t> Write() {
        Layout();
        uint32_t trailerOffset = TrailerOffset();
        Buffer out;
        out.bytes.reserve(trailerOffset + trailer.size());
        // MS-DOS header and a stub that says nothing.
        out.U16(0x5A4D);
        out.U16(0x90);
        out.U16(3);
        out.U16(0);
        out.U16(4);
        out.U16(0);
        out.U16(0xFFFF);
        out.U16(0);
        out.U16(0xB8);
        out.Zeros(0x3C - out.size());
        out.U32(kNtOffset);
        out.Zeros(kNtOffset - out.size());

        uint32_t codeSize = 0, dataSize = 0, bssSize = 0, baseOfCode = 0, imageEnd = 0;
        for (const ImageSection& s : sections) {
            if (s.characteristics & kScnCode) {
                codeSize += s.rawSize;
                if (!baseOfCode) baseOfCode = s.rva;
            }
            if (s.characteristics & kScnInitializedData) dataSize += s.rawSize;
            if (s.characteristics & kScnUninitializedData) bssSize += VirtualSize(s);
            imageEnd = AlignUp(s.rva + VirtualSize(s), kSectionAlignment);
        }

        out.U32(0x00004550);
        // File header.
        out.U16(kMachineAmd64);
        out.U16(static_cast<uint16_t>(sections.size()));
        out.U32(kTimeStamp);
        out.U32(pointerToSymbolTable ? trailerOffset + pointerToSymbolTable : 0);
        out.U32(numberOfSymbols);
        out.U16(240);
        uint16_t characteristics = 0x0002 | 0x0020;  // executable, large address aware
        if (dll) characteristics |= 0x2000;
        if (!pointerToSymbolTable) characteristics |= 0x0004 | 0x0008;  // symbols stripped
        out.U16(characteristics);
        // Optional header (PE32+).
        out.U16(0x20B);
        out.U8(14);
        out.U8(0);
        out.U32(codeSize);
        out.U32(dataSize);
        out.U32(bssSize);
        out.U32(entryPoint);
        out.U32(baseOfCode);
        out.U64(dll ? 0x180000000ULL : 0x140000000ULL);
        out.U32(kSectionAlignment);
        out.U32(kFileAlignment);
        out.U16(6);  // operating system version
        out.U16(0);
        out.U16(0);  // image version
        out.U16(0);
        out.U16(6);  // subsystem version
        out.U16(0);
        out.U32(0);
        out.U32(imageEnd ? imageEnd : kSectionAlignment);
        out.U32(kHeadersSize);
        size_t checkSumAt = out.size();
        out.U32(0);
        out.U16(subsystem);
        out.U16(0x0100);  // NX compatible
        out.U64(0x100000);
        out.U64(0x1000);
        out.U64(0x100000);
        out.U64(0x1000);
        out.U32(0);
        out.U32(16);
        for (auto& d : directory) {
            out.U32(d[0]);
            out.U32(d[1]);
        }
        for (const ImageSection& s : sections) {
            out.Field(s.name, 8, 0);
            out.U32(VirtualSize(s));
            out.U32(s.rva);
            out.U32(s.rawSize);
            out.U32(s.rawSize ? s.fileOffset : 0);
            out.U32(0);
            out.U32(0);
            out.U16(0);
            out.U16(0);
            out.U32(s.characteristics);
        }
        if (out.size() > kHeadersSize) {
            std::fprintf(stderr, "too many sections\n");
            std::exit(1);
        }
        out.Zeros(kHeadersSize - out.size());
        for (const ImageSection& s : sections) {
            if (!s.rawSize) continue;
            out.Append(s.data.data(), s.data.size());
            out.Zeros(s.rawSize - s.data.size());
        }
        out.Append(trailer);
        out.Put32(checkSumAt, ImageCheckSum(out.bytes, checkSumAt));
        return std::move(out.bytes);
    }

private:
    static uint32_t VirtualSize(const ImageSection& s) {
        return s.virtualSize ? s.virtualSize : static_cast<uint32_t>(s.data.size());
    }

    void Layout() {
        uint32_t offset = kHeadersSize;
        for (ImageSection& s : sections) {
            s.rawSize = AlignUp(static_cast<uint32_t>(s.data.size()), kFileAlignment);
            s.fileOffset = offset;
            offset += s.rawSize;
        }
    }

    // The image checksum: 16-bit one's-complement-style sum with carries folded, the
    // checksum field itself counted as zero, plus the file length.
    static uint32_t ImageCheckSum(const std::vector<uint8_t>& bytes, size_t checkSumAt) {
        uint64_t sum = 0;
        size_t n = bytes.size();
        for (size_t i = 0; i + 1 < n; i += 2) {
            if (i == checkSumAt || i == checkSumAt + 2) continue;
            sum += static_cast<uint32_t>(bytes[i] | (bytes[i + 1] << 8));
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        if (n & 1) {
            sum += bytes[n - 1];
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        return static_cast<uint32_t>(sum + n);
    }
};

// Code for `count` small functions of 16 bytes: "xor eax,eax; ret" and int3 filling.
std::vector<uint8_t> SmallFunctions(uint32_t count) {
    std::vector<uint8_t> code(static_cast<size_t>(count) * 16, 0xCC);
    for (uint32_t i = 0; i < count; ++i) {
        code[i * 16 + 0] = 0x31;
        code[i * 16 + 1] = 0xC0;
        code[i * 16 + 2] = 0xC3;
    }
    return code;
}

// ---------------------------------------------------------------------------------------
// (1) A DLL with `count` named exports. The name-ordinal table holds 16-bit indexes, so a
// DLL cannot give that many functions one name each: it has 0.6 x `count` functions, and
// the names (sorted, as the loader's binary search needs) refer to them through a fixed
// scramble, so that every function has one or two names and name order and ordinal order
// differ. Every hundredth function is forwarded to another DLL.

std::vector<uint8_t> ExportsDll(uint32_t count) {
    const uint32_t functionCount = count / 10 * 6;
    ImageWriter image;
    image.dll = true;
    image.subsystem = 2;
    ImageSection& text = image.AddSection(".text", kScnCode | kScnExecute | kScnRead | kScnAlign16);
    text.data = SmallFunctions(functionCount);
    uint32_t textRva = text.rva;
    image.entryPoint = textRva;

    static const char* const kPrefixes[] = {"Create", "Get",   "Set",  "Query",
                                            "Open",   "Close", "Rtl",  "Enum"};
    std::vector<std::string> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        names.push_back(std::string(kPrefixes[i % 8]) + Format("BenchObject%06u", i) +
                        (i % 3 == 0 ? "Ex" : i % 3 == 1 ? "W" : ""));
    }
    std::sort(names.begin(), names.end());

    ImageSection& edata = image.AddSection(".edata", kScnInitializedData | kScnRead | kScnAlign8);
    uint32_t rva = edata.rva;
    const uint32_t functionsAt = 40;
    const uint32_t namesAt = functionsAt + 4 * functionCount;
    const uint32_t ordinalsAt = namesAt + 4 * count;
    const uint32_t moduleAt = ordinalsAt + 2 * count;
    const std::string module = Format("bench_exports_%u.dll", count);

    // Strings: the module name, the forwarders, then the names.
    Buffer strings;
    strings.CString(module);
    std::map<uint32_t, uint32_t> forwarderAt;  // function -> RVA of its forwarder text
    for (uint32_t i = 99; i < functionCount; i += 100) {
        forwarderAt[i] = rva + moduleAt + static_cast<uint32_t>(strings.size());
        strings.CString(Format("OTHERDLL.Forwarded%06u", i));
    }
    std::vector<uint32_t> nameRva(count);
    for (uint32_t j = 0; j < count; ++j) {
        nameRva[j] = rva + moduleAt + static_cast<uint32_t>(strings.size());
        strings.CString(names[j]);
    }
    // name j -> ((j * 7919) mod count) mod functionCount: 7919 is a prime that divides none
    // of the counts used here, so the first step is a permutation of the names.
    auto functionOfName = [count, functionCount](uint32_t j) {
        return static_cast<uint32_t>((uint64_t(j) * 7919) % count % functionCount);
    };

    Buffer d;
    d.U32(0);             // Characteristics
    d.U32(kTimeStamp);    // TimeDateStamp
    d.U16(0);             // MajorVersion
    d.U16(0);             // MinorVersion
    d.U32(rva + moduleAt);
    d.U32(1);             // Base
    d.U32(functionCount);  // NumberOfFunctions
    d.U32(count);          // NumberOfNames
    d.U32(rva + functionsAt);
    d.U32(rva + namesAt);
    d.U32(rva + ordinalsAt);
    for (uint32_t i = 0; i < functionCount; ++i) {
        auto f = forwarderAt.find(i);
        d.U32(f != forwarderAt.end() ? f->second : textRva + 16 * i);
    }
    for (uint32_t j = 0; j < count; ++j) d.U32(nameRva[j]);
    for (uint32_t j = 0; j < count; ++j) d.U16(static_cast<uint16_t>(functionOfName(j)));
    d.Append(strings);
    edata.data = std::move(d.bytes);
    image.directory[0][0] = rva;
    image.directory[0][1] = static_cast<uint32_t>(edata.data.size());
    return image.Write();
}

// ---------------------------------------------------------------------------------------
// (2) An image with `count` runtime functions (.pdata) and `count` COFF symbols, reached
// through a COFF entry of the debug directory. Each symbol's Value is the BeginAddress of
// one function, in a different order from the function table.

std::vector<uint8_t> PdataImage(uint32_t count) {
    ImageWriter image;
    ImageSection& text = image.AddSection(".text", kScnCode | kScnExecute | kScnRead | kScnAlign16);
    text.data = SmallFunctions(count);
    uint32_t textRva = text.rva;
    uint32_t textSize = static_cast<uint32_t>(text.data.size());
    image.entryPoint = textRva;

    // .rdata: one shared UNWIND_INFO (version 1, no prologue, no codes), then the debug
    // directory with its single COFF entry.
    ImageSection& rdata = image.AddSection(".rdata", kScnInitializedData | kScnRead | kScnAlign8);
    uint32_t rdataRva = rdata.rva;
    Buffer r;
    r.U8(0x01);
    r.U8(0);
    r.U8(0);
    r.U8(0);
    r.Zeros(4);
    const uint32_t debugDirAt = static_cast<uint32_t>(r.size());
    r.U32(0);           // Characteristics
    r.U32(kTimeStamp);  // TimeDateStamp
    r.U16(0);
    r.U16(0);
    r.U32(1);           // IMAGE_DEBUG_TYPE_COFF
    const size_t sizeOfDataAt = r.size();
    r.U32(0);           // SizeOfData, set below
    r.U32(0);           // AddressOfRawData: the symbols are not mapped
    const size_t pointerAt = r.size();
    r.U32(0);           // PointerToRawData, set below
    rdata.data = std::move(r.bytes);
    image.directory[6][0] = rdataRva + debugDirAt;
    image.directory[6][1] = 28;

    ImageSection& pdata = image.AddSection(".pdata", kScnInitializedData | kScnRead | kScnAlign8);
    Buffer p;
    for (uint32_t i = 0; i < count; ++i) {
        p.U32(textRva + 16 * i);
        p.U32(textRva + 16 * i + 3);
        p.U32(rdataRva);
    }
    pdata.data = std::move(p.bytes);
    image.directory[3][0] = pdata.rva;
    image.directory[3][1] = static_cast<uint32_t>(pdata.data.size());

    // The COFF symbols: the symbol for function i is placed at position (i * 7919) mod
    // count, so a lookup by value must search, not index.
    std::vector<uint32_t> functionAtPosition(count);
    for (uint32_t i = 0; i < count; ++i) functionAtPosition[(uint64_t(i) * 7919) % count] = i;
    SymbolTable symbols;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i = functionAtPosition[k];
        std::string name = i % 2 ? Format("pf%06u", i) : Format("pdata_function_%06u", i);
        symbols.Symbol(name, textRva + 16 * i, 1, 0x20, kClassExternal, 0);
    }

    Buffer trailer;
    trailer.U32(symbols.count);       // NumberOfSymbols
    trailer.U32(32);                  // LvaToFirstSymbol
    trailer.U32(0);                   // NumberOfLinenumbers
    trailer.U32(0);                   // LvaToFirstLinenumber
    trailer.U32(textRva);             // RvaToFirstByteOfCode
    trailer.U32(textRva + textSize);  // RvaToLastByteOfCode
    trailer.U32(rdataRva);            // RvaToFirstByteOfData
    trailer.U32(image.NextRva());     // RvaToLastByteOfData
    symbols.AppendTo(trailer);
    image.trailer = std::move(trailer);
    image.pointerToSymbolTable = 32;
    image.numberOfSymbols = symbols.count;

    uint32_t trailerOffset = image.TrailerOffset();
    ImageSection& rd = image.sections[1];
    Buffer patch;
    patch.bytes = std::move(rd.data);
    patch.Put32(sizeOfDataAt, static_cast<uint32_t>(image.trailer.size()));
    patch.Put32(pointerAt, trailerOffset);
    rd.data = std::move(patch.bytes);
    return image.Write();
}

// ---------------------------------------------------------------------------------------
// (5) An image with one data section of `size` pseudo-random bytes.

std::vector<uint8_t> HexImage(uint32_t size) {
    ImageWriter image;
    ImageSection& data = image.AddSection(".data", kScnInitializedData | kScnRead | kScnAlign16);
    FillPseudoRandom(data.data, size, 0x9E3779B97F4A7C15ULL ^ size);
    return image.Write();
}

// ---------------------------------------------------------------------------------------
// (3) An x64 object with `symbolCount` symbol records and `relocationCount` relocations in
// its .text section (at most 65535, the 16-bit count).

std::vector<uint8_t> BigObject(uint32_t symbolCount, uint32_t relocationCount) {
    const uint32_t textSize = relocationCount * 5 + 16;
    const uint32_t dataSize = 0x10000;
    const uint32_t bssSize = 0x10000;

    SymbolTable symbols;
    symbols.Symbol(".file", 0, -2, 0, kClassFile, 1);
    symbols.FileAux("bench_symbols.c");
    symbols.Symbol(".text", 0, 1, 0, kClassStatic, 1);
    symbols.SectionAux(textSize, static_cast<uint16_t>(relocationCount), 1);
    symbols.Symbol(".data", 0, 2, 0, kClassStatic, 1);
    symbols.SectionAux(dataSize, 0, 2);
    symbols.Symbol(".bss", 0, 3, 0, kClassStatic, 1);
    symbols.SectionAux(bssSize, 0, 3);
    std::vector<uint32_t> undefined;  // indices of undefined functions, for relocations
    for (uint32_t k = 0; symbols.count < symbolCount; ++k) {
        std::string name = k % 3 == 0 ? Format("s%06x", k) : Format("bench_symbol_%07u", k);
        switch (k % 4) {
        case 0:  // a function defined in .text
            symbols.Symbol(name, (k * 16) % textSize, 1, 0x20, kClassExternal, 0);
            break;
        case 1:  // data defined in .data
            symbols.Symbol(name, (k * 8) % dataSize, 2, 0, kClassExternal, 0);
            break;
        case 2:  // an undefined function
            undefined.push_back(symbols.count);
            symbols.Symbol(name, 0, 0, 0x20, kClassExternal, 0);
            break;
        default:  // a local label
            symbols.Symbol(name, (k * 4) % textSize, 1, 0, kClassStatic, 0);
            break;
        }
    }

    Buffer text;
    for (uint32_t i = 0; i < relocationCount; ++i) {
        text.U8(0xE8);
        text.U32(0);
    }
    text.Fill(textSize - text.size(), 0xC3);
    Buffer data;
    FillPseudoRandom(data.bytes, dataSize, 42);

    const uint32_t textAt = 20 + 3 * 40;
    const uint32_t relocationsAt = textAt + textSize;
    const uint32_t dataAt = relocationsAt + 10 * relocationCount;
    const uint32_t symbolsAt = dataAt + dataSize;

    Buffer out;
    out.U16(kMachineAmd64);
    out.U16(3);
    out.U32(kTimeStamp);
    out.U32(symbolsAt);
    out.U32(symbols.count);
    out.U16(0);
    out.U16(0);
    auto section = [&out](const char* name, uint32_t size, uint32_t rawAt, uint32_t relocAt,
                          uint16_t relocs, uint32_t characteristics) {
        out.Field(name, 8, 0);
        out.U32(0);
        out.U32(0);
        out.U32(size);
        out.U32(rawAt);
        out.U32(relocAt);
        out.U32(0);
        out.U16(relocs);
        out.U16(0);
        out.U32(characteristics);
    };
    section(".text", textSize, textAt, relocationsAt, static_cast<uint16_t>(relocationCount),
            kScnCode | kScnExecute | kScnRead | kScnAlign16);
    section(".data", dataSize, dataAt, 0, 0,
            kScnInitializedData | kScnRead | kScnWrite | kScnAlign16);
    section(".bss", bssSize, 0, 0, 0,
            kScnUninitializedData | kScnRead | kScnWrite | kScnAlign16);
    out.Append(text);
    for (uint32_t i = 0; i < relocationCount; ++i) {
        out.U32(5 * i + 1);
        out.U32(undefined[(uint64_t(i) * 7919) % undefined.size()]);
        out.U16(kRelAmd64Rel32);
    }
    out.Append(data);
    symbols.AppendTo(out);
    return std::move(out.bytes);
}

// ---------------------------------------------------------------------------------------
// (4) An archive in the import-library layout: first and second linker members, the
// longnames member, then `memberCount` members, alternately a short import member of
// bench.dll and a tiny x64 object (every other object with a long name).

struct ArchiveMember {
    std::string name;  // the 16-character Name field, as written
    std::string mode;
    std::vector<uint8_t> data;
    std::vector<std::string> symbols;  // public symbols it defines
};

std::vector<uint8_t> TinyObject(uint32_t n) {
    SymbolTable symbols;
    symbols.Symbol(".file", 0, -2, 0, kClassFile, 1);
    symbols.FileAux(Format("tiny%05u.c", n));
    symbols.Symbol(".text", 0, 1, 0, kClassStatic, 1);
    symbols.SectionAux(16, 1, 1);
    symbols.Symbol(Format("ObjectFunction%05u", n), 0, 1, 0x20, kClassExternal, 0);
    symbols.Symbol(Format("ext%05u", n), 0, 0, 0x20, kClassExternal, 0);

    Buffer out;
    const uint32_t textAt = 20 + 40;
    const uint32_t relocAt = textAt + 16;
    const uint32_t symbolsAt = relocAt + 10;
    out.U16(kMachineAmd64);
    out.U16(1);
    out.U32(kTimeStamp);
    out.U32(symbolsAt);
    out.U32(symbols.count);
    out.U16(0);
    out.U16(0);
    out.Field(".text", 8, 0);
    out.U32(0);
    out.U32(0);
    out.U32(16);
    out.U32(textAt);
    out.U32(relocAt);
    out.U32(0);
    out.U16(1);
    out.U16(0);
    out.U32(kScnCode | kScnExecute | kScnRead | kScnAlign16);
    const uint8_t code[16] = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28, 0xC3, 0xCC, 0xCC};
    out.Append(code, sizeof code);
    out.U32(5);
    out.U32(5);  // ext%05u
    out.U16(kRelAmd64Rel32);
    symbols.AppendTo(out);
    return std::move(out.bytes);
}

std::vector<uint8_t> ShortImport(const std::string& symbol, const std::string& dll,
                                 uint16_t hint) {
    Buffer out;
    out.U16(0);       // Sig1
    out.U16(0xFFFF);  // Sig2
    out.U16(0);       // Version
    out.U16(kMachineAmd64);
    out.U32(kTimeStamp);
    out.U32(static_cast<uint32_t>(symbol.size() + 1 + dll.size() + 1));
    out.U16(hint);
    out.U16(1 << 2);  // code, imported by name
    out.CString(symbol);
    out.CString(dll);
    return std::move(out.bytes);
}

void MemberHeader(Buffer& out, const std::string& name, const std::string& mode, size_t size,
                  bool linker) {
    out.Field(name, 16, ' ');
    out.Field(Format("%u", kTimeStamp), 12, ' ');
    out.Field(linker ? "" : "0", 6, ' ');
    out.Field(linker ? "" : "0", 6, ' ');
    out.Field(mode, 8, ' ');
    out.Field(Format("%u", static_cast<unsigned>(size)), 10, ' ');
    out.U8('`');
    out.U8('\n');
}

std::vector<uint8_t> ImportLibrary(uint32_t memberCount) {
    std::vector<ArchiveMember> members;
    Buffer longNames;
    members.reserve(memberCount);
    for (uint32_t i = 0; i < memberCount; ++i) {
        ArchiveMember m;
        if (i % 2 == 0) {
            std::string function = Format("ImportedFunction%05u", i / 2);
            m.name = "bench.dll/";
            m.mode = "0";
            m.data = ShortImport(function, "bench.dll", static_cast<uint16_t>(i / 2));
            m.symbols = {"__imp_" + function, function};
        } else {
            uint32_t n = i / 2;
            if (n % 2 == 0) {
                m.name = Format("/%u", static_cast<unsigned>(longNames.size()));
                longNames.CString(Format("bench_library_object_%05u.obj", n));
            } else {
                m.name = Format("o%05u.obj/", n);
            }
            m.mode = "100666";
            m.data = TinyObject(n);
            m.symbols = {Format("ObjectFunction%05u", n)};
        }
        members.push_back(std::move(m));
    }

    // Symbols in member order (first linker member) and sorted (second linker member).
    std::vector<std::pair<std::string, uint32_t>> bySymbol;  // name, member index
    for (uint32_t i = 0; i < memberCount; ++i) {
        for (const std::string& s : members[i].symbols) bySymbol.push_back({s, i});
    }
    size_t namesSize = 0;
    for (auto& s : bySymbol) namesSize += s.first.size() + 1;
    const size_t symbolCount = bySymbol.size();
    const size_t firstSize = 4 + 4 * symbolCount + namesSize;
    const size_t secondSize = 4 + 4 * memberCount + 4 + 2 * symbolCount + namesSize;
    auto padded = [](size_t n) { return n + (n & 1); };

    // Member header offsets.
    size_t offset = 8 + 60 + padded(firstSize) + 60 + padded(secondSize) + 60 +
                    padded(longNames.size());
    std::vector<uint32_t> memberOffset(memberCount);
    for (uint32_t i = 0; i < memberCount; ++i) {
        memberOffset[i] = static_cast<uint32_t>(offset);
        offset += 60 + padded(members[i].data.size());
    }

    Buffer out;
    out.bytes.reserve(offset);
    out.Append("!<arch>\n", 8);

    MemberHeader(out, "/", "0", firstSize, true);
    out.U32BigEndian(static_cast<uint32_t>(symbolCount));
    for (auto& s : bySymbol) out.U32BigEndian(memberOffset[s.second]);
    for (auto& s : bySymbol) out.CString(s.first);
    out.AlignTo(2, '\n');

    std::vector<std::pair<std::string, uint32_t>> sorted = bySymbol;
    std::sort(sorted.begin(), sorted.end());
    MemberHeader(out, "/", "0", secondSize, true);
    out.U32(memberCount);
    for (uint32_t i = 0; i < memberCount; ++i) out.U32(memberOffset[i]);
    out.U32(static_cast<uint32_t>(symbolCount));
    for (auto& s : sorted) out.U16(static_cast<uint16_t>(s.second + 1));
    for (auto& s : sorted) out.CString(s.first);
    out.AlignTo(2, '\n');

    MemberHeader(out, "//", "0", longNames.size(), true);
    out.Append(longNames);
    out.AlignTo(2, '\n');

    for (uint32_t i = 0; i < memberCount; ++i) {
        MemberHeader(out, members[i].name, members[i].mode, members[i].data.size(), false);
        out.Append(members[i].data.data(), members[i].data.size());
        out.AlignTo(2, '\n');
    }
    return std::move(out.bytes);
}

// ---------------------------------------------------------------------------------------

struct Input {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
};

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {
        {"exports_100k.dll", [] { return ExportsDll(100000); }},
        {"exports_10k.dll", [] { return ExportsDll(10000); }},
        {"pdata_100k.exe", [] { return PdataImage(100000); }},
        {"pdata_10k.exe", [] { return PdataImage(10000); }},
        {"symbols_1m.obj", [] { return BigObject(1000000, 60000); }},
        {"symbols_100k.obj", [] { return BigObject(100000, 6000); }},
        {"archive_20k.lib", [] { return ImportLibrary(20000); }},
        {"archive_2k.lib", [] { return ImportLibrary(2000); }},
        {"hex_256m.exe", [] { return HexImage(256u << 20); }},
        {"hex_32m.exe", [] { return HexImage(32u << 20); }},
    };
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [NAME...]\ninputs:", argv[0]);
        for (const Input& in : Inputs()) std::fprintf(stderr, " %s", in.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<std::string> wanted(argv + 2, argv + argc);
    int status = 0;
    for (const Input& in : Inputs()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), in.name) == wanted.end())
            continue;
        std::vector<uint8_t> bytes = in.make();
        std::string path = dir + "/" + in.name;
        if (!WriteFile(path, bytes)) {
            status = 1;
            continue;
        }
        std::printf("%-18s %12zu bytes\n", in.name, bytes.size());
    }
    return status;
}
