"""Redaction removes every glyph whose ink a renderer draws under the rectangle, where the ink the
module reads could differ from it: TrueType glyphs that the cmap picks while the post table names
another glyph. Each output is judged by pdftotext, PyMuPDF, this module, pdftoppm's and pdfium's
pixels inside the rectangle, and the decoded file."""
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from hand_made_fonts import UNITS_PER_EM, bare_cff_font, tounicode, truetype_font
from independent_readers import (changed_pixels, pdftoppm_gray, pymupdf_text, qpdf_uncompressed,
                                 renderers_gray)

Document = pellura_core.Document

DARK = 128


def dark_pixels(width, pixel, rect):
    """Dark pixels strictly inside a display-space rectangle (a pixel is a point at 72 dpi)."""
    x0, y0, x1, y1 = (int(round(v)) for v in rect)
    return sum(1 for y in range(y0 + 1, y1 - 1) for x in range(x0 + 1, x1 - 1)
               if pixel(x, y) < DARK)


def pdftoppm_dark(path, rect):
    width, _, data = pdftoppm_gray(path)
    return dark_pixels(width, lambda x, y: data[y * width + x], rect)


def pdfium_dark(pdf, rect):
    page = Document(pdf).render_page(0)
    samples, stride = bytes(page["samples"]), page["stride"]
    return dark_pixels(page["width"], lambda x, y: samples[y * stride + 4 * x], rect)


def spellings(shown):
    """Shown bytes as a literal string and as a hexadecimal one."""
    return [shown, shown.hex().encode(), shown.hex().upper().encode()]


def judge(pdf, rect, gone, kept, tmp_path, drawn=True):
    """Redacts `rect` (display space) on page 0: the `gone` texts are read by no reader, drawn by
    no renderer inside the rectangle and spelt nowhere in the decoded file ({text: shown bytes});
    the `kept` texts, and nothing else, are still read by all. Unless the text is not `drawn` at
    all, a renderer drew some of it inside the rectangle before."""
    before, after = tmp_path / "before.pdf", tmp_path / "after.pdf"
    before.write_bytes(pdf)
    if drawn:
        assert pdftoppm_dark(before, rect) + pdfium_dark(pdf, rect) > 0, "nothing under the rect"
    out = Document(pdf).redact_pages_bytes({0: [rect]})
    after.write_bytes(out)
    check = subprocess.run(["qpdf", "--check", str(after)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    readers = {
        "pdftotext": subprocess.run(["pdftotext", str(after), "-"], capture_output=True,
                                    text=True, check=True).stdout,
        "PyMuPDF": pymupdf_text(out, tmp_path),
        "this module": Document(out).get_text_plain(0),
    }
    for reader, text in readers.items():
        for word in gone:
            assert word not in text, f"{reader} still reads {word!r}: {text!r}"
        # Readers part a column of vertical writing apart differently: the letters count.
        assert "".join(text.split()) == "".join(kept), f"{reader} reads {text!r}"
    assert pdftoppm_dark(after, rect) == 0, "pdftoppm draws text ink inside the rectangle"
    assert pdfium_dark(out, rect) == 0, "pdfium draws text ink inside the rectangle"
    decoded = qpdf_uncompressed(after, tmp_path / "decoded.pdf")
    for word, shown in gone.items():
        for spelling in spellings(shown):
            assert spelling not in decoded, f"{word!r} still in the file as {spelling!r}"
    return out


def font_page(font_entries, program, characters, lines, flags=32, font_box=b"0 -300 1000 900"):
    """One page showing `lines` ([(baseline y, shown bytes)], 24 pt at x 72) in a TrueType font
    embedding `program`, with a ToUnicode map of `characters` ({code: character})."""
    content = b"".join(b"BT /F1 24 Tf 72 %d Td (%s) Tj ET\n" % (y, shown) for y, shown in lines)
    first, last = min(characters), max(characters)
    widths = b" ".join(b"600" for _ in range(first, last + 1))
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /TrueType /BaseFont /PelTest /FirstChar %d /LastChar %d "
        b"/Widths [%s] %s /FontDescriptor 6 0 R /ToUnicode 8 0 R >>"
        % (first, last, widths, font_entries),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        b"<< /Type /FontDescriptor /FontName /PelTest /Flags %d /FontBBox [%s] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"
        % (flags, font_box),
        stream_object(b"/Length1 %d" % len(program), program),
        stream_object(b"", tounicode(characters)),
    ])


# ---- the glyph the cmap picks, not the post table's -----------------------------------------

TALL = (100, 0, 500, 700)    # up to 0.7 em: under the rectangle
LOW_BAR = (0, 0, 600, 60)    # below it
# Over the upper part of the line at baseline 700 (display 92), 24 pt: 0.3 to 0.6 em above the
# baseline, where the tall glyphs draw and the low bars do not.
OVER_SECRET = [70, 92 - 0.6 * 24, 72 + 7 * 14.4, 92 - 0.3 * 24]


def renamed_font(characters, cmap_codes, decoy_cmap_codes=None):
    """Tall glyphs (post names t1, t2, ...) that the cmaps in `cmap_codes` ({(platform,
    encoding): {cmap code: code}}) reach, and low bars that the post table names after the
    characters' own glyph names, which a name lookup would find instead. The cmaps of
    `decoy_cmap_codes` lead to the low bars."""
    from fontTools.agl import UV2AGL
    codes = sorted(characters)
    glyphs = [("t%d" % k, TALL) for k in range(1, len(codes) + 1)]
    glyphs += [(UV2AGL.get(ord(characters[c]), "uni%04X" % ord(characters[c])), LOW_BAR)
               for c in codes]
    tall = {code: 1 + k for k, code in enumerate(codes)}
    low = {code: 1 + len(codes) + k for k, code in enumerate(codes)}
    cmaps = {key: {cmap_code: tall[code] for cmap_code, code in mapping.items()}
             for key, mapping in cmap_codes.items()}
    for key, mapping in (decoy_cmap_codes or {}).items():
        cmaps[key] = {cmap_code: low[code] for cmap_code, code in mapping.items()}
    return truetype_font(glyphs, cmaps)


SECRET = {c: chr(c) for c in b"SECRETKP"}
UMLAUTS = {0x80: "\u00f6", 0x81: "\u201e", 0x82: "\u00fc", 0x83: "\u201c", 0x84: "\u00df",
           **{c: chr(c) for c in b"KEPT"}}
UMLAUT_DIFFERENCES = b"/Encoding << /Differences [128 /odieresis /quotedblbase /udieresis " \
                     b"/quotedblleft /germandbls] >>"


def unicode_cmap(characters):
    return {(3, 1): {ord(text): code for code, text in characters.items()}}


CMAP_CASES = {
    "nonsymbolic WinAnsi: names through the Unicode cmap": (
        b"/Encoding /WinAnsiEncoding", 32, SECRET, unicode_cmap(SECRET), None, b"SECRET"),
    "umlauts named by /Differences (the german-umlaut shape)": (
        UMLAUT_DIFFERENCES, 32, UMLAUTS, unicode_cmap(UMLAUTS), None, b"\x80\x81\x82\x83\x84"),
    "symbolic without an encoding: codes through the symbol cmap at 0xF000": (
        b"", 4, SECRET, {(3, 0): {0xF000 + c: c for c in SECRET}}, None, b"SECRET"),
    # Poppler and MuPDF draw through the Mac cmap; pdfium through the Unicode cmap FreeType
    # makes up from the post table (the low bars).
    "MacRoman through the Mac cmap": (
        b"/Encoding /MacRomanEncoding", 32, SECRET, {(1, 0): {c: c for c in SECRET}}, None,
        b"SECRET"),
}


@pytest.mark.parametrize("case", sorted(CMAP_CASES))
def test_truetype_glyph_is_the_one_the_cmap_picks(case, tmp_path):
    entries, flags, characters, cmaps, decoys, secret = CMAP_CASES[case]
    program = renamed_font(characters, cmaps, decoys)
    pdf = font_page(entries, program, characters, [(700, secret), (600, b"KEPT")], flags)
    text = "".join(characters[c] for c in secret)
    assert Document(pdf).get_text_plain(0).split() == [text, "KEPT"]
    judge(pdf, OVER_SECRET, {text: secret}, ["KEPT"], tmp_path)


# A Type1C program whose own encoding draws code 65 with the tall glyph, while it also has a low
# bar named "A" (which the Unicode charmap FreeType makes up from the names would give): with no
# /Encoding, renderers draw by the program's encoding.
def test_builtin_encoding_of_a_cff_program_picks_the_glyph(tmp_path):
    codes = {c: "g%d" % c for c in b"SECRTKP"}
    program = bare_cff_font([(glyph, TALL) for glyph in codes.values()] +
                            [(chr(c), LOW_BAR) for c in b"SECRTKP"], codes)
    widths = b" ".join(b"600" for _ in range(67, 85))
    pdf = write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /PelCff /FirstChar 67 /LastChar 84 "
        b"/Widths [%s] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>" % widths,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", b"BT /F1 24 Tf 72 700 Td (SECRET) Tj ET\n"
                           b"BT /F1 24 Tf 72 600 Td (KEPT) Tj ET\n"),
        b"<< /Type /FontDescriptor /FontName /PelCff /Flags 4 /FontBBox [0 -200 1000 800] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        stream_object(b"/Subtype /Type1C", program),
        stream_object(b"", tounicode({c: chr(c) for c in b"SECRTKP"})),
    ])
    judge(pdf, OVER_SECRET, {"SECRET": b"SECRET"}, ["KEPT"], tmp_path)


# ---- every renderer's choice of glyph, over the ways fonts are written ------------------------

# Glyphs drawn as bars at these heights (font units), one per way to reach a glyph for code 65:
# its post-table name "A", the Unicode cmap, the Mac cmap, the symbol cmap at 0xF041 and at 65.
BANDS = {"post name": (0, 80), "unicode cmap": (120, 200), "mac cmap": (240, 320),
         "symbol cmap at F041": (360, 440), "symbol cmap at 41": (480, 560)}
CMAP_SETS = [("unicode",), ("mac",), ("symbol F0",), ("symbol",), ("unicode", "mac"),
             ("unicode", "symbol F0"), ("mac", "symbol F0"), ("unicode", "mac", "symbol F0"),
             ("unicode", "symbol")]
ENCODINGS = [b"", b"/Encoding /WinAnsiEncoding", b"/Encoding /MacRomanEncoding",
             b"/Encoding /StandardEncoding", b"/Encoding << /Differences [65 /A] >>",
             b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /A] >>"]
FLAGS = [32, 4, 0, 36]
GRID_SIZE, GRID_COLUMNS, CELL_WIDTH, CELL_HEIGHT = 30, 18, 32, 40
SCALE = 2  # renders at 144 dpi


def banded_font(cmap_set):
    glyphs = [(name, (100, BANDS[band][0], 500, BANDS[band][1])) for name, band in [
        ("A", "post name"), ("u", "unicode cmap"), ("m", "mac cmap"),
        ("f", "symbol cmap at F041"), ("s", "symbol cmap at 41")]]
    cmaps = {}
    if "unicode" in cmap_set:
        cmaps[(3, 1)] = {0x41: 2}
    if "mac" in cmap_set:
        cmaps[(1, 0)] = {65: 3}
    if "symbol F0" in cmap_set:
        cmaps[(3, 0)] = {0xF041: 4}
    if "symbol" in cmap_set:
        cmaps.setdefault((3, 0), {})[65] = 5
    return truetype_font(glyphs, cmaps)


def grid_pdf():
    """One page showing "A" once in each font: every cmap set, encoding and descriptor flags."""
    combos = [(c, e, f) for f in FLAGS for e in ENCODINGS for c in range(len(CMAP_SETS))]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               None, None]
    programs = []
    for cmap_set in CMAP_SETS:
        program = banded_font(cmap_set)
        objects.append(stream_object(b"/Length1 %d" % len(program), program))
        programs.append(len(objects))
    descriptors = {}
    for flags in FLAGS:
        for index, program in enumerate(programs):
            objects.append(b"<< /Type /FontDescriptor /FontName /PelTest /Flags %d /FontBBox "
                           b"[0 -300 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                           b"/CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % (flags, program))
            descriptors[flags, index] = len(objects)
    fonts, content, places = b"", b"", []
    for k, (cmap_index, encoding, flags) in enumerate(combos):
        objects.append(b"<< /Type /Font /Subtype /TrueType /BaseFont /PelTest /FirstChar 65 "
                       b"/LastChar 65 /Widths [600] %s /FontDescriptor %d 0 R >>"
                       % (encoding, descriptors[flags, cmap_index]))
        fonts += b"/F%d %d 0 R " % (k, len(objects))
        x, baseline = 20 + (k % GRID_COLUMNS) * CELL_WIDTH, 760 - (k // GRID_COLUMNS) * CELL_HEIGHT
        content += b"BT /F%d %d Tf %d %d Td (A) Tj ET\n" % (k, GRID_SIZE, x, baseline)
        places.append((x, 792 - baseline))
    objects.append(stream_object(b"", content))
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                  + fonts + b">> >> /Contents %d 0 R >>" % len(objects))
    objects[3] = b"<< >>"
    return write_pdf(objects), places


def band_rect(place, band):
    """The display-space rectangle over one band of the glyph at `place` (x, baseline)."""
    x, baseline = place
    low, high = BANDS[band]
    return [x + 4, baseline - (high - 15) * GRID_SIZE / UNITS_PER_EM, x + 14,
            baseline - (low + 15) * GRID_SIZE / UNITS_PER_EM]


def drawn_bands(dark, place):
    """The bands with ink in a rendering, `dark(x, y)` at 144 dpi."""
    found = set()
    for band in BANDS:
        x0, y0, x1, y1 = (v * SCALE for v in band_rect(place, band))
        if any(dark(int(x), int(y)) for y in range(int(y0), int(y1) + 1)
               for x in range(int(x0), int(x1) + 1)):
            found.add(band)
    return found


_MUPDF_RENDER = r"""
import sys, pymupdf
page = pymupdf.open(sys.argv[1])[0]
pixmap = page.get_pixmap(matrix=pymupdf.Matrix(2, 2), colorspace=pymupdf.csGRAY)
open(sys.argv[2], "wb").write(bytes([pixmap.width % 256, pixmap.width // 256]) + pixmap.samples)
"""


def renderers_dark(pdf, tmp_path):
    """dark(x, y) at 144 dpi for pdftoppm, pdfium and MuPDF."""
    path = tmp_path / "grid.pdf"
    path.write_bytes(pdf)
    pgm = subprocess.run(["pdftoppm", "-gray", "-r", "144", str(path)], check=True,
                         capture_output=True).stdout
    _, width, _, _, poppler = pgm.split(maxsplit=4)
    width = int(width)
    page = Document(pdf).render_page(0, float(SCALE))
    pdfium, stride = bytes(page["samples"]), page["stride"]
    import sys
    subprocess.run([sys.executable, "-c", _MUPDF_RENDER, str(path), str(tmp_path / "mu.raw")],
                   check=True, capture_output=True, timeout=120)
    raw = (tmp_path / "mu.raw").read_bytes()
    mu_width, mupdf = raw[0] + 256 * raw[1], raw[2:]
    return {"pdftoppm": lambda x, y: poppler[y * width + x] < DARK,
            "pdfium": lambda x, y: pdfium[y * stride + 4 * x] < DARK,
            "MuPDF": lambda x, y: mupdf[y * mu_width + x] < DARK}


def test_the_glyph_every_renderer_draws_goes(tmp_path):
    """Whichever glyph poppler, pdfium or MuPDF draws for a code (they choose apart in many of
    these fonts), a rectangle over its ink removes the code; a rectangle over ink that none of
    them draws keeps it."""
    pdf, places = grid_pdf()
    drawn = {name: [drawn_bands(dark, place) for place in places]
             for name, dark in renderers_dark(pdf, tmp_path).items()}
    doc = Document(pdf)
    assert len(doc.get_text_plain(0).split()) == len(places)
    order = list(BANDS)
    for band in BANDS:
        out = doc.redact_pages_bytes({0: [band_rect(place, band) for place in places]})
        kept = {(round(c["origin"][0]), round(c["origin"][1])) for block in
                Document(out).get_rawdict(0)["blocks"] for line in block["lines"]
                for span in line["spans"] for c in span["chars"]}
        for k, place in enumerate(places):
            drawers = [name for name in drawn if band in drawn[name][k]]
            where = f"font {k} ({CMAP_SETS[k % len(CMAP_SETS)]}) band {band!r}"
            if drawers:
                assert place not in kept, f"{where}: drawn by {drawers}, kept"
            bands = set().union(*(drawn[name][k] for name in drawn))
            if bands and all(abs(order.index(band) - order.index(b)) >= 2 for b in bands):
                assert place in kept, f"{where}: no renderer draws near it ({bands}), removed"


# ---- Type3 glyphs: what the procedure paints ----------------------------------------------

def type3_page(procedure, font_bbox=b"0 0 1000 800"):
    """SECRET over KEPT in a Type3 font (24 pt, baselines 700 and 600) whose every glyph is
    `procedure`."""
    letters = b"SECRTKP"
    procs = b" ".join(b"/%c %d 0 R" % (c, 6 + k) for k, c in enumerate(letters))
    names = b" ".join(b"/%c" % c for c in letters)
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type3 /FontBBox [%s] /FontMatrix [0.001 0 0 0.001 0 0] "
        b"/CharProcs << %s >> /Encoding << /Differences [%d %s] >> /FirstChar 67 /LastChar 84 "
        b"/Widths [%s] >>" % (font_bbox, procs, 0, names, b" ".join([b"1000"] * 18)),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", b"BT /F1 24 Tf 72 700 Td (SECRET) Tj ET\n"
                           b"BT /F1 24 Tf 72 600 Td (KEPT) Tj ET\n"),
        *[stream_object(b"", procedure) for _ in letters],
    ])


def with_letter_encoding(pdf):
    """The Differences above name codes 0..6; the page shows ASCII: give each letter its code."""
    names = b" ".join(b"%d /%c" % (c, c) for c in b"SECRTKP")
    return pdf.replace(b"/Differences [0 /S /E /C /R /T /K /P]", b"/Differences [%s]" % names)


def over_type3_line(low_em, high_em):
    """Over SECRET from `low_em` to `high_em` above its baseline (display y 92)."""
    return [72 + 6, 92 - high_em * 24, 72 + 6 * 24 - 6, 92 - low_em * 24]


TYPE3_CASES = {
    # The issue14953 shape: a d1 box of nothing; the procedure paints the letter.
    "d1 box of nothing": (b"1000 0 0 0 0 0 d1 100 0 400 700 re f", over_type3_line(0.3, 0.6)),
    "d1 box far smaller than the drawing": (
        b"1000 0 0 0 200 200 d1 100 0 400 700 re f", over_type3_line(0.3, 0.6)),
    "d0 glyph drawn above the font box": (
        b"1000 0 d0 100 900 400 400 re f", over_type3_line(0.95, 1.25)),
    "d1 glyph stroked below the baseline": (
        b"1000 0 0 0 1000 700 d1 40 w 100 -400 m 900 -400 l S", over_type3_line(-0.45, -0.35)),
    "d0 glyph painting an image mask": (
        b"1000 0 d0 q 300 0 0 500 100 300 cm BI /W 1 /H 1 /IM true ID \x00 EI Q",
        over_type3_line(0.4, 0.7)),
}


@pytest.mark.parametrize("case", sorted(TYPE3_CASES))
def test_type3_glyph_goes_by_what_it_paints(case, tmp_path):
    procedure, rect = TYPE3_CASES[case]
    pdf = with_letter_encoding(type3_page(procedure))
    assert Document(pdf).get_text_plain(0).split() == ["SECRET", "KEPT"]
    judge(pdf, rect, {"SECRET": b"SECRET"}, ["KEPT"], tmp_path)


TYPE3_POSTSCRIPT = b"""%%!PS
/T3 8 dict begin
  /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 800] def
  /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for
  (SECRTKP) { Encoding exch dup 1 string dup 0 4 -1 roll put cvn put } forall
  /BuildChar { pop pop %s } def
currentdict end definefont pop
/T3 findfont 24 scalefont setfont
72 700 moveto (SECRET) show 72 600 moveto (KEPT) show showpage
"""


# Ghostscript writes a PostScript Type3 font's setcachedevice box as the d1 box, with the
# drawing beyond it, and a setcharwidth glyph as d0 with its drawing wherever it stands.
@pytest.mark.parametrize("build_char, low_em, high_em", [
    (b"1000 0 0 0 200 200 setcachedevice 100 0 moveto 500 0 lineto 500 700 lineto "
     b"100 700 lineto fill", 0.3, 0.6),
    (b"1000 0 setcharwidth 100 900 moveto 500 900 lineto 500 1300 lineto 100 1300 lineto fill",
     0.95, 1.25),
], ids=["d1 box too small", "d0 above the font box"])
def test_ghostscript_type3_glyphs_go_by_what_they_paint(build_char, low_em, high_em, tmp_path):
    source, written = tmp_path / "type3.ps", tmp_path / "type3.pdf"
    source.write_bytes(TYPE3_POSTSCRIPT % build_char)
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                    "-o", str(written), str(source)], check=True, capture_output=True)
    pdf = written.read_bytes()
    assert Document(pdf).get_text_plain(0).split() == ["SECRET", "KEPT"]
    judge(pdf, over_type3_line(low_em, high_em), {"SECRET": b"SECRET"}, ["KEPT"], tmp_path)


# ---- glyphs that draw nothing: judged by their text band -------------------------------------

HELVETICA_WINANSI = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def lines_pdf(font, content, extra=()):
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        font,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        *extra,
    ])


def empty_outline_page():
    """SECRET over KEPT in a TrueType font whose glyphs have no outline (as an OCR layer's)."""
    glyphs = [(chr(c), None) for c in b"SECRTKP"]
    program = truetype_font(glyphs, {(3, 1): {c: 1 + k for k, c in enumerate(b"SECRTKP")}})
    return font_page(b"/Encoding /WinAnsiEncoding", program, {c: chr(c) for c in b"SECRTKP"},
                     [(700, b"SECRET"), (600, b"KEPT")])


# Over the x-height band of lowercase letters: the ascender of t reaches it, the others' ink ends
# below it.
OVER_LOWERCASE = [72 + 2, 92 - 0.62 * 24, 72 + 80, 92 - 0.56 * 24]
INVISIBLE_LOWERCASE = (b"BT 3 Tr /F1 24 Tf 72 700 Td (secret) Tj ET\n"
                       b"BT 3 Tr /F1 24 Tf 72 600 Td (kept) Tj ET\n")


@pytest.mark.parametrize("case", ["empty outlines", "invisible text (render mode 3)",
                                  "invisible text rewritten by ghostscript"])
def test_glyphs_that_draw_nothing_go_by_their_band(case, tmp_path):
    if case == "empty outlines":
        pdf, rect, gone, kept = empty_outline_page(), OVER_SECRET, "SECRET", "KEPT"
    else:
        pdf, rect, gone, kept = (lines_pdf(HELVETICA_WINANSI, INVISIBLE_LOWERCASE), OVER_LOWERCASE,
                                 "secret", "kept")
    if case.endswith("ghostscript"):
        source, written = tmp_path / "source.pdf", tmp_path / "gs.pdf"
        source.write_bytes(pdf)
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                        "-o", str(written), str(source)], check=True, capture_output=True)
        pdf = written.read_bytes()
        assert re.search(rb"\b3 Tr\b", qpdf_uncompressed(written, tmp_path / "gs_decoded.pdf"))
    assert Document(pdf).get_text_plain(0).split() == [gone, kept]
    judge(pdf, rect, {gone: gone.encode()}, [kept], tmp_path, drawn=False)


# ---- vertical writing --------------------------------------------------------------------------

def vertical_page(content, embedded):
    """A composite font written vertically (Identity-V), CIDs the characters' own codes: the
    standard Helvetica without a program, or a TrueType program whose glyphs are boxes 0.5 em wide
    and 0.7 em high."""
    descriptor = (b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox "
                  b"[0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                  b"/StemV 80 %s >>")
    extra = []
    if embedded:
        program = truetype_font([("g%d" % c, (50, 0, 550, 700)) for c in range(1, 128)], {},
                                advance=1000)
        descriptor %= b"/FontFile2 9 0 R"
        extra = [stream_object(b"/Length1 %d" % len(program), program)]
    else:
        descriptor %= b""
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /V def "
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
            b"1 beginbfrange <0020> <007E> <0020> endbfrange endcmap end end")
    subtype = b"/CIDFontType2 /CIDToGIDMap /Identity" if embedded else b"/CIDFontType0"
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V "
        b"/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        b"<< /Type /Font /Subtype %s /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) "
        b"/Ordering (Identity) /Supplement 0 >> /DW 1000 /FontDescriptor 8 0 R >>" % subtype,
        stream_object(b"", cmap),
        descriptor,
        *extra,
    ])


def column(text, x=300, tz=100):
    codes = b"".join(b"%04X" % ord(c) for c in text)
    return b"BT /F1 40 Tf %d Tz %d 700 Td <%s> Tj ET\n" % (tz, x, codes)


def read_chars(pdf):
    return "".join(c["c"] for block in Document(pdf).get_rawdict(0)["blocks"]
                   for line in block["lines"] for span in line["spans"] for c in span["chars"])


def assert_renders_as(out, expected, tmp_path):
    """Renderers draw the redacted page exactly as a page that never showed the removed glyphs:
    no pixel changed outside the rectangle and the removed glyphs' ink."""
    after = renderers_gray(out, tmp_path)
    for renderer, pixels in renderers_gray(expected, tmp_path).items():
        assert changed_pixels(after[renderer], pixels) == 0, f"{renderer} draws another page"


# Without a program renderers draw a substitute's glyph, upright at the pen less its position
# vector: only the glyph whose band meets the rectangle goes, not the one above whose box the
# reads run down the column.
@pytest.mark.parametrize("embedded", [False, True], ids=["without a program", "with a program"])
def test_vertical_glyph_goes_where_renderers_draw_it(embedded, tmp_path):
    """Glyphs stand upright at the pen less 0.88 em: E, the second of the column, from 0.88 em
    to 1.88 em below the pen (display y 92)."""
    pdf = vertical_page(column("SEC"), embedded=embedded)
    rect = [290, 92 + 40 * 1.25, 316, 92 + 40 * 1.6]
    out = judge(pdf, rect, {}, ["SC"], tmp_path)
    assert read_chars(out) == "SC"
    # E's place kept by a TJ adjustment of its advance, one em down the column.
    assert_renders_as(out, vertical_page(b"BT /F1 40 Tf 300 700 Td [<0053> 1000 <0043>] TJ ET\n",
                                         embedded=embedded), tmp_path)


def test_vertical_glyph_stretched_by_tz_goes(tmp_path):
    """Tz 200 stretches the glyphs across the column (poppler from their origin, pdfium and
    MuPDF with their position vector): the stretched part alone under the rectangle."""
    pdf = vertical_page(column("SEC", x=300, tz=200), embedded=True)
    # The unstretched boxes reach 0.55 em right of x 300 less half the width; stretched, twice.
    rect = [300 - 20 + 0.7 * 40, 92 + 40 * 0.3, 300 - 20 + 0.85 * 40, 92 + 40 * 2.7]
    out = judge(pdf, rect, {}, [], tmp_path)
    assert read_chars(out) == ""


# ---- ink far from the band, and bands a descriptor makes too thin -----------------------------

def far_ink_page(font_box):
    """SECRET in a TrueType program whose glyphs are drawn 1.8 to 2.2 em below the baseline, its
    descriptor declaring `font_box` (None for none)."""
    glyphs = [(chr(c), (100, -2200, 500, -1800)) for c in b"SECRTKP"]
    program = truetype_font(glyphs, {(3, 1): {c: 1 + k for k, c in enumerate(b"SECRTKP")}})
    return font_page(b"/Encoding /WinAnsiEncoding", program, {c: chr(c) for c in b"SECRTKP"},
                     [(700, b"SECRET"), (500, b"KEPT")], font_box=font_box)


BOGUS_ASCENT = (b"<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFace /FirstChar 32 /LastChar 126 "
                b"/Widths [" + b" ".join([b"600"] * 95) + b"] /Encoding /WinAnsiEncoding "
                b"/FontDescriptor 6 0 R >>")
BOGUS_DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /NoSuchFace /Flags 32 /FontBBox "
                    b"[0 0 1000 50] /ItalicAngle 0 /Ascent 50 /Descent -10 /CapHeight 40 /StemV 80 >>")


# Where no glyph of a font comes within an em of a rectangle, the box its descriptor declares (or
# the program, when it declares none) tells whether any of its ink can reach one.
@pytest.mark.parametrize("case", ["glyphs drawn 2 em below their baseline",
                                  "the same without a declared font box",
                                  "a font without program declaring /Ascent 50"])
def test_ink_outside_the_band_goes(case, tmp_path):
    if case.startswith("glyphs") or case.startswith("the same"):
        pdf = far_ink_page(b"0 -2200 1000 900" if case.startswith("glyphs") else b"0 0 0 0")
        rect = [72 + 4, 92 + 1.9 * 24, 72 + 6 * 14.4 - 4, 92 + 2.1 * 24]
    else:
        pdf = lines_pdf(BOGUS_ASCENT, b"BT /F1 24 Tf 72 700 Td (SECRET) Tj ET\n"
                                      b"BT /F1 24 Tf 72 600 Td (KEPT) Tj ET\n",
                        [BOGUS_DESCRIPTOR])
        rect = [72 + 4, 92 - 0.6 * 24, 72 + 6 * 14.4 - 4, 92 - 0.35 * 24]
    assert Document(pdf).get_text_plain(0).split() == ["SECRET", "KEPT"]
    judge(pdf, rect, {"SECRET": b"SECRET"}, ["KEPT"], tmp_path)


# ---- ink beyond the box a descriptor declares ---------------------------------------------------

# Glyph outlines far from the pen (font units), with a rectangle (em from the pen of the first
# glyph: x0, y0, x1, y1) over ink of SECRET's glyphs that lies more than an em beyond their band,
# and the letters it leaves.
FAR_INK = {
    "right of the pen": ((2000, 0, 2700, 700), (4.65, 0.2, 5.7, 0.6), "SECR"),
    "above the pen": ((100, 2000, 500, 2700), (0.1, 2.1, 3.5, 2.6), ""),
    "below the pen": ((100, -2500, 500, -1500), (0.1, -2.1, 3.5, -1.9), ""),
}
LETTERS = b"SECRTKP"


def far_ink_pdf(glyph_box, font_box, composite, lines):
    """`lines` ([(baseline, text)], 24 pt at x 72) in a TrueType program whose glyphs all lie in
    `glyph_box`, 600 units wide, its descriptor declaring `font_box`: a simple font, or a
    composite one (Identity-H, CIDs the glyph indices)."""
    program = truetype_font([(chr(c), glyph_box) for c in LETTERS],
                            {(3, 1): {c: 1 + k for k, c in enumerate(LETTERS)}},
                            side_bearings=True)
    descriptor = (b"<< /Type /FontDescriptor /FontName /PelTest /Flags 32 /FontBBox [%s] "
                  b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
                  b"/FontFile2 7 0 R >>" % font_box)
    if composite:
        shown = {c: b"<%04X>" % (1 + LETTERS.index(c)) for c in LETTERS}
        show = lambda text: b"<%s>" % b"".join(shown[c][1:-1] for c in text.encode())
        entries = b"".join(b"<%04X> <%04X>\n" % (1 + k, c) for k, c in enumerate(LETTERS))
        unicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /P "
                   b"def 1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar\n"
                   b"%sendbfchar endcmap end end" % (len(LETTERS), entries))
        font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /PelTest /Encoding /Identity-H "
                b"/DescendantFonts [9 0 R] /ToUnicode 8 0 R >>")
        extra = [b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /PelTest /CIDSystemInfo "
                 b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 "
                 b"/CIDToGIDMap /Identity /FontDescriptor 6 0 R >>"]
    else:
        show = lambda text: b"(%s)" % text.encode()
        unicode = tounicode({c: chr(c) for c in LETTERS})
        font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /PelTest /FirstChar 67 /LastChar 84 "
                b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R /ToUnicode 8 0 R >>"
                % b" ".join([b"600"] * 18))
        extra = []
    content = b"".join(b"BT /F1 24 Tf 72 %d Td %s Tj ET\n" % (y, show(text)) for y, text in lines
                       if text)
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        font,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        descriptor,
        stream_object(b"/Length1 %d" % len(program), program),
        stream_object(b"", unicode),
        *extra,
    ])


# Renderers draw the outlines wherever they lie and never consult /FontBBox: every dark pixel of
# a glyph under the rectangle goes with its glyph, whatever box the descriptor declares.
@pytest.mark.parametrize("composite", [False, True], ids=["simple", "composite"])
@pytest.mark.parametrize("font_box", [b"0 -200 1000 800", b"0 0 10 10"])
@pytest.mark.parametrize("case", sorted(FAR_INK))
def test_ink_beyond_the_declared_font_box_goes(case, font_box, composite, tmp_path):
    glyph_box, (x0, y0, x1, y1), left = FAR_INK[case]
    pdf = far_ink_pdf(glyph_box, font_box, composite, [(700, "SECRET"), (300, "KEPT")])
    assert Document(pdf).get_text_plain(0).split() == ["SECRET", "KEPT"]
    rect = [72 + 24 * x0, 92 - 24 * y1, 72 + 24 * x1, 92 - 24 * y0]
    shown = b"SECRET" if not composite else b"".join(
        bytes([0, 1 + LETTERS.index(c)]) for c in b"SECRET")
    out = judge(pdf, rect, {"SECRET": shown}, [left, "KEPT"], tmp_path)
    assert_renders_as(out, far_ink_pdf(glyph_box, font_box, composite,
                                       [(700, left), (300, "KEPT")]), tmp_path)


# ---- a descriptor that says nothing of the font's lines ------------------------------------------

def zero_metrics_page(lines, render_mode):
    """`lines` ([(baseline, text)], 24 pt at x 72) in a subset TrueType font whose descriptor says
    /Ascent 0 /Descent 0 (the TAMReview shape), while its hhea and OS/2 say 900 and -200 and one
    glyph of the subset, a tall bracket, reaches 2.45 em. Letters are boxes up to 0.7 em; the
    space draws nothing."""
    letters = sorted(set("".join(text for _, text in lines).replace(" ", "")))
    glyphs = ([(c, (50, 0, 550, 700)) for c in letters] + [("space", None)] +
              [("bracketleft", (100, -50, 500, 2450))])
    names = letters + [" ", "["]
    program = truetype_font(glyphs, {(3, 1): {ord(c): 1 + k for k, c in enumerate(names)}})
    content = b"".join(b"BT %d Tr /F1 24 Tf 72 %d Td (%s) Tj ET\n" % (render_mode, y, text.encode())
                       for y, text in lines)
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+PelReview /FirstChar 32 "
        b"/LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R "
        b"/ToUnicode 8 0 R >>" % b" ".join([b"600"] * 95),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        b"<< /Type /FontDescriptor /FontName /ABCDEF+PelReview /Flags 4 /FontBBox [-50 -250 1100 "
        b"2450] /ItalicAngle 0 /Ascent 0 /Descent 0 /CapHeight 0 /StemV 0 /FontFile2 7 0 R >>",
        stream_object(b"/Length1 %d" % len(program), program),
        stream_object(b"", tounicode({ord(c): c for c in names})),
    ])


# Line 1 at display baseline 92, line 2 1.17 em below it. The glyphs draw nothing (invisible
# text, or spaces between words): each is judged by the band of the font's own lines, not by the
# reach of its tallest glyph, nor by a descriptor's zeros.
@pytest.mark.parametrize("render_mode, lines, gone, kept", [
    (3, [(700, "secret"), (672, "kept")], "secret", ["kept"]),
    (0, [(700, "   "), (672, "kept   kept")], None, ["kept", "kept"]),
], ids=["invisible lines", "spaces"])
@pytest.mark.parametrize("rect", [[70, 92 - 0.7 * 24, 200, 92 + 0.1 * 24],
                                  [70, 92 - 0.35 * 24, 200, 92]],
                         ids=["over line 1", "over line 1's lower half"])
def test_glyphs_drawing_nothing_keep_to_the_font_lines(render_mode, lines, gone, kept, rect,
                                                       tmp_path):
    pdf = zero_metrics_page(lines, render_mode)
    out = judge(pdf, rect, {gone: gone.encode()} if gone else {}, kept, tmp_path, drawn=False)
    shown = Document(out).get_rawdict(0)["blocks"]
    origins = [round(c["origin"][1]) for b in shown for l in b["lines"] for s in l["spans"]
               for c in s["chars"]]
    # Line 2 keeps every glyph, spaces and all; line 1 none.
    assert origins == [120] * len(lines[1][1]), origins
