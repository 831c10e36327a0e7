// Version information: a tree of blocks, each a length, a value length, a type, a UTF-16
// key and a value, its children following at 32-bit boundaries.
#include "resources/version_info.h"

#include <algorithm>
#include <string>

#include "common/name_tables.h"
#include "resources/resource_reader.h"
#include "resources/resource_text.h"

namespace tarsel {
namespace {

struct VS_FIXEDFILEINFO {
    le32 dwSignature;
    le32 dwStrucVersion;
    le32 dwFileVersionMS;
    le32 dwFileVersionLS;
    le32 dwProductVersionMS;
    le32 dwProductVersionLS;
    le32 dwFileFlagsMask;
    le32 dwFileFlags;
    le32 dwFileOS;
    le32 dwFileType;
    le32 dwFileSubtype;
    le32 dwFileDateMS;
    le32 dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr NamedValue kFileFlagNames[] = {
    {0x01, "DEBUG"},        {0x02, "PRERELEASE"},   {0x04, "PATCHED"},
    {0x08, "PRIVATEBUILD"}, {0x10, "INFOINFERRED"}, {0x20, "SPECIALBUILD"},
};

constexpr NamedValue kFileOsNames[] = {
    {0x00000, "UNKNOWN"},       {0x10000, "DOS"},           {0x20000, "OS216"},
    {0x30000, "OS232"},         {0x40000, "NT"},            {0x50000, "WINCE"},
    {0x00001, "WINDOWS16"},     {0x00002, "PM16"},          {0x00003, "PM32"},
    {0x00004, "WINDOWS32"},     {0x10001, "DOS_WINDOWS16"}, {0x10004, "DOS_WINDOWS32"},
    {0x20002, "OS216_PM16"},    {0x30003, "OS232_PM32"},    {0x40004, "NT_WINDOWS32"},
};

constexpr uint32_t kFileTypeDriver = 3;
constexpr uint32_t kFileTypeFont = 4;

constexpr NamedValue kFileTypeNames[] = {
    {0, "UNKNOWN"}, {1, "APP"}, {2, "DLL"}, {3, "DRV"}, {4, "FONT"}, {5, "VXD"}, {7, "STATIC_LIB"},
};

constexpr NamedValue kDriverSubtypeNames[] = {
    {0, "UNKNOWN"},     {1, "PRINTER"},      {2, "KEYBOARD"}, {3, "LANGUAGE"},
    {4, "DISPLAY"},     {5, "MOUSE"},        {6, "NETWORK"},  {7, "SYSTEM"},
    {8, "INSTALLABLE"}, {9, "SOUND"},        {10, "COMM"},    {11, "INPUTMETHOD"},
    {12, "VERSIONED_PRINTER"},
};

constexpr NamedValue kFontSubtypeNames[] = {
    {0, "UNKNOWN"}, {1, "RASTER"}, {2, "VECTOR"}, {3, "TRUETYPE"},
};

constexpr uint16_t kTextValue = 1;
constexpr uint64_t kBlockHeaderSize = 6;

// One block: where it lies, its key, and where its value and its children start.
struct VersionBlock {
    uint64_t end = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::string key;
    uint64_t value = 0;
    uint64_t valueEnd = 0;
    uint64_t children = 0;
    bool complete = true;  // false when its length runs past its parent or the data
};

// Reads the block at `start` inside its parent, which ends at `parentEnd`. False when its
// header does not fit or its length is too short to hold one (a walk would stand still).
bool ReadBlock(ByteView data, uint64_t start, uint64_t parentEnd, VersionBlock& b) {
    ByteView parent = data.Sub(0, parentEnd);
    ResourceReader r(parent, start);
    uint16_t length;
    if (!r.Word(length) || !r.Word(b.valueLength) || !r.Word(b.type)) return false;
    if (length < kBlockHeaderSize) return false;
    b.end = start + length;
    if (b.end > parent.size()) {
        b.end = parent.size();
        b.complete = false;
    }
    ResourceReader key(data.Sub(0, b.end), start + kBlockHeaderSize);
    b.complete &= key.String(b.key);
    uint64_t valueBytes = b.type == kTextValue ? 2 * uint64_t{b.valueLength} : b.valueLength;
    b.value = std::min(Align4(key.pos()), b.end);
    b.valueEnd = std::min(b.value + valueBytes, b.end);
    b.children = std::min(Align4(b.valueEnd), b.end);
    return true;
}

// Calls f(child) for each child block of `parent`; false after the note when one is
// damaged or the parent runs past the data.
template <class F>
bool ForEachChild(Report& out, ByteView data, const VersionBlock& parent, F&& f) {
    uint64_t pos = parent.children;
    while (pos + kBlockHeaderSize <= parent.end) {
        VersionBlock child;
        if (!ReadBlock(data, pos, parent.end, child)) {
            out.Truncated();
            return false;
        }
        if (!f(child)) return false;
        if (!child.complete) {
            out.Truncated();
            return false;
        }
        pos = Align4(child.end);
    }
    return true;
}

void NamedField(Report& out, const char* key, const char* label, uint32_t value,
                std::span<const NamedValue> names) {
    const char* name = NameOf(names, value, nullptr);
    if (name) {
        out.LabelField(key, Value::Enum(value, name), label, "%08X (%s)\n", value, name);
    } else {
        out.LabelField(key, Value::Enum(value, nullptr), label, "%08X\n", value);
    }
}

void VersionField(Report& out, const char* msKey, const char* lsKey, const char* label,
                  uint32_t ms, uint32_t ls) {
    out.Datum(msKey, Value::Uint(ms));
    out.Datum(lsKey, Value::Uint(ls));
    out.LabelText(label, "%u.%u.%u.%u\n", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

void PrintFixedInfo(Report& out, const VS_FIXEDFILEINFO& f) {
    out.Datum("signature", Value::Uint(f.dwSignature));
    out.Datum("struc_version", Value::Uint(f.dwStrucVersion));
    VersionField(out, "file_version_ms", "file_version_ls", "FileVersion:", f.dwFileVersionMS,
                 f.dwFileVersionLS);
    VersionField(out, "product_version_ms", "product_version_ls", "ProductVersion:",
                 f.dwProductVersionMS, f.dwProductVersionLS);
    uint32_t flags = f.dwFileFlags;
    std::string names;
    ForEachSetFlag(kFileFlagNames, flags & f.dwFileFlagsMask, [&](const char* name) {
        names += names.empty() ? " (" : " ";
        names += name;
    });
    out.Datum("file_flags_mask", Value::Uint(f.dwFileFlagsMask));
    out.LabelField("file_flags", Value::Flags(flags, kFileFlagNames), "FileFlags:", "%08X%s%s\n",
                   flags, names.c_str(), names.empty() ? "" : ")");
    NamedField(out, "file_os", "FileOS:", f.dwFileOS, kFileOsNames);
    NamedField(out, "file_type", "FileType:", f.dwFileType, kFileTypeNames);
    std::span<const NamedValue> subtypes;
    if (f.dwFileType == kFileTypeDriver) subtypes = kDriverSubtypeNames;
    if (f.dwFileType == kFileTypeFont) subtypes = kFontSubtypeNames;
    NamedField(out, "file_subtype", "FileSubtype:", f.dwFileSubtype, subtypes);
    out.Datum("file_date_ms", Value::Uint(f.dwFileDateMS));
    out.Datum("file_date_ls", Value::Uint(f.dwFileDateLS));
    out.LabelText("FileDate:", "%08X%08X\n", f.dwFileDateMS.value(), f.dwFileDateLS.value());
}

std::string Escaped(std::string_view utf8) {
    std::string out;
    AppendEscapedText(out, utf8);
    return out;
}

// The strings of one StringTable block: its `key`, and its strings as the list
// "children", each with its `key` and `value`.
bool PrintStringTable(Report& out, ByteView data, const VersionBlock& table) {
    out.Field("key", Value::FileText(table.key), "  StringFileInfo %s:\n",
              Escaped(table.key).c_str());
    auto strings = out.List("children");
    return ForEachChild(out, data, table, [&](const VersionBlock& s) {
        // The value runs to the first zero unit or to the end of the block: value lengths
        // are counted in bytes by some producers and in characters by others.
        std::string value;
        ResourceReader(data.Sub(0, s.end), s.value).String(value);
        auto item = out.Item();
        out.Field("key", Value::FileText(s.key), "    %s: ", Escaped(s.key).c_str());
        out.Field("value", Value::FileText(value), "%s\n", Escaped(value).c_str());
        return true;
    });
}

// A Var block: its `key`, and for "Translation" the list "translations" of its language
// and code page pairs.
bool PrintTranslations(Report& out, ByteView data, const VersionBlock& var) {
    out.Datum("key", Value::FileText(var.key));
    if (var.key != "Translation") return true;
    out.Raw("  Translation:");
    {
        auto list = out.List("translations");
        ResourceReader r(data.Sub(0, var.valueEnd), var.value);
        uint16_t language, codePage;
        while (r.Word(language) && r.Word(codePage)) {
            auto item = out.Item();
            out.Field("language", Value::Uint(language), " %04X/", language);
            out.Field("code_page", Value::Uint(codePage), "%04X", codePage);
        }
    }
    out.Raw("\n");
    return true;
}

}  // namespace

void PrintVersionInfo(Report& out, const ResourceBytes& resource) {
    ByteView data = resource.bytes;
    VersionBlock root;
    if (!ReadBlock(data, 0, data.size(), root)) {
        out.Truncated();
        return;
    }
    out.Datum("key", Value::FileText(root.key));
    if (root.valueEnd > root.value) {
        const auto* fixed = data.Sub(0, root.valueEnd).At<VS_FIXEDFILEINFO>(root.value);
        if (!fixed) {
            out.Truncated();
            return;
        }
        auto block = out.Block("fixed_file_info");
        PrintFixedInfo(out, *fixed);
    }
    bool whole;
    {
        auto children = out.List("children");
        whole = ForEachChild(out, data, root, [&](const VersionBlock& info) {
            auto item = out.Item();
            out.Datum("key", Value::FileText(info.key));
            if (info.key == "StringFileInfo") {
                auto tables = out.List("children");
                return ForEachChild(out, data, info, [&](const VersionBlock& table) {
                    auto tableItem = out.Item();
                    return PrintStringTable(out, data, table);
                });
            }
            if (info.key == "VarFileInfo") {
                auto vars = out.List("children");
                return ForEachChild(out, data, info, [&](const VersionBlock& var) {
                    auto varItem = out.Item();
                    return PrintTranslations(out, data, var);
                });
            }
            return true;
        });
    }
    if (whole && !root.complete) out.Truncated();
}

}  // namespace tarsel
