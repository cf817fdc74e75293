"""The page dictionary redaction writes: one /Contents whatever the original held, and a page whose
dictionary or resources cannot be written back whole refused rather than returned with its text.
Judged by qpdf and pdftotext."""
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pdftoppm_gray, pdftotext_word_pages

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

def shared_resources_pdf(second_page, page_2=b"/Resources 5 0 R", others=(), catalog=b""):
    """Two pages reading one resources object (5): page 1 draws form Fm1 (SECRET KEEPB) and marks
    its own line with the list P1; `second_page` is page 2's content, `page_2` the rest of its
    dictionary, `others` objects from 11 on."""
    form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                         b"BT /F1 14 Tf 72 600 Td (SECRET KEEPB) Tj ET")
    other_form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                               b"BT /F1 14 Tf 72 500 Td (SHAREDFORM) Tj ET")
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] %s /Contents %d 0 R >>"
    first = (b"/Fm1 Do BT /F1 14 Tf 72 700 Td /Span /P1 BDC (HIDDEN) Tj EMC ( KEEPA) Tj ET\n")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R " + catalog + b" >>",
        b"<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 2 >>", HELVETICA,
        page % (b"/Resources 5 0 R", 6),
        b"<< /Font << /F1 3 0 R >> /XObject << /Fm1 7 0 R /Fm2 8 0 R >> "
        b"/Properties << /P1 << /ActualText (PROPTEXT) >> /P2 << /ActualText (OTHERPROP) >> >> >>",
        stream_object(b"", first), form, other_form, page % (page_2, 10),
        stream_object(b"", second_page), *others,
    ])


def decoded_objects(pdf, tmp_path):
    path, qdf = tmp_path / "shared.pdf", tmp_path / "shared.qdf"
    path.write_bytes(pdf)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(path), str(qdf)], check=True)
    return qdf.read_bytes()


def first_page_rects(pdf, tmp_path):
    """Rectangles over SECRET (drawn by Fm1) and the replacement text PROPTEXT on page 1."""
    before = tmp_path / "before.pdf"
    before.write_bytes(pdf)
    # pdftotext reads the replacement text of the first line's sequence.
    words = {w[0]: w[1:] for w in pdftotext_word_pages(before)[0]}
    secret, hidden = words["SECRET"], words["PROPTEXT"]
    return [[secret[0] - 1, secret[1], secret[2] + 1, secret[3]],
            [hidden[0] - 1, hidden[1], hidden[0] + 54, hidden[3]]]


@pytest.mark.parametrize("second_page, kept", [
    # Page 2 draws neither the form nor the list: the originals go from the shared resources.
    (b"/Fm2 Do BT /F1 14 Tf 72 400 Td /Span /P2 BDC (Other) Tj EMC ET\n", []),
    # Page 2 draws both: they stay for it.
    (b"/Fm1 Do BT /F1 14 Tf 72 400 Td /Span /P1 BDC (Other) Tj EMC ET\n", [b"SECRET", b"PROPTEXT"]),
])
def test_originals_in_shared_resources_go_unless_another_page_draws_them(second_page, kept,
                                                                         tmp_path):
    pdf = shared_resources_pdf(second_page)
    out = Document(pdf).redact_pages_bytes({0: first_page_rects(pdf, tmp_path)})
    decoded = decoded_objects(out, tmp_path)
    for word in (b"SECRET", b"PROPTEXT", b"HIDDEN"):
        assert (word in decoded) == (word in kept), word
    assert b"SHAREDFORM" in decoded and b"OTHERPROP" in decoded
    redacted = Document(out)
    assert sorted(redacted.get_text_plain(0).split()) == ["KEEPA", "KEEPB"]
    assert Document(shared_resources_pdf(second_page)).get_text_plain(1) == \
        redacted.get_text_plain(1)



def form_stream(resources, content):
    return stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " +
                         resources, content)


APPEARANCE = b"<< /Type /Annot /Subtype /Stamp /Rect [0 0 612 792] %s >>"
TYPE3 = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 612 792] /FontMatrix [1 0 0 1 0 0] "
         b"/CharProcs << /a 12 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
         b"/FirstChar 97 /LastChar 97 /Widths [0] /Resources 5 0 R >>")


# Page 2 does not draw Fm1 from the shared resources itself; something else that reads them does.
@pytest.mark.parametrize("second_page, page_2, others", [
    # An annotation's appearance stream, directly and through a state dictionary.
    (b"", b"/Resources 5 0 R /Annots [11 0 R]",
     [APPEARANCE % b"/AP << /N 12 0 R >>", form_stream(b"5 0 R", b"/Fm1 Do")]),
    (b"", b"/Resources 5 0 R /Annots [11 0 R]",
     [APPEARANCE % b"/AP << /N 13 0 R >> /AS /On",
      stream_object(b"/BBox [0 0 612 792] /Resources 5 0 R", b"/Fm1 Do"),
      b"<< /Off 12 0 R /On 12 0 R >>"]),
    # A Type3 glyph of a font in page 2's own resources.
    (b"BT /T3 1 Tf (a) Tj ET", b"/Resources << /Font << /T3 11 0 R >> >>",
     [TYPE3, stream_object(b"", b"0 0 d0 /Fm1 Do")]),
    # A form page 2's own resources list.
    (b"/Fx Do", b"/Resources << /XObject << /Fx 11 0 R >> >>", [form_stream(b"5 0 R", b"/Fm1 Do")]),
], ids=["appearance", "appearance state", "type3 glyph", "form elsewhere"])
def test_an_original_drawn_through_the_shared_resources_elsewhere_stays(second_page, page_2,
                                                                        others, tmp_path):
    pdf = shared_resources_pdf(second_page, page_2, others)
    out = Document(pdf).redact_pages_bytes({0: first_page_rects(pdf, tmp_path)})
    decoded = decoded_objects(out, tmp_path)
    assert b"SECRET" in decoded and b"PROPTEXT" not in decoded
    assert sorted(Document(out).get_text_plain(0).split()) == ["KEEPA", "KEEPB"]
    before, after = tmp_path / "before.pdf", tmp_path / "after.pdf"
    before.write_bytes(pdf)
    after.write_bytes(out)
    width, _, drawn = pdftoppm_gray(before, page=2)
    # Fm1's line (SECRET KEEPB at 72, 600) is drawn on page 2, and still is after redaction.
    assert min(drawn[row * width + column]
               for row in range(180, 194) for column in range(72, 180)) < 128
    assert pdftoppm_gray(after, page=2) == (width, 792, drawn)
    assert Document(out).render_page(1)["samples"] == Document(pdf).render_page(1)["samples"]


@pytest.mark.parametrize("page_2, others, catalog, kept", [
    # The appearance draws another form: the originals still go.
    (b"/Resources 5 0 R /Annots [11 0 R]",
     [APPEARANCE % b"/AP << /N 12 0 R >>", form_stream(b"5 0 R", b"/Fm2 Do")], b"", False),
    # An interactive form's resources are the shared object: what it draws is not known.
    (b"/Resources 5 0 R", [], b"/AcroForm << /Fields [] /DR 5 0 R >>", True),
    # So is any other reference to it (here in a page's private data).
    (b"/Resources 5 0 R /PieceInfo << /App << /Private 5 0 R >> >>", [], b"", True),
], ids=["other form", "interactive form", "private data"])
def test_originals_stay_when_what_reads_the_shared_resources_is_not_known(page_2, others, catalog,
                                                                           kept, tmp_path):
    pdf = shared_resources_pdf(b"", page_2, others, catalog)
    out = Document(pdf).redact_pages_bytes({0: first_page_rects(pdf, tmp_path)})
    decoded = decoded_objects(out, tmp_path)
    assert (b"SECRET" in decoded) == kept
    assert sorted(Document(out).get_text_plain(0).split()) == ["KEEPA", "KEEPB"]
