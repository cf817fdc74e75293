"""Text insertion into damaged files of real producers: pdfium's complete re-save of the result
is returned only when it keeps every page and the content of the pages written to; otherwise the
incremental update is. Checked with qpdf and pdftotext.
"""
import json
import pathlib
import re
import subprocess

import pytest

import pellura_core

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
# LibreOffice and Ghostscript output.
PRODUCED = ["producers/office.pdf", "pdf/real/ghostscript_3_pages.pdf"]
REQUEST = json.dumps({"0": [{"text": "Inserted words", "rect": [72, 100, 400, 130],
                             "color": [0, 0, 0]}]})


def first_page_object(path):
    shown = subprocess.run(["qpdf", "--show-pages", str(path)], check=True, capture_output=True,
                           text=True).stdout
    return int(re.match(r"page 1: (\d+) 0 R", shown).group(1))


def with_stray_page_header(path):
    """The file with a stray header of its first page object, opening a dictionary that never
    closes, among the comment lines before the first object. Every offset of the
    cross-reference table is then off by as many bytes. pdfium's repair reads the object after
    the stray header as part of that dictionary and loses it (here the first page's content
    stream); this module's repair finds every object by its own header."""
    data = path.read_bytes()
    second_line_end = data.index(b"\n", data.index(b"\n") + 1) + 1
    stray = b"%d 0 obj\n<< ?\n" % first_page_object(path)
    return data[:second_line_end] + stray + data[second_line_end:]


def poppler_view(pdf_bytes, tmp_path, name):
    """(pages qpdf counts, whether `qpdf --check` reports an error, pdftotext's first page)."""
    path = tmp_path / name
    path.write_bytes(pdf_bytes)
    check = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    pages = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True,
                           text=True).stdout.strip()
    text = subprocess.run(["pdftotext", "-l", "1", str(path), "-"], capture_output=True,
                          text=True).stdout
    # Exit status 3 is "succeeded with warnings": the damaged input's repair is reported so.
    has_error = check.returncode not in (0, 3) or "ERROR" in check.stdout + check.stderr
    return int(pages), has_error, " ".join(text.split())


@pytest.mark.parametrize("name", PRODUCED)
def test_a_resave_that_loses_a_page_content_is_not_returned(name, tmp_path):
    original = DATA / name
    damaged = with_stray_page_header(original)
    pages, _, first_page = poppler_view(original.read_bytes(), tmp_path, "original.pdf")
    words = first_page.split()[:4]
    document = pellura_core.Document(damaged)
    assert document.page_count() == pages
    out = document.insert_text_to_pages_json(REQUEST)
    # The incremental update, read alike by qpdf, pdftotext and this module.
    assert out.startswith(damaged)
    out_pages, out_error, out_text = poppler_view(out, tmp_path, "out.pdf")
    assert (out_pages, out_error) == (pages, False)
    assert "Inserted words" in out_text and all(word in out_text for word in words)
    own = pellura_core.Document(out)
    assert own.page_count() == pages
    assert "Inserted words" in own.get_text_plain(0)
    # What pdfium's re-save of it would have given: the first page without its content.
    resaved = pellura_core.PdfiumEditorDoc(out).save()
    _, resaved_error, resaved_text = poppler_view(resaved, tmp_path, "resaved.pdf")
    assert resaved_error and not all(word in resaved_text for word in words)


@pytest.mark.parametrize("name", PRODUCED)
def test_a_sound_resave_is_returned(name, tmp_path):
    original = (DATA / name).read_bytes()
    out = pellura_core.Document(original).insert_text_to_pages_json(REQUEST)
    assert not out.startswith(original)
    pages, has_error, text = poppler_view(out, tmp_path, "out.pdf")
    assert not has_error and "Inserted words" in text
    assert pages == pellura_core.Document(original).page_count()
