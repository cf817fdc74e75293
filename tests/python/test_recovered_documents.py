"""Damaged files whose pages other readers still find: downloads cut short (made by qpdf with
object streams, then cut), page trees the catalog no longer reaches, misspelled and duplicated
page entries, repaired cross-reference tables, hidden encryption, boxes without area. Each is
read as PyMuPDF and pdftotext read it (pages, sizes, rotation, text), and what the writers return
is judged by qpdf, PyMuPDF, pdftotext and pdftoppm: the same pages, plus what was inserted.
"""
import json
import re
import subprocess
import sys

import pytest

import pellura_core
from fixture_pdf import shifted_xref_entries, simple_pdf, stream_object, write_pdf
from independent_readers import pdftoppm_gray, pdftotext_word_pages, pymupdf_read

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
# A tree that passes its box, rotation and resources down to pages that name none of their own;
# the first and last page share one content stream, and /Kids lists the pages in the reverse
# order of their numbers.
INHERITING_TREE = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [6 0 R 5 0 R 4 0 R] /Count 3 /MediaBox [0 0 300 200] /Rotate 90 "
    b"/Resources << /Font << /F1 3 0 R >> >> >>",
    FONT,
    b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
    b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
    stream_object(b"", b"BT /F1 12 Tf 20 100 Td (Shared words) Tj ET"),
    stream_object(b"", b"BT /F1 12 Tf 20 100 Td (Middle words) Tj ET"),
]
TEXT = {"text": "Inserted words", "rect": [20, 20, 180, 50], "color": [0, 0, 0]}
RECT = {"rect": [10, 10, 30, 30], "color": [1, 0, 0]}


def writers(pages):
    """Text and rectangle insertion on the given pages."""
    return [
        ("text", lambda d: d.insert_text_to_pages_json(json.dumps({str(p): [TEXT] for p in pages})),
         "Inserted words"),
        ("rects", lambda d: d.insert_rects_to_pages_json(json.dumps({str(p): [RECT] for p in pages})),
         ""),
    ]


def words(text):
    return " ".join(text.split())


def module_view(pdf):
    """(display width, height, text) of every page as this module reads it."""
    document = pellura_core.Document(pdf)
    return [(round(document.page_rect(i)[2]), round(document.page_rect(i)[3]),
             words(document.get_text_plain(i))) for i in range(document.page_count())]


def mupdf_view(pdf, tmp_path, name):
    """(display width, height, rotation, text) of every page as PyMuPDF reads it."""
    path = tmp_path / name
    path.write_bytes(pdf)
    return [(round(page["rect"][2]), round(page["rect"][3]), page["rotation"], words(page["text"]))
            for page in pymupdf_read(path, tmp_path)["pages"]]


def poppler_texts(pdf, tmp_path, name):
    path = tmp_path / name
    path.write_bytes(pdf)
    return [" ".join(word for word, *_ in page) for page in pdftotext_word_pages(path)]


def qpdf_warnings(pdf, tmp_path, name):
    """Whether qpdf opens the file, and the faults `qpdf --check` reports (without places)."""
    path = tmp_path / name
    path.write_bytes(pdf)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    faults = {line.rsplit(": ", 1)[-1] for line in (check.stdout + check.stderr).splitlines()
              if line.startswith("WARNING")}
    return check.returncode in (0, 3), faults


def qpdf_check(pdf, tmp_path, name, allowed=frozenset()):
    """qpdf's page count of a written file, which must open without a repair: it may show only
    the faults of its input (`allowed`)."""
    opens, faults = qpdf_warnings(pdf, tmp_path, name)
    assert opens and faults <= allowed, faults
    return int(subprocess.run(["qpdf", "--show-npages", str(tmp_path / name)], check=True,
                              capture_output=True, text=True).stdout)


def bag(text):
    """The words of a text in a fixed order: readers order the inserted words by their place."""
    return " ".join(sorted(text.split()))


def check_written(pdf, out, tmp_path, written_pages, inserted):
    """The output opens in qpdf with no fault the input does not have, and PyMuPDF, pdftotext,
    pdftoppm and this module see in it the pages PyMuPDF saw in the input (sizes, rotation,
    text), with the inserted text added on the pages written to."""
    before = mupdf_view(pdf, tmp_path, "in.pdf")
    after = mupdf_view(out, tmp_path, "out.pdf")
    # A damaged input's faults (all of them, when qpdf cannot open it) are allowed.
    opens, input_faults = qpdf_warnings(pdf, tmp_path, "in.pdf")
    if not opens:
        input_faults = set()
    assert qpdf_check(out, tmp_path, "checked.pdf", input_faults) == len(before)
    expected = [(w, h, rotation, bag(text + " " + inserted) if i in written_pages else bag(text))
                for i, (w, h, rotation, text) in enumerate(before)]
    assert [(w, h, rotation, bag(text)) for w, h, rotation, text in after] == expected
    assert [bag(text) for text in poppler_texts(out, tmp_path, "out.pdf")] == \
        [text for *_, text in expected]
    assert [(w, h, bag(text)) for w, h, text in module_view(out)] == \
        [(w, h, text) for w, h, _, text in expected]
    for page, (w, h, *_) in enumerate(expected, start=1):
        width, height, _ = pdftoppm_gray(tmp_path / "out.pdf", page)
        assert (width, height) == (w, h)


def qpdf_object_streams(pdf, tmp_path):
    """The document as qpdf writes it with object streams and a cross-reference stream."""
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(pdf)
    packed = tmp_path / "packed.pdf"
    subprocess.run(["qpdf", "--object-streams=generate", str(plain), str(packed)], check=True)
    return packed.read_bytes()


def cut_at_startxref(pdf):
    return pdf[:pdf.rindex(b"startxref")]


def cut_before_xref_stream(pdf):
    """Cut where the cross-reference stream begins: no trailer names the catalog any more."""
    xref = int(pdf[pdf.rindex(b"startxref") + 9:].split()[0])
    return pdf[:xref]


@pytest.mark.parametrize("cut", [cut_at_startxref, cut_before_xref_stream])
def test_a_cut_download_keeps_its_pages_and_what_they_inherit(cut, tmp_path):
    packed = qpdf_object_streams(write_pdf(INHERITING_TREE), tmp_path)
    assert b"/ObjStm" in packed
    damaged = cut(packed)
    seen = mupdf_view(damaged, tmp_path, "cut.pdf")
    assert seen == [(200, 300, 90, "Shared words"), (200, 300, 90, "Middle words"),
                    (200, 300, 90, "Shared words")]
    if cut is cut_at_startxref:  # poppler gives up on the file without its trailer
        assert poppler_texts(damaged, tmp_path, "cut.pdf") == [text for *_, text in seen]
    assert module_view(damaged) == [(w, h, text) for w, h, _, text in seen]
    document = pellura_core.Document(damaged)
    for name, write, inserted in writers([0, 2]):
        check_written(damaged, write(document), tmp_path, {0, 2}, inserted)


def on_one_line(objects, line_end):
    """The objects with no cross-reference data, each header right after the object before it."""
    body = b" ".join(b"%d 0 obj%s endobj" % (number, text) for number, text in
                     enumerate(objects, start=1))
    return b"%PDF-1.4" + line_end + body + b" trailer<</Size %d/Root 1 0 R>>" % (len(objects) + 1)


@pytest.mark.parametrize("line_end", [b"\n", b"\r", b"\r\n"])
def test_objects_written_on_one_line_are_found(line_end, tmp_path):
    damaged = on_one_line(INHERITING_TREE, line_end)
    seen = mupdf_view(damaged, tmp_path, "line.pdf")
    assert seen == [(200, 300, 90, "Shared words"), (200, 300, 90, "Middle words"),
                    (200, 300, 90, "Shared words")]
    assert module_view(damaged) == [(w, h, text) for w, h, _, text in seen]
    document = pellura_core.Document(damaged)
    for name, write, inserted in writers([1]):
        check_written(damaged, write(document), tmp_path, {1}, inserted)


def lost_catalog_tree():
    """The pages and their tree are there, but the catalog names no page tree: the file as it is
    after its catalog was damaged."""
    objects = list(INHERITING_TREE)
    objects[0] = b"<< /Type /Catalog /Pages 99 0 R >>"
    return write_pdf(objects)


def test_pages_the_catalog_does_not_reach_are_written_whole(tmp_path):
    # Other readers find no page in the input; this module takes the page objects in the order
    # of the tree their /Parent names, with what that tree passes down, and the writers give the
    # pages a tree the catalog names: every reader then reads them as this module did.
    pdf = lost_catalog_tree()
    assert module_view(pdf) == [(200, 300, "Shared words"), (200, 300, "Middle words"),
                                (200, 300, "Shared words")]
    healthy = write_pdf(INHERITING_TREE)
    document = pellura_core.Document(pdf)
    for name, write, inserted in writers([1]):
        out = write(document)
        # What the readers see in the written file is what they see in the undamaged one.
        check_written(healthy, out, tmp_path, {1}, inserted)
    redacted = document.redact_pages_bytes({1: [[0, 0, 200, 300]]})
    assert qpdf_check(redacted, tmp_path, "redacted.pdf") == 3
    assert poppler_texts(redacted, tmp_path, "redacted.pdf") == ["Shared words", "",
                                                                 "Shared words"]
    assert [page[:3] for page in mupdf_view(redacted, tmp_path, "redacted.pdf")] == \
        [(200, 300, 90)] * 3


def misspelled_page_type():
    """A 300 x 100 page rotated by 90 whose /Type reads /Pag, with a link annotation."""
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        FONT,
        b"<< /Type /Pag /Parent 2 0 R /MediaBox [0 0 300 100] /Rotate 90 "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R /Annots [6 0 R] >>",
        stream_object(b"", b"BT /F1 12 Tf 20 50 Td (Misspelled type) Tj ET"),
        b"<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Border [0 0 0] "
        b"/A << /S /URI /URI (https://example.org/) >> >>",
    ])


def test_a_misspelled_page_type_is_the_page_it_is(tmp_path):
    pdf = misspelled_page_type()
    seen = mupdf_view(pdf, tmp_path, "in.pdf")
    assert seen == [(100, 300, 90, "Misspelled type")]
    assert module_view(pdf) == [(100, 300, "Misspelled type")]
    document = pellura_core.Document(pdf)
    for name, write, inserted in writers([0]):
        out = write(document)
        check_written(pdf, out, tmp_path, {0}, inserted)
        # The page keeps its link (qpdf warns of the type, as it does for the input).
        (tmp_path / "written.pdf").write_bytes(out)
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(tmp_path / "written.pdf"),
                        str(tmp_path / "plain.pdf")], capture_output=True)
        plain = (tmp_path / "plain.pdf").read_bytes()
        assert re.search(rb"/Annots \[\s*\d+ 0 R\s*\]", plain)
        assert b"/URI (https://example.org/)" in plain


def page_listed_twice():
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 4 0 R 6 0 R] /Count 3 >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", b"BT /F1 12 Tf 20 150 Td (Upper words) Tj 0 -100 Td (Lower words) Tj "
                           b"ET"),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >>",
        stream_object(b"", b"BT /F1 12 Tf 20 150 Td (Third page) Tj ET"),
    ])


@pytest.mark.parametrize("method", ["insert_text_to_pages_json", "insert_rects_to_pages_json"])
def test_insertion_on_both_items_of_a_page_listed_twice_raises(method, tmp_path):
    pdf = page_listed_twice()
    assert len(mupdf_view(pdf, tmp_path, "in.pdf")) == pellura_core.Document(pdf).page_count() == 3
    item = TEXT if method.startswith("insert_text") else RECT
    with pytest.raises(RuntimeError, match=r"^pages 0 and 1 are the same page object \(4 0 R\)"):
        getattr(pellura_core.Document(pdf), method)(json.dumps({"0": [item], "1": [item]}))
    # One item is written, and both pages show it, as both draw the one object.
    out = getattr(pellura_core.Document(pdf), method)(json.dumps({"1": [item]}))
    check_written(pdf, out, tmp_path, {0, 1}, item.get("text", ""))


def test_redaction_of_both_items_of_a_page_listed_twice_removes_both(tmp_path):
    pdf = page_listed_twice()
    document = pellura_core.Document(pdf)
    # Display space: "Upper words" on page 0 near the top, "Lower words" on page 1 lower down.
    out = document.redact_pages_bytes({0: [[0, 0, 300, 100]], 1: [[0, 100, 300, 200]]})
    assert qpdf_check(out, tmp_path, "out.pdf", qpdf_warnings(pdf, tmp_path, "in.pdf")[1]) == 3
    assert poppler_texts(out, tmp_path, "out.pdf") == ["", "", "Third page"]
    assert [text for *_, text in mupdf_view(out, tmp_path, "out.pdf")] == ["", "", "Third page"]


def duplicated_page_keys():
    """A page dictionary with /Contents and /Resources written twice: every reader takes the
    last of each."""
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
        b"/Resources << /Font << /F9 3 0 R >> >> /Contents 6 0 R "
        b"/Resources << /Font << /F1 3 0 R >> >> >>",
        stream_object(b"", b"BT /F9 12 Tf 20 150 Td (First contents) Tj ET"),
        stream_object(b"", b"BT /F1 12 Tf 20 150 Td (Last contents) Tj ET"),
    ])


def test_a_key_written_twice_takes_its_last_value(tmp_path):
    pdf = duplicated_page_keys()
    seen = mupdf_view(pdf, tmp_path, "in.pdf")
    assert seen == [(300, 200, 0, "Last contents")]
    assert poppler_texts(pdf, tmp_path, "in.pdf") == ["Last contents"]
    assert module_view(pdf) == [(300, 200, "Last contents")]
    document = pellura_core.Document(pdf)
    for name, write, inserted in writers([0]):
        check_written(pdf, write(document), tmp_path, {0}, inserted)
    # Redaction removes what the page draws; the stream it no longer names is not kept.
    out = document.redact_pages_bytes({0: [[0, 0, 300, 100]]})
    assert poppler_texts(out, tmp_path, "out.pdf") == [""]
    assert b"First contents" not in out and b"Last contents" not in out


def subsection_numbered_wrongly(pdf):
    return pdf.replace(b"xref\n0 ", b"xref\n1 ", 1)


def junk_before_the_header(pdf):
    return b"Received: from a mail gateway\n" + pdf


@pytest.mark.parametrize("damage", [subsection_numbered_wrongly, junk_before_the_header,
                                    lambda pdf: shifted_xref_entries(pdf, 9)],
                         ids=["subsection", "junk", "shifted"])
def test_an_update_to_a_repaired_table_stands_on_its_own(damage, tmp_path):
    # MuPDF reads no page of the table numbered one off; this module and pdfium repair it. The
    # written file reads as the undamaged one, with the insertion, to every reader.
    healthy = write_pdf(INHERITING_TREE)
    pdf = damage(healthy)
    assert module_view(pdf) == module_view(healthy)
    document = pellura_core.Document(pdf)
    for name, write, inserted in writers([2]):
        out = write(document)
        check_written(healthy, out, tmp_path, {2}, inserted)
        if out.startswith(pdf):
            # The update's section lists every object itself: nothing points back at the
            # table the module had to repair.
            assert b"/Prev" not in out[len(pdf):]


def aes256(tmp_path, object_streams):
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(simple_pdf([b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET"]))
    target = tmp_path / "aes.pdf"
    subprocess.run(["qpdf", "--object-streams=" + object_streams, "--encrypt", "user", "owner",
                    "256", "--", str(plain), str(target)], check=True, capture_output=True)
    return target.read_bytes()


def appended_encryption(tmp_path):
    """An update whose trailer adds /Encrypt, its "startxref" a few bytes off, so that every
    reader rebuilds the table and takes the newest trailer."""
    base = simple_pdf([b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET"])
    previous = int(base[base.rindex(b"startxref") + 9:].split()[0])
    at = len(base)
    update = b"9 0 obj\n<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P -4 >>\nendobj\n" % (
        b"00" * 32, b"00" * 32)
    xref = at + len(update)
    update += (b"xref\n9 1\n%010d 00000 n \ntrailer\n<< /Size 10 /Root 1 0 R /Encrypt 9 0 R "
               b"/ID [<00><00>] /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (at, previous, xref + 3))
    return base + update


ENCRYPTED = [
    ("object streams, junk before the header", lambda t: b"junk bytes\n" + aes256(t, "generate")),
    ("object streams, bad startxref",
     lambda t: re.sub(rb"startxref\s+\d+", b"startxref\n999999", aes256(t, "generate"))),
    ("object streams, cut", lambda t: cut_at_startxref(aes256(t, "generate"))),
    ("classic, junk before the header", lambda t: b"junk bytes\n" + aes256(t, "disable")),
    ("appended /Encrypt", appended_encryption),
]


@pytest.mark.parametrize("make", [make for _, make in ENCRYPTED], ids=[n for n, _ in ENCRYPTED])
def test_encryption_found_after_a_rebuilt_table_is_refused(make, tmp_path):
    pdf = make(tmp_path)
    path = tmp_path / "in.pdf"
    path.write_bytes(pdf)
    # MuPDF and poppler take the file for encrypted (qpdf too, where it finds a trailer).
    mupdf = subprocess.run([sys.executable, "-c", "import pymupdf, sys; "
                            "print(pymupdf.open(sys.argv[1]).is_encrypted)", str(path)],
                           capture_output=True, text=True, check=True)
    assert mupdf.stdout.split()[-1] == "True"
    poppler = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True)
    assert "Incorrect password" in poppler.stderr
    document = pellura_core.Document(pdf)
    assert document.is_encrypted()
    for write, message in [
            (lambda: document.insert_text_to_pages_json(json.dumps({"0": [TEXT]})), "insertion"),
            (lambda: document.insert_rects_to_pages_json(json.dumps({"0": [RECT]})), "insertion"),
            (lambda: document.redact_pages_bytes({0: [[0, 0, 9, 9]]}), "redaction")]:
        with pytest.raises(RuntimeError, match="^the document is encrypted: %s" % message):
            write()


def test_a_box_without_area_is_a_missing_box(tmp_path):
    pdf = simple_pdf([b"BT /F1 24 Tf 72 700 Td (Boxless words) Tj ET"]).replace(
        b"/MediaBox [0 0 612 792]", b"/MediaBox [0 0 0 0]")
    # The readers read the text on their default page; this module on its own (A4).
    assert [text for *_, text in mupdf_view(pdf, tmp_path, "in.pdf")] == ["Boxless words"]
    assert poppler_texts(pdf, tmp_path, "in.pdf") == ["Boxless words"]
    assert module_view(pdf) == [(595, 842, "Boxless words")]
    # Inherited from the tree when the page's own box has none.
    inherited = pdf.replace(b"/Type /Pages", b"/Type /Pages /MediaBox [0 0 400 800]")
    assert module_view(inherited) == [(400, 800, "Boxless words")]
