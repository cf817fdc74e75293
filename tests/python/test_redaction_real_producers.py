"""Redaction of one word on files of real producers (ghostscript with standard and embedded
Type1 fonts, cairo, pdfTeX and ghostscript with kerned TJ text, LibreOffice, qpdf object streams
and linearization, pdfium through this module's own insertion), judged by what independent
readers can still get back from the output."""
import json
import pathlib
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import simple_pdf, with_page_content
from independent_readers import page_objects, pdftotext_word_pages

Document = pellura_core.Document
DATA = pathlib.Path(__file__).resolve().parents[1] / "data"
WORD = "brown"
# Ghostscript left Times-Roman unembedded and without /Widths: the engine places glyphs of such
# fonts with estimated widths, so a word is taken from a line end there, where no later glyph's
# position depends on the removed ones.
WORDS = {"ghostscript": "dog", "qpdf_object_streams": "dog"}
# Rewritten content prints its numbers in single precision; a glyph that sat exactly on a pixel
# rounding edge may then be anti-aliased a little differently. A lost drawing or word differs by
# far more than this.
SHADE_STEP = 96
PANGRAM = b"BT /F1 11 Tf 72 700 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n"


def inserted_by_this_module():
    """Text insertion re-saves through pdfium, which writes compact page dictionaries."""
    request = {"0": [{"text": "Inserted line", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                      "size": 14}]}
    return Document(simple_pdf([PANGRAM])).insert_text_to_pages_json(json.dumps(request))


SOURCES = {
    "ghostscript": lambda: (DATA / "pdf/real/ghostscript_3_pages.pdf").read_bytes(),
    "ghostscript_type1_kerned": lambda: (DATA / "pdf/real/ghostscript_type1_kerned.pdf").read_bytes(),
    "cairo": lambda: (DATA / "pdf/real/cairo_3_pages.pdf").read_bytes(),
    "qpdf_object_streams": lambda: (DATA / "pdf/real/qpdf_object_streams_3_pages.pdf").read_bytes(),
    "qpdf_linearized": lambda: (DATA / "pdf/real/qpdf_linearized_3_pages.pdf").read_bytes(),
    "pdftex_kerned": lambda: (DATA / "producers/latex.pdf").read_bytes(),
    "libreoffice": lambda: (DATA / "producers/office.pdf").read_bytes(),
    "pdfium_insertion": inserted_by_this_module,
}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


def pdftotext(path, page=None):
    pages = ["-f", str(page), "-l", str(page)] if page else []
    return run(["pdftotext", *pages, str(path), "-"], text=True).stdout


def words_with_boxes(path):
    """{page number: [(word, xMin, yMin, xMax, yMax)]} from pdftotext -bbox."""
    return dict(enumerate(pdftotext_word_pages(path), start=1))


def rendered(pdf, page):
    bitmap = Document(pdf).render_page(page, 1.0)
    return bitmap["width"], bitmap["height"], bitmap["stride"], bytes(bitmap["samples"])


@pytest.mark.parametrize("source", sorted(SOURCES))
def test_one_word_redacted_on_real_files(source, tmp_path):
    original = SOURCES[source]()
    before = tmp_path / "before.pdf"
    before.write_bytes(original)
    boxes = words_with_boxes(before)
    # The word on every page that shows it: a rectangle a little wider than its box and over the
    # middle of its height, since boxes of tightly set lines overlap and glyphs of the next line
    # under the rectangle would be removed too.
    word = WORDS.get(source, WORD)
    rects = {page - 1: [[x0 - 0.5, y0 + 0.3 * (y1 - y0), x1 + 0.5, y1 - 0.3 * (y1 - y0)]
                        for text, x0, y0, x1, y1 in words if word in text]
             for page, words in boxes.items()}
    rects = {page: r for page, r in rects.items() if r}
    removed_boxes = {page - 1: [(x0, y0, x1, y1) for text, x0, y0, x1, y1 in words if word in text]
                     for page, words in boxes.items()}
    assert rects, "the fixture shows the word"

    out = Document(original).redact_pages_bytes(rects)
    after = tmp_path / "after.pdf"
    after.write_bytes(out)

    # (d) The output is sound for qpdf: exit status 0, no warnings.
    check = run(["qpdf", "--check", str(after)], text=True)
    assert check.returncode == 0, check.stdout + check.stderr

    # (a) Gone from the page text of this module and of pdftotext, the other words kept.
    redacted = Document(out)
    for page in rects:
        assert word not in redacted.get_text_plain(page)
        assert "quick" in redacted.get_text_plain(page)
    text = pdftotext(after)
    assert word not in text and "quick" in text and "jumps" in text

    # (b) No revision and no stream object holds it: cut at every %%EOF, and every stream object
    # tried as the first redacted page's content.
    for end in [m.end() for m in re.finditer(rb"%%EOF", out)]:
        cut = tmp_path / "cut.pdf"
        cut.write_bytes(out[:end])
        assert word not in pdftotext(cut)
    streams = [int(n) for n in re.findall(rb"(?:^|\n)(\d+) \d+ obj\n<<(?:(?!endobj).)*?>>\nstream\n",
                                          out, re.S)]
    assert streams
    page = page_objects(after)[min(rects)]
    for stream in streams:
        variant = tmp_path / "variant.pdf"
        variant.write_bytes(with_page_content(out, page, stream))
        assert word not in pdftotext(variant, min(rects) + 1), f"stream {stream}"

    # (c) The other words keep their boxes.
    kept = words_with_boxes(after)
    for number, words in boxes.items():
        expected = sorted(w for w in words if word not in w[0])
        assert [w[0] for w in sorted(kept[number])] == [w[0] for w in expected]
        for got, want in zip(sorted(kept[number]), expected):
            assert got[0] == want[0]
            assert got[1:] == pytest.approx(want[1:], abs=0.01)

    # (e) Outside the rectangles each page renders as before; the removed glyphs' ink may reach
    # past a rectangle as far as their own boxes.
    for page, page_rects in rects.items():
        width, height, stride, old = rendered(original, page)
        assert rendered(out, page)[:3] == (width, height, stride)
        new = rendered(out, page)[3]
        margin = 2
        covered = [(int(x0) - margin, int(y0) - margin, int(x1) + 1 + margin, int(y1) + 1 + margin)
                   for x0, y0, x1, y1 in page_rects + removed_boxes[page]]
        changed = 0
        for y in range(height):
            row = y * stride
            if old[row:row + stride] == new[row:row + stride]:
                continue
            for x in range(width):
                at = row + 4 * x
                step = max(abs(a - b) for a, b in zip(old[at:at + 4], new[at:at + 4]))
                if step > SHADE_STEP and not any(a <= x <= c and b <= y <= d
                                                 for a, b, c, d in covered):
                    changed += 1
        assert changed == 0, f"page {page}: {changed} pixels changed outside the rectangles"

    # The file is not much bigger than the input.
    assert len(out) < 1.5 * len(original) + 4096
