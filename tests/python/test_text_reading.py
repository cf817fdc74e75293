"""Page text where lines, pages and fonts are easy to misread: dashes in table cells and words
broken across lines, pages turned by /Rotate, replacement text drawn twice or right to left, fonts
whose name, encoding or CMap says something else than their codes, and page trees listing what is
no page. Judged by pdftotext, qpdf and pdfium's render."""
import pathlib
import subprocess

import pytest

import pellura_core
from fixture_pdf import first_extra_object, lines_content, pages_pdf, simple_pdf, stream_object, write_pdf
from independent_readers import pdftotext_word_pages

WIN_ANSI = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
GNUPLOT = pathlib.Path("/var/cache/pellura-bench/unpacked/usr/share/doc/gnuplot/gnuplot.pdf")


def poppler_lines(pdf, tmp_path):
    path = tmp_path / "page.pdf"
    path.write_bytes(pdf)
    text = subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout
    return [line for line in text.split("\n") if line.strip("\f")]


def poppler_words(pdf, tmp_path):
    path = tmp_path / "page.pdf"
    path.write_bytes(pdf)
    return [word[0] for word in pdftotext_word_pages(path)[0]]


def plain_reads(doc):
    """The page's text from each plain-text call, as lists of lines."""
    return [doc.get_text_plain(0).split("\n"), doc.extract_text(0).split("\n"),
            doc.get_all_text().split("\n")]


# -- hyphens ---------------------------------------------------------------------------------------

def test_dashes_in_table_cells_and_ranges_stay(tmp_path):
    # Cells on one baseline, far apart: each is a piece of its own; none is a word broken in two.
    cells = [(72, 700, b"Total"), (200, 700, b"-"), (300, 700, b"5.00"),
             (72, 680, b"1990-"), (200, 680, b"2000"),
             (72, 660, b"Berg-"), (150, 660, b"und Talbahn"),
             (72, 640, b"+/-"), (200, 640, b"%N")]
    pdf = pages_pdf([(lines_content(cells), b"")], {b"F1": WIN_ANSI})
    expected = ["Total", "-", "5.00", "1990-", "2000", "Berg-", "und Talbahn", "+/-", "%N"]
    for lines in plain_reads(pellura_core.Document(pdf)):
        assert lines == expected
    assert sorted(poppler_words(pdf, tmp_path)) == sorted(" ".join(expected).split())


def test_words_broken_across_lines_still_join(tmp_path):
    # 0xAD is the hyphen in WinAnsiEncoding; /sfthyphen names the soft hyphen, which goes too.
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
            b"/WinAnsiEncoding /Differences [1 /sfthyphen] >> >>")
    lines = [(72, 700, b"a real hyphen-"), (72, 686, b"ated word"), (72, 650, b"soft co\x01"),
             (72, 636, b"operation")]
    pdf = pages_pdf([(lines_content(lines), b"")], {b"F1": font})
    for read in plain_reads(pellura_core.Document(pdf)):
        assert read == ["a real hyphenated word", "soft cooperation"]
    assert poppler_lines(pdf, tmp_path)[0] == "a real hyphenated word"


@pytest.mark.skipif(not GNUPLOT.exists(), reason="the gnuplot manual is not cached")
def test_gnuplot_label_options_keep_their_plus_minus():
    # Page 232: "+/-" ends two table lines beside "%N" in the next cell.
    lines = pellura_core.Document(str(GNUPLOT)).get_text_plain(231).split("\n")
    assert "= label with E/W instead of +/-" in lines and "%N" in lines
    words = [word[0] for word in pdftotext_word_pages(GNUPLOT, 232, 232)[0]]
    assert words.count("+/-") == 2 and "%N" in words


# -- turned pages ----------------------------------------------------------------------------------

def turned_page(rotate):
    """Two columns of three lines drawn to read upright on a page with /Rotate 90 or 270."""
    up = rotate == 90
    columns = [[b"the exam-", b"ple text", b"first column"],
               [b"second col-", b"umn words", b"last line"]]
    content = b""
    for c, lines in enumerate(columns):
        for k, text in enumerate(lines):
            along = 60 + 380 * c if up else 732 - 380 * c
            across = 100 + 14 * k if up else 512 - 14 * k
            matrix = b"0 1 -1 0" if up else b"0 -1 1 0"
            content += b"BT /F1 12 Tf %s %d %d Tm (%s) Tj ET\n" % (matrix, across, along, text)
    return pages_pdf([(content, b"/Rotate %d" % rotate)])


def test_turned_page_reads_as_its_mirror(tmp_path):
    expected = ["the example text", "first column", "second column words", "last line"]
    blocks = []
    for rotate in (90, 270):
        pdf = turned_page(rotate)
        doc = pellura_core.Document(pdf)
        blocks.append([b["text"] for b in doc.get_blocks(0)])
        assert doc.get_text_plain(0, True).split("\n") == expected
        assert doc.get_text_plain(0).split("\n") == expected
        assert poppler_lines(pdf, tmp_path) == expected
    # One block a column, whatever way the page is turned.
    assert blocks[0] == blocks[1] and len(blocks[0]) == 2


# -- replacement text ------------------------------------------------------------------------------

def test_same_replacement_text_drawn_twice_reads_once(tmp_path):
    # Fake bold (a second drawing a little to the right) and fill then stroke, each drawing in a
    # span of its own with the same /ActualText.
    content = (b"BT /F1 24 Tf 72 700 Td /Span << /ActualText (Bold) >> BDC (Bold) Tj EMC ET\n"
               b"BT /F1 24 Tf 72.3 700 Td /Span << /ActualText (Bold) >> BDC (Bold) Tj EMC ET\n"
               b"BT /F1 24 Tf 72 650 Td /Span << /ActualText (Twice) >> BDC (Twice) Tj EMC ET\n"
               b"BT /F1 24 Tf 72 650 Td 1 Tr /Span << /ActualText (Twice) >> BDC (Twice) Tj EMC ET\n")
    pdf = simple_pdf([content])
    assert pellura_core.Document(pdf).get_text_plain(0).split("\n") == ["Bold", "Twice"]
    assert poppler_lines(pdf, tmp_path) == ["Bold", "Twice"]


def test_right_to_left_replacement_text_keeps_its_order():
    # As many glyphs as letters, and fewer; pdftotext turns the text (U+202B, visual order).
    shalom = "\u05e9\u05dc\u05d5\u05dd"
    text = b"<FEFF" + shalom.encode("utf-16-be").hex().encode() + b">"
    content = (b"BT /F1 24 Tf 72 700 Td /Span << /ActualText %s >> BDC (abcd) Tj EMC ET\n"
               b"BT /F1 24 Tf 72 650 Td /Span << /ActualText %s >> BDC (ab) Tj EMC ET\n"
               % (text, text))
    doc = pellura_core.Document(simple_pdf([content]))
    for lines in plain_reads(doc):
        assert lines == [shalom, shalom]


def test_right_to_left_replacement_text_over_a_word_drawn_a_letter_at_a_time():
    # The glyphs are the word's letters, drawn in visual order (the last letter first, leftmost),
    # one operator each: every letter of the replacement text is kept, in its own order.
    shalom = "\u05e9\u05dc\u05d5\u05dd"
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /H def "
            b"1 begincodespacerange <00> <FF> endcodespacerange 4 beginbfchar "
            b"<61> <05E9> <62> <05DC> <63> <05D5> <64> <05DD> endbfchar endcmap end end")
    fonts = {b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode %d 0 R >>"
             % first_extra_object()}
    text = b"<FEFF" + shalom.encode("utf-16-be").hex().encode() + b">"
    for shown in (b"(d) Tj (c) Tj (b) Tj (a) Tj", b"[(d)] TJ [(c)] TJ [(b)] TJ [(a)] TJ",
                  b"(d) Tj 1 0 Td (c) Tj 1 0 Td (b) Tj 1 0 Td (a) Tj",
                  b"[(d) -100 (c)] TJ [(b)] TJ (a) Tj", b"(dcba) Tj", b"(dc) Tj (ba) Tj"):
        for content in (b"BT /F1 24 Tf 72 700 Td /Span << /ActualText %s >> BDC %s EMC ET" % (text, shown),
                        b"BT /F1 24 Tf 72 700 Td %s ET" % shown):
            pdf = pages_pdf([(content, b"")], fonts, extra_objects=[stream_object(b"", cmap)])
            doc = pellura_core.Document(pdf)
            for lines in plain_reads(doc):
                assert lines == [shalom], content


def test_replacement_text_of_a_word_hyphenated_across_lines_stays_whole(tmp_path):
    # Layout programs write a hyphenated word's /ActualText over both of its parts.
    content = (b"BT /F1 12 Tf 72 700 Td (Text ) Tj /Span << /ActualText (extraction) >> BDC "
               b"[(ex) -10 (trac-)] TJ 0 -14 Td [(ti) 5 (on)] TJ EMC ( reads whole.) Tj ET\n"
               b"BT /F1 12 Tf 72 600 Td /Span << /ActualText (extraction) >> BDC (extrac-) Tj "
               b"0 -30 Td (tion) Tj EMC ( ok) Tj ET\n")
    pdf = simple_pdf([content])
    expected = ["Text extraction", "reads whole.", "extraction", "ok"]
    for lines in plain_reads(pellura_core.Document(pdf)):
        assert [line.strip() for line in lines] == expected
    assert poppler_words(pdf, tmp_path) == " ".join(expected).split()


# -- fonts -----------------------------------------------------------------------------------------

@pytest.mark.parametrize("font, shown, expected", [
    # Segoe UI Symbol as Word embeds it: non-symbolic, WinAnsiEncoding.
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /SegoeUISymbol /Encoding /WinAnsiEncoding "
     b"/FontDescriptor << /Type /FontDescriptor /FontName /SegoeUISymbol /Flags 32 "
     b"/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
     b"/StemV 80 >> >>", b"What Operating Systems Do", "What Operating Systems Do"),
    # A simple TrueType font whose producer wrote /Identity-H: one-byte codes all the same.
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /Identity-H >>", b"Journal",
     "Journal"),
    # A TeX math font as dvips and ghostscript write it: symbolic, its glyphs named in
    # /Differences; "Symbols" in its name makes it no Symbol font (n is the backslash, not nu).
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /VNLJJP+LMMathSymbols10-Regular /Encoding "
     b"<< /BaseEncoding /WinAnsiEncoding /Differences [0 /minus 69 /E 106 /bar 110 /backslash "
     b"112 /radical] >> /FontDescriptor << /Type /FontDescriptor /Flags 4 >> >>",
     b"njpE", "\\|\u221aE"),
])
def test_simple_fonts_read_by_their_encoding(font, shown, expected, tmp_path):
    pdf = pages_pdf([(lines_content([(72, 700, shown)]), b"")], {b"F1": font})
    assert pellura_core.Document(pdf).get_text_plain(0) == expected
    assert poppler_lines(pdf, tmp_path) == [expected]


# Another font named "Symbols" that names its glyphs only in its program is read by the Symbol
# font's table still.
@pytest.mark.parametrize("name, differences", [
    (b"VNLJJP+LMMathSymbols10-Regular", True), (b"VNLJJP+LMMathSymbols10-Regular", False),
    (b"CMSY10", True), (b"CMSY10", False), (b"PelMathSymbols", True)])
def test_embedded_math_symbol_fonts_read_as_pdftotext_and_pymupdf_read_them(name, differences,
                                                                           tmp_path):
    # A fontTools-made Type1C program in TeX's math symbol layout (n the backslash, p the radical,
    # j the bar), embedded as dvips and ghostscript embed it: its glyphs named in /Differences, or
    # only in the program's own encoding.
    import pymupdf
    from hand_made_fonts import bare_cff_font
    glyphs = {ord("j"): "bar", ord("n"): "backslash", ord("p"): "radical"}
    program = bare_cff_font([(g, (50, 0, 450, 700)) for g in glyphs.values()], glyphs,
                            name=name.split(b"+")[-1].decode())
    encoding = (b"/Encoding << /Differences [106 /bar 110 /backslash 112 /radical] >> "
                if differences else b"")
    base = first_extra_object({b"F1": b""}, {})
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 106 /LastChar 112 /Widths [%s] "
            b"%s/FontDescriptor %d 0 R >>" % (name, b" ".join([b"600"] * 7), encoding, base))
    descriptor = (b"<< /Type /FontDescriptor /FontName /%s /Flags 4 /FontBBox [0 -200 600 800] "
                  b"/ItalicAngle 0 /Ascent 750 /Descent -250 /CapHeight 700 /StemV 80 "
                  b"/FontFile3 %d 0 R >>" % (name, base + 1))
    # TeX sets each symbol apart by moving, not with a space, which is an arrow in this layout.
    pdf = pages_pdf([(b"BT /F1 20 Tf 72 700 Td (n) Tj 40 0 Td (p) Tj 40 0 Td (j) Tj ET", b"")],
                    {b"F1": font},
                    extra_objects=[descriptor, stream_object(b"/Subtype /Type1C", program)])
    expected = ["\\", "\u221a", "|"]
    assert poppler_words(pdf, tmp_path) == expected
    assert pymupdf.open(stream=pdf)[0].get_text().split() == expected
    assert pellura_core.Document(pdf).get_text_plain(0).split() == expected


# -- page trees ------------------------------------------------------------------------------------

# -- word spaces -----------------------------------------------------------------------------------

def tall_font_page(ascent, descent):
    """LuaLaTeX's way with an OpenType font whose ascent and descent span more than an em
    (Alegreya: 1016 and -345): words in one TJ, set apart by 0.174 em, letters kerned."""
    from hand_made_fonts import truetype_font
    letters = bytes(sorted(set(b"Loadingthepackage")))
    program = truetype_font([(chr(c), (50, 0, 450, 700)) for c in letters],
                            {(3, 1): {c: 1 + k for k, c in enumerate(letters)}}, advance=500,
                            ascent=ascent, descent=descent)
    font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+PelTall /FirstChar 32 "
            b"/LastChar 126 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
            % (b" ".join([b"500"] * 95), first_extra_object({b"F1": b""}, {})))
    descriptor = (b"<< /Type /FontDescriptor /FontName /ABCDEF+PelTall /Flags 32 /FontBBox "
                  b"[0 %d 500 %d] /ItalicAngle 0 /Ascent %d /Descent %d /CapHeight 700 /StemV 80 "
                  b"/FontFile2 %d 0 R >>" % (descent, ascent, ascent, descent,
                                              first_extra_object({b"F1": b""}, {}) + 1))
    content = (b"BT /F1 9.96264 Tf 1 0 0 1 72 700 Tm "
               b"[(Lo)15(ading)-174(the)-174(pac)10(kage)] TJ ET")
    return pages_pdf([(content, b"")], {b"F1": font},
                     extra_objects=[descriptor, stream_object(b"", program)])


@pytest.mark.parametrize("ascent, descent", [(1016, -345), (1069, -293), (800, -200)])
def test_narrow_word_spaces_of_tall_fonts_read_as_pdftotext_and_pymupdf_read_them(
        ascent, descent, tmp_path):
    import pymupdf
    pdf = tall_font_page(ascent, descent)
    expected = ["Loading", "the", "package"]
    assert poppler_words(pdf, tmp_path) == expected
    assert pymupdf.open(stream=pdf)[0].get_text().split() == expected
    for lines in plain_reads(pellura_core.Document(pdf)):
        assert lines == ["Loading the package"]


def qpdf_page_count(pdf, tmp_path):
    path = tmp_path / "tree.pdf"
    path.write_bytes(pdf)
    return int(subprocess.run(["qpdf", "--show-npages", str(path)], check=True,
                              capture_output=True, text=True).stdout)


def page_tree(kids, count, *others):
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 6 0 R >>"
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count),
                      page % (200, 200), page % (300, 300), page % (400, 400),
                      b"<< /Length 0 >>\nstream\n\nendstream", *others])


@pytest.mark.parametrize("other", [
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", b"<< /Foo 1 >>"])
def test_dictionaries_in_kids_that_are_no_pages(other, tmp_path):
    pdf = page_tree(b"3 0 R 7 0 R", 1, other)
    assert pellura_core.Document(pdf).page_count() == qpdf_page_count(pdf, tmp_path) == 1


def test_a_page_listed_twice_is_two_pages(tmp_path):
    pdf = page_tree(b"3 0 R 4 0 R 3 0 R 5 0 R", 4)
    doc = pellura_core.Document(pdf)
    assert doc.page_count() == qpdf_page_count(pdf, tmp_path) == 4
    # The page reads and pdfium's render name the same page at every index.
    sides = [200, 300, 200, 400]
    assert [doc.page_rect(i)[2] for i in range(4)] == sides
    assert [doc.render_page(i)["width"] for i in range(4)] == sides
