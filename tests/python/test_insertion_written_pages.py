"""Insertion into pages whose dictionaries, contents or files are unusual or damaged: each call
writes what it was asked for or raises, the written page reads the same to every reader, and no
other page changes. Judged by `qpdf --check`, pdftotext -bbox, pdftoppm and this module's reads.
"""
import json
from pathlib import Path
import subprocess
import zlib

import pytest

import pellura_core
from fixture_pdf import HEADER, revision, simple_pdf, stream_object, write_pdf
from independent_readers import (pdftoppm_gray, pdftotext_word_pages, pymupdf_text,
                                 rendered_page, renderers_gray)

Document = pellura_core.Document
TEXT = json.dumps({"0": [{"text": "Inserted words", "rect": [72, 100, 400, 130],
                          "color": [0, 0, 0]}]})
RED_BOX = [300, 300, 400, 350]
RECTS = json.dumps({"0": [{"rect": RED_BOX, "color": [255, 0, 0], "pad": 0}]})
FIRST = b"BT /F1 12 Tf 72 700 Td (Alpha words) Tj ET"
SECOND = b"BT /F1 12 Tf 72 700 Td (Bravo words) Tj ET"
PAGE = b"/Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
FONTS = b"/Resources << /Font << /F1 3 0 R >> >>"


def two_pages(first_page, first_content=FIRST, second_page=None):
    """Catalog 1, pages 2, font 3, page 4 (`first_page`) drawn by 5, page 6 drawn by 7, then
    object 8, an array naming stream 5."""
    second_page = second_page or b"<< %s %s /Contents 7 0 R >>" % (PAGE, FONTS)
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                      b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      first_page, stream_object(b"", first_content),
                      second_page, stream_object(b"", SECOND), b"[5 0 R]"])


def qpdf_sound(pdf_bytes, tmp_path, name):
    path = tmp_path / name
    path.write_bytes(pdf_bytes)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    return check.returncode == 0 and "WARNING" not in check.stdout + check.stderr


def page_words(pdf_bytes, tmp_path, name):
    path = tmp_path / name
    path.write_bytes(pdf_bytes)
    return [" ".join(word for word, *_ in page) for page in pdftotext_word_pages(path)]


def check_written(pdf, out, tmp_path, words, original=None, fonts_readable=True):
    """The first page shows `words` (and the text it read before, which this module decides) to
    pdftotext and to this module; the second page reads and renders as before; qpdf finds the
    output no worse than the input. Without `fonts_readable` the old text's font cannot be
    found, which pdftotext does not draw."""
    if original is None:
        original = "Alpha words" in Document(pdf).get_text_plain(0)
    before = page_words(pdf, tmp_path, "in.pdf")
    after = page_words(out, tmp_path, "out.pdf")
    assert len(after) == len(before)
    reread = Document(out)
    for text, shown in ((after[0], original and fonts_readable),
                        (reread.get_text_plain(0), original)):
        assert words in text
        assert ("Alpha words" in text) == shown
    assert after[1:] == before[1:]
    assert [reread.get_text_plain(i) for i in range(1, len(before))] == \
        [Document(pdf).get_text_plain(i) for i in range(1, len(before))]
    for page in range(2, len(before) + 1):
        assert pdftoppm_gray(tmp_path / "out.pdf", page) == pdftoppm_gray(tmp_path / "in.pdf", page)
    assert qpdf_sound(out, tmp_path, "checked.pdf") or not qpdf_sound(pdf, tmp_path, "checked.pdf")


def check_both_insertions(pdf, tmp_path, original=None, fonts_readable=True):
    document = Document(pdf)
    check_written(pdf, document.insert_text_to_pages_json(TEXT), tmp_path, "Inserted words",
                  original, fonts_readable)
    rects = document.insert_rects_to_pages_json(RECTS)
    check_written(pdf, rects, tmp_path, "", original, fonts_readable)
    assert rendered_page(rects, tmp_path)(350, 325) == (255, 0, 0)


PAGE_DICTIONARIES = {
    # ">>" and "]" inside comments and strings of the page dictionary.
    "comment in the font dictionary":
        b"<< %s /Resources << /Font << /F1 3 0 R %% x >>\n >> >> /Contents 5 0 R >>" % PAGE,
    "string in a private dictionary":
        b"<< %s %s /PieceInfo << /X << /Private (a >> b) >> >> /Contents 5 0 R >>" % (PAGE, FONTS),
    "comment in an array":
        b"<< %s %s /Annots [ %% first ]\n ] /Contents 5 0 R >>" % (PAGE, FONTS),
    # Damaged dictionaries: what this module reads is what the written page holds.
    "garbage before the contents": b"<< %s %s garbage /Contents 5 0 R >>" % (PAGE, FONTS),
    "lone slash before the contents": b"<< %s %s / /Contents 5 0 R >>" % (PAGE, FONTS),
    "duplicate font key":
        b"<< %s /Resources << /Font << /F1 3 0 R >> /Font << /F9 3 0 R >> >> /Contents 5 0 R >>"
        % PAGE,
    "dangling resources": b"<< %s /Resources 99 0 R /Contents 5 0 R >>" % PAGE,
    "null resources": b"<< %s /Resources null /Contents 5 0 R >>" % PAGE,
    "resources array": b"<< %s /Resources [/PDF /Text] /Contents 5 0 R >>" % PAGE,
    "unterminated contents array": b"<< %s %s /Contents [5 0 R >>" % (PAGE, FONTS),
    "dangling contents": b"<< %s %s /Contents 99 0 R >>" % (PAGE, FONTS),
    "dangling stream in the contents": b"<< %s %s /Contents [5 0 R 99 0 R] >>" % (PAGE, FONTS),
    "contents array object": b"<< %s %s /Contents 8 0 R >>" % (PAGE, FONTS),
}


# Pages whose content names a font their resources do not hold: poppler draws none of the old
# text, in the input as in the output. The last of two /Font keys is the one every reader takes,
# and it holds no /F1.
UNREADABLE_FONTS = {"duplicate font key", "dangling resources", "null resources",
                    "resources array"}


@pytest.mark.parametrize("name", PAGE_DICTIONARIES)
def test_the_written_page_reads_the_same_to_every_reader(name, tmp_path):
    check_both_insertions(two_pages(PAGE_DICTIONARIES[name]), tmp_path,
                          fonts_readable=name not in UNREADABLE_FONTS)


def test_a_contents_array_shared_by_two_pages_stays_with_the_other_page(tmp_path):
    shared = b"<< %s %s /Contents 8 0 R >>" % (PAGE, FONTS)
    pdf = two_pages(shared, second_page=shared)
    check_both_insertions(pdf, tmp_path, original=True)


# The old content ends inside a clipping text object, a string, an array or a dictionary: the
# inserted content is neither clipped away nor swallowed.
OPEN_CONTENTS = {
    "clipping text object": b"BT 7 Tr /F1 12 Tf 72 700 Td (Alpha words) Tj",
    "clipping text object in a saved state": b"q BT 7 Tr /F1 12 Tf 72 700 Td (Alpha words) Tj",
    "literal string": FIRST + b" BT /F1 12 Tf (open",
    "hexadecimal string": FIRST + b" BT /F1 12 Tf <4142",
    "array": FIRST + b" BT /F1 12 Tf [(a) 5 (b)",
    "dictionary": FIRST + b" /P << /MCID 1 /Inner << /A 1",
    "dictionary key without its value": FIRST + b" /P << /MCID 1 /Oops",
    # Inline image data without its EI, Flate-encoded and plain.
    "filtered image data":
        FIRST + b" BI /W 1 /H 1 /CS /G /BPC 8 /F /Fl ID " + zlib.compress(b"\x80"),
    "image data": FIRST + b" BI /W 2 /H 2 /CS /G /BPC 8 ID abcd",
}


@pytest.mark.parametrize("name", OPEN_CONTENTS)
def test_content_left_open_is_closed_before_the_inserted_content(name, tmp_path):
    pdf = two_pages(b"<< %s %s /Contents 5 0 R >>" % (PAGE, FONTS), OPEN_CONTENTS[name])
    check_both_insertions(pdf, tmp_path)
    check_mupdf_sees_both_insertions(pdf, tmp_path)


def check_mupdf_sees_both_insertions(pdf, tmp_path):
    """MuPDF joins the page's streams as this module does, and reads and draws what was
    inserted."""
    document = Document(pdf)
    assert "Inserted words" in pymupdf_text(document.insert_text_to_pages_json(TEXT), tmp_path)
    width, _height, gray = renderers_gray(document.insert_rects_to_pages_json(RECTS), tmp_path,
                                          dpi=72)["MuPDF"]
    assert gray[325 * width + 350] < 128


# The page's content stream states a length that does not end at its "endstream": MuPDF takes
# the stated length and read on into what the update appends, or stopped short of the end.
@pytest.mark.parametrize("misstated", [5, 30, -6, None])
def test_a_content_length_misstated_is_written_true(misstated, tmp_path):
    length = b"" if misstated is None else b"/Length %d" % (len(FIRST) + misstated)
    content = b"<< %s >>\nstream\n%s\nendstream" % (length, FIRST)
    pdf = write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                     b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                     b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                     b"<< %s %s /Contents 5 0 R >>" % (PAGE, FONTS), content,
                     b"<< %s %s /Contents 7 0 R >>" % (PAGE, FONTS), stream_object(b"", SECOND)])
    assert Document(pdf).get_text_plain(0).strip() == "Alpha words"
    check_both_insertions(pdf, tmp_path)
    check_mupdf_sees_both_insertions(pdf, tmp_path)


@pytest.mark.parametrize("hybrid", [False, True], ids=["stream", "hybrid"])
def test_a_file_of_object_streams_naming_a_freed_object_keeps_what_was_inserted(hybrid,
                                                                               tmp_path):
    # As pdfTeX and LuaTeX write them (or office suites, with a classic table beside the stream):
    # the pages in an object stream, and the first page naming an object (its group) that is
    # listed as free or nowhere. poppler, fetching it, repairs the file by a scan, which took the
    # second page from the object stream, without what was inserted, until the update ended in a
    # cross-reference stream.
    fonts = b"/Resources << /Font << /F1 3 0 R >> >>"
    pdf = revision(HEADER, direct={5: stream_object(b"", FIRST), 7: stream_object(b"", SECOND)},
                   packed={1: b"<< /Type /Catalog /Pages 2 0 R >>",
                           2: b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                           3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                           4: b"<< %s %s /Group 9 0 R /Contents 5 0 R >>" % (PAGE, fonts),
                           6: b"<< %s %s /Contents 7 0 R >>" % (PAGE, fonts)},
                   free=(9,), hybrid=hybrid)
    assert qpdf_sound(pdf, tmp_path, "input.pdf")
    document = Document(pdf)
    text = document.insert_text_to_pages_json(TEXT.replace('"0"', '"1"'))
    rects = document.insert_rects_to_pages_json(RECTS.replace('"0"', '"1"'))
    assert page_words(text, tmp_path, "text.pdf") == ["Alpha words", "Bravo words Inserted words"]
    assert pymupdf_text(text, tmp_path).split("\f")[1].split() == \
        ["Bravo", "words", "Inserted", "words"]
    (tmp_path / "rects.pdf").write_bytes(rects)
    width, _height, gray = pdftoppm_gray(tmp_path / "rects.pdf", page=2)
    assert gray[325 * width + 350] < 128
    for out in (text, rects):
        assert qpdf_sound(out, tmp_path, "checked.pdf")
        assert Document(out).get_text_plain(0) == document.get_text_plain(0)


REAL = Path(__file__).resolve().parents[1] / "data" / "pdf" / "real"


@pytest.mark.parametrize("page", [1, 2])
def test_a_qpdf_file_of_object_streams_naming_a_freed_object_keeps_what_was_inserted(page,
                                                                                    tmp_path):
    # Ghostscript's pages packed into object streams by qpdf; a later revision, written as a
    # cross-reference stream, gives the first page a group that it frees.
    pdf = (REAL / "qpdf_object_streams_3_pages.pdf").read_bytes()
    (tmp_path / "packed.pdf").write_bytes(pdf)
    first = subprocess.run(["qpdf", "--show-object=5", str(tmp_path / "packed.pdf")],
                           capture_output=True, check=True).stdout.strip()
    assert first.startswith(b"<<") and b"/Type /Page" in first
    pdf = revision(pdf, direct={5: first[:-2] + b" /Group 99 0 R >>"}, free=(99,), root=2)
    assert qpdf_sound(pdf, tmp_path, "input.pdf")
    before = page_words(pdf, tmp_path, "in.pdf")
    document = Document(pdf)
    text = document.insert_text_to_pages_json(TEXT.replace('"0"', '"%d"' % page))
    rects = document.insert_rects_to_pages_json(RECTS.replace('"0"', '"%d"' % page))
    after = page_words(text, tmp_path, "text.pdf")
    assert "Inserted words" in after[page]
    assert sorted(after[page].replace("Inserted words", "").split()) == sorted(before[page].split())
    assert [words for i, words in enumerate(after) if i != page] == \
        [words for i, words in enumerate(before) if i != page]
    assert "Inserted words" in pymupdf_text(text, tmp_path).split("\f")[page]
    (tmp_path / "rects.pdf").write_bytes(rects)
    width, _height, gray = pdftoppm_gray(tmp_path / "rects.pdf", page=page + 1)
    assert gray[325 * width + 350] < 128


@pytest.mark.parametrize("cut", [b"startxref", b"startxref\n"])
def test_a_file_cut_before_its_last_startxref_is_written(cut, tmp_path):
    pdf = two_pages(b"<< %s %s /Contents 5 0 R >>" % (PAGE, FONTS))
    damaged = pdf[:pdf.rindex(b"startxref") + len(cut)]
    assert Document(damaged).page_count() == 2
    check_both_insertions(damaged, tmp_path, original=True)


def freed_in_newest_revision(pdf, number):
    """The file with a classic update whose only entry frees object `number`."""
    previous = int(pdf[pdf.rindex(b"startxref") + 9:].split()[0])
    return pdf + (b"xref\n0 1\n%010d 65535 f \n%d 1\n0000000000 00001 f \n"
                  b"trailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
                  % (number, number, number + 1, previous, len(pdf)))


@pytest.mark.parametrize("freed", [
    lambda pdf: freed_in_newest_revision(pdf, 9),
    lambda pdf: revision(pdf, free=(9,)),
])
def test_a_content_object_freed_by_the_newest_revision_stays_freed(freed, tmp_path):
    # pdfium's re-save would bring the freed content of page 3 back: the update is returned.
    pdf = freed(simple_pdf([FIRST, SECOND,
                            b"BT /F1 12 Tf 72 700 Td (Charlie page three words) Tj ET"]))
    assert Document(pdf).get_text_plain(2).strip() == ""
    text = json.dumps({"1": [{"text": "Inserted words", "rect": [72, 100, 400, 130],
                              "color": [0, 0, 0]}]})
    out = Document(pdf).insert_text_to_pages_json(text)
    before = page_words(pdf, tmp_path, "in.pdf")
    after = page_words(out, tmp_path, "out.pdf")
    assert "Inserted words" in after[1]
    assert after[0] == before[0] and after[2] == before[2]
    assert Document(out).get_text_plain(2).strip() == ""
