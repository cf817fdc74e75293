"""Spellings that writers use and other readers accept, each read as poppler reads the same file:
names with #xx escapes, fonts set through an ExtGState, page boxes with indirect numbers or
reaching past the media box, standard fonts without /Widths and UTF-16 CMaps."""
import json
import re
import subprocess
import unicodedata

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pdftotext_word_pages

Document = pellura_core.Document
HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def one_page(content, resources, page_entries=b"/MediaBox [0 0 612 792]", extra=()):
    """Catalog 1, pages 2, Helvetica 3, the page 4, its content 5, then `extra` from 6 on."""
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        HELVETICA,
        b"<< /Type /Page /Parent 2 0 R %s /Resources << %s >> /Contents 5 0 R >>"
        % (page_entries, resources),
        stream_object(b"", content),
        *extra,
    ])


def saved(pdf, tmp_path, name="file.pdf"):
    path = tmp_path / name
    path.write_bytes(pdf)
    return path


def poppler_text(path):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", str(path), "-"], check=True,
                          capture_output=True, text=True).stdout


def poppler_words(path):
    """(text, xMin, yMin, xMax, yMax) of every word, in page coordinates from the top left."""
    return [word for page in pdftotext_word_pages(path, options=("-enc", "UTF-8")) for word in page]


def poppler_page_size(path):
    """Width and height of page 1 as pdftoppm renders it at 72 dpi."""
    ppm = subprocess.run(["pdftoppm", "-r", "72", "-singlefile", str(path)], check=True,
                         capture_output=True).stdout
    width, height = ppm.split(b"\n", 3)[1].split()
    return int(width), int(height)


def folded(text):
    return " ".join(unicodedata.normalize("NFC", text).split())


def spans(document):
    return [span for block in document.get_dict(0)["blocks"] if block["type"] == 0
            for line in block["lines"] for span in line["spans"]]


def words_of_rawdict(document):
    """(text, x0, x1) of each run of non-space characters, in stored order."""
    words, current = [], []
    for span in spans_raw(document):
        for char in span["chars"]:
            if char["c"].isspace():
                if current:
                    words.append(current)
                current = []
            else:
                current.append(char)
        if current:
            words.append(current)
            current = []
    return [("".join(c["c"] for c in w), w[0]["bbox"][0], w[-1]["bbox"][2]) for w in words]


def spans_raw(document):
    return [span for block in document.get_rawdict(0)["blocks"] if block["type"] == 0
            for line in block["lines"] for span in line["spans"]]


FORM = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                     b"/Resources << /Font << /F1 3 0 R >> >>",
                     b"BT /F1 12 Tf 72 600 Td (Formed) Tj ET")
GRAY_IMAGE = stream_object(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                           b"/ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80")


# A resource named with escapes in its dictionary, in the content, or in both, is one name.
@pytest.mark.parametrize("resources,content,extra,text,images,color", [
    (b"/Font << /F#31 3 0 R >>", b"BT /F1 12 Tf 72 700 Td (Keyed) Tj ET", (), "Keyed", 0, 0),
    (b"/Font << /F1 3 0 R >>", b"BT /F#31 12 Tf 72 700 Td (Operand) Tj ET", (), "Operand", 0, 0),
    (b"/Font << /F1 3 0 R >> /XObject << /F#6Dx 6 0 R >>", b"/Fmx Do", (FORM,), "Formed", 0, 0),
    (b"/Font << /F1 3 0 R >> /XObject << /Fmx 6 0 R >>", b"/F#6Dx Do", (FORM,), "Formed", 0, 0),
    (b"/XObject << /Im#31 6 0 R >>", b"q 10 0 0 10 50 50 cm /Im1 Do Q", (GRAY_IMAGE,), "", 1, 0),
    (b"/Font << /F1 3 0 R >> /ColorSpace << /C#53#30 /DeviceRGB >>",
     b"BT /CS0 cs 1 0 0 sc /F1 12 Tf 72 700 Td (Red) Tj ET", (), "Red", 0, 0xFF0000),
    (b"/Font << /F1 3 0 R >> /ColorSpace << /CS0 /DeviceRGB >>",
     b"BT /C#530 cs 0 0 1 sc /F1 12 Tf 72 700 Td (Blue) Tj ET", (), "Blue", 0, 0x0000FF),
    (b"/ExtGState << /G#531 6 0 R >>", b"BT /GS1 gs 72 700 Td (Stated) Tj ET",
     (b"<< /Type /ExtGState /Font [3 0 R 12] >>",), "Stated", 0, 0),
])
def test_escaped_names_are_their_decoded_bytes(resources, content, extra, text, images, color,
                                               tmp_path):
    pdf = one_page(content, resources, extra=extra)
    document = Document(pdf)
    assert folded(document.get_text_plain(0)) == text
    assert folded(poppler_text(saved(pdf, tmp_path))) == text
    blocks = document.get_dict(0)["blocks"]
    assert sum(block["type"] == 1 for block in blocks) == images
    assert len(document.get_images(0)) == images
    if text:
        assert {span["color"] for span in spans(document)} == {color}


# A font set by an ExtGState's /Font entry is used as one set by Tf: the page reads as the same page
# written with Tf, in a page and in a form; a later Tf replaces it and Q restores the one before.
def test_font_set_by_gs_is_used_as_from_tf(tmp_path):
    fonts = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
             b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>")

    def page(select_courier, select_times):
        form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                             b"/Resources << /Font << /T1 7 0 R >> /ExtGState << /GS2 10 0 R >> >>",
                             b"BT %s 72 500 Td (Formed words) Tj ET" % select_times)
        content = (b"BT %s 72 700 Td (Courier words) Tj ET "
                   b"q BT /F1 10 Tf %s 72 650 Td (Again) Tj ET Q "
                   b"BT %s /F1 10 Tf 72 600 Td (Helvetica) Tj ET /Fm Do"
                   % (select_courier, select_courier, select_courier))
        return one_page(content, b"/Font << /F1 3 0 R /C1 6 0 R >> /ExtGState << /GS1 9 0 R >> "
                                 b"/XObject << /Fm 8 0 R >>",
                        extra=fonts + (form, b"<< /Type /ExtGState /Font [6 0 R 20] /LW 2 >>",
                                       b"<< /Type /ExtGState /Font [7 0 R 16] >>"))

    by_gs = page(b"/GS1 gs", b"/GS2 gs")
    by_tf = page(b"/C1 20 Tf", b"/T1 16 Tf")
    document = Document(by_gs)
    assert document.get_rawdict(0) == Document(by_tf).get_rawdict(0)
    assert [(s["text"], s["font"]) for s in spans(document)] == [
        ("Courier words", "Courier"), ("Again", "Courier"), ("Helvetica", "Helvetica"),
        ("Formed words", "Times-Roman")]
    ours = words_of_rawdict(document)
    theirs = poppler_words(saved(by_gs, tmp_path))
    assert [w[0] for w in ours] == [w[0] for w in theirs]
    for (_, x0, x1), (_, px0, _py0, px1, _py1) in zip(ours, theirs):
        assert x0 == pytest.approx(px0, abs=0.05) and x1 == pytest.approx(px1, abs=0.05)
    assert document.get_page_font_basenames(0) == {"F1": "Helvetica", "C1": "Courier"}


# Font names are reported with their escapes decoded, and the subset tag found after decoding.
def test_font_names_are_decoded(tmp_path):
    fonts = (b"<< /Type /Font /Subtype /Type1 /BaseFont /TimesNewRoman#2CBold >>",
             b"<< /Type /Font /Subtype /Type1 /BaseFont /RBFYGC#2BHelvetica >>")
    pdf = one_page(b"BT /F1 12 Tf 72 700 Td (One) Tj /F2 12 Tf 0 -20 Td (Two) Tj ET",
                   b"/Font << /F1 6 0 R /F2 7 0 R >>", extra=fonts)
    document = Document(pdf)
    assert document.get_page_font_basenames(0) == {"F1": "TimesNewRoman,Bold",
                                                   "F2": "Helvetica"}
    assert [(s["text"], s["font"]) for s in spans(document)] == [
        ("One", "TimesNewRoman,Bold"), ("Two", "Helvetica")]
    listed = subprocess.run(["pdffonts", str(saved(pdf, tmp_path))], check=True,
                            capture_output=True, text=True).stdout
    assert "TimesNewRoman,Bold" in listed and "RBFYGC+Helvetica" in listed


# Standard fonts that embed nothing and give no /Widths are set with the standard metrics of their
# style, as pdftotext places them: every word ends where poppler's does.
@pytest.mark.parametrize("base_font,text", [
    (b"Times-Roman", b"should agree with the viewer"),
    (b"Times-Italic", b"should agree with the viewer"),
    (b"Times-Bold", b"Wide words MW"),
    (b"Helvetica", b"should agree with the viewer"),
    (b"Helvetica-Bold", b"should agree with the viewer"),
    (b"Helvetica-BoldOblique", b"Ragged iiii WWWW"),
    (b"Courier-Bold", b"fixed pitch"),
    (b"Symbol", b"abgd 123"),
    (b"ZapfDingbats", b"3456 nopq"),
])
def test_standard_fonts_without_widths_take_their_metrics(base_font, text, tmp_path):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % base_font
    pdf = one_page(b"BT /F1 14 Tf 40 700 Td (%s) Tj ET" % text, b"/Font << /F1 6 0 R >>",
                   extra=(font,))
    ours = words_of_rawdict(Document(pdf))
    theirs = poppler_words(saved(pdf, tmp_path))
    assert len(ours) == len(theirs) == len(text.split())
    for (_, x0, x1), (_, px0, _py0, px1, _py1) in zip(ours, theirs):
        assert x0 == pytest.approx(px0, abs=0.05) and x1 == pytest.approx(px1, abs=0.05)


LIGATURE_TOUNICODE = stream_object(
    b"", b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Lig def "
    b"1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <01> <00660069> "
    b"<02> <0066006C> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")


# Such a font is drawn glyph by glyph as its encoding names them: a ligature read as two letters
# through ToUnicode, or a code of the font's own StandardEncoding, keeps the named glyph's width.
@pytest.mark.parametrize("base_font,font_entries,text", [
    (b"Helvetica", b"/Encoding << /Differences [1 /fi /fl] >> /ToUnicode 7 0 R",
     b"<01410220420102>"),
    (b"Times-Roman", b"/Encoding << /Differences [1 /fi /fl] >> /ToUnicode 7 0 R",
     b"<4F0102200102>"),
    (b"Helvetica", b"", b"(it's `quoted' ok)"),
    (b"Times-Bold", b"/Encoding /StandardEncoding", b"(`one' and `two')"),
])
def test_standard_fonts_without_widths_measure_the_named_glyph(base_font, font_entries, text,
                                                               tmp_path):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /%s %s >>" % (base_font, font_entries)
    pdf = one_page(b"BT /F1 14 Tf 40 700 Td %s Tj ET" % text, b"/Font << /F1 6 0 R >>",
                   extra=(font, LIGATURE_TOUNICODE))
    ours = words_of_rawdict(Document(pdf))
    theirs = poppler_words(saved(pdf, tmp_path))
    assert len(ours) == len(theirs) > 1
    for (_, x0, x1), (_, px0, _py0, px1, _py1) in zip(ours, theirs):
        assert x0 == pytest.approx(px0, abs=0.05) and x1 == pytest.approx(px1, abs=0.05)


# A UTF-16 CMap names the text's own code units: a four-byte code is a surrogate pair and gives
# the character beyond the BMP, between two-byte codes.
@pytest.mark.parametrize("encoding,ordering,codes,expected", [
    (b"UniCNS-UTF16-H", b"CNS1", b"<4E00D855DD5B4E8C>", "\u4e00\U0002555b\u4e8c"),
    (b"UniGB-UTF16-H", b"GB1", b"<D840DC874E2D>", "\U00020087\u4e2d"),
    (b"UniJIS-UTF16-H", b"Japan1", b"<3042D842DFB7>", "\u3042\U00020bb7"),
])
def test_utf16_cmap_codes_beyond_the_bmp(encoding, ordering, codes, expected, tmp_path):
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /Song /Encoding /%s "
            b"/DescendantFonts [7 0 R] >>" % encoding)
    descendant = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Song "
                  b"/CIDSystemInfo << /Registry (Adobe) /Ordering (%s) /Supplement 0 >> "
                  b"/FontDescriptor 8 0 R /DW 1000 >>" % ordering)
    descriptor = (b"<< /Type /FontDescriptor /FontName /Song /Flags 4 /FontBBox [0 -200 1000 900] "
                  b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>")
    pdf = one_page(b"BT /F1 20 Tf 72 700 Td %s Tj ET" % codes, b"/Font << /F1 6 0 R >>",
                   extra=(font, descendant, descriptor))
    assert folded(Document(pdf).get_text_plain(0)) == expected
    assert folded(poppler_text(saved(pdf, tmp_path))) == expected
    chars = [c for span in spans_raw(Document(pdf)) for c in span["chars"]]
    assert [c["c"] for c in chars] == list(expected)
    assert all(c["bbox"][2] - c["bbox"][0] == pytest.approx(20.0, abs=0.01) for c in chars)


def poppler_crop_box(path):
    info = subprocess.run(["pdfinfo", "-box", str(path)], check=True, capture_output=True,
                          text=True).stdout
    return [float(v) for v in re.search(r"CropBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", info).groups()]


def poppler_cropped_words(path):
    return {text: list(box) for page in pdftotext_word_pages(path, options=("-cropbox",))
            for text, *box in page}


def poppler_cropped_pixel(path, x, y):
    ppm = subprocess.run(["pdftoppm", "-cropbox", "-r", "72", "-singlefile", str(path)],
                         check=True, capture_output=True).stdout
    _magic, size, _maxval, samples = ppm.split(b"\n", 3)
    width = int(size.split()[0])
    return tuple(samples[3 * (y * width + x):3 * (y * width + x) + 3])


# Box numbers given as references are read, and every call uses the part of the crop box that lies
# on the media box, as poppler does with -cropbox and pdfium renders: the page size, the words'
# display boxes and where insertion places a rectangle and a text box. (Poppler ignores a crop box
# larger than the media box in both directions; pdfium and the standard cut it, as here.)
@pytest.mark.parametrize("page_entries,numbers", [
    (b"/MediaBox [6 0 R 7 0 R 8 0 R 9 0 R]", (b"0", b"0", b"400", b"600")),
    (b"/MediaBox [0 0 612 792] /CropBox [-100 -50 1000 1000]", ()),
    (b"/MediaBox [0 0 612 792] /CropBox [300 400 700 900]", ()),
    (b"/MediaBox [0 0 612 792] /CropBox [6 0 R 7 0 R 8 0 R 9 0 R]", (b"300", b"400", b"700", b"900")),
])
def test_page_boxes_as_viewers_show_them(page_entries, numbers, tmp_path):
    pdf = one_page(b"BT /F1 12 Tf 320 500 Td (Placed) Tj ET", b"/Font << /F1 3 0 R >>",
                   page_entries, extra=numbers)
    path = saved(pdf, tmp_path)
    x0, y0, x1, y1 = poppler_crop_box(path)
    document = Document(pdf)
    assert document.page_rect(0) == pytest.approx([0, 0, x1 - x0, y1 - y0], abs=1e-3)
    rendered = document.render_page(0)
    assert [rendered["width"], rendered["height"]] == [round(x1 - x0), round(y1 - y0)]
    page = document.get_dict(0)
    assert [page["width"], page["height"]] == pytest.approx([x1 - x0, y1 - y0], abs=1e-3)
    (span,) = spans(document)
    placed = poppler_cropped_words(path)["Placed"]
    assert span["bbox"][0] == pytest.approx(placed[0], abs=0.05)
    assert span["bbox"][2] == pytest.approx(placed[2], abs=0.05)

    rect = json.dumps({"0": [{"rect": [100, 100, 200, 150], "color": [0, 0, 255]}]})
    drawn = saved(document.insert_rects_to_pages_json(rect), tmp_path, "rect.pdf")
    assert poppler_cropped_pixel(drawn, 150, 125) == (0, 0, 255)
    assert poppler_cropped_pixel(drawn, 90, 125) == (255, 255, 255)

    box = [100, 160, 300, 200]
    request = json.dumps({"0": [{"text": "Inserted", "rect": box, "color": [0, 0, 0], "size": 14}]})
    written = saved(document.insert_text_to_pages_json(request), tmp_path, "text.pdf")
    wx0, wy0, wx1, wy1 = poppler_cropped_words(written)["Inserted"]
    assert box[0] - 1 <= wx0 < wx1 <= box[2] and box[1] - 1 <= wy0 < wy1 <= box[3] + 1
    assert Document(str(written)).page_rect(0) == document.page_rect(0)
