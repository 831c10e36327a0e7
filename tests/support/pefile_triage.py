"""Prints what pefile finds of the triage facts of images, one fact a line, for the files
named on standard input (one path a line): `FACT PATH VALUE...`. FACT is one of
  imphash   get_imphash() ("-" when it is empty);
  rich      get_rich_header_hash() ("-" when there is no Rich header);
  overlay   get_overlay_data_start_offset() and the bytes after it ("-" for none);
  section   the section's number (from 1), get_entropy() and get_hash_md5().
The first argument chooses the facts; files that pefile refuses are named with `error`."""
import multiprocessing
import sys

import pefile


def facts(job):
    fact, path = job
    out = []
    try:
        pe = pefile.PE(path, fast_load=True)
    except pefile.PEFormatError as e:
        return ["error %s %s" % (path, str(e).replace("\n", " "))]
    if fact == "imphash":
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
        out.append("imphash %s %s" % (path, pe.get_imphash() or "-"))
    elif fact == "rich":
        # The hash is kept by the full parse only; files without the header need none.
        if pe.parse_rich_header():
            pe = pefile.PE(path)
        out.append("rich %s %s" % (path, pe.get_rich_header_hash() or "-"))
    elif fact == "overlay":
        start = pe.get_overlay_data_start_offset()
        if start is None:
            out.append("overlay %s -" % path)
        else:
            out.append("overlay %s %d %d" % (path, start, len(pe.__data__) - start))
    elif fact == "section":
        for i, s in enumerate(pe.sections, 1):
            out.append("section %s %d %.6f %s" % (path, i, s.get_entropy(), s.get_hash_md5()))
    pe.close()
    return out


def main(fact):
    paths = [line.rstrip("\n") for line in sys.stdin if line.strip()]
    jobs = [(fact, p) for p in paths]
    # Section entropy is the slow fact (pure Python over every byte): a few processes.
    if fact == "section" and len(jobs) > 8:
        with multiprocessing.Pool(4) as pool:
            results = pool.map(facts, jobs, chunksize=4)
    else:
        results = map(facts, jobs)
    for lines in results:
        for line in lines:
            print(line)


if __name__ == "__main__":
    main(sys.argv[1])
