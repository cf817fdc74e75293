"""Reads of files written by ghostscript in the build root, against poppler's reading of them:
visible page boxes, the widths of standard fonts that embed no program and list no /Widths, line
ends in dashes and hyphens (table cells, lists, sizes, hanging indents), and the blocks of a page
turned by qpdf and their reading order."""
import json
import pathlib
import re
import subprocess
import zlib

import pellura_core
from independent_readers import pdftotext_word_pages, pymupdf_read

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


TABLE_AND_PARAGRAPH = (
    "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
    # Table cells on one baseline, far apart: a "-" cell and ranges ending in a hyphen.
    "72 700 moveto (Total) show 200 700 moveto (-) show 300 700 moveto (5.00) show\n"
    "72 684 moveto (1990-) show 200 684 moveto (2000) show\n"
    "72 668 moveto (Berg-) show 200 668 moveto (und Talbahn) show\n"
    # A word broken across two lines of a paragraph.
    "72 620 moveto (a paragraph whose hyphen-) show\n"
    "72 606 moveto (ated word joins the lines) show\n"
    "72 592 moveto (and a third line of it) show\nshowpage\n")


def test_table_hyphens_stay_and_a_broken_word_joins(tmp_path):
    path = ghostscript_pdf(TABLE_AND_PARAGRAPH, tmp_path)
    # pdftotext's word boxes, line by line, keep every cell (its plain text drops the "-" cell and
    # glues "1990" to "Berg-").
    poppler = [w[0] for w in sorted(pdftotext_words(path), key=lambda w: (round(w[2]), w[1]))]
    doc = pellura_core.Document(str(path))
    words = doc.get_text_plain(0).split()
    assert words[:8] == poppler[:8] == ["Total", "-", "5.00", "1990-", "2000", "Berg-", "und",
                                        "Talbahn"]
    # The word broken across the paragraph's lines is joined, its hyphen dropped.
    assert "hyphen-" in poppler and "ated" in poppler
    assert "hyphenated" in words and "hyphen-" not in words


def test_a_turned_page_builds_the_blocks_of_the_upright_page(tmp_path):
    upright = ghostscript_pdf(TABLE_AND_PARAGRAPH, tmp_path)
    texts = {}
    for turn in (0, 90, 270):
        path = tmp_path / f"turned_{turn}.pdf"
        subprocess.run(["qpdf", f"--rotate=+{turn}", str(upright), str(path)], check=True)
        doc = pellura_core.Document(str(path))
        texts[turn] = [block["text"] for block in doc.get_blocks(0)]
    # The table and the paragraph, one block each, however the page is turned.
    assert len(texts[0]) == 2
    assert texts[90] == texts[0] and texts[270] == texts[0]


CELLS_LISTS_AND_SIZES = (
    "%!PS\n/Helvetica findfont 10 scalefont setfont\n"
    # Grades in the second column of a table: "A-" in one row, "Ben" starting the next.
    "72 760 moveto (Name) show 200 760 moveto (Grade) show\n"
    "72 746 moveto (Ann) show 200 746 moveto (A-) show\n"
    "72 732 moveto (Ben) show 200 732 moveto (B+) show\n"
    "72 718 moveto (Carl) show 200 718 moveto (C-) show\n"
    "72 704 moveto (Emil) show 200 704 moveto (A) show\n"
    # Prefixes, one a line, under a line that introduces them.
    "72 650 moveto (These prefixes keep their hyphen before a capital or a figure:) show\n"
    "72 636 moveto (anti-) show 72 622 moveto (co-) show 72 608 moveto (non-) show\n"
    "72 594 moveto (pre-) show 72 580 moveto (sub-) show\n"
    # A 12-point line ending in a hyphen over 7-point print.
    "/Helvetica findfont 12 scalefont setfont 72 530 moveto (A heading that ends in mark-) show\n"
    "/Helvetica findfont 7 scalefont setfont\n"
    "72 521 moveto (small print under the heading, set in seven points) show\n"
    # List items with a hanging indent, a word broken at the end of the first item's line.
    "/Helvetica findfont 10 scalefont setfont\n"
    "72 470 moveto (1.) show\n"
    "90 470 moveto (A list of one or more directories given by the environ-) show\n"
    "90 456 moveto (ment variable, separated by colons, and then more text) show\n"
    "90 442 moveto (on a third line of the same item.) show\n"
    "72 428 moveto (2.) show 90 428 moveto (The next item of the list.) show\nshowpage\n")


def test_a_hyphen_joins_only_a_run_of_text(tmp_path):
    path = ghostscript_pdf(CELLS_LISTS_AND_SIZES, tmp_path)
    doc = pellura_core.Document(str(path))
    assert doc.get_text_plain(0).split("\n") == [
        "Name", "Grade", "Ann", "A-", "Ben", "B+", "Carl", "C-", "Emil", "A",
        "These prefixes keep their hyphen before a capital or a figure:",
        "anti-", "co-", "non-", "pre-", "sub-",
        "A heading that ends in mark-", "small print under the heading, set in seven points",
        "1. A list of one or more directories given by the environment variable, separated by "
        "colons, and then more text", "on a third line of the same item.",
        "2. The next item of the list."]
    # The hanging indent keeps the first item in one block, as PyMuPDF does.
    item = [block["text"] for block in doc.get_blocks(0) if block["text"].startswith("1. A list")]
    assert len(item) == 1 and "same item." in item[0]
    mupdf = pymupdf_read(path, tmp_path)["pages"][0]
    assert any(b.startswith("1.\nA list") and "same item." in b for b in mupdf["sorted_blocks"])
    # Both readers see every cell, prefix and size as text of its own, and the broken word in two.
    theirs = [w[0] for w in mupdf["words"]]
    poppler = [w[0] for w in pdftotext_words(path)]
    for word in ("A-", "Ben", "C-", "Emil", "anti-", "co-", "sub-", "mark-", "small", "environ-",
                 "ment"):
        assert word in theirs and word in poppler, word


def test_sorted_blocks_of_a_turned_page_follow_its_text(tmp_path):
    # Justified paragraphs end at one edge: turned, they share a bottom edge on the display.
    justified = ("%!PS\n/Helvetica findfont 10 scalefont setfont\n"
                 "/just { /s exch def /y exch def\n"
                 "  /n 0 def s { 32 eq { /n n 1 add def } if } forall\n"
                 "  72 y moveto 228 s stringwidth pop sub n div 0 32 s widthshow } def\n")
    for k, name in enumerate(("First", "Second", "Third")):
        top = 700 - 60 * k
        justified += (f"{top} ({name} paragraph of the page runs on) just\n"
                      f"{top - 12} (over three lines that are set justified) just\n"
                      f"72 {top - 24} moveto (to one right edge.) show\n")
    upright = ghostscript_pdf(justified + "showpage\n", tmp_path)
    expected = pellura_core.Document(str(upright)).get_text_plain(0, sort=True)
    assert [line.split()[0] for line in expected.split("\n")[::3]] == ["First", "Second", "Third"]
    for turn in (90, 180, 270):
        path = tmp_path / f"turned_{turn}.pdf"
        subprocess.run(["qpdf", f"--rotate=+{turn}", str(upright), str(path)], check=True)
        doc = pellura_core.Document(str(path))
        assert doc.get_text_plain(0, sort=True) == expected, turn
        assert [b["text"].split()[0] for b in doc.get_blocks(0, sort=True)] == [
            "First", "Second", "Third"]
        # PyMuPDF's sorted blocks read the turned page in the same order.
        mupdf = pymupdf_read(path, tmp_path)["pages"][0]["sorted_blocks"]
        assert [b.split()[0] for b in mupdf] == ["First", "Second", "Third"], turn


BLOCK_EDGES = (
    "%!PS\n/Helvetica findfont 10 scalefont setfont\n"
    # Grades in the last column of a table whose cells stand close together.
    "72 760 moveto (Name) show 110 760 moveto (Age) show 140 760 moveto (Grade) show\n"
    "72 746 moveto (Ben) show 110 746 moveto (23) show 140 746 moveto (A-) show\n"
    "72 732 moveto (Dora) show 110 732 moveto (31) show 140 732 moveto (C-) show\n"
    "72 718 moveto (Emil) show 110 718 moveto (27) show 140 718 moveto (B) show\n"
    # Prefixes, one a line, then a heading.
    "72 680 moveto (Common prefixes:) show\n"
    "72 666 moveto (anti-) show 72 652 moveto (co-) show 72 638 moveto (un-) show\n"
    "72 624 moveto (Common suffixes:) show\n"
    # A list item whose next line starts 1.8 points right of the text after its label.
    "72 580 moveto (1.) show 86 580 moveto (A list of directories given by the environ-) show\n"
    "87.8 566 moveto (ment variable, separated by colons.) show\n"
    # A reference whose first line starts left of the others.
    "72 520 moveto (Smith, J. \\(2001\\). The inter-) show\n"
    "90 506 moveto (national order of things. Oxford.) show\n"
    # A paragraph broken by hand on a ragged edge: the rest of the word would have fitted.
    "72 460 moveto (The first tests of the new method gave results that) show\n"
    "72 446 moveto (were in-) show\n"
    "72 432 moveto (conclusive, so we ran them again.) show\nshowpage\n")


def test_a_hyphen_joins_the_next_line_of_its_block_only(tmp_path):
    path = ghostscript_pdf(BLOCK_EDGES, tmp_path)
    doc = pellura_core.Document(str(path))
    lines = doc.get_text_plain(0).split("\n")
    # Cells and prefixes stay as PyMuPDF keeps them (pdftotext glues "ACB" and "anticounCommon").
    cells = ["Name", "Age", "Grade", "Ben", "23", "A-", "Dora", "31", "C-", "Emil", "27", "B"]
    assert lines[:len(cells)] == cells
    assert lines[len(cells):len(cells) + 5] == ["Common prefixes:", "anti-", "co-", "un-",
                                                "Common suffixes:"]
    mupdf = pymupdf_read(path, tmp_path)["pages"][0]["text"].split("\n")
    assert mupdf[:len(cells) + 5] == lines[:len(cells) + 5]
    # A broken word at a hanging indent, at a reference's indent and on a ragged edge joins, as
    # pdftotext joins it.
    joined = ["1. A list of directories given by the environment variable, separated by colons.",
              "Smith, J. (2001). The international order of things. Oxford.",
              "The first tests of the new method gave results that",
              "were inconclusive, so we ran them again."]
    assert lines[len(cells) + 5:] == joined
    poppler = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                             text=True).stdout
    for line in joined:
        assert line in poppler
    assert doc.extract_text(0).split("\n")[len(cells) + 5:] == joined


PYMUPDF_TABLE = r"""
import sys, pymupdf
doc = pymupdf.open()
page = doc.new_page()
page.insert_htmlbox(pymupdf.Rect(72, 72, 400, 500),
    "<table border='1'><tr><th>Name</th><th>Age</th><th>Grade</th><th>Note</th></tr>"
    "<tr><td>Ben</td><td>23</td><td>A-</td><td>good-</td></tr>"
    "<tr><td>Dora</td><td>31</td><td>C-</td><td>fair</td></tr>"
    "<tr><td>Emil</td><td>27</td><td>B</td><td>poor</td></tr></table>"
    "<p>Prefixes:</p><p>anti-<br>co-<br>un-</p><p>Common suffixes:</p>")
doc.save(sys.argv[1])
"""


def test_a_pdf_librarys_table_keeps_its_cells(tmp_path):
    # PyMuPDF sets the cells of a row close together, on one line: a hyphen ending a cell joins
    # neither the next row's first cell nor the cell under it.
    import sys
    path = tmp_path / "table.pdf"
    subprocess.run([sys.executable, "-c", PYMUPDF_TABLE, str(path)], check=True,
                   capture_output=True, timeout=120)
    text = pellura_core.Document(str(path)).get_text_plain(0)
    words = text.split()
    for word in ("A-", "Dora", "C-", "Emil", "good-", "fair", "un-", "Common"):
        assert word in words, (word, text)
    mupdf = pymupdf_read(path, tmp_path)["pages"][0]["text"].split()
    for word in ("A-", "Dora", "C-", "Emil", "good-", "fair", "un-", "Common"):
        assert word in mupdf


def with_content_parameters(path, spelling, tmp_path):
    """`path` in qpdf's QDF form, its first page's content compressed and its dictionary given
    /Filter and /DecodeParms as `spelling` writes them, around the information dictionary's
    reference (a dictionary of no parameters): offsets and lengths mended by fix-qdf."""
    qdf = tmp_path / "qdf.pdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(path), str(qdf)], check=True)
    data = qdf.read_bytes()
    info = re.search(rb"/Info (\d+) 0 R", data).group(1)
    page = re.search(rb"%% Contents for page 1\n%% Original object ID: \d+ 0\n\d+ 0 obj\n<<\n"
                     rb"(  /Length \d+ 0 R\n)>>\nstream\n(.*?)\nendstream", data, re.S)
    entries = spelling.replace(b"INFO", info)
    edited = (data[:page.start(1)] + page.group(1) + b"  " + entries + b"\n>>\nstream\n" +
              zlib.compress(page.group(2)) + b"\nendstream" + data[page.end():])
    fixed = subprocess.run(["fix-qdf"], input=edited, capture_output=True, check=True).stdout
    out = tmp_path / "parameters.pdf"
    out.write_bytes(fixed)
    return out


# A content stream whose /DecodeParms array names a dictionary is the page's content, however the
# entries are spelled and ordered, in files ghostscript and this module's insertion wrote.
def test_content_with_decode_parameters_by_reference_reads_as_poppler_and_mupdf_read_it(tmp_path):
    source = ghostscript_pdf(
        "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
        "72 700 moveto (Decode parameters kept) show 72 660 moveto (Second line) show showpage\n",
        tmp_path)
    inserted = tmp_path / "inserted.pdf"
    inserted.write_bytes(pellura_core.Document(str(source)).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Inserted words", "rect": [72, 500, 400, 530], "color": [0, 0, 0]}]})))
    spellings = [b"/Filter /FlateDecode /DecodeParms [INFO 0 R]",
                 b"/DecodeParms [INFO 0 R] /Filter [/FlateDecode]",
                 b"/DecodeParms [ INFO 0 R ]\n  /Filter [ /FlateDecode ]"]
    for producer in (source, inserted):
        expected = [w[0] for w in pdftotext_words(producer)]
        assert "parameters" in expected
        for spelling in spellings:
            path = with_content_parameters(producer, spelling, tmp_path)
            assert [w[0] for w in pdftotext_words(path)] == expected, spelling
            mupdf = pymupdf_read(path, tmp_path)["pages"][0]["words"]
            assert sorted(w[0] for w in mupdf) == sorted(expected), spelling
            ours = pellura_core.Document(str(path)).get_text_plain(0).split()
            assert sorted(ours) == sorted(expected), spelling
