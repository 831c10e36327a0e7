"""Prints what pefile reads from an image's resources, one fact a line, in the text forms
of the resource listings: the fixed and string version values, the lines of each manifest,
and the string-table strings, whole (pefile merges the languages of a block)."""
import sys

import pefile

SHOWN_NAMED = {"\t": "\\t", "\n": "\\n", "\r": "\\r"}


def escaped(text, named=True):
    out = []
    for ch in text:
        if named and ch in SHOWN_NAMED:
            out.append(SHOWN_NAMED[ch])
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def manifest_text(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8", "replace")
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    return data.decode("utf-8", "replace")


def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main(path):
    pe = pefile.PE(path)
    for fixed in getattr(pe, "VS_FIXEDFILEINFO", []):
        print("fixed FileVersion " + version(fixed.FileVersionMS, fixed.FileVersionLS))
        print("fixed ProductVersion " + version(fixed.ProductVersionMS, fixed.ProductVersionLS))
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                key = table.LangID.decode("utf-8", "replace")
                for k, v in table.entries.items():
                    print("string %s %s: %s" % (escaped(key), escaped(k.decode("utf-8", "replace")),
                                                escaped(v.decode("utf-8", "replace"))))
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for type_entry in resources.entries if resources else []:
        if type_entry.id not in (6, 24) or not hasattr(type_entry, "directory"):
            continue
        for name_entry in type_entry.directory.entries:
            if not hasattr(name_entry, "directory"):
                continue
            if type_entry.id == 6:
                for sid, text in sorted(getattr(name_entry.directory, "strings", {}).items()):
                    print("stringid %04X: %s" % (sid, escaped(text)))
                continue
            for lang_entry in name_entry.directory.entries:
                data = pe.get_data(lang_entry.data.struct.OffsetToData, lang_entry.data.struct.Size)
                lines = manifest_text(data).split("\n")
                if lines and lines[-1] == "":
                    lines.pop()
                for line in lines:
                    print("manifest " + escaped(line[:-1] if line.endswith("\r") else line, False))


if __name__ == "__main__":
    main(sys.argv[1])
