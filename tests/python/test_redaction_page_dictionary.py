"""The page dictionary redaction writes: one /Contents whatever the original held, and a page whose
dictionary or resources cannot be written back whole refused rather than returned with its text.
Judged by qpdf and pdftotext."""
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pdftotext_word_pages

Document = pellura_core.Document

HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
SECRET_LINE = b"BT /F1 14 Tf 72 700 Td (SECRETWORD visible) Tj ET\n"
# Display space: the whole of "SECRETWORD", nothing of "visible".
OVER_SECRET = [70, 80, 174, 100]


def one_page(page_entries, contents=(SECRET_LINE,)):
    """Objects: catalog, pages, font, the page, then its content streams from 5 on."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               HELVETICA,
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_entries + b" >>"]
    objects += [stream_object(b"", content) for content in contents]
    return write_pdf(objects)


def read_words(pdf, tmp_path):
    path = tmp_path / "out.pdf"
    path.write_bytes(pdf)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    return [w[0] for w in pdftotext_word_pages(path)[0]]


@pytest.mark.parametrize("entries", [
    b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R /Contents 6 0 R",
    b"/Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents [6 0 R]",
    b"/Contents 5 0 R /Resources << /Font << /F1 3 0 R >> /Font << /F1 3 0 R >> >> /Contents 6 0 R",
])
def test_a_page_with_two_contents_keys_is_written_with_one(entries, tmp_path):
    pdf = one_page(entries, contents=(SECRET_LINE, SECRET_LINE))
    out = Document(pdf).redact_pages_bytes({0: [OVER_SECRET]})
    page = out[out.index(b"4 0 obj"):]
    page = page[:page.index(b"endobj")]
    assert page.count(b"/Contents") == 1 and page.count(b"/Font") == 1
    assert read_words(out, tmp_path) == ["visible"]
    assert Document(out).get_text_plain(0).split() == ["visible"]


DEEP = b"[" * 80 + b"1" + b"]" * 80


@pytest.mark.parametrize("resources", [
    b"/Properties << /P1 << /Deep " + DEEP + b" >> >>",
    b"/ExtGState << /G1 << /TR " + DEEP + b" >> >>",
    b"/ColorSpace << /C1 " + DEEP + b" >>",
])
def test_resources_nested_past_the_reader_limit_refuse_redaction(resources, tmp_path):
    pdf = one_page(b"/Resources << /Font << /F1 3 0 R >> " + resources + b" >> /Contents 5 0 R")
    doc = Document(pdf)
    assert doc.get_text_plain(0).split() == ["SECRETWORD", "visible"]
    message = "^Cannot redact page 0: its content goes beyond the limits of the content reader$"
    with pytest.raises(RuntimeError, match=message):
        doc.redact_pages_bytes({0: [[0, 0, 612, 792]]})
    target = tmp_path / "never.pdf"
    with pytest.raises(RuntimeError, match=message):
        doc.redact_pages(str(target), {0: [[0, 0, 612, 792]]})
    assert not target.exists()


def test_resources_of_a_separate_object_nested_deep_refuse_too(tmp_path):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               HELVETICA,
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 6 0 R "
               b"/Contents 5 0 R >>",
               stream_object(b"", SECRET_LINE),
               b"<< /Font << /F1 3 0 R >> /Properties << /P1 << /Deep " + DEEP + b" >> >> >>"]
    with pytest.raises(RuntimeError, match="beyond the limits of the content reader"):
        Document(write_pdf(objects)).redact_pages_bytes({0: [OVER_SECRET]})


# ---- resources shared with other pages -----------------------------------------------------------

def shared_resources_pdf(second_page):
    """Two pages reading one resources object (5): page 1 draws form Fm1 (SECRET KEEPB) and marks
    its own line with the list P1; `second_page` is page 2's content."""
    form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                         b"BT /F1 14 Tf 72 600 Td (SECRET KEEPB) Tj ET")
    other_form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                               b"BT /F1 14 Tf 72 500 Td (SHAREDFORM) Tj ET")
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R /Contents %d 0 R >>"
    first = (b"/Fm1 Do BT /F1 14 Tf 72 700 Td /Span /P1 BDC (HIDDEN) Tj EMC ( KEEPA) Tj ET\n")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 2 >>",
        HELVETICA, page % 6,
        b"<< /Font << /F1 3 0 R >> /XObject << /Fm1 7 0 R /Fm2 8 0 R >> "
        b"/Properties << /P1 << /ActualText (PROPTEXT) >> /P2 << /ActualText (OTHERPROP) >> >> >>",
        stream_object(b"", first), form, other_form, page % 10, stream_object(b"", second_page),
    ])


def decoded_objects(pdf, tmp_path):
    path, qdf = tmp_path / "shared.pdf", tmp_path / "shared.qdf"
    path.write_bytes(pdf)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(path), str(qdf)], check=True)
    return qdf.read_bytes()


@pytest.mark.parametrize("second_page, kept", [
    # Page 2 draws neither the form nor the list: the originals go from the shared resources.
    (b"/Fm2 Do BT /F1 14 Tf 72 400 Td /Span /P2 BDC (Other) Tj EMC ET\n", []),
    # Page 2 draws both: they stay for it.
    (b"/Fm1 Do BT /F1 14 Tf 72 400 Td /Span /P1 BDC (Other) Tj EMC ET\n", [b"SECRET", b"PROPTEXT"]),
])
def test_originals_in_shared_resources_go_unless_another_page_draws_them(second_page, kept,
                                                                         tmp_path):
    pdf = shared_resources_pdf(second_page)
    before = tmp_path / "before.pdf"
    before.write_bytes(pdf)
    # pdftotext reads the replacement text of the first line's sequence.
    words = {w[0]: w[1:] for w in pdftotext_word_pages(before)[0]}
    secret, hidden = words["SECRET"], words["PROPTEXT"]
    rects = [[secret[0] - 1, secret[1], secret[2] + 1, secret[3]],
             [hidden[0] - 1, hidden[1], hidden[0] + 54, hidden[3]]]
    doc = Document(pdf)
    out = doc.redact_pages_bytes({0: rects})
    decoded = decoded_objects(out, tmp_path)
    for word in (b"SECRET", b"PROPTEXT", b"HIDDEN"):
        assert (word in decoded) == (word in kept), word
    assert b"SHAREDFORM" in decoded and b"OTHERPROP" in decoded
    redacted = Document(out)
    assert sorted(redacted.get_text_plain(0).split()) == ["KEEPA", "KEEPB"]
    assert Document(shared_resources_pdf(second_page)).get_text_plain(1) == \
        redacted.get_text_plain(1)

