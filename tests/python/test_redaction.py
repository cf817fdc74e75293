"""Document redaction from Python: removed text is gone for independent readers, the rest stays."""
import json
import pathlib
import re
import subprocess
import zlib

import pytest

import pellura_core
from fixture_pdf import simple_pdf, stream_object, write_pdf
from independent_readers import checked_text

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
     "save_multiple_pages_content_incremental failed"),
])
def test_refused_saves_raise_the_fixed_messages(call, message, tmp_path):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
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
    assert re.search(rb"/Contents \d+ 0 R/Resources", out)
    text = checked_text(out, tmp_path)  # qpdf --check exits 0: no "expected dictionary key"
    assert "Public" in text and "Secret" not in text
    # The module's own insertion output is written compactly by pdfium; redacting it afterwards.
    request = {"0": [{"text": "Inserted", "rect": [72, 300, 400, 340], "color": [0, 0, 0],
                      "size": 14}]}
    inserted = Document(simple_pdf([TWO_WORDS])).insert_text_to_pages_json(json.dumps(request))
    out = Document(inserted).redact_pages_bytes({0: [OVER_SECRET]})
    text = checked_text(out, tmp_path)
    assert "Public" in text and "Inserted" in text and "Secret" not in text


def test_marked_text_of_removed_glyphs_is_dropped(tmp_path):
    content = (b"/Span <</ActualText (Hidden words)>> BDC BT /F1 24 Tf 72 700 Td (Secret) Tj ET EMC\n"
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
