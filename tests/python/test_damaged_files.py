"""Damaged files that other readers open fully: each small fixture is read by the module and by
qpdf and poppler, and the page count, the page sizes and the text of every page must agree. The
pages are not of the default size, so content streams standing in for a lost page tree do not
pass for the pages."""
import base64
import shutil
import subprocess

import pytest

import pellura_core
from fixture_pdf import header_and_objects, stream_object, write_pdf

pytestmark = pytest.mark.skipif(
    any(shutil.which(tool) is None for tool in ("qpdf", "pdftotext", "pdfinfo")),
    reason="qpdf and poppler-utils are needed")

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def page_content(word):
    return b"BT /F1 24 Tf 20 300 Td (%s) Tj ET" % word


def three_page_objects(kids=None, content_dicts=(b"", b"", b"")):
    """Catalog 1, page tree 2, font 3, then page and content pairs from 4."""
    words = [b"Alpha", b"Bravo", b"Charlie"]
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [%s] /Count 3 >>" % (kids or b"4 0 R 6 0 R 8 0 R"),
               FONT]
    for k, word in enumerate(words):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * k))
        objects.append(stream_object(content_dicts[k], page_content(word)))
    return objects


def subsection_starting_at_one():
    # The table claims "1 N" but still lists the entry of object 0 first: every offset is one off.
    pdf = write_pdf(three_page_objects())
    return pdf.replace(b"xref\n0 10\n", b"xref\n1 10\n")


def comment_line_in_table():
    pdf = write_pdf(three_page_objects())
    at = pdf.index(b"0000000000 65535 f \n") + 20
    return pdf[:at] + b"% " + b"a long comment line inside the table " * 3 + b"\n" + pdf[at:]


def pages_offset_points_at_nothing():
    pdf = write_pdf(three_page_objects())
    table = pdf.index(b"xref\n")
    entry = table + len(b"xref\n0 10\n") + 2 * 20  # object 2, the page tree
    return pdf[:entry] + b"%010d" % (len(pdf) - 30) + pdf[entry + 10:]


def ascii85_xref_stream_with_a_bad_byte():
    objects = three_page_objects()
    out, offsets = header_and_objects(objects)
    xref_offset = len(out)
    rows = b"\x00\x00\x00\x00\xff\xff" + b"".join(
        b"\x01" + offset.to_bytes(4, "big") + b"\x00" for offset in offsets + [xref_offset])
    encoded = bytearray(base64.a85encode(rows) + b"~>")
    encoded[len(encoded) // 3] = ord("v")  # outside the ASCII85 alphabet
    number = len(objects) + 1
    out += b"%d 0 obj\n" % number + stream_object(
        b"/Type /XRef /Size %d /W [1 4 1] /Root 1 0 R /Filter /ASCII85Decode" % (number + 1),
        bytes(encoded)) + b"\nendobj\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref_offset
    return bytes(out)


def length_too_short():
    # /Length 43 on a content stream of 84 bytes.
    content = b"BT /F1 6 Tf 10 300 Td (The whole sentence of this page stays here) Tj ET"
    content += b" " * (84 - len(content))
    objects = three_page_objects()
    objects[4] = b"<< /Length 43 >>\nstream\n" + content + b"\nendstream"
    return write_pdf(objects)


def hex_length_too_short():
    text = b"BT /F1 12 Tf 10 300 Td (Hexadecimal content text) Tj ET"
    digits = text.hex().encode()[:190]
    objects = three_page_objects()
    objects[4] = b"<< /Length 9 /Filter /ASCIIHexDecode >>\nstream\n" + digits + b">\nendstream"
    return write_pdf(objects)


def comment_inside_kids():
    return write_pdf(three_page_objects(kids=b" % the pages\n4 0 R 6 0 R % more\n8 0 R"))


def comment_before_stream_keyword():
    pdf = write_pdf(three_page_objects())
    return pdf.replace(b" >>\nstream\n", b" >> % a note\nstream\n", 1)


def stray_delimiter_in_a_dictionary():
    objects = three_page_objects()
    objects[3] = objects[3].replace(b"<< /Type /Page ", b"<< /Note ] /Type /Page ")
    return write_pdf(objects)


CASES = [subsection_starting_at_one, comment_line_in_table, pages_offset_points_at_nothing,
         ascii85_xref_stream_with_a_bad_byte, length_too_short, hex_length_too_short,
         comment_inside_kids, comment_before_stream_keyword, stray_delimiter_in_a_dictionary]


def other_readers_view(path):
    """pdftotext's pages and their text; qpdf's page count where qpdf can open the file at all
    (it refuses the table whose subsection is numbered one off)."""
    text = subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True,
                          text=True).stdout
    texts = [" ".join(page.split()) for page in text.split("\f")[:-1]]
    qpdf = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    if qpdf.returncode in (0, 3):
        assert int(qpdf.stdout) == len(texts)
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", str(len(texts)), str(path)],
                          capture_output=True, text=True).stdout
    sizes = [tuple(float(v) for v in line.split(":")[1].split("pts")[0].split(" x "))
             for line in info.splitlines() if line.startswith("Page") and " size:" in line]
    return len(texts), texts, sizes


@pytest.mark.parametrize("make", CASES, ids=lambda make: make.__name__)
def test_damaged_file_reads_as_other_readers_read_it(tmp_path, make):
    path = tmp_path / (make.__name__ + ".pdf")
    path.write_bytes(make())
    pages, texts, sizes = other_readers_view(path)
    assert pages == 3
    assert all(texts)
    assert sizes == [(300, 400)] * 3
    document = pellura_core.Document(str(path))
    assert document.page_count() == pages
    assert [tuple(document.page_rect(k)[2:]) for k in range(pages)] == sizes
    assert [" ".join(document.get_text_plain(k).split()) for k in range(pages)] == texts
