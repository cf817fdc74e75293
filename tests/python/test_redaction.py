"""Document redaction from Python: removed text is gone for independent readers, the rest stays."""
import subprocess

import pytest

import pellura_core
from fixture_pdf import simple_pdf

Document = pellura_core.Document

# "Secret" sits at x 72..~150, baseline 700 (display y ~ 70..92); "Public" lower on the page.
TWO_WORDS = (b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET\n"
             b"BT /F1 24 Tf 72 500 Td (Public) Tj ET\n")
OVER_SECRET = [60.0, 60.0, 200.0, 100.0]


def independent_text(pdf_bytes, tmp_path):
    path = tmp_path / "out.pdf"
    path.write_bytes(pdf_bytes)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    return subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout


def test_redact_pages_bytes_removes_only_the_covered_text(tmp_path):
    original = simple_pdf([TWO_WORDS, TWO_WORDS])
    doc = Document(original)
    out = doc.redact_pages_bytes({0: [OVER_SECRET], 99: [OVER_SECRET]})
    assert out.startswith(original)  # an incremental update after the unchanged bytes
    pages = independent_text(out, tmp_path).split("\f")
    assert "Secret" not in pages[0] and "Public" in pages[0]
    assert "Secret" in pages[1]
    assert Document(out).get_text_plain(0).strip() == "Public"


def test_redact_pages_writes_the_file(tmp_path):
    target = tmp_path / "redacted.pdf"
    result = Document(simple_pdf([TWO_WORDS])).redact_pages(str(target), {0: [OVER_SECRET]})
    assert result == {}
    assert "Secret" not in independent_text(target.read_bytes(), tmp_path)


def test_redact_rects_counts_rectangles_and_checks_the_index(tmp_path):
    doc = Document(simple_pdf([TWO_WORDS]))
    target = tmp_path / "one.pdf"
    counts = doc.redact_rects(str(target), 0, [OVER_SECRET, [0, 0, 1, 1], [5, 5, 6, 6]])
    assert list(counts.items()) == [("scanned_objects", 3), ("removed_text_objects", 3),
                                    ("removed_annotations", 0)]
    assert "Secret" not in independent_text(target.read_bytes(), tmp_path)
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        doc.redact_rects(str(target), 5, [OVER_SECRET])


@pytest.mark.parametrize("call, message", [
    (lambda d, p: d.redact_pages_bytes({}), "save_multiple_pages_content_incremental_to_bytes failed"),
    (lambda d, p: d.redact_pages(str(p / "x.pdf"), {}), "save_multiple_pages_content_incremental failed"),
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
