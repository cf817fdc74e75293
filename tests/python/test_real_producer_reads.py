"""Reads of files written by ghostscript in the build root, against poppler's reading of them:
visible page boxes and the widths of standard fonts that embed no program and list no /Widths."""
import json
import pathlib
import subprocess

import pellura_core
from independent_readers import pdftotext_word_pages

DATA = pathlib.Path(__file__).resolve().parents[1] / "data"


def ghostscript_pdf(postscript, tmp_path):
    source = tmp_path / "page.ps"
    source.write_text(postscript)
    out = tmp_path / "page.pdf"
    subprocess.run(["ps2pdf", str(source), str(out)], check=True, capture_output=True)
    return out


def pdftotext_words(path):
    return pdftotext_word_pages(path, 1, 1)[0]


def test_standard_font_words_end_where_poppler_ends_them():
    # ghostscript writes Times-Roman and Helvetica without a program and without /Widths.
    path = DATA / "pdf/real/ghostscript_3_pages.pdf"
    doc = pellura_core.Document(str(path))
    ours = [(w[4], w[0], w[2]) for w in doc_words(doc)]
    theirs = [(w[0], w[1], w[3]) for w in pdftotext_words(path)]
    assert [w[0] for w in ours] == [w[0] for w in theirs]
    for (word, x0, x1), (_, px0, px1) in zip(ours, theirs):
        assert abs(x0 - px0) < 0.5 and abs(x1 - px1) < 0.5, (word, x0, x1, px0, px1)


def doc_words(doc):
    """(x0, y0, x1, y1, word) of page 0, words split at spaces from the characters."""
    words = []
    for block in doc.get_rawdict(0)["blocks"]:
        for line in block.get("lines", []):
            current = None
            for span in line["spans"]:
                for char in span["chars"]:
                    if char["c"] == " ":
                        current = None
                        continue
                    x0, y0, x1, y1 = char["bbox"]
                    if current is None:
                        current = [x0, y0, x1, y1, ""]
                        words.append(current)
                    current[2] = x1
                    current[4] += char["c"]
    return words


def test_crop_box_beyond_the_media_box_is_cut_to_it(tmp_path):
    # pdfmark sets the crop box as written; viewers show its part on the media box.
    path = ghostscript_pdf(
        "%!PS\n<< /PageSize [300 400] >> setpagedevice\n"
        "[/CropBox [-50 100 250 600] /PAGE pdfmark\n"
        "/Helvetica findfont 12 scalefont setfont 72 300 moveto (Inside) show showpage\n", tmp_path)
    doc = pellura_core.Document(str(path))
    assert doc.page_rect(0) == [0, 0, 250, 300]
    request = {"0": [{"text": "Stamp", "rect": [20, 20, 200, 60], "color": [0, 0, 0]}]}
    stamped = tmp_path / "stamped.pdf"
    stamped.write_bytes(doc.insert_text_to_pages_json(json.dumps(request)))
    # pdftotext reads in crop-box space as this module does: the stamp lies inside its rectangle.
    boxes = {w[0]: w[1:] for w in pdftotext_words(stamped)}
    x0, y0, x1, y1 = boxes["Stamp"]
    assert 20 <= x0 and x1 <= 200 and 20 <= y0 and y1 <= 60, boxes["Stamp"]


def test_lines_ending_in_dashes_keep_them_as_poppler_does(tmp_path):
    # ghostscript writes the en and em dashes as codes of its own re-encoded Times-Roman.
    path = ghostscript_pdf("%!PS\n/Times-Roman findfont 14 scalefont setfont\n"
                           "72 700 moveto (pages 291) show /endash glyphshow\n"
                           "72 682 moveto (300. The style) show /emdash glyphshow\n"
                           "72 664 moveto (either way) show\nshowpage\n", tmp_path)
    poppler = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                             text=True).stdout.split()
    assert poppler == ["pages", "291\u2013", "300.", "The", "style\u2014", "either", "way"]
    doc = pellura_core.Document(str(path))
    assert doc.extract_text(0).split() == poppler
    assert doc.get_text_plain(0).split() == poppler
