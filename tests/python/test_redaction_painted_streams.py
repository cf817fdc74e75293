"""Redaction of text that a tiling pattern's cell or a soft mask's group draws: the glyphs drawn
under the rectangle go, in copies of the pattern or ExtGState used by the redacted page alone;
everything painted elsewhere stays. Judged by pdftotext, qpdf and pdftoppm."""
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pdftoppm_gray, pdftotext_word_pages, qpdf_uncompressed

Document = pellura_core.Document
HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
PUBLIC = b"BT /F1 14 Tf 72 720 Td (Public words) Tj ET\n"


def document(pages, resources, extra_objects):
    """Pages sharing one resources dictionary (fonts /F1, object 3); the further objects are
    numbered from 4, the pages after them."""
    first_page = 4 + len(extra_objects)
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(len(pages)))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages)), HELVETICA,
               *extra_objects]
    for i, content in enumerate(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                       b"/Font << /F1 3 0 R >> %s >> /Contents %d 0 R >>"
                       % (resources, first_page + 2 * i + 1))
        objects.append(stream_object(b"", content))
    return write_pdf(objects)


def tiling(cell, step=(200, 60), matrix=b"1 0 0 1 0 0", resources=b"/Font << /F1 3 0 R >>"):
    return stream_object(
        b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %d %d] "
        b"/XStep %d /YStep %d /Matrix [%s] /Resources << %s >>"
        % (step[0], step[1], step[0], step[1], matrix, resources), cell)


def group(content):
    return stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                         b"/Transparency /CS /DeviceGray >> /Resources << /Font << /F1 3 0 R >> >>",
                         content)


CELL = b"BT /F1 16 Tf 10 25 Td (CELLWORD) Tj ET"
PATTERNS = b"/Pattern << /P1 4 0 R >>"
MASKS = b"/ExtGState << /GS1 << /SMask << /S /Luminosity /G 4 0 R >> >> >>"
MASK_GROUP = group(b"1 g 0 0 612 792 re f 0 g BT /F1 30 Tf 100 400 Td (MASKWORD) Tj ET")
MASKED_FILL = b"q /GS1 gs 1 0 0 rg 50 350 400 100 re f Q\n"

# name: (pdf, rectangle (display space), words that go, box (display space) outside which the page
# renders as before; None: the page renders as before and its pattern or mask keeps its word).
CASES = {
    # One cell fills the box: its word under the rectangle goes.
    "pattern cell under the rectangle": (
        document([PUBLIC + b"/Pattern cs /P1 scn 100 400 200 60 re f\n"], PATTERNS,
                 [tiling(CELL, matrix=b"1 0 0 1 100 400")]),
        [105, 350, 200, 380], ["CELLWORD"], [100, 332, 300, 392]),
    # The cell repeats over a wide fill, moved and scaled by the pattern matrix: the one
    # repetition under the rectangle takes the word out of the cell, so every repetition loses it.
    "repeated cell under a scaled pattern matrix": (
        document([PUBLIC + b"/Pattern cs /P1 scn 0 100 612 300 re f\n"], PATTERNS,
                 [tiling(CELL, matrix=b"0.5 0 0 0.5 30 7")]),
        [300, 600, 420, 640], ["CELLWORD"], [0, 392, 612, 692]),
    # The resources spell the name with an escape: the copy takes the place of that entry.
    "pattern named with #xx escapes": (
        document([PUBLIC + b"/Pattern cs /P1 scn 100 400 200 60 re f\n"],
                 b"/Pattern << /P#31 4 0 R >>", [tiling(CELL, matrix=b"1 0 0 1 100 400")]),
        [105, 350, 200, 380], ["CELLWORD"], [100, 332, 300, 392]),
    # The fill lies away from the rectangle, though the cell's lattice passes under it.
    "pattern painted away from the rectangle": (
        document([PUBLIC + b"/Pattern cs /P1 scn 100 100 200 60 re f\n"], PATTERNS,
                 [tiling(CELL)]),
        [105, 350, 200, 380], ["CELLWORD"], None),
    # Text filled with a pattern whose cell draws a word: both go.
    "text filled with a pattern": (
        document([PUBLIC + b"/Pattern cs /P1 scn BT /F1 60 Tf 100 400 Td (WIDE) Tj ET\n"],
                 PATTERNS, [tiling(CELL, matrix=b"1 0 0 1 100 400")]),
        [105, 350, 200, 380], ["CELLWORD", "WIDE"], [95, 320, 300, 400]),
    # The soft mask's group draws a word that shows through the masked fill.
    "soft-mask group under the rectangle": (
        document([PUBLIC + MASKED_FILL], MASKS, [MASK_GROUP]),
        [110, 370, 200, 395], ["MASKWORD"], [95, 360, 290, 400]),
    # Set by a form's content, from the form's own resources.
    "soft mask set in a form": (
        document([PUBLIC + b"/Fm Do\n"], b"/XObject << /Fm 5 0 R >>",
                 [MASK_GROUP, stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                            b"/Resources << " + MASKS + b" >>", MASKED_FILL)]),
        [110, 370, 200, 395], ["MASKWORD"], [95, 360, 290, 400]),
    "soft-mask group away from the rectangle": (
        document([PUBLIC + MASKED_FILL], MASKS, [MASK_GROUP]),
        [300, 600, 420, 640], ["MASKWORD"], None),
}


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def words(path, page=1):
    return pdftotext_word_pages(path, page, page)[0]


def changed_pixels_outside(before, after, allowed):
    width, height, old = before
    assert after[:2] == (width, height)
    new = after[2]
    x0, y0, x1, y1 = (int(v) for v in allowed)
    return [(x, y) for y in range(height) for x in range(width)
            if old[y * width + x] != new[y * width + x] and not (x0 <= x <= x1 and y0 <= y <= y1)]


@pytest.mark.parametrize("case", sorted(CASES))
def test_text_painted_by_patterns_and_masks(case, tmp_path):
    pdf, rect, drawn, allowed = CASES[case]
    gone = drawn if allowed is not None else []
    before_path, after_path = tmp_path / "before.pdf", tmp_path / "after.pdf"
    before_path.write_bytes(pdf)
    after_path.write_bytes(Document(pdf).redact_pages_bytes({0: [rect]}))
    check = run(["qpdf", "--check", str(after_path)])
    assert check.returncode == 0, check.stdout + check.stderr
    # pdftotext: every word it read, but those removed, is still where it was.
    after_words = words(after_path)
    for word in words(before_path):
        if word[0] not in gone:
            assert word in after_words, f"{word} lost: {after_words}"
    assert not [word for word in after_words if word[0] in gone]
    # Every decoded stream and object of the output.
    plain = qpdf_uncompressed(after_path, tmp_path / "plain.pdf")
    for word in drawn:
        assert (word.encode() in plain) == (word not in gone), word
    # What is drawn outside the rectangle and the glyphs taken out does not change.
    before, after = pdftoppm_gray(before_path), pdftoppm_gray(after_path)
    changed = changed_pixels_outside(before, after, allowed or [0, 0, -1, -1])
    assert not changed, f"{len(changed)} pixels changed outside {allowed}, first {changed[:5]}"
    assert (before != after) == bool(gone)


MASK_SAMPLES = b"\xff\xff"  # 8 x 2 samples, every one painting under /Decode [1 0]
IMAGE_MASKS = {
    "image mask XObject": document(
        [PUBLIC + b"/Pattern cs /P1 scn q 200 0 0 60 100 400 cm /Im1 Do Q\n"],
        PATTERNS + b" /XObject << /Im1 5 0 R >>",
        [tiling(CELL, matrix=b"1 0 0 1 100 400"),
         stream_object(b"/Type /XObject /Subtype /Image /Width 8 /Height 2 /ImageMask true "
                       b"/Decode [1 0]", MASK_SAMPLES)]),
    "inline image mask": document(
        [PUBLIC + b"/Pattern cs /P1 scn q 200 0 0 60 100 400 cm BI /W 8 /H 2 /IM true /D [1 0] "
         b"ID " + MASK_SAMPLES + b"EI Q\n"], PATTERNS, [tiling(CELL, matrix=b"1 0 0 1 100 400")]),
}


def pdfium_pixels(pdf):
    page = Document(pdf).render_page(0)
    samples, stride = page["samples"], page["stride"]
    return page["width"], page["height"], lambda x, y: samples[y * stride + 4 * x:y * stride + 4 * x + 3]


# An image mask paints the selected pattern through its samples (pdfium draws it so; poppler
# paints the mask in black).
@pytest.mark.parametrize("case", sorted(IMAGE_MASKS))
def test_pattern_painted_through_an_image_mask(case, tmp_path):
    pdf = IMAGE_MASKS[case]
    after_path = tmp_path / "after.pdf"
    after_path.write_bytes(Document(pdf).redact_pages_bytes({0: [[105, 350, 200, 380]]}))
    check = run(["qpdf", "--check", str(after_path)])
    assert check.returncode == 0, check.stdout + check.stderr
    assert b"CELLWORD" not in qpdf_uncompressed(after_path, tmp_path / "plain.pdf")
    assert [w[0] for w in words(after_path)] == ["Public", "words"]
    width, height, before = pdfium_pixels(pdf)
    _, _, after = pdfium_pixels(after_path.read_bytes())
    changed = [(x, y) for y in range(height) for x in range(width) if before(x, y) != after(x, y)]
    assert changed and all(100 <= x <= 300 and 332 <= y <= 392 for x, y in changed)


FILL_UNDER_RECT = b"/Pattern cs /P1 scn 100 400 200 60 re f\n"
OVER_CELL = [105, 350, 200, 380]


# The copy belongs to the redacted page: another page painting the same pattern, and a form that
# selects the page's pattern, keep what is theirs; a pattern of a form's own resources is copied
# into the form's copy.
@pytest.mark.parametrize("pages, resources, objects, redacted_page", [
    ([PUBLIC + FILL_UNDER_RECT, PUBLIC + FILL_UNDER_RECT], PATTERNS,
     [tiling(CELL, matrix=b"1 0 0 1 100 400")], 0),
    ([PUBLIC + b"/Pattern cs /P1 scn /Fm Do\n", PUBLIC + FILL_UNDER_RECT],
     PATTERNS + b" /XObject << /Fm 5 0 R >>",
     [tiling(CELL, matrix=b"1 0 0 1 100 400"),
      stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]", b"100 400 200 60 re f")],
     0),
    ([PUBLIC + b"/Fm Do\n", PUBLIC + b"/Fm Do\n"], b"/XObject << /Fm 5 0 R >>",
     [tiling(CELL, matrix=b"1 0 0 1 100 400"),
      stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << "
                    b"/Pattern << /P1 4 0 R >> >>", FILL_UNDER_RECT)], 1),
], ids=["two pages", "page's pattern painted in a form", "pattern of a form"])
def test_pattern_copies_belong_to_the_redacted_page(pages, resources, objects, redacted_page,
                                                    tmp_path):
    pdf = document(pages, resources, objects)
    before_path, after_path = tmp_path / "before.pdf", tmp_path / "after.pdf"
    before_path.write_bytes(pdf)
    after_path.write_bytes(Document(pdf).redact_pages_bytes({redacted_page: [OVER_CELL]}))
    assert run(["qpdf", "--check", str(after_path)]).returncode == 0
    other = 1 - redacted_page
    assert pdftoppm_gray(after_path, other + 1) == pdftoppm_gray(before_path, other + 1)
    before, after = pdftoppm_gray(before_path, redacted_page + 1), pdftoppm_gray(
        after_path, redacted_page + 1)
    assert before != after
    assert not changed_pixels_outside(before, after, [100, 332, 300, 392])
    # The original stays for the other page, the copy is without the word.
    plain = qpdf_uncompressed(after_path, tmp_path / "plain.pdf")
    assert plain.count(b"CELLWORD") == 1


# A pattern painted inside another pattern's cell repeats in ways not followed: the call fails
# and writes nothing.
def test_pattern_inside_a_pattern_cell_fails_the_call(tmp_path):
    inner = tiling(CELL)
    outer = tiling(b"/Pattern cs /P2 scn 0 0 200 60 re f", matrix=b"1 0 0 1 100 400",
                   resources=b"/Pattern << /P2 4 0 R >>")
    pdf = document([PUBLIC + FILL_UNDER_RECT], b"/Pattern << /P1 5 0 R >>", [inner, outer])
    target = tmp_path / "never.pdf"
    message = "^Cannot redact page 0: its content goes beyond the limits of the content reader$"
    with pytest.raises(RuntimeError, match=message):
        Document(pdf).redact_pages(str(target), {0: [OVER_CELL]})
    assert not target.exists()


def rewritten_by(producer, source, target):
    """The hand-made page as cairo (through poppler) or ghostscript write it: both keep the
    tiling pattern with the text of its cell; ghostscript keeps the soft mask's group with its
    text too (cairo draws that group as an image)."""
    if producer == "cairo":
        args = ["pdftocairo", "-pdf", str(source), str(target)]
    else:
        args = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                "-o", str(target), str(source)]
    subprocess.run(args, check=True, capture_output=True)
    return target.read_bytes()


# Rewritten content prints numbers in single precision: a glyph edge on a pixel boundary may be
# anti-aliased a little differently. A word left or lost differs by far more.
SHADE_STEP = 96


@pytest.mark.parametrize("producer, case", [
    ("cairo", "repeated cell under a scaled pattern matrix"),
    ("ghostscript", "repeated cell under a scaled pattern matrix"),
    ("ghostscript", "soft-mask group under the rectangle"),
])
def test_real_producers_patterns_and_masks(producer, case, tmp_path):
    pdf, rect, gone, allowed = CASES[case]
    (tmp_path / "hand.pdf").write_bytes(pdf)
    produced = rewritten_by(producer, tmp_path / "hand.pdf", tmp_path / "before.pdf")
    assert all(word.encode() in qpdf_uncompressed(tmp_path / "before.pdf", tmp_path / "p0.pdf")
               for word in gone)
    after_path = tmp_path / "after.pdf"
    after_path.write_bytes(Document(produced).redact_pages_bytes({0: [rect]}))
    assert run(["qpdf", "--check", str(after_path)]).returncode == 0
    after_words = words(after_path)
    for word in words(tmp_path / "before.pdf"):
        if word[0] not in gone:
            assert word in after_words
    plain = qpdf_uncompressed(after_path, tmp_path / "plain.pdf")
    assert not [word for word in gone if word.encode() in plain]
    before, after = pdftoppm_gray(tmp_path / "before.pdf"), pdftoppm_gray(after_path)
    width = before[0]
    x0, y0, x1, y1 = allowed
    far = [i for i, (a, b) in enumerate(zip(before[2], after[2]))
           if abs(a - b) > SHADE_STEP and not (x0 <= i % width <= x1 and y0 <= i // width <= y1)]
    assert not far, f"{len(far)} pixels changed outside {allowed}"
    assert before != after
