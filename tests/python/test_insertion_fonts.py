"""Which font draws each character of an inserted text: the family asked for, the caller's folder
(in the order of its names, plain faces first), the built-in fonts for what it lacks, composed
letters for decomposed ones, and no colour-bitmap font; where the lines sit in their box, and
what a folder of fonts costs. Checked with pdffonts, pdftotext (-bbox), qpdf, pdftoppm renders and
this module's own reads.

The fonts are Debian's, installed in the build root by scripts/packages.txt (fonts-noto-core,
fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-color-emoji).
"""
import json
import pathlib
import subprocess
import unicodedata

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

import pytest

import pellura_core
from fixture_pdf import simple_pdf
from independent_readers import checked_text, pdftoppm_gray, pymupdf_text, qpdf_uncompressed
from child_interpreter import child_result, sanitized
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
    """The inserted fonts' names without their subset tags (whole fonts have none) and CMap
    suffix."""
    return sorted(name.split("+")[-1].removesuffix("-Identity-H")
                  for name in font_names(pdf_bytes, tmp_path) if name.endswith("-Identity-H"))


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


def word_fonts(pdf_bytes):
    """Each word of the page with the fonts (without subset tag and CMap suffix) that draw it, as
    this module reads the spans."""
    words = {}
    current = []
    def close():
        if current:
            words.setdefault("".join(c for c, _ in current), set()).update(f for _, f in current)
            current.clear()
    for block in pellura_core.Document(pdf_bytes).get_dict(0)["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                font = span["font"].split("+")[-1].removesuffix("-Identity-H")
                for c in span["text"]:
                    if c.isspace():
                        close()
                    else:
                        current.append((c, font))
            close()
    return words


def pdffonts_families(pdf_bytes, tmp_path):
    path = tmp_path / "families.pdf"
    path.write_bytes(pdf_bytes)
    listing = subprocess.run(["pdffonts", str(path)], capture_output=True, text=True,
                             check=True).stdout.splitlines()[2:]
    return sorted(row.split()[0].split("+")[-1].removesuffix("-Identity-H") for row in listing
                  if row.split()[0].endswith("-Identity-H"))


# The family asked draws every character it has, a built-in family too; only what it lacks goes
# to another font, and only that.
@pytest.mark.parametrize("folder, family, text, family_words, other_words", [
    (NOTO, "Noto Serif", "Check \u2192 done, \u2116 5", ["Check", "done,", "\u2116", "5"],
     ["\u2192"]),
    (DEJAVU, "DejaVu Sans", "Hello World \u301a", ["Hello", "World"], ["\u301a"]),
    (DEJAVU, "DejaVu Serif", "Hello \u2027 world", ["Hello", "world"], ["\u2027"]),
    (DEJAVU, "Nimbus Sans", "Hello World", ["Hello", "World"], []),
])
def test_the_family_draws_what_it_has(folder, family, text, family_words, other_words, tmp_path):
    out = insert(text, str(folder), font_family=family)
    fonts = word_fonts(out)
    asked = {f for w in family_words for f in fonts[w]}
    assert len(asked) == 1 and normalize(asked.pop()).startswith(normalize(family))
    for word in other_words:
        assert not any(normalize(f).startswith(normalize(family)) for f in fonts[word])
    assert sorted({f for w in fonts.values() for f in w}) == pdffonts_families(out, tmp_path)
    assert checked_text(out, tmp_path).strip("\n\f") == text
    assert 0 not in shown_glyphs(out, tmp_path)


def normalize(name):
    return "".join(c for c in name.lower() if c.isalnum())


# No family asked: the plain face of a sans-serif family, not the display, math, condensed, light
# or calligraphic faces that also have the text; one character only the light face has goes to it
# alone.
@pytest.mark.parametrize("folder, text, expected", [
    (DEJAVU, "Hello World", {"Hello": "DejaVuSans", "World": "DejaVuSans"}),
    (DEJAVU, "Hello \u2028 World", {"Hello": "DejaVuSans", "World": "DejaVuSans"}),
    (NOTO, "Hello World", {"Hello": "NotoSans-Regular", "World": "NotoSans-Regular"}),
    (NOTO, "\u05e9\u05dc\u05d5\u05dd", {"\u05e9\u05dc\u05d5\u05dd": "NotoSansHebrew-Regular"}),
    (NOTO, "\u0633\u0644\u0627\u0645", {"\u0633\u0644\u0627\u0645": "NotoSansArabic-Regular"}),
])
def test_without_a_family_the_plain_face_is_taken(folder, text, expected, tmp_path):
    fonts = word_fonts(insert(text, str(folder)))
    assert {w: fonts[w] for w in expected} == {w: {f} for w, f in expected.items()}


# The folder is read in the order of its names, whatever order the system lists it in (a
# temporary folder lists the files last made first).
def test_the_folder_listing_order_does_not_choose(tmp_path):
    fonts = [DEJAVU / "DejaVuSerif.ttf", NOTO / "NotoSerif-Regular.ttf"]
    chosen = set()
    for name, order in (("forward", fonts), ("backward", fonts[::-1])):
        folder = tmp_path / name
        folder.mkdir()
        for font in order:
            (folder / font.name).write_bytes(font.read_bytes())
        chosen.add(tuple(embedded_families(insert("Serif words", str(folder)), tmp_path)))
    assert chosen == {("DejaVuSerif",)}


# The lines' ink is centred in the box, so a line whose ink fits stays inside it.
@pytest.mark.parametrize("font, text", [
    ("NotoSans-Regular.ttf", "Hgjy \u00c5p"),
    ("NotoNaskhArabic-Regular.ttf", "\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0647"),
])
def test_a_line_is_centred_on_its_ink(font, text, tmp_path):
    box = [72, 100, 500, 124]
    out = pellura_core.Document(simple_pdf([b""])).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": text, "rect": box, "color": [0, 0, 0], "size": 20}]}),
        font_folder(tmp_path, NOTO / font))
    path = tmp_path / "ink.pdf"
    path.write_bytes(out)
    # 4 pixels a point: the ink's rows to a quarter point.
    subprocess.run(["pdftoppm", "-r", "288", "-gray", str(path), str(tmp_path / "ink")], check=True)
    image = next(tmp_path.glob("ink*.pgm")).read_bytes()
    width, height = map(int, image.split(b"\n")[1].split())
    pixels = image[len(b"\n".join(image.split(b"\n")[:3])) + 1:]
    inked = [y for y in range(height) if min(pixels[y * width:(y + 1) * width]) < 128]
    top, bottom = inked[0] / 4, (inked[-1] + 1) / 4
    assert box[1] <= top and bottom <= box[3]
    assert abs((top - box[1]) - (box[3] - bottom)) < 1


# A tab advances like a space and never shows the font's missing glyph.
def test_a_tab_is_drawn_as_a_space(tmp_path):
    fonts_dir = font_folder(tmp_path, DEJAVU / "DejaVuSans.ttf")
    with_tab = insert("Name:\tValue", fonts_dir)
    assert 0 not in shown_glyphs(with_tab, tmp_path)
    assert render(with_tab, tmp_path) == render(insert("Name: Value", fonts_dir), tmp_path)


def tiny_font(path, family):
    """A TrueType font of a few hundred bytes that draws A and B as boxes."""
    builder = FontBuilder(1000, isTTF=True)
    names = [".notdef", "A", "B"]
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x41: "A", 0x42: "B"})
    glyphs = {}
    for name in names:
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((100, 700))
        pen.lineTo((500, 700))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (600, 100) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular",
                            "psName": family.replace(" ", "")})
    builder.setupOS2()
    builder.setupPost()
    builder.save(str(path))


# A folder of fonts costs about what its files weigh: 400 fonts of a few hundred bytes once took
# 2 MB each (930 MB), beyond the cap set here.
@pytest.mark.skipif(sanitized, reason="the sanitizer's allocator ignores a memory cap")
def test_a_folder_of_small_fonts_costs_little_memory(tmp_path):
    folder = tmp_path / "many"
    folder.mkdir()
    for k in range(400):
        tiny_font(folder / f"Tiny{k:03d}.ttf", f"Tiny {k:03d}")
    grown = child_result("""
        import json, resource, sys
        import pellura_core
        from fixture_pdf import simple_pdf
        def status(key):
            with open("/proc/self/status") as rows:
                return next(int(r.split()[1]) * 1024 for r in rows if r.startswith(key))
        resource.setrlimit(resource.RLIMIT_AS, (status("VmSize:") + (400 << 20),
                                                resource.RLIM_INFINITY))
        doc = pellura_core.Document(simple_pdf([b""]))
        before = status("VmHWM:")
        out = doc.insert_text_to_pages_json(json.dumps({"0": [
            {"text": "AB", "rect": [72, 100, 400, 130], "color": [0, 0, 0]}]}), sys.argv[2])
        grown = status("VmHWM:") - before
        with open(sys.argv[3], "wb") as pdf:
            pdf.write(out)
        with open(sys.argv[1], "w") as result:
            json.dump(grown, result)
        """, tmp_path, folder, tmp_path / "tiny.pdf")
    assert grown < 100 << 20
    assert embedded_families((tmp_path / "tiny.pdf").read_bytes(), tmp_path) == ["Tiny000"]


@pytest.mark.parametrize("method", ["insert_text_to_pages_json",
                                    "insert_text_to_pages_fit_spacing_json"])
def test_a_fonts_dir_that_is_no_folder_is_an_error(method, tmp_path):
    file = tmp_path / "font.ttf"
    file.write_bytes((DEJAVU / "DejaVuSans.ttf").read_bytes())
    request = json.dumps({"0": [{"text": "\u05e9\u05dc\u05d5\u05dd", "rect": BOX,
                                 "color": [0, 0, 0]}]})
    for fonts_dir in (str(tmp_path / "missing"), str(file)):
        with pytest.raises(RuntimeError, match="fonts_dir is not a folder"):
            getattr(pellura_core.Document(simple_pdf([b""])), method)(request, fonts_dir)


# Right-to-left text reads back as written (NFC-compared) in readers that reverse a line character
# by character (pdftotext), in those that take each character's direction from its glyph and
# reorder a line they see drawn left to right (PyMuPDF), and in those that keep a glyph's
# characters together (this module): ligatures (lam with alef, the word Allah), vowel marks and
# niqqud on their letters, also on a word's last letter, on one line or wrapped.
ARABIC_LIGATURES = "\u0633\u0644\u0627\u0645 \u0644\u0627 \u0627\u0644\u0644\u0647"
BISM = "\u0628\u0650\u0633\u0652\u0645\u0650"
SHALOM = "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd"


def read_lines(read):
    """The lines of a reader's text, NFC, without the bidi embedding marks pdftotext adds."""
    return [unicodedata.normalize("NFC", line.replace("\u202b", "").replace("\u202c", ""))
            .strip() for line in read.strip("\n\f").split("\n")]


def three_readers(out, tmp_path):
    """The lines of every page that pdftotext, PyMuPDF and this module read."""
    document = pellura_core.Document(out)
    ours = "\f".join(document.get_text_plain(n) for n in range(document.page_count()))
    return [[read_lines(page) for page in read.strip("\n\f").split("\f")]
            for read in (checked_text(out, tmp_path), pymupdf_text(out, tmp_path), ours)]


@pytest.mark.parametrize("font, text, fields", [
    (DEJAVU / "DejaVuSans.ttf", ARABIC_LIGATURES, {}),
    (NOTO / "NotoSansArabic-Regular.ttf", ARABIC_LIGATURES, {}),
    (NOTO / "NotoNaskhArabic-Regular.ttf", ARABIC_LIGATURES, {}),
    (DEJAVU / "DejaVuSans.ttf", BISM, {}),
    (NOTO / "NotoSansArabic-Regular.ttf", BISM, {}),
    (NOTO / "NotoNaskhArabic-Regular.ttf", BISM, {}),
    (NOTO / "NotoSansHebrew-Regular.ttf", SHALOM, {}),
    (NOTO / "NotoSerifHebrew-Regular.ttf", SHALOM, {}),
    (DEJAVU / "DejaVuSans.ttf", SHALOM, {}),
    (NOTO / "NotoSansHebrew-Regular.ttf", "\u05e9\u05dc\u05d5\u05dd", {}),
    (NOTO / "NotoSansArabic-Regular.ttf", "\u0633\u0644\u0627\u0645", {}),
    (NOTO / "NotoSansArabic-Regular.ttf", BISM, {"size": 36}),
    (DEJAVU / "DejaVuSans.ttf", f"{ARABIC_LIGATURES} {ARABIC_LIGATURES}",
     {"rect": [72, 100, 132, 200], "multiline": True}),
    # PyMuPDF puts a mark that a line draws first (the mark on the line's leftmost letter)
    # at the end of the line before it, wherever it stands: wrapped pointed words are read by
    # the other two.
    (DEJAVU / "DejaVuSans.ttf", f"{BISM} {BISM} {BISM}",
     {"rect": [72, 100, 132, 200], "multiline": True, "readers": 2}),
])
def test_right_to_left_text_reads_back_as_written(font, text, fields, tmp_path):
    fonts_dir = font_folder(tmp_path, font)
    readers = fields.pop("readers", 3)
    out = insert(text, fonts_dir, **fields)
    assert 0 not in shown_glyphs(out, tmp_path)
    pdftotext_pages, pymupdf_pages, own_pages = three_readers(out, tmp_path)
    for pages in [pdftotext_pages, own_pages] + [pymupdf_pages] * (readers == 3):
        assert " ".join(pages[0]) == unicodedata.normalize("NFC", text)


# Words whose lam and alef join in one glyph, whose every letter or whose last letter carries a
# mark, in the root's font folders, from tiny to large sizes, one word a page.
RIGHT_TO_LEFT_WORDS = [
    "\u0633\u0644\u0627\u0645",
    "\u0644\u0627 \u0625\u0644\u0647 \u0625\u0644\u0627 \u0627\u0644\u0644\u0647",
    "\u0645\u064a\u0644\u0627\u062f\u064a", BISM, "\u0643\u0650\u062a\u064e\u0627\u0628\u064c",
    "\u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f",
    "\u0627\u0644\u0625\u0633\u0644\u0627\u0645", "\u05dc\u05b0\u05da\u05b8",
    "\u05d1\u05bc\u05b0\u05da\u05b8", SHALOM,
    "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u05e2\u05b2\u05dc\u05b5\u05d9\u05db\u05b6\u05dd",
]


@pytest.mark.parametrize("folder", [NOTO, DEJAVU])
@pytest.mark.parametrize("size", [1.5, 7, 12, 40])
def test_right_to_left_words_read_back_in_every_reader(folder, size, tmp_path):
    request = {str(n): [{"text": word, "rect": [40, 100, 560, 100 + 3 * size],
                         "color": [0, 0, 0], "size": size}]
               for n, word in enumerate(RIGHT_TO_LEFT_WORDS)}
    document = pellura_core.Document(simple_pdf([b""] * len(RIGHT_TO_LEFT_WORDS)))
    out = document.insert_text_to_pages_json(json.dumps(request), str(folder))
    assert 0 not in shown_glyphs(out, tmp_path)
    expected = [[unicodedata.normalize("NFC", word)] for word in RIGHT_TO_LEFT_WORDS]
    for pages in three_readers(out, tmp_path):
        assert pages == expected


# Every line separator breaks the line as a line feed does, and the other control characters draw
# nothing and are not read: with the built-in fonts and the root's folders, each page reads (in
# pdftotext, PyMuPDF and this module) and renders (pdftoppm) as the text written with line feeds
# and without the controls.
LINE_SEPARATORS = ["\r", "\r\n", "\u0085", "\u2028", "\u2029"]
CONTROLS = "".join(chr(c) for c in [*range(0x00, 0x09), 0x0B, 0x0C, 0x0E, 0x1B, 0x1F, 0x7F, 0x80,
                                     0x9F])


@pytest.mark.parametrize("folder", ["", NOTO, DEJAVU])
def test_line_separators_break_and_controls_draw_nothing(folder, tmp_path):
    def pages(texts, multiline):
        request = {str(n): [{"text": text, "rect": [72, 100, 400, 200], "color": [0, 0, 0],
                             "multiline": multiline}] for n, text in enumerate(texts)}
        return pellura_core.Document(simple_pdf([b""] * len(texts))).insert_text_to_pages_json(
            json.dumps(request), str(folder))
    written = [f"line one{separator}line two" for separator in LINE_SEPARATORS]
    written += [f"a{CONTROLS}b c", f"{CONTROLS}\u00e9{CONTROLS}b", "\x07"]
    meant = [text.replace("\r\n", "\n") for text in written]
    for separator in LINE_SEPARATORS:
        meant = [text.replace(separator, "\n") for text in meant]
    meant = ["".join(c for c in text if c not in CONTROLS) for text in meant]
    for multiline in (False, True):
        out, expected = pages(written, multiline), pages(meant, multiline)
        assert 0 not in shown_glyphs(out, tmp_path)
        read = three_readers(out, tmp_path)
        assert read == three_readers(expected, tmp_path)
        assert read[0][0] == ["line one", "line two"]
        out_path, expected_path = tmp_path / "out.pdf", tmp_path / "expected.pdf"
        out_path.write_bytes(out)
        expected_path.write_bytes(expected)
        for page in range(1, len(written) + 1):
            assert pdftoppm_gray(out_path, page) == pdftoppm_gray(expected_path, page)
