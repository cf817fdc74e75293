"""Which font draws each character of an inserted text: the caller's folder first, the built-in
fonts for what it lacks, the family asked for, composed letters for decomposed ones, and no
colour-bitmap font. Checked with pdffonts, pdftotext (-bbox), qpdf and pdftoppm renders.

The fonts are Debian's, installed in the build root by scripts/packages.txt (fonts-noto-core,
fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-color-emoji).
"""
import json
import pathlib
import subprocess
import unicodedata

import pytest

import pellura_core
from fixture_pdf import simple_pdf
from independent_readers import checked_text, qpdf_uncompressed
from test_insertion import font_names, rendered_page, word_boxes

NOTO = pathlib.Path("/usr/share/fonts/truetype/noto")
DEJAVU = pathlib.Path("/usr/share/fonts/truetype/dejavu")
BOX = [72, 100, 500, 140]


def font_folder(tmp_path, *fonts):
    folder = tmp_path / "fonts"
    folder.mkdir(exist_ok=True)
    for font in fonts:
        (folder / font.name).write_bytes(font.read_bytes())
    return str(folder)


def insert(text, fonts_dir="", **fields):
    item = dict({"text": text, "rect": BOX, "color": [0, 0, 0]}, **fields)
    return pellura_core.Document(simple_pdf([b""])).insert_text_to_pages_json(
        json.dumps({"0": [item]}), fonts_dir)


def shown_glyphs(pdf_bytes, tmp_path):
    """Every glyph id the page content shows, as qpdf decompresses the streams."""
    path = tmp_path / "glyphs.pdf"
    path.write_bytes(pdf_bytes)
    expanded = tmp_path / "glyphs_expanded.pdf"
    content = qpdf_uncompressed(path, expanded).decode("latin-1")
    return [int(line[1:5], 16) for line in content.splitlines()
            if line.endswith("> Tj") and len(line) == 9]


def render(pdf_bytes, tmp_path):
    pixel = rendered_page(pdf_bytes, tmp_path)
    return [pixel(x, y) for y in range(BOX[1], BOX[3]) for x in range(BOX[0], BOX[2])]


def embedded_families(pdf_bytes, tmp_path):
    """The embedded fonts' names without their subset tags and CMap suffix."""
    return sorted(name.split("+")[1].removesuffix("-Identity-H")
                  for name in font_names(pdf_bytes, tmp_path) if "+" in name)


# A folder holding only a font for another script: the Latin words and digits are drawn with the
# built-in font, exactly as without the folder, and the other script with the folder's font.
@pytest.mark.parametrize("font, latin, other", [
    ("NotoSansHebrew-Regular.ttf", "Hello", "\u05e9\u05dc\u05d5\u05dd"),
    ("NotoSansThai-Regular.ttf", "Invoice 42", "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"),
    ("NotoSansDevanagari-Regular.ttf", "Invoice 42", "\u0928\u092e\u0938\u094d\u0924\u0947"),
])
def test_characters_the_folder_lacks_are_drawn_with_the_builtin_fonts(font, latin, other,
                                                                     tmp_path):
    out = insert(latin + " " + other, font_folder(tmp_path, NOTO / font))
    assert 0 not in shown_glyphs(out, tmp_path)
    assert embedded_families(out, tmp_path) == sorted(
        ["NimbusSans-Regular", font.removesuffix(".ttf")])
    text = checked_text(out, tmp_path)
    assert latin in text and other in text.replace("\u202b", "").replace("\u202c", "")
    # The Latin words have the boxes the built-in font alone gives them (a line holding Hebrew is
    # aligned right, and the line is centred on the ink of all its letters, so only their sizes
    # are compared).
    def latin_boxes(pdf_bytes):
        return [(w[0], round(w[3] - w[1], 2), round(w[4] - w[2], 2))
                for w in word_boxes(pdf_bytes, tmp_path) if w[0] in latin.split()]
    assert latin_boxes(out) == latin_boxes(insert(latin))


def test_the_folder_keeps_priority_over_the_builtin_fonts(tmp_path):
    out = insert("Hello 42", font_folder(tmp_path, DEJAVU / "DejaVuSans.ttf"))
    assert embedded_families(out, tmp_path) == ["DejaVuSans"]


NFC_TEXT = "Cr\u00e8me br\u00fbl\u00e9e \u00e0 Z\u00fcrich"


# The built-in fonts have the composed letters but not the combining marks.
def test_decomposed_letters_are_drawn_as_the_composed_ones(tmp_path):
    nfd_text = unicodedata.normalize("NFD", NFC_TEXT)
    assert nfd_text != NFC_TEXT
    composed, decomposed = insert(NFC_TEXT), insert(nfd_text)
    # One glyph per letter, none missing (the subsets number their glyphs each their own way).
    assert 0 not in shown_glyphs(decomposed, tmp_path)
    assert len(shown_glyphs(decomposed, tmp_path)) == len(shown_glyphs(composed, tmp_path))
    assert render(decomposed, tmp_path) == render(composed, tmp_path)
    assert word_boxes(decomposed, tmp_path) == [
        (unicodedata.normalize("NFD", w[0]), *w[1:]) for w in word_boxes(composed, tmp_path)]
    # Each text extracts as it was given.
    assert checked_text(decomposed, tmp_path).strip("\n\f") == nfd_text
    assert checked_text(composed, tmp_path).strip("\n\f") == NFC_TEXT
    assert pellura_core.Document(decomposed).get_text_plain(0).strip("\n") == nfd_text


# The whole DejaVu family in the folder: the family named is the one embedded, not the first
# whose name contains it or is contained in it; among equal names the style asked.
@pytest.mark.parametrize("family, style, embedded", [
    ("DejaVu Sans Mono", {}, "DejaVuSansMono"),
    ("DejaVu Serif Condensed", {}, "DejaVuSerifCondensed"),
    ("DejaVu Sans Condensed", {"bold": True}, "DejaVuSansCondensed-Bold"),
    ("DejaVu Sans", {}, "DejaVuSans"),
    ("DejaVu Sans", {"bold": True}, "DejaVuSans-Bold"),
    ("DejaVu Serif", {"italic": True}, "DejaVuSerif-Italic"),
    ("DejaVu Sans Mono", {"bold": True, "italic": True}, "DejaVuSansMono-BoldOblique"),
])
def test_the_family_asked_for_is_embedded(family, style, embedded, tmp_path):
    fonts_dir = font_folder(tmp_path, *sorted(DEJAVU.glob("*.ttf")))
    out = insert("Hello family", fonts_dir, font_family=family, **style)
    assert embedded_families(out, tmp_path) == [embedded]
    assert "Hello family" in checked_text(out, tmp_path)


# NotoColorEmoji holds colour bitmaps and no outlines: a PDF font made of it draws nothing.
def test_fonts_without_outlines_are_not_used(tmp_path):
    text = "Hi \U0001F600 there"
    out = insert(text, font_folder(tmp_path, NOTO / "NotoColorEmoji.ttf"))
    assert embedded_families(out, tmp_path) == ["NimbusSans-Regular"]
    assert checked_text(out, tmp_path).strip("\n\f") == text
    path = tmp_path / "emoji.pdf"
    path.write_bytes(out)
    rendered = subprocess.run(["pdftoppm", "-r", "36", str(path), str(tmp_path / "e")],
                              capture_output=True, text=True, check=True)
    assert "font" not in rendered.stderr.lower()


# Boxes of no width or height draw nothing (the other items of the call still do).
@pytest.mark.parametrize("rect", [[400, 100, 72, 140], [72, 140, 400, 100], [72, 100, 72, 140]])
def test_boxes_without_extent_insert_nothing(rect, tmp_path):
    out = pellura_core.Document(simple_pdf([b""])).insert_text_to_pages_json(json.dumps({"0": [
        {"text": "Hidden words", "rect": rect, "color": [0, 0, 0]},
        {"text": "Shown words", "rect": [72, 300, 400, 340], "color": [0, 0, 0]}]}))
    text = checked_text(out, tmp_path)
    assert "Shown words" in text and "Hidden" not in text
