"""Document redaction from Python: removed text is gone for independent readers, the rest stays."""
import json
import pathlib
import re
import subprocess
import zlib

import pytest

import pellura_core
from child_interpreter import child_result, sanitized
from fixture_pdf import simple_pdf, stream_object, write_pdf
from independent_readers import checked_text
from test_redaction_differential import assert_outside_words_kept, center_inside, over, poppler_words

Document = pellura_core.Document

# "Secret" sits at x 72..~150, baseline 700 (display y ~ 70..92); "Public" lower on the page.
TWO_WORDS = (b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET\n"
             b"BT /F1 24 Tf 72 500 Td (Public) Tj ET\n")
OVER_SECRET = [60.0, 60.0, 200.0, 100.0]


def test_redact_pages_bytes_removes_only_the_covered_text(tmp_path):
    original = simple_pdf([TWO_WORDS, TWO_WORDS])
    doc = Document(original)
    out = doc.redact_pages_bytes({0: [OVER_SECRET]})
    # One revision written anew: nothing of the original page content is left to cut back to.
    assert out.count(b"%%EOF") == 1 and b"/Prev" not in out
    assert out.count(b"(Secret)") == 1  # page 1's own content, which was not redacted
    pages = checked_text(out, tmp_path).split("\f")
    assert "Secret" not in pages[0] and "Public" in pages[0]
    assert "Secret" in pages[1]
    assert Document(out).get_text_plain(0).strip() == "Public"


def test_redact_pages_writes_the_file(tmp_path):
    target = tmp_path / "redacted.pdf"
    result = Document(simple_pdf([TWO_WORDS])).redact_pages(str(target), {0: [OVER_SECRET]})
    assert result == {}
    assert "Secret" not in checked_text(target.read_bytes(), tmp_path)


def test_redact_rects_counts_rectangles_and_checks_the_index(tmp_path):
    doc = Document(simple_pdf([TWO_WORDS]))
    target = tmp_path / "one.pdf"
    counts = doc.redact_rects(str(target), 0, [OVER_SECRET, [0, 0, 1, 1], [5, 5, 6, 6]])
    assert list(counts.items()) == [("scanned_objects", 3), ("removed_text_objects", 3),
                                    ("removed_annotations", 0)]
    assert "Secret" not in checked_text(target.read_bytes(), tmp_path)
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        doc.redact_rects(str(target), 5, [OVER_SECRET])


@pytest.mark.parametrize("call, message", [
    (lambda d, p: d.redact_pages_bytes({}),
     "save_multiple_pages_content_incremental_to_bytes failed: no page to redact was given"),
    (lambda d, p: d.redact_pages(str(p / "x.pdf"), {}),
     "save_multiple_pages_content_incremental failed: no page to redact was given"),
    (lambda d, p: d.redact_pages(str(p / "missing" / "x.pdf"), {0: [OVER_SECRET]}),
     "save_multiple_pages_content_incremental failed: cannot write '{p}/missing/x.pdf': "
     "No such file or directory"),
])
def test_refused_saves_raise_the_fixed_messages(call, message, tmp_path):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message.format(p=tmp_path))}$"):
        call(Document(simple_pdf([TWO_WORDS])), tmp_path)


def test_rectangles_must_have_four_numbers():
    doc = Document(simple_pdf([TWO_WORDS]))
    with pytest.raises(TypeError):
        doc.redact_pages_bytes({0: [[1, 2, 3]]})


def compact_pdf(content):
    """A page whose dictionaries have no blank after their keys, as MuPDF and pdfium write them."""
    return write_pdf([
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[4 0 R]/Count 1>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[5 0 R]"
        b"/Resources<</Font<</F1 3 0 R>>>>>>",
        stream_object(b"", content),
    ])


def test_compact_page_dictionaries_stay_readable(tmp_path):
    out = Document(compact_pdf(TWO_WORDS)).redact_pages_bytes({0: [OVER_SECRET]})
    assert re.search(rb"/Contents \d+ 0 R /Resources <<", out)
    text = checked_text(out, tmp_path)  # qpdf --check exits 0: no "expected dictionary key"
    assert "Public" in text and "Secret" not in text
    # The module's own insertion output is written compactly by pdfium; redacting it afterwards.
    request = {"0": [{"text": "Inserted", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                      "size": 14}]}
    inserted = Document(simple_pdf([TWO_WORDS])).insert_text_to_pages_json(json.dumps(request))
    out = Document(inserted).redact_pages_bytes({0: [OVER_SECRET]})
    text = checked_text(out, tmp_path)
    assert "Public" in text and "Inserted" in text and "Secret" not in text


# The property list is read as extraction reads it: a NUL between key and value is white space,
# and an escaped key is the name it spells.
@pytest.mark.parametrize("hidden", [b"<</ActualText (Hidden words)>>",
                                    b"<</ActualText\0(Hidden words)\0/MCID 0>>",
                                    b"<</Actual#54ext (Hidden words)>>"])
def test_marked_text_of_removed_glyphs_is_dropped(hidden, tmp_path):
    content = (b"/Span " + hidden + b" BDC BT /F1 24 Tf 72 700 Td (Secret) Tj ET EMC\n"
               b"/Span <</ActualText (Shown words)>> BDC BT /F1 24 Tf 72 500 Td (Public) Tj ET EMC\n")
    doc = Document(simple_pdf([content]))
    assert "Hidden words" in doc.get_text_plain(0)
    out = doc.redact_pages_bytes({0: [OVER_SECRET]})
    text = Document(out).get_text_plain(0)
    assert "Hidden" not in text and "Secret" not in text and "Shown words" in text
    assert "Secret" not in checked_text(out, tmp_path)


def test_undecodable_page_fails_and_writes_nothing(tmp_path):
    broken = b"<< /Length 12 /Filter /FlateDecode >>\nstream\nnot deflated\nendstream"
    pdf = write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"/Filter /FlateDecode", zlib.compress(TWO_WORDS)),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
        broken,
    ])
    doc = Document(pdf)
    target = tmp_path / "never.pdf"
    message = "^Cannot decode content of page 1$"
    with pytest.raises(RuntimeError, match=message):
        doc.redact_pages_bytes({0: [OVER_SECRET], 1: [OVER_SECRET]})
    with pytest.raises(RuntimeError, match=message):
        doc.redact_pages(str(target), {0: [OVER_SECRET], 1: []})
    with pytest.raises(RuntimeError, match=message):
        doc.redact_rects(str(target), 1, [OVER_SECRET])
    assert not target.exists()
    # The decodable page alone is redacted as usual.
    assert "Secret" not in Document(doc.redact_pages_bytes({0: [OVER_SECRET]})).get_text_plain(0)


# "A", hiragana a and i side by side under 90ms-RKSJ-H, 0.5, 0.3 and 0.8 em wide by their CIDs'
# /W widths (x 20..32, 32..39.2, 39.2..58.4, display y about 29..53), and the same glyphs kerned
# apart on a second line that no rectangle touches.
RKSJ_WIDTHS = pathlib.Path(__file__).resolve().parents[1] / "data" / "pdf" / "text" / "rksj_h_widths.pdf"


@pytest.mark.parametrize("rect, kept", [
    ([33.0, 35.0, 38.5, 45.0], "A\u3044"),
    ([41.0, 35.0, 57.0, 45.0], "A\u3042"),
])
def test_cjk_glyph_under_a_predefined_cmap_is_removed_alone(rect, kept, tmp_path):
    out = Document(str(RKSJ_WIDTHS)).redact_pages_bytes({0: [rect]})
    lines = ["".join(line.split()) for line in checked_text(out, tmp_path).splitlines() if line.strip()]
    assert lines[0] == kept and "".join(lines[1:]) == "A\u3042\u3044"


# A form that draws itself (resources shared with the page): viewers draw it once and refuse the
# inner drawing, so text at the inner position is not on the page and nothing may go because of it.
SELF_DRAWING_FORM = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 8 0 R /Contents 5 0 R >>",
    stream_object(b"", b"q 1 0 0 1 72 100 cm /Fm1 Do Q"),
    stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 8 0 R",
                  b"BT /F1 24 Tf 0 0 Td (Shown) Tj ET q 10 0 0 10 0 -40 cm /Im1 Do Q "
                  b"q 1 0 0 1 0 400 cm /Fm1 Do Q"),
    stream_object(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 8", b"\x80"),
    b"<< /Font << /F1 3 0 R >> /XObject << /Fm1 6 0 R /Im1 7 0 R >> >>",
]


def test_a_form_drawing_itself_is_drawn_once(tmp_path):
    pdf = write_pdf(SELF_DRAWING_FORM)
    path = tmp_path / "cycle.pdf"
    path.write_bytes(pdf)
    listed = subprocess.run(["pdfimages", "-list", str(path)], check=True, capture_output=True,
                            text=True).stdout.splitlines()[2:]
    doc = Document(pdf)
    blocks = json.loads(doc.get_json(0))["blocks"]
    assert len([b for b in blocks if b["type"] == 1]) == len(listed) == 1
    assert doc.get_text_plain(0).split() == checked_text(pdf, tmp_path).split() == ["Shown"]
    # A rectangle over where the refused inner drawing would have put the word removes nothing.
    inner = [60.0, 250.0, 200.0, 300.0]  # display space: baseline 500 from the bottom
    out = doc.redact_pages_bytes({0: [inner]})
    assert checked_text(out, tmp_path).split() == ["Shown"]


def form_loop(page_content, first, second):
    """A page drawing forms /A and /B, each of which may draw the other or itself."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 8 0 R /Contents 5 0 R >>",
        stream_object(b"", page_content),
        stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 8 0 R", first),
        stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 8 0 R", second),
        b"<< /Font << /F1 3 0 R >> /XObject << /A 6 0 R /B 7 0 R >> >>",
    ]


A_DRAWS_B_DRAWS_A = form_loop(b"q 1 0 0 1 72 100 cm /A Do Q",
                              b"BT /F1 24 Tf 0 0 Td (Alpha) Tj ET q 1 0 0 1 0 200 cm /B Do Q",
                              b"BT /F1 24 Tf 0 0 Td (Beta) Tj ET q 1 0 0 1 0 200 cm /A Do Q")
# One form drawn twice, only its left drawing under the rectangle.
SELF_DRAWING_TWICE = form_loop(b"q 1 0 0 1 72 100 cm /A Do Q q 1 0 0 1 300 100 cm /A Do Q",
                               b"BT /F1 24 Tf 0 0 Td (Shown) Tj ET q 1 0 0 1 0 400 cm /A Do Q",
                               b"")


# A Do refused as a loop stays drawing nothing once a form of the loop is replaced by its copy:
# the copy must not draw the original, unredacted form where no reader drew it before.
@pytest.mark.parametrize("objects, word", [
    (SELF_DRAWING_FORM, "Shown"),
    (A_DRAWS_B_DRAWS_A, "Alpha"),
    (A_DRAWS_B_DRAWS_A, "Beta"),
    (SELF_DRAWING_TWICE, "Shown"),
])
def test_a_refused_loop_stays_refused_in_the_copies(objects, word, tmp_path):
    before_path, after_path = tmp_path / "before.pdf", tmp_path / "after.pdf"
    pdf = write_pdf(objects)
    before_path.write_bytes(pdf)
    before = poppler_words(before_path)[0]
    rects = [over(box) for text, box in before if text == word and box[0] < 200]
    assert len(rects) == 1
    out = Document(pdf).redact_pages_bytes({0: rects})
    after_path.write_bytes(out)
    after = poppler_words(after_path)[0]
    assert_outside_words_kept(before, after, rects, [word], "pdftotext", 0.5, center_inside)
    assert [text for text, _ in after] == [text for text, box in before
                                           if not center_inside(box, rects)]
    assert checked_text(out, tmp_path).split() == [text for text, _ in after]


# ---- cycles through patterns, masks and property lists ----------------------------------------

def cycle_pdf(page_resources, page_content, objects):
    """Font /F1 as object 3, the page 4 with its content 5, and `objects` from 6 on."""
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        + page_resources + b" >> /Contents 5 0 R >>",
        stream_object(b"", page_content),
        *objects,
    ])


FORM = b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> %s >>"
CYCLES = {
    # The form paints with a pattern whose cell draws the form.
    "form and pattern cell": cycle_pdf(
        b"/XObject << /Fm1 6 0 R >>", b"BT /F1 12 Tf 72 600 Td (PAGETEXT) Tj ET /Fm1 Do\n",
        [stream_object(FORM % b"/Pattern << /P1 7 0 R >>",
                       b"BT /F1 12 Tf 72 700 Td (FORMTEXT) Tj ET /Pattern cs /P1 scn "
                       b"50 50 200 100 re f"),
         stream_object(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 50] "
                       b"/XStep 100 /YStep 50 /Resources << /Font << /F1 3 0 R >> "
                       b"/XObject << /Fm1 6 0 R >> >>",
                       b"BT /F1 8 Tf 5 20 Td (CELLSECRET) Tj ET /Fm1 Do")]),
    # The form sets a soft mask whose group draws the form.
    "form and soft-mask group": cycle_pdf(
        b"/XObject << /Fm1 6 0 R >>", b"/Fm1 Do\n",
        [stream_object(FORM % b"/ExtGState << /GS1 << /SMask << /S /Luminosity /G 7 0 R >> >> >>",
                       b"BT /F1 12 Tf 72 700 Td (FORMTEXT) Tj ET /GS1 gs 50 50 200 100 re f"),
         stream_object(FORM % b"/XObject << /Fm1 6 0 R >> /Group << /S /Transparency >>",
                       b"BT /F1 12 Tf 60 80 Td (MASKSECRET) Tj ET /Fm1 Do")]),
    # Two property lists with replacement text that name each other.
    "property lists naming each other": cycle_pdf(
        b"/Properties << /P1 6 0 R /P2 7 0 R >>",
        b"/Span /P1 BDC BT /F1 12 Tf 72 700 Td (SECRET) Tj ET EMC\n"
        b"/Span /P2 BDC BT /F1 12 Tf 72 600 Td (OTHER) Tj ET EMC\n",
        [b"<< /ActualText (LISTSECRET) /Next 7 0 R >>",
         b"<< /ActualText (LISTOTHER) /Next 6 0 R /Self 7 0 R >>"]),
    "an inline property list naming one that names it": cycle_pdf(
        b"", b"/Span << /ActualText (INLINESECRET) /K 6 0 R >> BDC BT /F1 12 Tf 72 700 Td "
             b"(SECRET) Tj ET EMC\n",
        [b"<< /Alt (LISTSECRET) /K [6 0 R] >>"]),
}


@pytest.mark.parametrize("case", sorted(CYCLES))
def test_cycles_leave_no_removed_text_in_the_file(case, tmp_path):
    from independent_readers import pymupdf_text, qpdf_uncompressed
    pdf = CYCLES[case]
    words = set(re.findall(rb"\(([A-Z]{5,})\)", pdf))
    out = Document(pdf).redact_pages_bytes({0: [[0, 0, 612, 792]]})
    assert checked_text(out, tmp_path).split() == []
    assert pymupdf_text(out, tmp_path).split() == []
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    decoded = qpdf_uncompressed(path, tmp_path / "decoded.pdf")
    assert [w for w in words if w in decoded] == []


# A list whose sequence lost its glyphs, which other references than the page's /Properties entry
# still reach once its copy stands in for it: its text leaves the file all the same.
SELF_REACHED_LISTS = {
    "lists that refer to themselves": (
        b"/Properties 6 0 R",
        [b"<< /MC0 7 0 R /MC1 8 0 R /Self 6 0 R >>",
         b"<< /ActualText (ACTSECRET) /Next 8 0 R /Me 7 0 R >>", b"8 0 R"]),
    "an unknown resources entry lists it": (
        b"/Properties << /MC0 7 0 R >> /PieceInfo [7 0 R]",
        [b"<< /Lang (en) >>", b"<< /Alt (ACTSECRET) >>"]),
    "an array object lists it": (
        b"/Properties << /MC0 7 0 R >> /PieceInfo 6 0 R",
        [b"[7 0 R]", b"<< /E (ACTSECRET) >>"]),
}


@pytest.mark.parametrize("case", sorted(SELF_REACHED_LISTS))
def test_text_of_a_removed_sequence_leaves_whatever_reaches_its_list(case, tmp_path):
    resources, objects = SELF_REACHED_LISTS[case]
    pdf = cycle_pdf(resources, b"/Span /MC0 BDC BT /F1 12 Tf 72 700 Td (SECRET) Tj ET EMC\n",
                    objects)
    out = Document(pdf).redact_pages_bytes({0: [[0, 0, 612, 792]]})
    source, path = tmp_path / "in.pdf", tmp_path / "out.pdf"
    source.write_bytes(pdf)
    path.write_bytes(out)
    # An object whose body is a reference (to itself) draws a warning from qpdf, before and after.
    checks = [subprocess.run(["qpdf", "--check", str(p)], capture_output=True).returncode
              for p in (source, path)]
    assert checks[1] in (0, checks[0]), checks
    assert subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True,
                          check=True).stdout.split() == []
    decoded = tmp_path / "decoded.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decode-level=all", str(path),
                    str(decoded)], capture_output=True)
    assert b"(SECRET)" not in decoded.read_bytes() and b"ACTSECRET" not in decoded.read_bytes()


def test_list_a_kept_sequence_names_keeps_its_text(tmp_path):
    from independent_readers import qpdf_uncompressed
    pdf = cycle_pdf(b"/Properties 6 0 R",
                    b"/Span /MC0 BDC BT /F1 12 Tf 72 700 Td (SECRET) Tj ET EMC\n"
                    b"/Span /MC0 BDC BT /F1 12 Tf 72 300 Td (KEPT) Tj ET EMC\n",
                    [b"<< /MC0 7 0 R /Self 6 0 R >>", b"<< /ActualText (SHOWN) /Me 7 0 R >>"])
    out = Document(pdf).redact_pages_bytes({0: [[0, 0, 612, 200]]})
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    assert b"(SHOWN)" in qpdf_uncompressed(path, tmp_path / "decoded.pdf")


def test_property_list_leading_back_to_its_original_fails_the_call(tmp_path):
    # The lists name the /Properties dictionary that names them: a copy would keep the originals.
    pdf = cycle_pdf(b"/Properties 6 0 R",
                    b"/Span /P1 BDC BT /F1 12 Tf 72 700 Td (SECRET) Tj ET EMC\n",
                    [b"<< /P1 7 0 R >>", b"<< /ActualText (LISTSECRET) /Up 6 0 R >>"])
    target = tmp_path / "out.pdf"
    with pytest.raises(RuntimeError, match="^Cannot redact page 0: "):
        Document(pdf).redact_pages(str(target), {0: [[0, 0, 612, 792]]})
    assert not target.exists()


def encrypted(pdf):
    return pdf.replace(b"/Root 1 0 R >>", b"/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 >> >>")


# Requests that cannot be carried out fail before any work, say what is wrong, and write nothing.
@pytest.mark.parametrize("pdf, call, message", [
    (simple_pdf([TWO_WORDS]), lambda d, p: d.redact_pages_bytes({0: [[float("nan"), 0, 10, 10]]}),
     "rect values must be finite numbers: page 0, rectangle 0"),
    (simple_pdf([TWO_WORDS]),
     lambda d, p: d.redact_pages(str(p), {0: [OVER_SECRET, [0, 0, float("inf"), 10]]}),
     "rect values must be finite numbers: page 0, rectangle 1"),
    (simple_pdf([TWO_WORDS]), lambda d, p: d.redact_rects(str(p), 0, [[0, float("-inf"), 1, 1]]),
     "rect values must be finite numbers: page 0, rectangle 0"),
    (simple_pdf([TWO_WORDS]), lambda d, p: d.redact_pages(str(p), {0: [OVER_SECRET], 99: []}),
     "page_index out of range: page 99 does not exist (the document has 1 page)"),
    (simple_pdf([TWO_WORDS]), lambda d, p: d.redact_pages_bytes({-1: [OVER_SECRET]}),
     "page_index out of range: page -1 does not exist (the document has 1 page)"),
    (encrypted(simple_pdf([TWO_WORDS])), lambda d, p: d.redact_pages(str(p), {0: [OVER_SECRET]}),
     "the document is encrypted: redaction cannot rewrite it"),
    (encrypted(simple_pdf([TWO_WORDS])), lambda d, p: d.redact_rects(str(p), 0, [OVER_SECRET]),
     "the document is encrypted: redaction cannot rewrite it"),
])
def test_bad_requests_fail_before_any_work(pdf, call, message, tmp_path):
    target = tmp_path / "never.pdf"
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        call(Document(pdf), target)
    assert not target.exists()


def form_document(page_contents, form_content):
    """Pages sharing one resources dictionary whose /Fm1 shows `form_content`."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 3 0 R >> >>", form_content),
               b"<< /Font << /F1 3 0 R >> /XObject << /Fm1 4 0 R >> >>"]
    kids = []
    for content in page_contents:
        kids.append(b"%d 0 R" % (len(objects) + 1))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R "
                       b"/Contents %d 0 R >>" % (len(objects) + 2))
        objects.append(stream_object(b"", content))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    return write_pdf(objects)


# A form shared by pages, or drawn twice on one page, loses its text only in the drawing whose
# glyphs lie under a rectangle; the /ActualText around that drawing goes with them.
@pytest.mark.parametrize("rects, first, second, other_page", [
    # Page 1 draws the form at y 700 (display 70..92) and, moved down, at y 400.
    ({0: [OVER_SECRET]}, "", "Secret", "Secret"),
    ({0: [[60.0, 360.0, 200.0, 400.0]]}, "Secret", "", "Secret"),
    ({0: [OVER_SECRET, [60.0, 360.0, 200.0, 400.0]], 1: []}, "", "", "Secret"),
])
def test_form_drawings_are_redacted_apart(rects, first, second, other_page, tmp_path):
    page = (b"/Span <</ActualText (Secret)>> BDC /Fm1 Do EMC\n"
            b"/Span <</ActualText (Secret)>> BDC q 1 0 0 1 0 -300 cm /Fm1 Do Q EMC\n")
    pdf = form_document([page, b"/Fm1 Do\n"], b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET")
    out = Document(pdf).redact_pages_bytes(rects)
    checked_text(out, tmp_path)
    redacted = Document(out)
    lines = [line["spans"][0]["text"] for block in redacted.get_rawdict(0)["blocks"]
             for line in block.get("lines", [])]
    assert [text for text in lines if text] == [t for t in (first, second) if t]
    assert redacted.get_text_plain(1).strip() == other_page
    # The property lists of the filtered drawings lost their replacement text.
    assert uncompressed(out, tmp_path).count(b"/ActualText") == [first, second].count("Secret")


def uncompressed(pdf, tmp_path):
    path = tmp_path / "packed.pdf"
    path.write_bytes(pdf)
    plain = tmp_path / "plain.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(path), str(plain)], check=True)
    return plain.read_bytes()


# A kerned name: the rewritten TJ keeps one number for the whole removed run.
def test_removed_runs_leave_one_number(tmp_path):
    content = b"BT /F1 20 Tf 72 700 Td [(Dear ) (J) 40 (o) -10 (hn) ( Smith,)] TJ ET\n"
    doc = Document(simple_pdf([content]))
    john = [c["bbox"] for b in doc.get_rawdict(0)["blocks"] for l in b["lines"]
            for s in l["spans"] for c in s["chars"]][5:9]
    rect = [john[0][0] + 0.5, john[0][1] + 5, john[-1][2] - 0.5, john[0][3] - 5]
    out = doc.redact_pages_bytes({0: [rect]})
    arrays = re.findall(rb"\[([^\]]*)\]\s*TJ", uncompressed(out, tmp_path))
    assert len(arrays) == 1
    numbers = re.findall(rb"(?<![0-9A-Fa-f<])-?\d+(?:\.\d+)?(?![0-9A-Fa-f]*>)", arrays[0])
    # Helvetica: J 500, o 556, h 556, n 556 thousandths, and the two kerns inside the run.
    assert [float(n) for n in numbers] == [-(500 + 556 + 556 + 556) + 40 - 10]
    assert Document(out).get_text_plain(0).split() == ["Dear", "Smith,"]


KERNED_POSTSCRIPT = b"""%!PS
/Helvetica findfont 12 scalefont setfont
72 700 moveto (Keeping Secret words) [7.13 7.21 6.4 7.03 3.11 7.2 7.4 3.5 8.11 6.7 6 4.2 6.7 3.3 3.5
8.9 6.6 4 6.6 6.1] xshow
showpage
"""


# Ghostscript writes a string set by xshow as a TJ of fractional kerns; the kerns the redaction
# leaves alone are written as they stood, not rounded through single precision.
def test_kerns_left_alone_keep_their_text(tmp_path):
    source, written = tmp_path / "kerned.ps", tmp_path / "kerned.pdf"
    source.write_bytes(KERNED_POSTSCRIPT)
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o",
                    str(written), str(source)], check=True, capture_output=True)
    pdf = written.read_bytes()
    before = re.findall(rb"\[([^\]]*)\]\s*TJ", uncompressed(pdf, tmp_path))
    assert len(before) == 1
    doc = Document(pdf)
    boxes = {word: box for word, box in poppler_words(written)[0]}
    out = doc.redact_pages_bytes({0: [over(boxes["Secret"])]})
    assert checked_text(out, tmp_path).split() == ["Keeping", "words"]
    after = re.findall(rb"\[([^\]]*)\]\s*TJ", uncompressed(out, tmp_path))
    numbers = re.compile(rb"(?<![0-9A-Fa-f<])-?\d*\.?\d+(?![0-9A-Fa-f]*>)")
    written_kerns = numbers.findall(before[0])
    # "Keeping" and its kerns stand before the removed run, "words" after it.
    head = written_kerns[:6]
    assert [n for n in numbers.findall(after[0])][:6] == head
    assert set(numbers.findall(after[0])[-5:]) <= set(written_kerns)


def forms_web_pdf(depth):
    """Each form names the next twice in its own resources and draws it once, the last showing
    Secret: collecting them runs 2^depth times, past the collector's run limit."""
    first = 6
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
               b"/Resources << /Font << /F1 3 0 R >> /XObject << /A %d 0 R >> >> >>" % first,
               stream_object(b"", b"/A Do\n")]
    for level in range(depth):
        following = first + level + 1
        objects.append(stream_object(
            b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject "
            b"<< /A %d 0 R /B %d 0 R >> >>" % (following, following), b"/B Do"))
    objects.append(stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                 b"/Resources << /Font << /F1 3 0 R >> >>",
                                 b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET"))
    return write_pdf(objects)


def many_names_pdf(names):
    """The page's resources name one form `names` times, past the collector's record limit, and
    the page draws the last name, whose form shows Secret."""
    listed = b" ".join(b"/X%05d 4 0 R" % i for i in range(names))
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                      b"/Resources << /Font << /F1 6 0 R >> /XObject << %s >> >> >>" % listed,
                      stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                                    b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET"),
                      stream_object(b"", b"/X%05d Do\n" % (names - 1)),
                      b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


# Past the reader's limits part of the page would go unread: the call fails naming the page
# instead of removing only what was read.
@pytest.mark.parametrize("pdf", [
    # More than 65,536 form drawings on a page.
    form_document([TWO_WORDS + b"/Fm1 Do " * 65537], b"0 0 m"),
    # Forms that the collector leaves out, whose text other readers show.
    forms_web_pdf(12),
    many_names_pdf(20001),
], ids=["form drawings", "form collector runs", "form collector records"])
def test_reading_limit_fails_the_call_and_writes_nothing(pdf, tmp_path):
    target = tmp_path / "never.pdf"
    message = "^Cannot redact page 0: its content goes beyond the limits of the content reader$"
    with pytest.raises(RuntimeError, match=message):
        Document(pdf).redact_pages(str(target), {0: [OVER_SECRET]})
    with pytest.raises(RuntimeError, match=message):
        Document(pdf).redact_rects(str(target), 0, [OVER_SECRET])
    assert not target.exists()


# Memory running out while the workers redact raises MemoryError (it was a bare "failed" before),
# and the file is not written.
@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_memory_running_out_while_redacting_raises_memory_error(tmp_path):
    target = tmp_path / "never.pdf"
    outcomes = child_result("""
        import json, os, resource, sys
        import pellura_core
        from fixture_pdf import simple_pdf

        line = b"BT /F1 9 Tf 20 %d Td (" + b"Secret words " * 40 + b") Tj ET\\n"
        pdf = simple_pdf([b"".join(line % y for y in range(20, 780, 2))] * 32)
        rects = {page: [[0.0, 0.0, 612.0, 792.0]] for page in range(32)}

        from child_interpreter import capped_outcome as capped

        # What is made once per process or per thread (the workers' stacks, arenas and
        # thread-local data among them; the C library ends the process when it cannot make those)
        # is made before the cap, by a call as wide on small pages.
        pellura_core.Document(simple_pdf([b"BT /F1 9 Tf 20 20 Td (Secret) Tj ET"] * 32)
                              ).redact_pages_bytes(rects)
        # Each call on a document of its own, opened before the cap, whose pages no call has read.
        documents = [pellura_core.Document(pdf) for _ in range(4)]
        outcomes = {"to file": capped(lambda: documents[0].redact_pages(sys.argv[2], rects),
                                      2 << 20)}
        outcomes["written"] = os.path.exists(sys.argv[2])
        outcomes["to bytes"] = [capped(lambda: document.redact_pages_bytes(rects), margin)
                                for document, margin in zip(documents[1:],
                                                            (2 << 20, 8 << 20, 32 << 20))]
        redacted = pellura_core.Document(pellura_core.Document(pdf).redact_pages_bytes(rects))
        outcomes["after"] = redacted.get_text_plain(0).strip()
        with open(sys.argv[1], "w") as result:
            json.dump(outcomes, result)
    """, tmp_path, target, MALLOC_ARENA_MAX="1")  # no arena of a worker's own, reserved uncapped
    assert outcomes["to file"] == "MemoryError" and not outcomes["written"], outcomes
    assert outcomes["to bytes"][0] == "MemoryError", outcomes
    # A result object the interpreter cannot make is reported as such, as everywhere else.
    allowed = re.compile(r"ok|MemoryError|RuntimeError: Could not allocate \w+ object!")
    assert all(allowed.fullmatch(outcome) for outcome in outcomes["to bytes"]), outcomes
    assert outcomes["after"] == ""
    assert not target.exists()
