#!/usr/bin/env python3
"""Compares the facts of tarsel --json documents with another account of the same files.

  json_facts.py text JSONL TEXT
      JSONL holds one document, TEXT the text report of the same file under the same
      switches: machine, file time stamp, entry point, image base, sections (name, virtual
      size, raw size), imports (DLL and function names or ordinals) and exports (ordinal,
      RVA, name) must agree.
  json_facts.py peers JSONL LIST [READOBJ]
      JSONL holds one document per file named in LIST (one path a line, same order): the
      same facts and the load configuration against pefile, and, with READOBJ (the path of
      llvm-readobj), against llvm-readobj --file-headers --sections --coff-imports
      --coff-exports --coff-load-config.

Prints one "differs: FILE: WHAT: ours X, theirs Y" line per disagreement and, last, a line
"compared ...". Exits 1 on a disagreement, 77 when a peer is missing (a skip), else 0."""
import json
import re
import subprocess
import sys


def raw(obj, key):
    """The bytes of a text field as the file holds them."""
    if obj.get(key + "_hex") is not None:
        return bytes.fromhex(obj[key + "_hex"])
    value = obj.get(key)
    return None if value is None else value.encode("utf-8")


def shown(obj, key):
    """A name as the text report shows it (demangled where the document says so)."""
    if obj.get("demangled") is not None:
        return obj["demangled"]
    return obj.get(key)


class Tally:
    def __init__(self):
        self.facts = 0
        self.differences = []

    def check(self, where, what, ours, theirs):
        self.facts += 1
        if ours != theirs:
            self.differences.append("differs: %s: %s: ours %r, theirs %r" % (where, what, ours, theirs))


def our_facts(doc):
    """The facts of a document, in the forms the peers give them."""
    f = {}
    fh = doc.get("file_header")
    if fh:
        f["machine"] = fh["machine"]["value"]
        f["time_date_stamp"] = fh["time_date_stamp"]["value"]
    oh = doc.get("optional_header")
    if oh:
        f["entry_point"] = oh.get("address_of_entry_point")
        f["image_base"] = oh.get("image_base")
    f["sections"] = [(raw(s, "name"), s.get("virtual_size"), s["size_of_raw_data"])
                     for s in doc.get("sections", [])]
    imports = []
    for d in doc.get("imports", []):
        names = []
        for fn in d.get("functions", []):
            names.append(("ordinal", fn["ordinal"]) if "ordinal" in fn else ("name", raw(fn, "name")))
        imports.append((raw(d, "dll"), names))
    f["imports"] = imports
    exports = set()
    rvas = {}
    for fn in (doc.get("exports") or {}).get("functions", []):
        rvas[fn["ordinal"]] = fn["rva"]
        for n in [fn] + fn.get("other_names", []):
            if n.get("name") is not None:
                exports.add((fn["ordinal"], raw(n, "name")))
    f["exports"] = exports
    f["export_rvas"] = rvas
    f["load_config"] = {k: (v["value"] if isinstance(v, dict) else v)
                        for k, v in (doc.get("load_config") or {}).items()}
    return f


# ---- the text report ----

def text_facts(text):
    f = {"sections": [], "imports": [], "exports": [], "export_rvas": {}}
    lines = text.split("\n")
    mode = None
    dll = None
    for i, line in enumerate(lines):
        m = re.match(r"  Machine:\s+([0-9A-F]{4}) \((.*)\)$", line)
        if m and "machine" not in f:
            f["machine"] = int(m.group(1), 16)
        m = re.match(r"  TimeDateStamp:\s+([0-9A-F]{8}) -> ", line)
        if m and "time_date_stamp" not in f:
            f["time_date_stamp"] = int(m.group(1), 16)
        m = re.match(r"  entrypoint RVA\s+([0-9A-F]+)$", line)
        if m:
            f["entry_point"] = int(m.group(1), 16)
        m = re.match(r"  image base\s+([0-9A-F]+)$", line)
        if m:
            f["image_base"] = int(m.group(1), 16)
        m = re.match(r"  [0-9A-F]{2} (.{8}) +(?:\((.*)\)  )?VirtSize: ([0-9A-F]{8})  VirtAddr:", line)
        if m:
            size = re.match(r"    raw data offs:\s+[0-9A-F]{8}  raw data size: ([0-9A-F]{8})", lines[i + 1])
            f["sections"].append((m.group(1).rstrip(" "), int(m.group(3), 16), int(size.group(1), 16)))
            f.setdefault("long_names", []).append(m.group(2))
        if line == "Imports Table:":
            mode = "imports"
            continue
        if line == "exports table:":
            mode = "exports"
            continue
        if mode == "imports":
            # A descriptor: the DLL's line after a blank line, its fields, the heading, then
            # one line per entry ("  %4u  name", "  %4u" for an ordinal) up to a blank line.
            previous = lines[i - 1]
            if line.startswith("  ") and not line.startswith("   ") and (previous == "" or previous == "Imports Table:") and dll is None:
                dll = [line[2:], None]
                f["imports"].append(dll)
            elif dll is not None and line == "  Ordn  Name":
                dll[1] = []
            elif dll is not None and dll[1] is not None and line.startswith("  "):
                number = line[2:6].strip()
                entry = line[8:].split(" (Bound to:")[0]
                if len(line) == 6 and number.isdigit():
                    dll[1].append(("ordinal", int(number)))
                else:
                    dll[1].append(("name", entry))
            elif line == "":
                dll = None
            elif not line.startswith(" "):
                mode = None
        if mode == "exports":
            m = re.match(r"  ([0-9A-F]{8})  ([ 0-9]{4})  (.*)$", line)
            if m:
                ordinal = int(m.group(2))
                f["export_rvas"][ordinal] = int(m.group(1), 16)
                name = m.group(3).split(" (forwarder -> ")[0]
                if name:
                    f["exports"].append((ordinal, name))
            elif line and not line.startswith(" "):
                mode = None
    return f


def compare_text(jsonl, textfile):
    doc = json.loads(open(jsonl, encoding="utf-8").readline())
    theirs = text_facts(open(textfile, encoding="utf-8", errors="replace").read())
    t = Tally()
    where = doc["file"]["path"]
    ours = our_facts(doc)
    for key in ["machine", "time_date_stamp", "entry_point", "image_base"]:
        if key in theirs or key in ours:
            t.check(where, key, ours.get(key), theirs.get(key))
    t.check(where, "sections", [(n.decode("utf-8", "replace"), v, r) for n, v, r in ours["sections"]],
            theirs["sections"])
    t.check(where, "long section names", [s.get("long_name") for s in doc.get("sections", [])],
            theirs.get("long_names", []))
    # The text shows import names as presented (demangled with --modern).
    shown_imports = []
    for d in doc.get("imports", []):
        names = []
        for fn in d.get("functions", []):
            names.append(("ordinal", fn["ordinal"]) if "ordinal" in fn else ("name", shown(fn, "name")))
        shown_imports.append([d.get("dll"), names])
    t.check(where, "imports", shown_imports, theirs["imports"])
    shown_exports = []
    for fn in (doc.get("exports") or {}).get("functions", []):
        if fn.get("name") is not None:
            shown_exports.append((fn["ordinal"], shown(fn, "name")))
    t.check(where, "exports", shown_exports, theirs["exports"])
    t.check(where, "export RVAs", ours["export_rvas"], theirs["export_rvas"])
    imports = sum(len(d[1]) for d in theirs["imports"])
    for line in t.differences:
        print(line)
    print("compared %d facts of %s (%d sections, %d imports, %d exports)" %
          (t.facts, where, len(theirs["sections"]), imports, len(theirs["exports"])))
    return 1 if t.differences else 0


# ---- pefile ----

PEFILE_LOAD_CONFIG = {
    "size": "Size", "time_date_stamp": "TimeDateStamp", "security_cookie": "SecurityCookie",
    "se_handler_table": "SEHandlerTable", "se_handler_count": "SEHandlerCount",
    "guard_cf_check_function_pointer": "GuardCFCheckFunctionPointer",
    "guard_cf_dispatch_function_pointer": "GuardCFDispatchFunctionPointer",
    "guard_cf_function_table": "GuardCFFunctionTable", "guard_cf_function_count": "GuardCFFunctionCount",
    "guard_flags": "GuardFlags", "lock_prefix_table": "LockPrefixTable", "edit_list": "EditList",
    "process_heap_flags": "ProcessHeapFlags", "virtual_memory_threshold": "VirtualMemoryThreshold",
}


def pefile_facts(path):
    import pefile
    try:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(directories=[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"],
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]])
    except Exception as e:  # a file pefile does not take: nothing to compare
        return {"error": str(e)}
    f = {"machine": pe.FILE_HEADER.Machine, "time_date_stamp": pe.FILE_HEADER.TimeDateStamp,
         "entry_point": pe.OPTIONAL_HEADER.AddressOfEntryPoint, "image_base": pe.OPTIONAL_HEADER.ImageBase}
    f["sections"] = [(s.Name.split(b"\0")[0], s.Misc_VirtualSize, s.SizeOfRawData) for s in pe.sections]
    if hasattr(pe, "DIRECTORY_ENTRY_IMPORT"):
        f["imports"] = [(d.dll, [("ordinal", i.ordinal) if i.import_by_ordinal else ("name", i.name)
                                 for i in d.imports]) for d in pe.DIRECTORY_ENTRY_IMPORT]
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        f["exports"] = {(e.ordinal, e.name) for e in pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name}
        f["export_rvas"] = {e.ordinal: e.address for e in pe.DIRECTORY_ENTRY_EXPORT.symbols}
    if hasattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG"):
        s = pe.DIRECTORY_ENTRY_LOAD_CONFIG.struct
        f["load_config"] = {ours: getattr(s, theirs) for ours, theirs in PEFILE_LOAD_CONFIG.items()
                            if hasattr(s, theirs)}
    return f


# ---- llvm-readobj ----

READOBJ_LOAD_CONFIG = {
    "Size": "size", "SecurityCookie": "security_cookie", "SEHandlerTable": "se_handler_table",
    "SEHandlerCount": "se_handler_count", "GuardCFCheckFunction": "guard_cf_check_function_pointer",
    "GuardCFCheckDispatch": "guard_cf_dispatch_function_pointer",
    "GuardCFFunctionTable": "guard_cf_function_table", "GuardCFFunctionCount": "guard_cf_function_count",
    "GuardFlags": "guard_flags", "EditList": "edit_list", "LockPrefixTable": "lock_prefix_table",
    "GuardEHContinuationTable": "guard_eh_continuation_table",
    "GuardEHContinuationCount": "guard_eh_continuation_count",
}


def readobj_facts(readobj, paths):
    """path -> facts, for the files llvm-readobj reads without an error. It stops at the
    first file it cannot read: that one is left out and the run goes on after it."""
    facts = {}
    while paths:
        run = subprocess.run([readobj, "--file-headers", "--sections", "--coff-imports",
                              "--coff-exports", "--coff-load-config"] + paths, capture_output=True)
        facts.update(readobj_output_facts(run.stdout))
        failed = re.search(rb"error: '(.*?)': ", run.stderr)
        if run.returncode == 0 or not failed:
            break
        bad = failed.group(1).decode("utf-8", "surrogateescape")
        facts.pop(bad, None)
        paths = paths[paths.index(bad) + 1:] if bad in paths else []
    return facts


def readobj_output_facts(out):
    facts = {}
    current = None
    section = None
    block = None
    for line in out.decode("utf-8", "surrogateescape").split("\n"):
        m = re.match(r"^File: (.*)$", line)
        if m:
            current = {"sections": [], "imports": [], "exports": set(), "export_rvas": {}, "load_config": {}}
            facts[m.group(1)] = current
            block = None
            continue
        if current is None:
            continue
        s = line.strip()
        if line.startswith("ImageFileHeader {"):
            block = "header"
        elif line.startswith("ImageOptionalHeader {"):
            block = "optional"
        elif line.startswith("Import {"):
            block = "import"
            current["imports"].append([None, []])
        elif line.startswith("Export {"):
            block = "export"
            current["_export"] = {}
        elif line.startswith("LoadConfig ["):
            block = "loadconfig"
        elif line.startswith("Sections ["):
            block = "sections"
        elif line in ("}", "]"):
            if block == "export":
                e = current.pop("_export")
                if "Ordinal" in e:
                    current["export_rvas"][int(e["Ordinal"])] = int(e.get("RVA", "0"), 0)
                    if e.get("Name"):
                        current["exports"].add((int(e["Ordinal"]), e["Name"].encode("utf-8", "surrogateescape")))
            block = None
        elif block == "header":
            m = re.match(r"Machine: .*\((0x[0-9A-F]+)\)$", s)
            if m:
                current["machine"] = int(m.group(1), 16)
            m = re.match(r"TimeDateStamp: .*\((0x[0-9A-F]+)\)$", s)
            if m:
                current["time_date_stamp"] = int(m.group(1), 16)
        elif block == "optional":
            m = re.match(r"AddressOfEntryPoint: (0x[0-9A-F]+)$", s)
            if m:
                current["entry_point"] = int(m.group(1), 16)
            m = re.match(r"ImageBase: (0x[0-9A-F]+)$", s)
            if m:
                current["image_base"] = int(m.group(1), 16)
        elif block == "sections":
            m = re.match(r"Name: (.*?) \(([0-9A-F ]+)\)$", s)
            if m:
                name = bytes.fromhex(m.group(2).replace(" ", "")).split(b"\0")[0]
                section = [name, None, None]
                current["sections"].append(section)
            m = re.match(r"VirtualSize: (0x[0-9A-F]+)$", s)
            if m:
                section[1] = int(m.group(1), 16)
            m = re.match(r"RawDataSize: ([0-9]+)$", s)
            if m:
                section[2] = int(m.group(1))
        elif block == "import":
            m = re.match(r"Name: (.*)$", s)
            if m:
                current["imports"][-1][0] = m.group(1).encode("utf-8", "surrogateescape")
            m = re.match(r"Symbol: (.*) \((\d+)\)$", s)
            if m:
                name = m.group(1)
                current["imports"][-1][1].append(
                    ("name", name.encode("utf-8", "surrogateescape")) if name else ("ordinal", int(m.group(2))))
        elif block == "export":
            m = re.match(r"(\w+): (.*)$", s)
            if m:
                current["_export"][m.group(1)] = m.group(2)
        elif block == "loadconfig":
            m = re.match(r"(\w+): (?:.*\()?((?:0x)?[0-9A-F]+)\)?$", s)
            if m and m.group(1) in READOBJ_LOAD_CONFIG:
                current["load_config"][READOBJ_LOAD_CONFIG[m.group(1)]] = int(m.group(2), 0)
    for f in facts.values():
        f["sections"] = [tuple(s) for s in f["sections"]]
        f["imports"] = [tuple(d) for d in f["imports"]]
        if not f["load_config"]:
            del f["load_config"]
    return facts


def compare_facts(t, where, ours, theirs, peer, keys):
    for key in keys:
        if key not in theirs:
            continue
        o = ours.get(key)
        th = theirs[key]
        if key == "load_config":
            o = {k: v for k, v in (o or {}).items() if k in th}
            th = {k: v for k, v in th.items() if k in o}
        if key == "imports":
            th = [(d, names) for d, names in th]
            o = [(d, names) for d, names in (o or [])]
        if key == "export_rvas":
            # Unused slots (RVA 0) are listed by llvm-readobj and pefile, not by the report.
            th = {k: v for k, v in th.items() if v != 0}
            o = {k: v for k, v in (o or {}).items() if v != 0}
        t.check(where, "%s (%s)" % (key, peer), o, th)


def compare_peers(jsonl, listfile, readobj=None):
    try:
        import pefile  # noqa: F401
    except ImportError:
        print("python3-pefile is not installed")
        return 77
    paths = [p for p in open(listfile, encoding="utf-8").read().split("\n") if p]
    docs = [json.loads(line) for line in open(jsonl, encoding="utf-8")]
    if len(docs) != len(paths):
        print("differs: %d documents for %d files" % (len(docs), len(paths)))
        return 1
    theirs_readobj = {}
    if readobj:
        for i in range(0, len(paths), 100):
            theirs_readobj.update(readobj_facts(readobj, paths[i:i + 100]))
    t = Tally()
    checked = {"pefile": 0, "llvm-readobj": 0}
    keys = ["machine", "time_date_stamp", "entry_point", "image_base", "sections", "imports",
            "exports", "export_rvas", "load_config"]
    for path, doc in zip(paths, docs):
        if doc.get("file", {}).get("path") != path:
            t.check(path, "document order", doc.get("file", {}).get("path"), path)
            continue
        if doc.get("kind") != "image" or not doc.get("complete"):
            continue  # damaged or not an image: the peers disagree among themselves there
        ours = our_facts(doc)
        p = pefile_facts(path)
        if "error" not in p:
            checked["pefile"] += 1
            compare_facts(t, path, ours, p, "pefile", keys)
        if path in theirs_readobj:
            checked["llvm-readobj"] += 1
            compare_facts(t, path, ours, theirs_readobj[path], "llvm-readobj", keys)
    for line in t.differences:
        print(line)
    print("compared %d facts: %d images with pefile, %d with llvm-readobj; %d differ" %
          (t.facts, checked["pefile"], checked["llvm-readobj"], len(t.differences)))
    return 1 if t.differences else 0


def main():
    if sys.argv[1] == "text":
        return compare_text(sys.argv[2], sys.argv[3])
    return compare_peers(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None)


sys.exit(main())
