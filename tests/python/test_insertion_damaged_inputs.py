"""Insertion into damaged files of real producers: whether the update is returned as it is or
re-saved whole, every page keeps its content. Checked with qpdf and pdftotext.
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
def test_insertion_into_a_repaired_file_keeps_every_page(name, tmp_path):
    # The module repairs the offsets; its update does not point back at the broken table but
    # lists every object itself, so pdfium's re-save of it (and every other reader) finds the
    # first page's content where the module found it.
    original = DATA / name
    damaged = with_stray_page_header(original)
    pages, _, first_page = poppler_view(original.read_bytes(), tmp_path, "original.pdf")
    words = first_page.split()[:4]
    document = pellura_core.Document(damaged)
    assert document.page_count() == pages
    rects = document.insert_rects_to_pages_json(json.dumps(
        {"0": [{"rect": [20, 20, 40, 40], "color": [1, 0, 0]}]}))
    assert rects.startswith(damaged)
    assert b"/Prev" not in rects[rects.rindex(b"trailer"):]
    for out, inserted in ((document.insert_text_to_pages_json(REQUEST), ["Inserted words"]),
                          (rects, [])):
        out_pages, out_error, out_text = poppler_view(out, tmp_path, "out.pdf")
        assert (out_pages, out_error) == (pages, False)
        own = pellura_core.Document(out)
        assert own.page_count() == pages
        for text in (out_text, own.get_text_plain(0)):
            assert all(word in text for word in words + inserted)


@pytest.mark.parametrize("name", PRODUCED)
def test_a_sound_resave_is_returned(name, tmp_path):
    original = (DATA / name).read_bytes()
    out = pellura_core.Document(original).insert_text_to_pages_json(REQUEST)
    assert not out.startswith(original)
    pages, has_error, text = poppler_view(out, tmp_path, "out.pdf")
    assert not has_error and "Inserted words" in text
    assert pages == pellura_core.Document(original).page_count()
