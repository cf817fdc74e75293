"""The read-side methods of Document: argument conversion, page dictionaries, JSON, plain text,
blocks, images, font names, the page cache and the whole-document reads."""
import base64
import gc
import itertools
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import threading
import time
import zlib

import pytest

import pellura_core
from child_interpreter import child_result, sanitized
from fixture_pdf import (first_extra_object, gray_image, lines_content, pages_pdf, simple_pdf,
                         stream_object, text_page)
from independent_readers import pdftotext_word_pages, rendered_page

FONTS = {
    b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"F2": b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Roman >>",
}
IMAGE_SAMPLES = b"\x00\x40\x80\xff"
XOBJECTS = {b"Im1": gray_image(2, 2, IMAGE_SAMPLES)}
PAGE_ROTATED = (lines_content([(72, 700, b"Rotated page"), (72, 600, b"in Times")], b"F1")
                + lines_content([(72, 500, b"Subset font")], b"F2")
                + b"q 100 0 0 50 300 300 cm /Im1 Do Q\n", b"/Rotate 90")
# Drawn bottom first: content order and reading order differ.
PAGE_TWO_BLOCKS = (lines_content([(72, 100, b"low"), (72, 700, b"high")]), b"")


@pytest.fixture(scope="module")
def rich():
    return pellura_core.Document(pages_pdf([PAGE_ROTATED, PAGE_TWO_BLOCKS], FONTS, XOBJECTS))


# -- argument conversion -------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda d: d.get_dict(1.5),
    lambda d: d.get_dict(2**31),
    lambda d: d.get_dict(-2**31 - 1),
    lambda d: d.get_text_plain(0, "yes"),
    lambda d: d.get_json(0, [], False),
    lambda d: d.get_dict(page=0),
    lambda d: d.get_all_text(0),
    lambda d: d.page_rect("0"),
    lambda d: pellura_core.Document.page_count(None),
], ids=["float index", "2**31", "below int32", "str flag", "list flag", "unknown keyword",
        "extra argument", "str index", "None as self"])
def test_arguments_that_do_not_convert_raise_type_error(rich, call):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(rich)


def test_arguments_that_convert(rich):
    assert rich.get_dict(True)["page_num"] == 1
    assert rich.get_dict(sort=None) == rich.get_dict(0, False)
    assert rich.get_text_plain(1, 1.0) == rich.get_text_plain(1, True) == "high\nlow"
    assert rich.get_json(page_index=1, include_chars=False, sort=True) == rich.get_json(1, 0, 1)
    rect = rich.page_rect()
    assert type(rect) is list and all(type(v) is float for v in rect)
    assert rich.page_rect(-2**31 + 2**31) == rect


@pytest.mark.parametrize("rect, accepted", [
    ([0, 0, 10, 10], True), ((0.5, 0, 10, 10), True), ((v for v in (0, 0, 1, 1)), True),
    ([0, 0, 10], False), ([0, 0, 10, 10, 10], False), ("0000", False), ([0, 0, "1", 1], False),
])
def test_rectangle_arguments(rect, accepted):
    # No Document method registered so far takes a rectangle; both classes convert them alike.
    editor = pellura_core.PdfiumEditorDoc(simple_pdf([b""]))
    if accepted:
        assert editor.show_pdf_page(0, editor, 0, rect, False) is None
    else:
        with pytest.raises(TypeError):
            editor.show_pdf_page(0, editor, 0, rect, False)


def test_bytearray_path_and_path_objects(tmp_path):
    target = tmp_path / "one.pdf"
    target.write_bytes(simple_pdf([text_page(b"Path")]))
    assert pellura_core.Document(bytearray(str(target).encode())).get_text_plain() == "Path"
    with pytest.raises(TypeError):
        pellura_core.Document(target)


def test_docstrings_and_signatures():
    assert ("Clear document cache to release memory after processing a page."
            in pellura_core.Document.clear_page_cache.__doc__)
    assert "sort: bool = False) -> dict" in pellura_core.Document.get_dict.__doc__
    assert '-> typing.Annotated[list[float], "FixedSize(4)"]' in pellura_core.Document.page_rect.__doc__


# -- error messages ------------------------------------------------------------------------------

PAGE_METHODS = ["get_text_plain", "get_dict", "get_rawdict", "get_blocks", "extract_text",
                "get_json", "get_images_json", "page_rect", "get_page_font_basenames"]


@pytest.mark.parametrize("method", PAGE_METHODS)
@pytest.mark.parametrize("index", [-1, 2, 2**31 - 1])
def test_page_index_out_of_range(rich, method, index):
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        getattr(rich, method)(index)
    assert getattr(rich, method)(0) is not None  # still usable


def test_images_of_a_missing_page_are_empty(rich):
    assert rich.get_images(-1) == [] and rich.get_images(2) == []


def test_empty_document_reads():
    empty = pellura_core.Document(b"")
    assert empty.page_count() == 0
    assert empty.get_all_text() == ""
    assert empty.get_all_dicts_json() == "[]"
    with pytest.raises(RuntimeError, match="^page_index out of range$"):
        empty.get_dict()


# -- page dictionary -----------------------------------------------------------------------------

def floats(values, count):
    return type(values) is tuple and len(values) == count and all(type(v) is float for v in values)


def test_page_dict_keys_and_types_on_a_rotated_page(rich):
    page = rich.get_dict(0)
    assert list(page) == ["page_num", "width", "height", "blocks"]
    assert page["page_num"] == 0
    assert [page["width"], page["height"]] == pytest.approx([792.0, 612.0], abs=1e-3)
    kinds = [b["type"] for b in page["blocks"]]
    assert kinds.count(1) == 1 and kinds.count(0) >= 2
    for block in page["blocks"]:
        assert list(block) == ["type", "bbox", "lines"] and floats(block["bbox"], 4)
        if block["type"] == 1:
            assert block["lines"] == []
        for line in block["lines"]:
            assert list(line) == ["bbox", "wmode", "dir", "spans"] and floats(line["bbox"], 4)
            assert line["wmode"] == 0 and floats(line["dir"], 2)
            assert line["dir"][0] == pytest.approx(0.0, abs=1e-6) and line["dir"][1] == pytest.approx(1.0)
            for span in line["spans"]:
                assert list(span) == ["text", "bbox", "origin", "font", "size", "ascender",
                                      "descender", "color", "flags"]
                assert floats(span["bbox"], 4) and floats(span["origin"], 2)
                assert type(span["size"]) is float and type(span["color"]) is int
    fonts = {s["font"] for b in page["blocks"] for l in b["lines"] for s in l["spans"]}
    assert fonts == {"Helvetica", "Times-Roman"}


def test_rawdict_adds_chars_and_nothing_else(rich):
    raw = rich.get_rawdict(0)
    plain = rich.get_dict(0)
    for block in raw["blocks"]:
        for line in block["lines"]:
            for span in line["spans"]:
                chars = span.pop("chars")
                assert "".join(c["c"] for c in chars) == span["text"]
                for c in chars:
                    assert list(c) == ["c", "u", "origin", "bbox", "bidi", "wmode", "flags"]
                    assert ord(c["c"]) == c["u"] and floats(c["bbox"], 4)
                    assert c["flags"] == span["flags"]
    assert raw == plain


# A ToUnicode map to characters of every string width: Latin-1, the BMP, beyond it, a line
# separator and a value of two characters.
WIDE_CHARS_CMAP = b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CMapName /Wide def 1 begincodespacerange <00> <FF> endcodespacerange
6 beginbfchar <41> <0041> <42> <00E9> <43> <4E2D> <44> <D83DDE00> <45> <2028> <48> <00660069>
endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"""


def test_span_and_character_texts_of_every_string_width():
    fonts = {b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode %d 0 R >>"
                    % first_extra_object()}
    content = lines_content([(72, 700, b"AB"), (72, 650, b"AC"), (72, 600, b"ABCDEHA"), (72, 550, b"B")])
    doc = pellura_core.Document(pages_pdf([(content, b"")], fonts, None,
                                          [stream_object(b"", WIDE_CHARS_CMAP)]))
    spans = lambda page: [s for b in page["blocks"] for l in b["lines"] for s in l["spans"]]
    raw, plain, page_json = doc.get_rawdict(0), doc.get_dict(0), json.loads(doc.get_json(0, True))
    # The line separator ends the text's line but stays itself as a character.
    assert [s["text"] for s in spans(plain)] == ["A\u00e9", "A\u4e2d", "A\u00e9\u4e2d\U0001f600\nfiA", "\u00e9"]
    assert [c["c"] for c in spans(raw)[2]["chars"]] == ["A", "\u00e9", "\u4e2d", "\U0001f600", "\u2028",
                                                        "f", "i", "A"]
    # The dictionaries make their strings from the code points, the JSON through UTF-8: they agree.
    assert [s["text"] for s in spans(raw)] == [s["text"] for s in spans(page_json)]
    assert ([[c["c"] for c in s["chars"]] for s in spans(raw)]
            == [[c["c"] for c in s["chars"]] for s in spans(page_json)])


@pytest.mark.parametrize("read", ["get_dict", "get_rawdict", "get_blocks"])
def test_failed_allocations_raise_and_leak_nothing(read):
    testcapi = pytest.importorskip("_testcapi")
    doc = pellura_core.Document(pages_pdf([(lines_content([(72, 700, b"Hello world"),
                                                          (72, 680, b"second line")]), b"")]))
    expected = getattr(doc, read)(0)

    def sweep():
        """Fails each allocation of the call in turn, up to the first call that needs none more."""
        failures = 0
        for start in itertools.count():
            testcapi.set_nomemory(start, start + 1)
            try:
                result = getattr(doc, read)(0)
            except MemoryError:  # an insertion into a dict, or the interpreter's own work
                failures += 1
                continue
            except RuntimeError as error:  # an object that could not be made
                assert re.fullmatch(r"Could not allocate (list|tuple|dict|string|float|int) object!",
                                    str(error))
                failures += 1
                continue
            finally:
                testcapi.remove_mem_hooks()
            assert result == expected
            if failures and start > failures * 2:
                return failures

    sweep()  # fills what the interpreter caches on first use
    gc.collect()
    blocks = sys.getallocatedblocks()
    # Enough sweeps that a block lost per failure outgrows what the interpreter's own caches vary.
    failures = sum(sweep() for _ in range(10))
    gc.collect()
    assert sys.getallocatedblocks() - blocks < failures


def test_sorted_and_unsorted_order(rich):
    assert rich.get_text_plain(1) == "low\nhigh"
    assert rich.get_text_plain(1, True) == "high\nlow"
    assert [b["block_no"] for b in rich.get_blocks(1)] == [0, 1]
    assert [b["block_no"] for b in rich.get_blocks(1, True)] == [1, 0]
    assert [b["text"] for b in rich.get_blocks(1, True)] == ["high\n", "low\n"]
    first_line = lambda d: d["blocks"][0]["lines"][0]["spans"][0]["text"]
    assert first_line(rich.get_dict(1)) == "low" and first_line(rich.get_dict(1, True)) == "high"
    assert rich.extract_text(1).startswith("low")


def test_blocks_of_text_and_image(rich):
    blocks = rich.get_blocks(0)
    assert all(list(b) == ["bbox", "text", "block_no", "type"] for b in blocks)
    images = [b for b in blocks if b["type"] == 1]
    assert len(images) == 1 and images[0]["text"] == ""


def test_hyphenated_lines_join():
    content = lines_content([(72, 700, b"exam-"), (72, 686, b"ple text")])
    doc = pellura_core.Document(pages_pdf([(content, b"")]))
    assert doc.get_text_plain() == "example text"



def test_actual_text_stands_for_every_glyph_of_its_span(tmp_path):
    # More glyphs than text, a text used up by an earlier string, and a ligature whose second
    # letter is left over for the span's end; pdftotext reads the same words.
    content = (b"BT /F1 24 Tf 72 700 Td /Span << /ActualText (Xyz) >> BDC (Secret) Tj EMC ET\n"
               b"BT /F1 24 Tf 72 600 Td /Span << /ActualText <FEFF00C400620063> >> BDC "
               b"(Sec) Tj (ret) Tj EMC ET\n"
               b"BT /F1 24 Tf 72 500 Td /Span << /ActualText (fi) >> BDC (X) Tj EMC (ne) Tj ET\n")
    pdf = simple_pdf([content])
    path = tmp_path / "actual_text.pdf"
    path.write_bytes(pdf)
    poppler = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                             text=True).stdout
    expected = ["Xyz", "\u00c4bc", "fine"]
    assert [line for line in poppler.split("\n") if line.strip("\f")] == expected
    assert pellura_core.Document(pdf).get_text_plain(0).split("\n") == expected

def poppler_lines(path):
    text = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout
    return [line for line in text.split("\n") if line.strip("\f")]


INDIC = pathlib.Path(__file__).resolve().parents[1] / "data/producers/indic.pdf"


def test_libreoffice_indic_clusters_keep_every_letter():
    # LibreOffice gives each shaped cluster a span of its own whose /ActualText is longer than
    # its glyphs; a span's last letters used to land on the next span's first glyph and went as
    # repeats of it (श्रीराम read as श्रीाम).
    expected = ["श्रीराम प्रार्थना करते हैं", "શ્રીરામ પ્રાર્થના કરે છે"]
    assert poppler_lines(INDIC) == expected
    doc = pellura_core.Document(str(INDIC))
    assert doc.get_text_plain(0).split("\n") == expected
    assert doc.extract_text(0).split("\n") == expected


POINTED = pathlib.Path(__file__).resolve().parents[1] / "data/producers/pointed.pdf"


def test_libreoffice_pointed_letters_read_as_whole_words(tmp_path):
    # LibreOffice gives each pointed letter a span of its own whose /ActualText is the letter and
    # its marks, drawn marks first; the letter takes the box of the glyphs that advance the pen.
    # pdftotext splits the words (its own order of marks and letters); the known text decides.
    expected = ["\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd "
                "\u05e2\u05b2\u05dc\u05b5\u05d9\u05db\u05b6\u05dd "
                "\u05d1\u05b0\u05bc\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea "
                "\u05d1\u05b8\u05bc\u05e8\u05b8\u05d0 "
                "\u05d0\u05b1\u05dc\u05b9\u05d4\u05b4\u05d9\u05dd",
                "\u0628\u0650\u0633\u0652\u0645\u0650 "
                "\u0671\u0644\u0644\u064e\u0651\u0670\u0647\u0650 "
                "\u0671\u0644\u0631\u064e\u0651\u062d\u0652\u0645\u064e\u0670\u0646\u0650 "
                "\u0671\u0644\u0631\u064e\u0651\u062d\u0650\u064a\u0645\u0650"]
    doc = pellura_core.Document(str(POINTED))
    assert doc.get_text_plain(0).split("\n") == expected
    assert doc.extract_text(0).split("\n") == expected
    # Each piece pdftotext makes of the words lies inside one word read here, and each word read
    # here holds some: the words stand where the glyphs are.
    words = []
    for block in doc.get_rawdict(0)["blocks"]:
        for line in block["lines"]:
            word = None
            for char in (c for span in line["spans"] for c in span["chars"]):
                if char["c"] == " ":
                    word = None
                    continue
                if word is None:
                    word = list(char["bbox"])
                    words.append(word)
                word[:] = [min(word[0], char["bbox"][0]), min(word[1], char["bbox"][1]),
                           max(word[2], char["bbox"][2]), max(word[3], char["bbox"][3])]
    assert len(words) == 9
    holders = []
    for _, x0, y0, x1, y1 in pdftotext_word_pages(POINTED)[0]:
        x, y = (x0 + x1) / 2, (y0 + y1) / 2
        inside = [k for k, w in enumerate(words) if w[0] <= x <= w[2] and w[1] <= y <= w[3]]
        assert len(inside) == 1
        holders += inside
    assert sorted(set(holders)) == list(range(9)) and len(holders) > 9


def test_adjacent_actual_text_spans_are_no_repeats_of_each_other(tmp_path):
    # Each span's text is longer than its one glyph and the texts meet with the same letter.
    content = (b"BT /F1 24 Tf 72 700 Td /Span << /ActualText (aa) >> BDC (X) Tj EMC "
               b"/Span << /ActualText (aa) >> BDC (Y) Tj EMC "
               b"/Span << /ActualText (ab) >> BDC (Z) Tj EMC (b) Tj ET\n")
    pdf = simple_pdf([content])
    path = tmp_path / "spans.pdf"
    path.write_bytes(pdf)
    assert poppler_lines(path) == ["aaaaabb"]
    assert pellura_core.Document(pdf).get_text_plain(0) == "aaaaabb"


def test_lines_ending_in_dashes_keep_them_and_stay_apart(tmp_path):
    # Only hyphens join a line to the next; an en or em dash ends its line as text, as a figure
    # dash and a horizontal bar do.
    lines = [(72, 700, b"pages 291\x96"), (72, 686, b"300."), (72, 650, b"style \x97"),
             (72, 636, b"either"), (72, 600, b"co-"), (72, 586, b"operate")]
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    pdf = pages_pdf([(lines_content(lines), b"")], {b"F1": font})
    path = tmp_path / "dashes.pdf"
    path.write_bytes(pdf)
    doc = pellura_core.Document(pdf)
    assert doc.extract_text(0).split("\n") == ["pages 291\u2013", "300.", "style \u2014",
                                               "either", "cooperate"]
    assert [line.strip() for line in doc.get_text_plain(0).split("\n")] == [
        "pages 291\u2013", "300.", "style \u2014", "either", "cooperate"]
    assert poppler_lines(path)[:4] == ["pages 291\u2013", "300.", "style \u2014", "either"]


def collection(ordering):
    return b"/CIDSystemInfo << /Registry (Adobe) /Ordering (%s) /Supplement 0 >>" % ordering


CNS1 = collection(b"CNS1")


def unicode_cmap_pdf(encoding, shown, collection=CNS1):
    fonts = {b"F1": b"<< /Type /Font /Subtype /Type0 /BaseFont /MingLiU /Encoding %s "
                    b"/DescendantFonts [4 0 R] >>" % encoding}
    descendant = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MingLiU %s /DW 1000 "
                  b"/W [34 [250] 595 [500]] >>" % collection)
    # A surrogate pair is beyond the codes a CMap section may hold, so it has its own.
    cmap = stream_object(b"/Type /CMap /CMapName /UniCNS-UTF16-H " + CNS1,
                         b"/CMapName /UniCNS-UTF16-H def\n"
                         b"2 begincodespacerange\n<0000> <D7FF>\n<D800DC00> <DBFFDFFF>\n"
                         b"endcodespacerange\n1 begincidchar\n<D855DD5B> 14514\nendcidchar\n"
                         b"2 begincidchar\n<4E00> 595\n<0041> 34\nendcidchar\n")
    content = b"BT /F1 24 Tf 72 700 Td <%s> Tj ET" % shown
    return pages_pdf([(content, b"")], fonts, extra_objects=[descendant, cmap])


WIDE = "\U0002555B\u4e00A"


@pytest.mark.parametrize("encoding, shown, expected, poppler_agrees", [
    (b"/UniCNS-UTF16-H", b"D855DD5B4E000041", WIDE, True),
    (b"/UniCNS-UTF16-V", b"D855DD5B4E000041", WIDE, False),
    (b"/UniKS-UCS2-H", b"4E000041", "\u4e00A", True),
    (b"/UniJIS-UCS2-HW-H", b"4E000041", "\u4e00A", True),
    (b"/UniCNS-UTF32-H", b"0002555B00004E0000000041", WIDE, True),
    (b"/UniJIS-UTF8-H", b"E4B88041", "\u4e00A", True),
    # Poppler reads no character beyond the BMP of a UTF-8 CMap.
    (b"/UniGB-UTF8-H", b"F0A5959BE4B88041", WIDE, False),
    # An embedded CMap of that name: poppler reads such codes through the collection's table
    # (its private-use U+E4AD for the first); the code is the text all the same.
    (b"5 0 R", b"D855DD5B4E000041", WIDE, False),
])
def test_unicode_cmap_codes_are_the_text(encoding, shown, expected, poppler_agrees, tmp_path):
    # No ToUnicode: the codes are UTF-16, UCS-2, UTF-32 or UTF-8 text, never CIDs read through
    # the collection's table (U+2555B came out as a private-use character).
    ordering = {b"/UniKS": b"Korea1", b"/UniJI": b"Japan1", b"/UniGB": b"GB1"}.get(encoding[:6],
                                                                                   b"CNS1")
    pdf = unicode_cmap_pdf(encoding, shown, collection(ordering))
    doc = pellura_core.Document(pdf)
    assert doc.get_text_plain(0).replace("\n", "") == expected
    if poppler_agrees:
        path = tmp_path / "unicode_cmap.pdf"
        path.write_bytes(pdf)
        assert "".join(poppler_lines(path)) == expected


def test_embedded_unicode_cmap_widths_go_through_the_cids():
    chars = [c for b in pellura_core.Document(unicode_cmap_pdf(b"5 0 R", b"D855DD5B4E000041"))
             .get_rawdict(0)["blocks"] for line in b["lines"] for s in line["spans"]
             for c in s["chars"]]
    # /W of CIDs 595 and 34; the surrogate pair's CID is not read (see above): /DW.
    assert [(c["c"], round(c["bbox"][2] - c["bbox"][0], 3)) for c in chars] == [
        ("\U0002555B", 24.0), ("\u4e00", 12.0), ("A", 6.0)]


# -- JSON ----------------------------------------------------------------------------------------

def test_json_is_compact_sorted_and_parses(rich):
    text = rich.get_json(0)
    assert text.startswith('{"blocks":[') and text.endswith(',"width":792.0}')
    assert ", " not in text and ": " not in text
    page = json.loads(text)
    assert list(page) == ["blocks", "height", "page_num", "width"]
    image = next(b for b in page["blocks"] if b["type"] == 1)
    assert sorted(image) == list(image) == ["bbox", "color_space", "ext", "height", "image", "type", "width"]
    assert image["image"].startswith("data:image/png;base64,") and image["ext"] == "png"
    spans = [s for b in page["blocks"] if b["type"] == 0 for l in b["lines"] for s in l["spans"]]
    assert all("chars" not in s for s in spans)
    with_chars = json.loads(rich.get_json(0, True))
    assert all(len(s["chars"]) == len(s["text"]) for b in with_chars["blocks"] if b["type"] == 0
               for l in b["lines"] for s in l["spans"])


def test_images_json(rich):
    images = json.loads(rich.get_images_json(0))
    assert images == [b for b in json.loads(rich.get_json(0))["blocks"] if b["type"] == 1]
    assert rich.get_images_json(1) == "[]"


def test_dictionary_pictures_are_not_made(rich):
    # The page dictionary carries no picture; only the JSON outputs do.
    assert all(list(b) == ["type", "bbox", "lines"] for b in rich.get_dict(0)["blocks"])


# -- images, fonts, page rectangles --------------------------------------------------------------

def test_images_and_font_base_names(rich):
    (image,) = rich.get_images(0)
    assert list(image) == ["id", "width", "height", "bpc", "colorspace", "filter", "stream"]
    assert image["id"] == "Im1" and (image["width"], image["height"], image["bpc"]) == (2, 2, 8)
    assert image["colorspace"] == "DeviceGray" and image["stream"] == IMAGE_SAMPLES
    assert rich.get_page_font_basenames(0) == {"F1": "Helvetica", "F2": "Times-Roman"}


@pytest.mark.parametrize("rotate, size", [
    (b"", [612.0, 792.0]), (b"/Rotate 90", [792.0, 612.0]), (b"/Rotate -90", [792.0, 612.0]),
    (b"/Rotate 45", [792.0, 612.0]), (b"/Rotate 44", [612.0, 792.0]),
    (b"/Rotate -2147483648", [792.0, 612.0]), (b"/Rotate 2147483647", [792.0, 612.0]),
    # The visible area: the crop box where it lies on the media box (as pdfinfo -box and the
    # renderer show it); a crop box off the media box altogether leaves the media box.
    (b"/CropBox [50 50 300 400]", [250.0, 350.0]), (b"/CropBox [500 700 800 900]", [112.0, 92.0]),
    (b"/CropBox [-100 -100 1000 1000]", [612.0, 792.0]),
    (b"/CropBox [700 700 800 800]", [612.0, 792.0]),
])
def test_page_rect(rotate, size):
    doc = pellura_core.Document(pages_pdf([(text_page(b"x"), rotate)]))
    assert doc.page_rect(0) == pytest.approx([0.0, 0.0] + size, abs=1e-3)
    assert [doc.get_dict(0)["width"], doc.get_dict(0)["height"]] == pytest.approx(size, abs=1e-3)


def test_clear_page_cache_keeps_results(rich):
    before = [rich.get_json(0, True), rich.get_images(0), rich.get_text_plain(1)]
    assert rich.clear_page_cache() is None
    assert [rich.get_json(0, True), rich.get_images(0), rich.get_text_plain(1)] == before


# -- strings from the file that are not UTF-8 ----------------------------------------------------

def test_names_that_are_not_utf8_become_valid_strings():
    fonts = {b"F\xe9": b"<< /Type /Font /Subtype /Type1 /BaseFont /Caf\xe9 >>",
             b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /\x82\x6c\x82\x72Gothic >>"}
    xobjects = {b"Im\xff": INDEXED_IMAGE}
    content = (lines_content([(72, 700, b"latin")], b"F\xe9") + lines_content([(72, 600, b"sjis")], b"F1")
               + b"q 10 0 0 10 300 300 cm /Im\xff Do Q\n")
    doc = pellura_core.Document(pages_pdf([(content, b"")], fonts, xobjects))
    names = doc.get_page_font_basenames(0)
    assert names == {"F\ufffd": "Caf\ufffd", "F1": "\ufffdl\ufffdrGothic"}
    fonts_seen = {s["font"] for b in doc.get_dict(0)["blocks"] for l in b["lines"] for s in l["spans"]}
    assert "\ufffdl\ufffdrGothic" in fonts_seen
    for text in (doc.get_json(0, True), doc.get_images_json(0), doc.get_all_dicts_json(True)):
        json.loads(text if text.startswith("{") else '{"x":%s}' % text)
    (image,) = doc.get_images(0)
    assert image["id"] == "Im\ufffd" and "\ufffd" in image["colorspace"]
    assert doc.get_all_text() == doc.get_text_plain(0)


# An indexed image whose palette is a literal string of binary bytes.
INDEXED_IMAGE = (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                 b"/ColorSpace [/Indexed /DeviceRGB 1 (\xff\x00\x80\xe9\xc3\x28)] /Length 2 >>\n"
                 b"stream\n\x00\x01\nendstream")


def png_rgb_rows(png):
    """The rows of RGB pixels of an 8-bit RGB PNG, its row filters undone."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    width, height, depth, kind = struct.unpack(">IIBB", png[16:26])
    assert (depth, kind) == (8, 2)
    chunks, p = b"", 8
    while p < len(png):
        (length,), name = struct.unpack(">I", png[p:p + 4]), png[p + 4:p + 8]
        chunks += png[p + 8:p + 8 + length] if name == b"IDAT" else b""
        p += 12 + length
    raw, stride, rows, prior = zlib.decompress(chunks), 3 * width, [], bytes(3 * width)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a, b, c = (line[i - 3] if i >= 3 else 0), prior[i], (prior[i - 3] if i >= 3 else 0)
            paeth = min((abs(b - c), a), (abs(a - c), b), (abs(a + b - 2 * c), c))[1]
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth][kind]) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, 3)])
        prior = bytes(line)
    return rows


# The lookup string of an indexed colour space may hold brackets and ">>": the colour space is read
# whole, its colours as pdfium and poppler draw them.
def test_indexed_lookup_strings_holding_brackets(tmp_path):
    palette = [(0x5D, 0x10, 0x5B), (0x3E, 0x3E, 0x5D)]  # "]\x10[", ">>]"
    space = b"[/Indexed /DeviceRGB 1 (]\x10[>>])]"
    image = (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
             b"/ColorSpace %s /Length 2 >>\nstream\n\x00\x01\nendstream" % space)
    pdf = pages_pdf([(b"q 200 0 0 100 100 500 cm /Im1 Do Q\n", b"")], xobjects={b"Im1": image})
    doc = pellura_core.Document(pdf)
    assert doc.get_images(0)[0]["colorspace"] == space.decode()
    (block,) = json.loads(doc.get_json(0))["blocks"]
    assert png_rgb_rows(base64.b64decode(block["image"].split(",", 1)[1])) == [palette]
    render = doc.render_page(0)
    pixel = lambda x, y: tuple(render["samples"][y * render["stride"] + 4 * x:][:3])
    poppler = rendered_page(pdf, tmp_path)
    assert [pixel(150, 242), pixel(250, 242)] == [poppler(150, 242), poppler(250, 242)] == palette


# -- whole-document reads ------------------------------------------------------------------------

OFFICE = pathlib.Path(__file__).resolve().parents[1] / "data/producers/office.pdf"
MULTI_FONT = pathlib.Path(__file__).resolve().parents[1] / "data/pdf/real/qpdf_object_streams_fonts_16_pages.pdf"


def test_all_text_joins_pages_with_form_feeds():
    three = pellura_core.Document(simple_pdf([text_page(t) for t in (b"A", b"B", b"C")]))
    assert three.get_all_text() == "A\fB\fC"
    # A page beyond ASCII: the whole text takes the decoding road, with the same result.
    mixed = pellura_core.Document(simple_pdf([text_page(t) for t in (b"A", b"\xe9t\xe9", b"C")]))
    assert mixed.get_all_text() == "A\f" + mixed.get_text_plain(1) + "\fC"
    assert mixed.get_text_plain(1) == "\u00e9t\u00e9"
    assert mixed.get_all_dicts_json() == "[" + ",".join(mixed.get_json(i) for i in range(3)) + "]"
    # Beyond Latin-1 (a Euro sign, en dash): the whole text is filled as two bytes a character.
    office = pellura_core.Document(str(OFFICE))
    assert "\u20ac" in office.get_all_text()
    assert office.get_all_text() == office.get_text_plain(0)
    assert office.get_all_dicts_json(True) == "[" + office.get_json(0, True) + "]"
    one = pellura_core.Document(simple_pdf([text_page(b"Only")]))
    assert one.get_all_text() == "Only"
    assert one.get_all_dicts_json() == "[" + one.get_json(0) + "]"


def test_all_text_of_many_pages_keeps_each_page_in_its_place():
    """The workers' texts are copied into the result buffer by buffer, each buffer holding pages
    of one worker in the order it read them: every page must land in its own place, whether the
    result takes a byte (ASCII, Latin-1) or two a character."""
    latin = [b"Page %d" % i if i % 2 else b"\xe9t\xe9 %d" % i for i in range(300)]
    wide = [(b"Page %d", b"\xe9t\xe9 %d", b"%d \x80 \x96")[i % 3] % i for i in range(300)]
    for texts in (latin, wide):
        doc = pellura_core.Document(simple_pdf([text_page(t) for t in texts]))
        pages = [doc.get_text_plain(i) for i in range(len(texts))]
        assert pages == [t.decode("cp1252") for t in texts]  # the font's WinAnsi encoding
        assert doc.get_all_text() == "\f".join(pages)
        assert doc.get_all_dicts_json() == "[" + ",".join(doc.get_json(i) for i in range(len(texts))) + "]"


def test_all_dicts_json_equals_the_page_texts(rich):
    for include_chars, sort in [(False, False), (True, True)]:
        pages = [rich.get_json(i, include_chars, sort) for i in range(rich.page_count())]
        assert rich.get_all_dicts_json(include_chars, sort) == "[" + ",".join(pages) + "]"
    assert [p["page_num"] for p in json.loads(rich.get_all_dicts_json())] == [0, 1]




def test_threads_on_a_fresh_shared_document_give_the_single_thread_results():
    single = pellura_core.Document(str(MULTI_FONT))
    count = single.page_count()
    expected = [single.get_json(i, True) for i in range(count)]
    expected_text = [single.get_text_plain(i) for i in range(count)]
    for _ in range(3):
        shared = pellura_core.Document(str(MULTI_FONT))
        seen = {}

        def read(start):
            for k in range(count):
                i = (start + k) % count
                seen[(start, i)] = shared.get_json(i, True)

        threads = [threading.Thread(target=read, args=(t * 2,)) for t in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert all(seen[(t * 2, i)] == expected[i] for t in range(8) for i in range(count))
        fresh = pellura_core.Document(str(MULTI_FONT))
        assert fresh.get_all_dicts_json(True) == "[" + ",".join(expected) + "]"
        assert pellura_core.Document(str(MULTI_FONT)).get_all_text() == "\f".join(expected_text)


def test_whole_document_read_releases_the_interpreter_lock():
    doc = pellura_core.Document(simple_pdf([text_page(b"Page %d" % i) for i in range(3000)]))
    window = []

    def read():
        start = time.perf_counter()
        doc.get_all_text()
        window.extend([start, time.perf_counter()])

    ticks = []
    reader = threading.Thread(target=read)
    reader.start()
    while reader.is_alive():
        ticks.append(time.perf_counter())
    reader.join()
    start, end = window
    assert sum(start < t < end for t in ticks) > 1000


WORKER_FAILURE = """
import json, resource, sys
import pellura_core
from fixture_pdf import simple_pdf, text_page
doc = pellura_core.Document(simple_pdf([text_page(b"Page %d" % i) for i in range(64)]))
expected = doc.get_all_text()
with open("/proc/self/status") as status:
    vm = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize"))
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
# Room for no further thread stack: starting the workers fails.
resource.setrlimit(resource.RLIMIT_AS, (vm + (2 << 20), hard))
try:
    doc.get_all_text()
    raised = None
except (RuntimeError, MemoryError) as error:
    raised = type(error).__name__
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
with open(sys.argv[1], "w") as result:
    json.dump({"raised": raised, "same text after": doc.get_all_text() == expected}, result)
"""


@pytest.mark.skipif(sanitized, reason="the sanitizer runtime needs address space that the limit "
                                      "takes away")
@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2,
                    reason="on one processor the calling thread reads every page: no thread starts")
def test_worker_that_cannot_start_raises_instead_of_ending_the_process(tmp_path):
    outcome = child_result(WORKER_FAILURE, tmp_path)
    # A worker that did start may run out of memory before the next thread fails to start.
    assert outcome in ({"raised": "RuntimeError", "same text after": True},
                       {"raised": "MemoryError", "same text after": True}), outcome
