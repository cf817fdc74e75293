"""Objects read by their tokens: a keyword inside a string, comment, name or hexadecimal string
ends no object, the last of a key written twice stands, a number kept as an object of its own is
that number. Each document is read, written by insertion and by redaction, and judged by qpdf,
pdftotext, pdfinfo and PyMuPDF on input and output."""
import json
import subprocess
import zlib

import pytest

import pellura_core
from fixture_pdf import header_and_objects
from independent_readers import pdftotext_word_pages, pymupdf_read

Document = pellura_core.Document

TITLE = b"About the endobj keyword"
COURIER_WIDTHS = b" ".join([b"600"] * 95)  # codes 32..126
PLAIN_CONTENT = (b"BT /F1 24 Tf 72 700 Td (Keep SECRET) Tj ET\n"
                 b"BT /F1 24 Tf 72 600 Td (After words) Tj ET\n")


def document(page_extra=b"", font=None, content_dict=b"", content=PLAIN_CONTENT, extra=()):
    """Two pages; page 1 holds `page_extra` in its dictionary and draws `content` (stored under
    `content_dict`, /Length added); object 8 is the information dictionary, extra objects are
    numbered from 9."""
    font = font or b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R %s >>")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        font,
        page % (5, page_extra),
        b"<< %s /Length %d >>\nstream\n%s\nendstream" % (content_dict, len(content), content),
        page % (7, b""),
        b"<< /Length 42 >>\nstream\nBT /F1 24 Tf 72 700 Td (Second page) Tj ET\nendstream",
        b"<< /Title (%s) /Author (see 12 0 obj here) >>" % TITLE,
        *extra,
    ]
    out, offsets = header_and_objects(objects)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 8 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def hex_of(data):
    return data.hex().encode() + b">"


CASES = {
    # Keywords and headers inside strings, comments, names and hexadecimal strings of a page.
    "string": document(b"/Note (About the endobj keyword)"),
    "header in a string": document(b"/Note (see 12 0 obj here) /Other (endobject)"),
    "comment": document(b"% endobj\n% 12 0 obj\n/Note (x)"),
    "name": document(b"/Note /endobj /Other /obj"),
    "hex string": document(b"/Note <656e646f626a> /Other (endobj)"),
    "nested parentheses": document(b"/Note (a (endobj) (12 0 obj) b)"),
    "escaped parenthesis": document(b"/Note (a \\) endobj \\( 12 0 obj)"),
    # A stream dictionary's duplicate /Filter and /DecodeParms: the last stands.
    "duplicate filter": document(
        content_dict=b"/Filter /ASCIIHexDecode /Filter /FlateDecode",
        content=zlib.compress(PLAIN_CONTENT)),
    "duplicate decode parameters": document(
        content_dict=b"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> "
                     b"/DecodeParms << /Predictor 1 >>",
        content=zlib.compress(PLAIN_CONTENT)),
    "duplicate filter array": document(
        content_dict=b"/Filter [/FlateDecode] /Filter [/ASCIIHexDecode /FlateDecode]",
        content=hex_of(zlib.compress(PLAIN_CONTENT))),
    # Decode parameters in an array that names their dictionary: the stream is still the
    # page's content, not the dictionary its array names.
    "decode parameters by reference in an array": document(
        content_dict=b"/Filter /FlateDecode /DecodeParms [9 0 R]",
        content=zlib.compress(PLAIN_CONTENT), extra=[b"<< /Predictor 1 >>"]),
    "decode parameters by reference first": document(
        content_dict=b"/DecodeParms [9 0 R] /Filter [/FlateDecode]",
        content=zlib.compress(PLAIN_CONTENT), extra=[b"<< /Predictor 1 >>"]),
    # A font's /Differences written twice: code 83 ("S") is /S by the last, /Z by the first.
    "duplicate differences": document(font=(
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier "
        b"/Encoding << /Differences [83 /Z] /Differences [83 /S] >> >>")),
    # Widths kept as objects of their own: "K" 2000 wide moves every glyph after it.
    "widths by reference": document(
        font=b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 9 0 R /LastChar 126 "
             b"/Widths [%s] >>" % COURIER_WIDTHS.replace(b"600", b"10 0 R", 44)
             .replace(b"10 0 R", b"600", 43),
        extra=[b"32", b"2000"]),
}


def info_title(path):
    shown = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True,
                           check=True).stdout
    return next((line.split(":", 1)[1].strip() for line in shown.splitlines()
                 if line.startswith("Title:")), "")


def judged(pdf, tmp_path, name):
    """What qpdf --check (its exit status: 0, or 3 for warnings such as a key written twice),
    pdftotext, pdfinfo and PyMuPDF read of the file."""
    path = tmp_path / name
    path.write_bytes(pdf)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert check.returncode in (0, 3), check.stdout + check.stderr
    mupdf = pymupdf_read(path, tmp_path)
    return {"qpdf": check.returncode, "poppler": pdftotext_word_pages(path),
            "title": info_title(path),
            "mupdf": [[w[0] for w in page["words"]] for page in mupdf["pages"]]}


def words(page):
    return [w[0] for w in page]


@pytest.mark.parametrize("case", CASES)
def test_object_texts_read_insert_and_redact_as_every_reader_reads_them(case, tmp_path):
    pdf = CASES[case]
    before = judged(pdf, tmp_path, "in.pdf")
    assert before["title"] == TITLE.decode()
    assert words(before["poppler"][0]) == ["Keep", "SECRET", "After", "words"]
    assert before["mupdf"][0] == ["Keep", "SECRET", "After", "words"]

    doc = Document(pdf)
    assert doc.page_count() == 2
    assert doc.get_text_plain(0).split() == ["Keep", "SECRET", "After", "words"]
    assert doc.get_text_plain(1).split() == ["Second", "page"]
    # Our glyphs stand where pdftotext places them (those after a width kept by reference too).
    chars = [c for block in doc.get_rawdict(0)["blocks"] for line in block.get("lines", [])
             for span in line["spans"] for c in span["chars"]]
    secret_x = next(w[1] for w in before["poppler"][0] if w[0] == "SECRET")
    assert abs(next(c["bbox"][0] for c in chars if c["c"] == "S") - secret_x) < 1.0

    inserted = doc.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Inserted line", "rect": [72, 300, 400, 330], "color": [0, 0, 0]}]}))
    after = judged(inserted, tmp_path, "inserted.pdf")
    assert after["qpdf"] <= before["qpdf"]
    assert after["title"] == TITLE.decode()
    assert words(after["poppler"][0]) == ["Keep", "SECRET", "After", "words", "Inserted", "line"]
    assert sorted(after["mupdf"][0]) == sorted(before["mupdf"][0] + ["Inserted", "line"])
    assert words(after["poppler"][1]) == after["mupdf"][1] == ["Second", "page"]

    secret = next(w for w in before["poppler"][0] if w[0] == "SECRET")
    rect = [secret[1] + 2, secret[2] + 4, secret[3] - 2, secret[4] - 4]
    redacted = Document(pdf).redact_pages_bytes({0: [rect]})
    after = judged(redacted, tmp_path, "redacted.pdf")
    assert after["qpdf"] <= before["qpdf"]
    assert after["title"] == TITLE.decode()
    assert words(after["poppler"][0]) == after["mupdf"][0] == ["Keep", "After", "words"]
    assert words(after["poppler"][1]) == after["mupdf"][1] == ["Second", "page"]


def test_insertion_keeps_indirect_resources_a_reference(tmp_path):
    # Resources kept as an object of their own, holding a real of 66,000 digits that MuPDF cannot
    # read inside a page's dictionary: the written page keeps naming them, so every reader reads
    # the page's box and text as before.
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Resources 6 0 R /Contents 5 0 R >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(PLAIN_CONTENT), PLAIN_CONTENT),
        b"<< /Font << /F1 3 0 R >> /ExtGState << /G << /LW 1.%s >> >> >>" % (b"0" * 66000),
    ]
    out, offsets = header_and_objects(objects)
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    inserted = Document(bytes(out)).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Inserted line", "rect": [72, 300, 400, 330], "color": [0, 0, 0]}]}))
    assert b"/Resources 6 0 R" in inserted
    path = tmp_path / "inserted.pdf"
    path.write_bytes(inserted)
    mupdf = pymupdf_read(path, tmp_path)["pages"][0]
    assert mupdf["rect"] == [0, 0, 600, 800]
    assert [w[0] for w in mupdf["words"]][:4] == ["Keep", "SECRET", "After", "words"]
    assert words(pdftotext_word_pages(path)[0]) == [
        "Keep", "SECRET", "After", "words", "Inserted", "line"]
