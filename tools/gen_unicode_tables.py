#!/usr/bin/env python3
"""Writes extract/unicode_tables.{h,cpp}: the Unicode property, decomposition and composition
tables.

General category, canonical combining class, bidi class, East Asian width, decompositions and the
primary composites come from the running interpreter's `unicodedata` module, which must carry UCD 16.0.0. Script and
line-break class come from Debian's unicode-data files (a later version): only code points that
UCD 16.0.0 assigns take their values from there, every other one gets Unknown / XX.

Usage: gen_unicode_tables.py [output_dir]   (default: extract/ beside this script's folder)
"""
import collections
import os
import sys
import unicodedata

UCD_VERSION = "16.0.0"
UNICODE_DATA_DIR = "/usr/share/unicode"
UNICODE_DATA_VERSION = "17.0.0"  # of the Scripts.txt and LineBreak.txt read
MAX_CODE_POINT = 0x110000
HANGUL_FIRST, HANGUL_LAST = 0xAC00, 0xD7A3

GENERAL_CATEGORIES = ["Cc", "Cf", "Cn", "Co", "Cs", "Ll", "Lm", "Lo", "Lt", "Lu", "Mc", "Me", "Mn",
                      "Nd", "Nl", "No", "Pc", "Pd", "Pe", "Pf", "Pi", "Po", "Ps", "Sc", "Sk", "Sm",
                      "So", "Zl", "Zp", "Zs"]
BIDI_CLASSES = ["L", "LRE", "LRO", "R", "AL", "RLE", "RLO", "PDF", "EN", "ES", "ET", "AN", "CS",
                "NSM", "BN", "B", "S", "WS", "ON", "LRI", "RLI", "FSI", "PDI"]
EAST_ASIAN_WIDTHS = ["N", "A", "H", "W", "F", "Na"]
DECOMPOSITION_TYPES = ["", "canonical", "font", "noBreak", "initial", "medial", "final", "isolated",
                       "circle", "super", "sub", "vertical", "wide", "narrow", "small", "square",
                       "fraction", "compat"]
# Fixed script numbers; the others fill the remaining numbers in alphabetical order.
FIXED_SCRIPTS = {"Common": 0, "Inherited": 40, "Unknown": 102}


def read_ranges(path):
    """Yields (first, last, value) from a UCD property file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            points, value = (part.strip() for part in line.split(";")[:2])
            first, _, last = points.partition("..")
            yield int(first, 16), int(last or first, 16), value


def property_from_file(path, assigned, default):
    with open(path, encoding="utf-8") as f:
        first_line = f.readline()
    expected = "-%s.txt" % UNICODE_DATA_VERSION
    if expected not in first_line:
        sys.exit("gen_unicode_tables: %s is not version %s" % (path, UNICODE_DATA_VERSION))
    values = [default] * MAX_CODE_POINT
    for first, last, value in read_ranges(path):
        for cp in range(first, last + 1):
            if assigned[cp]:
                values[cp] = value
    return values


def script_numbers(used):
    numbers = dict(FIXED_SCRIPTS)
    free = (n for n in range(256) if n not in FIXED_SCRIPTS.values())
    for name in sorted(used - FIXED_SCRIPTS.keys()):
        numbers[name] = next(free)
    return numbers


def dedupe_blocks(values, block_size):
    """Splits values into blocks of block_size; returns (block number per block, distinct blocks)."""
    index = {}
    blocks = []
    numbers = []
    for start in range(0, len(values), block_size):
        block = tuple(values[start:start + block_size])
        if block not in index:
            index[block] = len(blocks)
            blocks.append(block)
        numbers.append(index[block])
    return numbers, blocks


def three_level_trie(values, shift1, bits2, bits3):
    """values per code point -> (stage1, stage2, stage3) as in the lookup code."""
    numbers3, blocks3 = dedupe_blocks(values, 1 << bits3)
    numbers2, blocks2 = dedupe_blocks(numbers3, 1 << bits2)
    assert (1 << (bits2 + bits3)) == (1 << shift1)
    stage2 = [n for block in blocks2 for n in block]
    stage3 = [v for block in blocks3 for v in block]
    return numbers2, stage2, stage3


def decomposition_words(text):
    if not text:
        return None
    parts = text.split()
    kind = "canonical"
    if parts[0].startswith("<"):
        kind = parts.pop(0)[1:-1]
    words = [(len(parts) << 8) | DECOMPOSITION_TYPES.index(kind)]
    for part in parts:
        cp = int(part, 16)
        if cp >= 0x10000:
            cp -= 0x10000
            words += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            words.append(cp)
    return tuple(words)


def primary_composites(chars):
    """(first, second, composite) for every canonical pair mapping that canonical composition
    recombines: a character whose NFC is itself is no composition exclusion. Hangul syllables
    compose by algorithm and are left out. Sorted, for a binary search."""
    pairs = []
    for cp, ch in enumerate(chars):
        if HANGUL_FIRST <= cp <= HANGUL_LAST:
            continue
        text = unicodedata.decomposition(ch)
        if not text or text.startswith("<"):
            continue
        parts = [int(part, 16) for part in text.split()]
        if len(parts) == 2 and unicodedata.normalize("NFC", ch) == ch:
            pairs.append((parts[0], parts[1], cp))
    return sorted(pairs)


def c_array(ctype, name, values, per_line=16):
    lines = ["extern const %s %s[%d] = {" % (ctype, name, len(values))]
    for start in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[start:start + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    if unicodedata.unidata_version != UCD_VERSION:
        sys.exit("gen_unicode_tables: unicodedata carries UCD %s, need %s"
                 % (unicodedata.unidata_version, UCD_VERSION))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "extract")

    chars = [chr(cp) for cp in range(MAX_CODE_POINT)]
    categories = [unicodedata.category(ch) for ch in chars]
    assigned = [gc != "Cn" for gc in categories]
    scripts = property_from_file(os.path.join(UNICODE_DATA_DIR, "Scripts.txt"), assigned, "Unknown")
    line_breaks = property_from_file(os.path.join(UNICODE_DATA_DIR, "LineBreak.txt"), assigned, "XX")
    line_break_names = sorted(set(line_breaks))
    numbers = script_numbers(set(scripts))

    default_record = (GENERAL_CATEGORIES.index("Cn"), 0, BIDI_CLASSES.index("ON"),
                      EAST_ASIAN_WIDTHS.index("N"), numbers["Unknown"], line_break_names.index("XX"))
    record_index = {default_record: 0}
    records = [default_record]
    record_of = []
    for cp, ch in enumerate(chars):
        gc = categories[cp]
        bidi = unicodedata.bidirectional(ch) if assigned[cp] else "ON"
        record = (GENERAL_CATEGORIES.index(gc), unicodedata.combining(ch),
                  BIDI_CLASSES.index(bidi or "ON"),
                  EAST_ASIAN_WIDTHS.index(unicodedata.east_asian_width(ch)),
                  numbers[scripts[cp]], line_break_names.index(line_breaks[cp]))
        if record not in record_index:
            record_index[record] = len(records)
            records.append(record)
        record_of.append(record_index[record])
    prop1, prop2, prop3 = three_level_trie(record_of, 8, 5, 3)
    assert max(prop1) < 256 and max(prop2) < 65536 and len(records) < 65536

    words = [0]  # offset 0: no decomposition
    word_offset = {}
    decomposition_of = []
    longest = 0
    for cp, ch in enumerate(chars):
        # Hangul syllables decompose by algorithm; UnicodeData.txt lists no mapping for them.
        hangul = HANGUL_FIRST <= cp <= HANGUL_LAST
        entry = None if hangul else decomposition_words(unicodedata.decomposition(ch))
        if entry is None:
            decomposition_of.append(0)
            continue
        longest = max(longest, entry[0] >> 8)
        if entry not in word_offset:
            word_offset[entry] = len(words)
            words.extend(entry)
        decomposition_of.append(word_offset[entry])
    decomp1, decomp2, decomp3 = three_level_trie(decomposition_of, 10, 6, 4)
    assert max(decomp1) < 256 and len(words) < 65536 and longest == 18

    compositions = primary_composites(chars)

    block_scripts = []
    for block in range(256):
        counts = collections.Counter(
            scripts[cp] for cp in range(block << 8, (block + 1) << 8)
            if scripts[cp] not in FIXED_SCRIPTS)
        block_scripts.append(numbers[counts.most_common(1)[0][0]] if counts else 0)

    source = os.path.basename(__file__)
    banner = ("// generated by tools/%s from UCD %s (Python unicodedata) and Debian unicode-data "
              "Scripts.txt, LineBreak.txt — do not edit" % (source, UCD_VERSION))
    enum_lines = []
    for name, number in sorted(numbers.items(), key=lambda item: item[1]):
        enum_lines.append("  kScript%s = %d," % (name.replace("_", ""), number))
    header = "\n".join([
        banner,
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace PelExtract {",
        "",
        "// Script property values.",
        "enum PelScript : int {",
        *enum_lines,
        "};",
        "",
        "inline constexpr int kUnicodeDecompositionMaxLength = %d;" % longest,
        "",
        "// Property records: general category, canonical combining class, bidi class, East Asian",
        "// width, script, line-break class.",
        "extern const std::uint8_t kUnicodePropertyRecords[%d][6];" % len(records),
        "extern const std::uint8_t kUnicodePropertyStage1[%d];" % len(prop1),
        "extern const std::uint16_t kUnicodePropertyStage2[%d];" % len(prop2),
        "extern const std::uint16_t kUnicodePropertyStage3[%d];" % len(prop3),
        "extern const std::uint8_t kUnicodeDecompositionStage1[%d];" % len(decomp1),
        "extern const std::uint16_t kUnicodeDecompositionStage2[%d];" % len(decomp2),
        "extern const std::uint16_t kUnicodeDecompositionStage3[%d];" % len(decomp3),
        "extern const std::uint16_t kUnicodeDecompositionWords[%d];" % len(words),
        "// Most frequent script of each 256-code-point block of the BMP (Common when none).",
        "extern const std::uint8_t kUnicodeBlockScripts[256];",
        "// Primary composites: first, second and composite code point, sorted by the pair.",
        "extern const std::uint32_t kUnicodeCompositions[%d][3];" % len(compositions),
        "",
        "}  // namespace PelExtract",
        "",
    ])
    record_lines = ["extern const std::uint8_t kUnicodePropertyRecords[%d][6] = {" % len(records)]
    for record in records:
        record_lines.append("    {%s}," % ", ".join(str(v) for v in record))
    record_lines.append("};")
    composition_lines = ["extern const std::uint32_t kUnicodeCompositions[%d][3] = {"
                         % len(compositions)]
    for first, second, composite in compositions:
        composition_lines.append("    {%d, %d, %d}," % (first, second, composite))
    composition_lines.append("};")
    body = "\n\n".join([
        c_array("std::uint8_t", "kUnicodePropertyStage1", prop1),
        c_array("std::uint16_t", "kUnicodePropertyStage2", prop2),
        c_array("std::uint16_t", "kUnicodePropertyStage3", prop3),
        c_array("std::uint8_t", "kUnicodeDecompositionStage1", decomp1),
        c_array("std::uint16_t", "kUnicodeDecompositionStage2", decomp2),
        c_array("std::uint16_t", "kUnicodeDecompositionStage3", decomp3),
        c_array("std::uint16_t", "kUnicodeDecompositionWords", words),
        c_array("std::uint8_t", "kUnicodeBlockScripts", block_scripts),
        "\n".join(composition_lines),
    ])
    cpp = "\n".join([
        banner,
        '#include "extract/unicode_tables.h"',
        "",
        "namespace PelExtract {",
        "",
        "// Line-break classes: " + " ".join(line_break_names),
        "\n".join(record_lines),
        "",
        body,
        "",
        "}  // namespace PelExtract",
        "",
    ])
    with open(os.path.join(out_dir, "unicode_tables.h"), "w", encoding="utf-8") as f:
        f.write(header)
    with open(os.path.join(out_dir, "unicode_tables.cpp"), "w", encoding="utf-8") as f:
        f.write(cpp)
    print("unicode tables: %d records, %d/%d/%d property entries, %d decomposition words, "
          "%d compositions"
          % (len(records), len(prop1), len(prop2), len(prop3), len(words), len(compositions)))


if __name__ == "__main__":
    main()
