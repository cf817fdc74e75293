"""Every page the readers read can be written, whether or not its dictionary says /Type /Page;
an encrypted file is refused by every writer before anything else is looked at."""
import json
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import simple_pdf, stream_object, write_pdf

RESOURCES = b"/Resources << /Font << /F1 3 0 R >> >>"


def untyped_pages_pdf():
    """Four page-tree leaves without /Type: one with text, then no /Contents, null and []; a
    stream that no page uses shows text of its own."""
    leaf = b"<< /Parent 2 0 R /MediaBox [0 0 612 792] " + RESOURCES + b" %s >>"
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        leaf % b"/Contents 8 0 R", leaf % b"", leaf % b"/Contents null", leaf % b"/Contents []",
        stream_object(b"", b"BT /F1 24 Tf 72 700 Td (Untyped page) Tj ET"),
        stream_object(b"", b"BT /F1 24 Tf 72 600 Td (Stray stream) Tj ET"),
    ])


# What qpdf says of the input itself, and so of every faithful copy of it.
INPUT_FAULTS = ("/Type key should be /Page but is not", "Resources is missing or invalid")


def checked_pages(pdf, tmp_path):
    """The text of each page as pdftotext reads it, after qpdf has found nothing wrong with the
    file beyond the faults of the input."""
    path = tmp_path / "out.pdf"
    path.write_bytes(pdf)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    warnings = [line for line in check.stderr.splitlines() if line.startswith("WARNING")]
    assert check.returncode in (0, 3) and all(any(f in w for f in INPUT_FAULTS) for w in warnings)
    assert qpdf_page_count(path) == 4
    text = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout
    return [page.strip() for page in text.split("\f")[:4]]


def qpdf_page_count(path):
    return int(subprocess.run(["qpdf", "--show-npages", str(path)], check=True,
                              capture_output=True, text=True).stdout)


def test_untyped_leaves_are_pages(tmp_path):
    pdf = untyped_pages_pdf()
    path = tmp_path / "untyped.pdf"
    path.write_bytes(pdf)
    doc = pellura_core.Document(pdf)
    assert doc.page_count() == qpdf_page_count(path) == 4
    poppler = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                             text=True).stdout
    assert [page.strip() for page in poppler.split("\f")[:4]] == ["Untyped page", "", "", ""]
    assert [doc.get_text_plain(i) for i in range(4)] == ["Untyped page", "", "", ""]


ITEMS = [{"text": "Fine words", "rect": [72, 100, 400, 140], "color": [0, 0, 0]}]
RECTS = [{"rect": [72, 100, 400, 140], "color": [0, 0, 0]}]


@pytest.mark.parametrize("write, expected_pages", [
    (lambda d, p: d.redact_pages_bytes({0: [[72, 60, 400, 100]], 1: [[0, 0, 9, 9]],
                                        3: [[0, 0, 9, 9]]}), ["", "", "", ""]),
    (lambda d, p: d.redact_rects(str(p), 2, [[0, 0, 9, 9]]) and p.read_bytes(),
     ["Untyped page", "", "", ""]),
    (lambda d, p: d.insert_text_to_pages_json(json.dumps({str(i): ITEMS for i in range(4)})),
     ["Untyped page\nFine words"] + ["Fine words"] * 3),
    (lambda d, p: d.insert_text_to_pages_fit_spacing_json(json.dumps({"1": ITEMS, "2": ITEMS})),
     ["Untyped page", "Fine words", "Fine words", ""]),
])
def test_writers_accept_untyped_pages(write, expected_pages, tmp_path):
    out = write(pellura_core.Document(untyped_pages_pdf()), tmp_path / "written.pdf")
    assert checked_pages(out, tmp_path) == expected_pages


def test_rectangles_go_onto_untyped_pages(tmp_path):
    out = pellura_core.Document(untyped_pages_pdf()).insert_rects_to_pages_json(
        json.dumps({str(i): RECTS for i in range(4)}))
    assert checked_pages(out, tmp_path) == ["Untyped page", "", "", ""]
    path = tmp_path / "out.pdf"
    # The filled box is on every page: a pixel inside it renders black.
    for page in range(1, 5):
        ppm = subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", "10", "-gray",
                              "-x", "20", "-y", "16", "-W", "1", "-H", "1", str(path)],
                             check=True, capture_output=True).stdout
        assert ppm.endswith(b"\x00"), page


def aes256_object_streams_pdf(tmp_path):
    """What qpdf writes with AES-256: the page tree lies in encrypted object streams."""
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(simple_pdf([b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET"]))
    target = tmp_path / "aes256.pdf"
    subprocess.run(["qpdf", "--object-streams=generate", "--encrypt", "user", "owner", "256",
                    "--", str(plain), str(target)], check=True, capture_output=True)
    return target


@pytest.mark.parametrize("write, message", [
    (lambda d, p: d.redact_pages_bytes({0: [[0, 0, 9, 9]]}), "redaction cannot rewrite it"),
    (lambda d, p: d.redact_pages(str(p), {}), "redaction cannot rewrite it"),
    (lambda d, p: d.redact_rects(str(p), 0, [[0, 0, 9, 9]]), "redaction cannot rewrite it"),
    (lambda d, p: d.insert_text_to_pages_json(json.dumps({"0": ITEMS})),
     "insertion cannot write it"),
    (lambda d, p: d.insert_text_to_pages_fit_spacing_json("not json"), "insertion cannot write it"),
    (lambda d, p: d.insert_rects_to_pages_json(json.dumps({"5": RECTS})),
     "insertion cannot write it"),
])
def test_encrypted_object_streams_are_refused_first(write, message, tmp_path):
    doc = pellura_core.Document(aes256_object_streams_pdf(tmp_path).read_bytes())
    assert doc.is_encrypted()
    target = tmp_path / "never.pdf"
    with pytest.raises(RuntimeError, match="^the document is encrypted: %s$" % message):
        write(doc, target)
    assert not target.exists()


@pytest.mark.parametrize("write", [
    lambda d, p: d.redact_pages_bytes({0: [[60, 60, 300, 100]]}),
    lambda d, p: d.redact_rects(str(p), 0, [[60, 60, 300, 100]]) and p.read_bytes(),
    lambda d, p: d.insert_rects_to_pages_json(json.dumps({"0": RECTS})),
    lambda d, p: d.insert_text_to_pages_json(json.dumps({"0": ITEMS})),
])
def test_trailer_values_holding_delimiters_are_copied_whole(write, tmp_path):
    # A "]" is legal inside a literal string: the identifiers are copied whole (pdfium's re-save
    # of inserted text keeps the first and makes the second anew), and the written trailer opens
    # in qpdf, pdfium and this module.
    pdf = simple_pdf([b"BT /F1 24 Tf 72 700 Td (Secret words) Tj ET"]).replace(
        b"/Root 1 0 R >>", b"/Root 1 0 R /ID [(ab]cd) (ab]cd)] >>")
    out = write(pellura_core.Document(pdf), tmp_path / "written.pdf")
    assert re.search(rb"/ID ?\[\(ab\]cd\) ?[(<]", out[out.rindex(b"trailer"):])
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    written = pellura_core.Document(out)
    assert written.render_page(0, 0.1)["width"] > 0
    pellura_core.PdfiumEditorDoc(out).close()


def fallback_pages_pdf():
    """A catalog without a page tree and two text streams, which the reads take for pages."""
    return write_pdf([b"<< /Type /Catalog >>",
                      stream_object(b"", b"BT /F1 12 Tf 72 700 Td (Alpha words) Tj ET"),
                      stream_object(b"", b"BT /F1 12 Tf 72 700 Td (Bravo words) Tj ET")])


@pytest.mark.parametrize("write, words", [
    (lambda d: d.insert_text_to_pages_json(json.dumps({"1": ITEMS})), "Fine words"),
    (lambda d: d.insert_rects_to_pages_json(json.dumps({"1": RECTS})), ""),
])
def test_insertion_accepts_pages_of_the_fallback_scan(write, words, tmp_path):
    # The writers give each page a dictionary in a page tree the catalog names; every page keeps
    # what it drew.
    document = pellura_core.Document(fallback_pages_pdf())
    assert document.page_count() == 2
    out = write(document)
    path = tmp_path / "out.pdf"
    path.write_bytes(out)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    assert qpdf_page_count(path) == 2
    written = pellura_core.Document(out)
    assert [written.get_text_plain(i) for i in range(2)] == ["Alpha words",
                                                             ("Bravo words\n" + words).strip()]
    poppler = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                             text=True).stdout
    assert words in poppler.split("\f")[1]
