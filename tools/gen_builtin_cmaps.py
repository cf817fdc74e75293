#!/usr/bin/env python3
"""Writes pdf_fonts/data/builtin_cmaps_data.cpp: the CID-to-Unicode CMaps and parts of the
Unicode-to-CID CMaps of poppler-data, the identity CMaps, and TrueType-UCS2 built from the
standard Macintosh glyph order (python3-fonttools) through the Adobe Glyph List (aglfn)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cmap_source import read_cmap  # noqa: E402

CMAP_DIR = "/usr/share/poppler/cMap"
GLYPH_LIST = "/usr/share/aglfn/glyphlist.txt"

# Collection -> (last CID kept, expected entry count). Later supplements are cut off.
ADOBE_UCS2 = {"Adobe-CNS1": (19087, 19088), "Adobe-GB1": (30283, 30284),
              "Adobe-Japan1": (23057, 23058), "Adobe-Korea1": (18351, 18076)}
UNI_PREFIX = {"Adobe-CNS1": "UniCNS", "Adobe-GB1": "UniGB", "Adobe-Japan1": "UniJIS", "Adobe-Korea1": "UniKS"}
ROWS = ["Adobe-CNS1-UCS2", "Adobe-GB1-UCS2", "Adobe-Japan1-UCS2", "Adobe-Korea1-UCS2", "Identity-H", "Identity-V",
        "TrueType-UCS2",
        "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V",
        "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V",
        "UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V",
        "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H", "UniKS-UTF16-V"]


class Row:
    def __init__(self, name, base="", entries=None, wmode=0):
        self.name, self.base, self.entries, self.wmode = name, base, entries or {}, wmode


def glyph_list():
    out = {}
    for line in open(GLYPH_LIST, encoding="ascii"):
        if line.strip() and not line.startswith("#"):
            name, codes = line.strip().split(";")
            out[name] = int(codes.split()[0], 16)
    return out


def truetype_row():
    from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
    agl = glyph_list()
    if len(standardGlyphOrder) != 258:
        sys.exit("gen_builtin_cmaps: the standard Macintosh glyph order is not 258 names long")
    entries = {}
    for index, name in enumerate(standardGlyphOrder):
        if index < 3:
            continue  # .notdef, .null and nonmarkingreturn stand for no text
        if name not in agl:
            sys.exit(f"gen_builtin_cmaps: glyph {name} is not in the glyph list")
        entries[index] = [agl[name]]
    for index, want in ((3, 0x20), (36, 0x41), (210, 0xF8FF), (257, 0x111)):
        if entries[index] != [want]:
            sys.exit(f"gen_builtin_cmaps: TrueType-UCS2 index {index} gives {entries[index]}")
    return Row("TrueType-UCS2", entries=entries)


def uni_rows(collection):
    """A Unicode-to-CID CMap pair (UCS2-H, UTF16-H) keeps only the entries in which the two differ:
    what they share is their common base, which is not carried. Vertical and half-width CMaps keep
    their own entries over their named base."""
    prefix, folder = UNI_PREFIX[collection], f"{CMAP_DIR}/{collection}"
    _, ucs2 = read_cmap(f"{folder}/{prefix}-UCS2-H")
    _, utf16 = read_cmap(f"{folder}/{prefix}-UTF16-H")
    rows = {f"{prefix}-UCS2-H": Row(f"{prefix}-UCS2-H", f"{prefix}-X",
                                    {c: v for c, v in ucs2.items() if utf16.get(c) != v}),
            f"{prefix}-UTF16-H": Row(f"{prefix}-UTF16-H", f"{prefix}-X",
                                     {c: v for c, v in utf16.items() if ucs2.get(c) != v})}
    others = ["UCS2-V", "UTF16-V"] + (["UCS2-HW-H", "UCS2-HW-V"] if prefix == "UniJIS" else [])
    for suffix in others:
        name = f"{prefix}-{suffix}"
        base, entries = read_cmap(f"{folder}/{name}")
        rows[name] = Row(name, base or "", entries, 1 if name.endswith("-V") else 0)
    return rows


def adobe_row(collection):
    last, expected = ADOBE_UCS2[collection]
    _, entries = read_cmap(f"{CMAP_DIR}/{collection}/{collection}-UCS2")
    kept = {c: v for c, v in entries.items() if c <= last}
    if len(kept) != expected:
        sys.exit(f"gen_builtin_cmaps: {collection}-UCS2 has {len(kept)} entries, expected {expected}")
    return Row(f"{collection}-UCS2", entries=kept)


def compress(entries):
    """Splits code -> values into runs of consecutive codes with consecutive single values (16-bit
    and extended lists) and one-to-many entries with their value pool."""
    ranges, ext, multi, pool = [], [], [], []
    run = None
    for code in sorted(entries):
        values = entries[code]
        if len(values) > 1:
            multi.append((code, len(pool)))
            pool.extend([len(values)] + values)
            continue
        value = values[0]
        if run and code == run[1] + 1 and value == run[2] + (code - run[0]) and \
                (code <= 0xFFFF and value <= 0xFFFF) == run[3]:
            run[1] = code
            continue
        if run:
            (ranges if run[3] else ext).append(tuple(run[:3]))
        run = [code, code, value, code <= 0xFFFF and value <= 0xFFFF]
    if run:
        (ranges if run[3] else ext).append(tuple(run[:3]))
    return ranges, ext, multi, pool


def write(out_path, rows):
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("// generated by tools/gen_builtin_cmaps.py from /usr/share/poppler/cMap (poppler-data), "
                  "fontTools.ttLib.standardGlyphOrder (python3-fonttools) and /usr/share/aglfn/glyphlist.txt "
                  "(aglfn) — do not edit\n")
        out.write('#include "pdf_fonts/builtin_cmaps.h"\n\nnamespace PelExtract {\nnamespace {\n')
        records = []
        for index, name in enumerate(ROWS):
            row = rows[name]
            ranges, ext, multi, pool = compress(row.entries)
            ident = f"k{index:02d}"
            for suffix, items in (("Ranges", ranges), ("ExtRanges", ext)):
                if items:
                    out.write(f"\n// {name}\nconst PelCMapRange {ident}{suffix}[] = {{\n")
                    cells = [f"{{0x{lo:X}, 0x{hi:X}, 0x{val:X}}}," for lo, hi, val in items]
                    for i in range(0, len(cells), 5):
                        out.write("    " + " ".join(cells[i:i + 5]) + "\n")
                    out.write("};\n")
            if multi:
                out.write(f"\nconst PelCMapMultiRange {ident}Multi[] = {{\n")
                for i in range(0, len(multi), 6):
                    out.write("    " + " ".join(f"{{0x{c:X}, {p}}}," for c, p in multi[i:i + 6]) + "\n")
                out.write("};\n")
                out.write(f"\nconst std::int32_t {ident}Pool[] = {{\n")
                for i in range(0, len(pool), 12):
                    out.write("    " + " ".join(f"0x{v:X}," for v in pool[i:i + 12]) + "\n")
                out.write("};\n")
            def ref(items, suffix):
                return f"{len(items)}, {ident}{suffix}" if items else "0, nullptr"
            records.append(f'    {{"{row.name}", "{row.base}", {ref(ranges, "Ranges")}, {ref(ext, "ExtRanges")}, '
                           f'{ref(multi, "Multi")}, {ref(pool, "Pool")}, {row.wmode}}},')
        out.write("\n}  // namespace\n\nconst PelBuiltinCMap kBuiltinCMaps[] = {\n")
        out.write("\n".join(records) + "\n};\n\n")
        out.write("const PelBuiltinCMapEntry kBuiltinCMapTable[] = {\n")
        for index, name in enumerate(ROWS):
            out.write(f'    {{"{name}", &kBuiltinCMaps[{index}]}},\n')
        out.write("};\n\nconst std::size_t kBuiltinCMapCount = "
                  "sizeof(kBuiltinCMapTable) / sizeof(kBuiltinCMapTable[0]);\n\n}  // namespace PelExtract\n")


def main(out_path):
    rows = {}
    for collection in ADOBE_UCS2:
        rows[f"{collection}-UCS2"] = adobe_row(collection)
        rows.update(uni_rows(collection))
    rows["Identity-H"] = Row("Identity-H", entries={c: [c] for c in range(0x10000)})
    rows["Identity-V"] = Row("Identity-V", "Identity-H", wmode=1)
    rows["TrueType-UCS2"] = truetype_row()
    write(out_path, rows)


if __name__ == "__main__":
    main(sys.argv[1])
