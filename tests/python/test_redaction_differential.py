"""Redaction against extraction: for rectangles over chosen words, the words this module's
extraction places inside a rectangle are gone after redaction, from this module's text, from
pdftotext's and from every stream of the output, and every word outside keeps its box (this
module's boxes and pdftotext -bbox). Run over the producer fixtures and over hand-made pages that
each show one way text can be written."""
import pathlib
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, with_page_content, write_pdf
from independent_readers import page_objects, pdftoppm_gray, pdftotext_word_pages

Document = pellura_core.Document
DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
WIDTHS_32_TO_126 = b" ".join(b"%d" % (500 + (c % 7) * 40) for c in range(32, 127))


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


# ---- words as each reader places them (display space: origin top left) ------------------------

def module_words(doc, page):
    """(text, (x0, y0, x1, y1)) of every word of this module's extraction."""
    words = []
    for block in doc.get_rawdict(page)["blocks"]:
        for line in block.get("lines", []):
            current, box = "", None
            for span in line["spans"]:
                for ch in span["chars"]:
                    if ch["c"].isspace():
                        if current:
                            words.append((current, box))
                        current, box = "", None
                        continue
                    b = ch["bbox"]
                    current += ch["c"]
                    box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]),
                                                 max(box[2], b[2]), max(box[3], b[3]))
            if current:
                words.append((current, box))
    return words


def poppler_words(path):
    """{page index: [(text, (x0, y0, x1, y1))]} from pdftotext -bbox."""
    return {index: [(word, tuple(box)) for word, *box in page]
            for index, page in enumerate(pdftotext_word_pages(path))}


def center_inside(box, rects):
    x, y = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    return any(r[0] <= x <= r[2] and r[1] <= y <= r[3] for r in rects)


def over(box):
    """A rectangle over the middle of a word's box, across its line: lines set tight overlap at
    their edges. A column of vertical writing is taller than wide."""
    x0, y0, x1, y1 = box
    if y1 - y0 > 1.5 * (x1 - x0):
        dx, dy = (x1 - x0) * 0.3, min(0.5, (y1 - y0) / 4)
    else:
        dx, dy = min(0.5, (x1 - x0) / 4), (y1 - y0) * 0.3
    return [x0 + dx, y0 + dy, x1 - dx, y1 - dy]


def meets(box, rects):
    return any(min(box[2], r[2]) > max(box[0], r[0]) and min(box[3], r[3]) > max(box[1], r[1])
               for r in rects)


def same_box(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def assert_outside_words_kept(before, after, rects, removed_texts, reader, tolerance, inside,
                              under=None):
    """Every word outside the rectangles is still there with its box; nothing left holds a
    removed word."""
    unmatched = list(after)
    for text, box in before:
        if inside(box, rects):
            continue
        match = next((w for w in unmatched if w[0] == text and same_box(w[1], box, tolerance)),
                     None)
        assert match is not None, f"{reader}: {text!r} at {box} lost or moved: {after}"
        unmatched.remove(match)
    # What is left besides: no part of a removed word, nothing under a rectangle.
    for text, box in unmatched:
        assert not any(removed in text for removed in removed_texts) and \
            not (under or meets)(box, rects), \
            f"{reader}: {text!r} still read at {box}"


# ---- the output's streams ----------------------------------------------------------------------

def stream_numbers(pdf):
    return [int(n) for n in re.findall(rb"(?:^|\n)(\d+) \d+ obj\n<<(?:(?!endobj).)*?>>\nstream\n",
                                       pdf, re.S)]


# ---- the differential check --------------------------------------------------------------------

def check_redaction(pdf, chosen, tmp_path, tolerance=0.05, rect_of=over, under=meets):
    """Redacts rectangles (`rect_of` a word's box) over the `chosen` words ({page: [text]}) and
    checks the output; a word of pdftotext's is under a rectangle by `under`."""
    doc = Document(pdf)
    before_path = tmp_path / "before.pdf"
    before_path.write_bytes(pdf)
    rects, inside, module_before = {}, {}, {}
    for page, texts in chosen.items():
        module_before[page] = module_words(doc, page)
        rects[page] = [rect_of(box) for text, box in module_before[page] if text in texts]
        assert rects[page], f"page {page} shows none of {texts}: {module_before[page]}"
        inside[page] = [w for w in module_before[page] if center_inside(w[1], rects[page])]
    poppler_before = poppler_words(before_path)

    out = doc.redact_pages_bytes(rects)
    after_path = tmp_path / "after.pdf"
    after_path.write_bytes(out)
    check = run(["qpdf", "--check", str(after_path)], text=True)
    assert check.returncode == 0, check.stdout + check.stderr

    redacted = Document(out)
    poppler_after = poppler_words(after_path)
    streams = stream_numbers(out)
    pages = page_objects(after_path)
    kept_anywhere = [w[0] for page in range(doc.page_count()) for w in module_words(doc, page)
                     if page not in rects or not center_inside(w[1], rects[page])]
    for page in chosen:
        removed = {text for text, box in inside[page]}
        assert_outside_words_kept(module_before[page], module_words(redacted, page), rects[page],
                                  removed, "this module", tolerance, center_inside)
        # pdftotext boxes words in its own way (a column of vertical writing, say): a word of its
        # that the rectangle meets at all counts as under it.
        assert_outside_words_kept(poppler_before[page], poppler_after[page], rects[page], removed,
                                  "pdftotext", tolerance, under, under)
        # Words that stand nowhere else in the document must be in no stream of the output.
        unique = [text for text in removed
                  if len(text) >= 3 and not any(text in other for other in kept_anywhere)]
        for stream in streams:
            variant = tmp_path / "variant.pdf"
            variant.write_bytes(with_page_content(out, pages[page], stream))
            text = run(["pdftotext", "-f", str(page + 1), "-l", str(page + 1), str(variant), "-"],
                       text=True).stdout
            for word in unique:
                assert word not in text, f"stream {stream} still shows {word!r}"
    return out


# ---- producer fixtures ---------------------------------------------------------------------------

PRODUCER_FILES = sorted([*(DATA / "producers").glob("*.pdf"), *(DATA / "pdf/real").glob("*.pdf")])


def chosen_words(doc, pages=3, per_page=3):
    """A few words of each of the first pages: the longest of lines in the middle of the page."""
    chosen = {}
    for page in range(min(pages, doc.page_count())):
        words = [w for w in module_words(doc, page) if len(w[0]) >= 4 and w[0].isalpha()]
        if not words:
            continue
        middle = words[len(words) // 3: len(words) // 3 + 12] or words
        chosen[page] = sorted({w[0] for w in sorted(middle, key=lambda w: -len(w[0]))[:per_page]})
    return chosen


@pytest.mark.parametrize("path", PRODUCER_FILES, ids=lambda p: p.name)
def test_producer_files(path, tmp_path):
    pdf = path.read_bytes()
    chosen = chosen_words(Document(pdf))
    if not chosen:
        pytest.skip("no text")
    check_redaction(pdf, chosen, tmp_path)


# The whole box this module reports for a word reaches into the lines above and below where they
# are set tight: the words there keep every letter.
@pytest.mark.parametrize("path", PRODUCER_FILES, ids=lambda p: p.name)
def test_producer_files_with_whole_word_boxes(path, tmp_path):
    pdf = path.read_bytes()
    chosen = chosen_words(Document(pdf))
    if not chosen:
        pytest.skip("no text")
    check_redaction(pdf, chosen, tmp_path, rect_of=list, under=center_inside)


# ---- hand-made pages ---------------------------------------------------------------------------

HELVETICA = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
             b"/Widths [" + WIDTHS_32_TO_126 + b"] >>")


def page_pdf(content, font=HELVETICA, resources=b"", extra_objects=()):
    """One page with /F1 as object 3 and the further objects from 5 on."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        font,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        + resources + b" >> /Contents %d 0 R >>" % (5 + len(extra_objects)),
        *extra_objects,
        stream_object(b"", content),
    ]
    return write_pdf(objects)


LINES = b"BT /F1 14 Tf 72 600 Td (Public words stay here) Tj ET\n"


def nested_forms(depth, text):
    """Objects 5.. : form k draws form k+1; the last shows `text`."""
    objects = []
    for level in range(depth):
        number = 5 + level
        last = level == depth - 1
        resources = b"/Font << /F1 3 0 R >>" + (b"" if last else b" /XObject << /Fm%d %d 0 R >>"
                                                % (level + 2, number + 1))
        objects.append(stream_object(
            b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << %s >>" % resources,
            text if last else b"/Fm%d Do" % (level + 2)))
    return objects


def type0_font(encoding, w2=b""):
    """A composite font (objects 3, 5, 6) whose CIDs are the character codes of ASCII."""
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Ascii def "
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
            b"1 beginbfrange <0020> <007E> <0020> endbfrange endcmap end end")
    return (b"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /%s "
            b"/DescendantFonts [5 0 R] /ToUnicode 6 0 R >>" % encoding,
            [b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Helvetica /CIDSystemInfo << "
             b"/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 %s >>" % w2,
             stream_object(b"", cmap)])


def utf16(text):
    return b"<" + "".join("%04X" % ord(c) for c in text).encode() + b">"


def many_element_tj():
    """A TJ of more than 65,536 elements whose last words are the ones redacted."""
    filler = b"(.) -3000 " * 33000
    return (b"BT /F1 2 Tf 20 760 Td [" + filler + b"] TJ ET\n"
            b"BT /F1 14 Tf 72 700 Td [(Keep) -250 (Hidden) -250 (tail)] TJ ET\n" + LINES)


VERTICAL_FONT, VERTICAL_OBJECTS = type0_font(b"Identity-V")
HORIZONTAL_CID_FONT, HORIZONTAL_CID_OBJECTS = type0_font(b"Identity-H")
MISSING_WIDTH_FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 "
                      b"/LastChar 122 /Widths [" + b"500 " * 26 + b"] /FontDescriptor 5 0 R >>")
MISSING_WIDTH_DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
                            b"/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                            b"/CapHeight 700 /StemV 80 /MissingWidth 900 >>")

HAND_MADE = {
    "NUL white space before operators": (
        page_pdf(b"\x00BT\x00/F1 24 Tf 72 700 Td (Secret)\x00Tj\x00(word)\x00' ET\n" + LINES),
        ["Secret"]),
    "text outside BT ... ET": (
        page_pdf(b"/F1 24 Tf 1 0 0 1 72 700 Tm (Secret) Tj ( agent) Tj\n" + LINES), ["Secret"]),
    "text after q BT Q": (
        page_pdf(b"q BT Q /F1 24 Tf 72 700 Td (Secret agent) Tj ET\n" + LINES), ["Secret"]),
    "inline image with ASCIIHex data ending >EI": (
        page_pdf(b"q 10 0 0 10 300 300 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 80FF>EI Q\n"
                 b"BT /F1 24 Tf 72 700 Td (Secret agent) Tj ET\n" + LINES), ["Secret"]),
    "forms nested nine deep": (
        page_pdf(b"/Fm1 Do\n" + LINES, resources=b"/XObject << /Fm1 5 0 R >>",
                 extra_objects=nested_forms(9, b"BT /F1 24 Tf 72 700 Td (Secret agent) Tj ET")),
        ["Secret"]),
    "vertical writing": (
        page_pdf(b"BT /F1 20 Tf 300 740 Td " + utf16("Secret") + b" Tj ET\n"
                 b"BT /F1 20 Tf 340 740 Td " + utf16("Column") + b" Tj ET\n" + LINES,
                 font=VERTICAL_FONT, extra_objects=VERTICAL_OBJECTS),
        ["Secret"]),
    "word spacing and two-byte spaces": (
        page_pdf(b"BT /F1 20 Tf 40 Tw 72 700 Td " + utf16("Top Secret agent here") + b" Tj ET\n",
                 font=HORIZONTAL_CID_FONT, extra_objects=HORIZONTAL_CID_OBJECTS),
        ["Secret"]),
    "codes outside FirstChar..LastChar": (
        page_pdf(b"BT /F1 20 Tf 72 700 Td (THE Secret AGENT) Tj ET\n", font=MISSING_WIDTH_FONT,
                 extra_objects=[MISSING_WIDTH_DESCRIPTOR]),
        ["Secret"]),
    "TJ of more than 65,536 elements": (page_pdf(many_element_tj()), ["Hidden"]),
    "replacement text standing for no glyph": (
        page_pdf(b"BT /F1 24 Tf 72 700 Td /Span <</ActualText (Secret)>> BDC EMC ET\n"
                 b"BT /F1 24 Tf 72 650 Td /P <</ActualText (agent)>> DP ET\n" + LINES),
        ["Secret", "agent"]),
    "form named with #xx escapes": (
        page_pdf(b"/F#6d1 Do\n" + LINES, resources=b"/XObject << /Fm1 5 0 R >>",
                 extra_objects=nested_forms(1, b"BT /F1 24 Tf 72 700 Td (Secret agent) Tj ET")),
        ["Secret"]),
    "font set by an ExtGState": (
        page_pdf(b"BT /GS1 gs 72 700 Td (Secret agent) Tj ET\n" + LINES,
                 resources=b"/ExtGState << /GS1 << /Font [3 0 R 24] >> >>"),
        ["Secret"]),
    "replacement text of glyphs kept": (
        page_pdf(b"BT /F1 24 Tf 72 700 Td /Span <</ActualText (Open)>> BDC (Open) Tj EMC "
                 b"( Secret) Tj ET\n" + LINES),
        ["Secret"]),
    "q ... Q inside a text object keeps the text position": (
        page_pdf(b"BT /F1 14 Tf 40 200 Td (KEEPA) Tj q 120 0 Td Q (SECRET) Tj ET\n" + LINES),
        ["SECRET"]),
    "colour saved and restored inside a text object": (
        page_pdf(b"BT /F1 14 Tf 40 300 Td (KEEPA ) Tj q 1 0 0 rg (SECRET) Tj Q ( KEEPB) Tj ET\n"
                 + LINES),
        ["SECRET"]),
    "property list named in the resources": (
        page_pdf(b"BT /F1 24 Tf 72 700 Td /Span /P1 BDC (Secret) Tj EMC ( agent) Tj ET\n" + LINES,
                 resources=b"/Properties << /P1 << /ActualText (Hidden) >> >>"),
        ["Hidden"]),
    "kerned TJ": (
        page_pdf(b"BT /F1 20 Tf 72 700 Td [(Dear ) (J) 40 (o) -10 (hn) ( Smith,)] TJ ET\n" + LINES),
        ["John"]),
}


@pytest.mark.parametrize("case", sorted(HAND_MADE))
def test_hand_made_pages(case, tmp_path):
    pdf, words = HAND_MADE[case]
    check_redaction(pdf, {0: words}, tmp_path)


# ---- vertical metrics of a form that uses the page's resources --------------------------------

def vertical_cjk_through_form():
    """日本語 in a vertical font whose /W2 advances 1.5 em (30 pt at 20 pt), shown by a form that
    has no resources of its own."""
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Cjk def "
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange "
            b"3 beginbfchar <0001> <65E5> <0002> <672C> <0003> <8A9E> endbfchar endcmap end end")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin /Encoding /Identity-V "
        b"/DescendantFonts [5 0 R] /ToUnicode 6 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        b"/XObject << /Fm1 7 0 R >> >> /Contents 8 0 R >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin /CIDSystemInfo << "
        b"/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
        b"/W2 [1 3 -1500 500 880] >>",
        stream_object(b"", cmap),
        stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                      b"BT /F1 20 Tf 300 700 Td <000100020003> Tj ET"),
        stream_object(b"", b"/Fm1 Do\n"),
    ])


def test_vertical_metrics_reach_a_form_without_resources(tmp_path):
    pdf = vertical_cjk_through_form()
    path = tmp_path / "vertical.pdf"
    path.write_bytes(pdf)
    # pdftotext boxes each glyph of the column on its own, 30 pt below the one before.
    poppler = {w[0]: w[1:] for w in pdftotext_word_pages(path)[0]}
    assert [poppler[c][1] - poppler["日"][1] for c in "日本語"] == pytest.approx([0, 30, 60])

    doc = Document(pdf)
    chars = {ch["c"]: ch["bbox"] for block in doc.get_rawdict(0)["blocks"]
             for line in block.get("lines", []) for span in line["spans"] for ch in span["chars"]}
    assert sorted(chars) == sorted("日本語")
    for c in "日本語":
        assert chars[c][1] - chars["日"][1] == pytest.approx(poppler[c][1] - poppler["日"][1],
                                                             abs=0.5)

    # A rectangle over the third glyph where renderers draw it, upright at its pen (the bottom
    # of pdftotext's box) less the position vector of /W2: 0.88 em down, standing 0.8 em tall.
    pen = poppler["語"][3]
    third = [292, pen + 0.15 * 20, 308, pen + 0.95 * 20]
    width, _, gray = pdftoppm_gray(path)
    assert any(gray[y * width + x] < 128 for y in range(int(third[1]) + 1, int(third[3]))
               for x in range(292, 308)), "poppler draws no ink of the third glyph there"
    out = doc.redact_pages_bytes({0: [third]})
    after = tmp_path / "after.pdf"
    after.write_bytes(out)
    assert run(["qpdf", "--check", str(after)]).returncode == 0
    # The other two glyphs stay where they were.
    assert {w[0]: w[1:] for w in pdftotext_word_pages(after)[0]} == {c: poppler[c] for c in "日本"}
    text = Document(out).extract_text(0)
    assert "日" in text and "本" in text and "語" not in text
