"""Redaction removes what a rectangle covers and nothing beside it: glyphs of the lines above and
below, glyphs placed after replacement text, glyphs of codes without a width, text after an
inline image, and a second pass over the module's own output. Judged by pdftotext -bbox, pdftoppm
and qpdf."""
import json
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pdftoppm_gray, pdftotext_word_pages
from test_redaction_differential import center_inside, check_redaction, module_words, page_pdf

Document = pellura_core.Document

HELVETICA_PLAIN = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
TIMES_PLAIN = b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"


def written(tmp_path, name, pdf):
    path = tmp_path / name
    path.write_bytes(pdf)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    return path


def words_of(path):
    return pdftotext_word_pages(path)[0]


def box_of(words, text):
    return next(w[1:] for w in words if w[0] == text)


def chars_of(doc):
    return [c for b in doc.get_rawdict(0)["blocks"] for l in b.get("lines", [])
            for s in l["spans"] for c in s["chars"]]


def tight_lines(size, leading):
    lines = [b"SECRET WORDS ABOVE", b"KEEPA MIDDLE KEEPB", b"BELOW gjpqy WORDS"]
    content = b"BT /F1 %d Tf %d TL 72 700 Td" % (size, leading)
    for line in lines:
        content += b" (%s) Tj T*" % line
    return content + b" ET\n"


def pixels_outside_changed(before, after, rect, margin=1):
    """Pixels that differ between two 72 dpi renders outside the rectangle (grown by `margin`)."""
    width, height, old = pdftoppm_gray(before)
    _, _, new = pdftoppm_gray(after)
    x0, y0, x1, y1 = rect[0] - margin, rect[1] - margin, rect[2] + margin, rect[3] + margin
    return sum(1 for y in range(height) for x in range(width)
               if old[y * width + x] != new[y * width + x] and not (x0 <= x <= x1 and y0 <= y <= y1))


@pytest.mark.parametrize("font, size, leading", [
    (HELVETICA_PLAIN, 12, 14), (TIMES_PLAIN, 12, 13), (HELVETICA_PLAIN, 10, 11)])
def test_word_box_over_a_middle_line_takes_nothing_from_its_neighbours(font, size, leading,
                                                                        tmp_path):
    pdf = page_pdf(tight_lines(size, leading), font=font)
    before = written(tmp_path, "before.pdf", pdf)
    doc = Document(pdf)
    # The whole box this module reports for the word, and the one pdftotext reports.
    for rect in ([*dict(module_words(doc, 0))["MIDDLE"]], [*box_of(words_of(before), "MIDDLE")]):
        after = written(tmp_path, "after.pdf", doc.redact_pages_bytes({0: [rect]}))
        kept = [w[0] for w in words_of(after)]
        assert kept == ["SECRET", "WORDS", "ABOVE", "KEEPA", "KEEPB", "BELOW", "gjpqy", "WORDS"]
        assert [w[0] for w in module_words(Document(after.read_bytes()), 0)] == kept
        assert pixels_outside_changed(before, after, rect) == 0


TIGHT_POSTSCRIPT = b"""%%!PS
/%s findfont 12 scalefont setfont
72 700 moveto (SECRET WORDS ABOVE) show
72 %d moveto (KEEPA MIDDLE KEEPB) show
72 %d moveto (BELOW gjpqy WORDS) show
showpage
"""


def producer_pdf(producer, font, leading, tmp_path):
    """Three lines of 12 pt set tight: by ghostscript, and by cairo from that (a subset of its
    own, embedded)."""
    source, written = tmp_path / "tight.ps", tmp_path / "gs.pdf"
    source.write_bytes(TIGHT_POSTSCRIPT % (font, 700 - leading, 700 - 2 * leading))
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dEmbedAllFonts=true",
                    "-sDEVICE=pdfwrite", "-o", str(written), str(source)], check=True,
                   capture_output=True)
    if producer == "cairo":
        subprocess.run(["pdftocairo", "-pdf", str(written), str(tmp_path / "cairo.pdf")],
                       check=True, capture_output=True)
        written = tmp_path / "cairo.pdf"
    return written.read_bytes()


# The box this module reports for a Helvetica word is taller than 13 pt leading: at 13 pt it
# reaches the round letters' overshoot below the line above, ink that does go.
@pytest.mark.parametrize("producer", ["ghostscript", "cairo"])
@pytest.mark.parametrize("font, leading", [(b"Times-Roman", 13), (b"Helvetica", 14)])
def test_real_producers_lose_nothing_beside_the_word(producer, font, leading, tmp_path):
    pdf = producer_pdf(producer, font, leading, tmp_path)
    before = written(tmp_path, "before.pdf", pdf)
    doc = Document(pdf)
    rect = [*dict(module_words(doc, 0))["MIDDLE"]]
    after = written(tmp_path, "after.pdf", doc.redact_pages_bytes({0: [rect]}))
    assert [w[0] for w in words_of(after)] == ["SECRET", "WORDS", "ABOVE", "KEEPA", "KEEPB",
                                               "BELOW", "gjpqy", "WORDS"]
    assert pixels_outside_changed(before, after, rect) == 0


def test_rectangle_tight_to_the_ink_removes_the_word(tmp_path):
    # 0.7 em above to 0.2 em below the baseline, over "MIDDLE" alone.
    pdf = page_pdf(tight_lines(12, 14), font=HELVETICA_PLAIN)
    doc = Document(pdf)
    x0, _, x1, _ = dict(module_words(doc, 0))["MIDDLE"]
    baseline = 792 - (700 - 14)
    after = written(tmp_path, "after.pdf",
                    doc.redact_pages_bytes({0: [[x0, baseline - 8.4, x1, baseline + 2.4]]}))
    assert [w[0] for w in words_of(after)] == ["SECRET", "WORDS", "ABOVE", "KEEPA", "KEEPB",
                                               "BELOW", "gjpqy", "WORDS"]


def test_descenders_and_ascenders_under_a_rectangle_still_go(tmp_path):
    # A rectangle over the descenders alone, and one over the tops of capitals alone.
    pdf = page_pdf(b"BT /F1 20 Tf 72 700 Td (gjpqy) Tj ET\nBT /F1 20 Tf 72 600 Td (HIGH) Tj ET\n",
                   font=HELVETICA_PLAIN)
    after = written(tmp_path, "after.pdf", Document(pdf).redact_pages_bytes(
        {0: [[60, 92 + 2, 200, 92 + 4], [60, 192 - 14, 200, 192 - 12]]}))
    assert words_of(after) == []


# ---- replacement text that stands for no glyph ---------------------------------------------------

@pytest.mark.parametrize("marked", [
    b"/Span <</ActualText (REPLACEMENT TEXT)>> BDC EMC",
    b"/Span <</ActualText (REPLACEMENT TEXT)>> DP",
    b"/Span <</ActualText (REPLACEMENT TEXT)>> BDC /P <</MCID 0>> BDC EMC EMC",
])
def test_replacement_text_without_glyphs_leaves_the_pen_in_place(marked, tmp_path):
    pdf = page_pdf(b"BT /F1 14 Tf 72 700 Td (KEEPA ) Tj " + marked + b" (SECRET KEEPB) Tj ET\n",
                   font=HELVETICA_PLAIN)
    before = written(tmp_path, "before.pdf", pdf)
    doc = Document(pdf)
    poppler_secret = box_of(words_of(before), "SECRET")
    # The replacement text sits at the pen, where SECRET starts, and takes no room.
    drawn = [c for c in chars_of(doc) if c["bbox"][2] > c["bbox"][0] and c["c"] != " "]
    assert "".join(c["c"] for c in drawn).replace(" ", "") == "KEEPASECRETKEEPB"
    secret = drawn[5:11]
    assert abs(secret[0]["bbox"][0] - poppler_secret[0]) < 1
    assert abs(secret[-1]["bbox"][2] - poppler_secret[2]) < 1
    after = written(tmp_path, "after.pdf", doc.redact_pages_bytes({0: [[*poppler_secret]]}))
    assert [w[0] for w in words_of(after)] == ["KEEPA", "KEEPB"]
    assert "SECRET" not in Document(after.read_bytes()).get_text_plain(0)


# ---- codes the /Widths array leaves out ---------------------------------------------------------

def short_widths_font(first, widths, descriptor=b""):
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar %d /LastChar %d "
            b"/Widths [%s] %s >>" % (first, first + 25, b" ".join(b"%d" % w for w in widths),
                                     descriptor))


MISSING_300 = (b"<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
               b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
               b"/MissingWidth 300 >>")


@pytest.mark.parametrize("font, extra, words, last_x", [
    # Capitals below FirstChar, no descriptor: they are 0 wide.
    (short_widths_font(97, [556] * 26), [], b"(keepa) Tj (SECRET) Tj (keepb) Tj", 72 + 55.6),
    # A /Widths array shorter than FirstChar..LastChar: S, R and T past its end are 0 wide.
    (short_widths_font(65, [667] * 10), [], b"(ABC) Tj (SECRET) Tj (DEF) Tj", 72 + 6 * 13.34),
    # /MissingWidth from the descriptor.
    (short_widths_font(97, [556] * 26, b"/FontDescriptor 5 0 R"), [MISSING_300],
     b"(keepa) Tj (SECRET) Tj (keepb) Tj", 72 + 55.6 + 36),
])
def test_codes_without_a_width_take_the_missing_width(font, extra, words, last_x):
    doc = Document(page_pdf(b"BT /F1 20 Tf 72 700 Td " + words + b" ET\n", font=font,
                            extra_objects=extra))
    first_of_last = chr(words.split(b"(")[-1][0])
    last = [c for c in chars_of(doc) if c["c"] == first_of_last][-1]
    assert abs(last["origin"][0] - last_x) < 0.05


# ---- inline image data ending at its declared length ---------------------------------------------

@pytest.mark.parametrize("image", [
    b"BI /W 2 /H 1 /CS /G /BPC 8 ID \x80\xffEI",
    b"BI /W 3 /H 2 /CS /RGB /BPC 8 ID " + b"E I\x00\xff\x10" * 3 + b"EI",
    b"BI /IM true /W 9 /H 1 ID \x00\x80EI",
])
def test_text_after_an_inline_image_is_read_and_redacted(image, tmp_path):
    pdf = page_pdf(b"q 10 0 0 10 300 300 cm " + image + b" Q\n"
                   b"BT /F1 24 Tf 72 700 Td (Secret agent) Tj ET\n", font=HELVETICA_PLAIN)
    doc = Document(pdf)
    assert doc.get_text_plain(0).split() == ["Secret", "agent"]
    check_redaction(pdf, {0: ["Secret"]}, tmp_path)


# ---- names of copies: a second pass, and insertion before or after -------------------------------

FORM_PAGE = (b"q /Fm1 Do Q q /Fm2 Do Q\n", b"/XObject << /Fm1 5 0 R /Fm2 6 0 R >> "
             b"/Properties << /P1 << /ActualText (SECRETA) >> /P2 << /ActualText (SECRETC) >> >>")


def form(text):
    return stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                         b"/Resources << /Font << /F1 3 0 R >> >>", text)


def form_page_pdf():
    content, resources = FORM_PAGE
    return page_pdf(content + b"BT /F1 14 Tf 72 500 Td /Span /P1 BDC (SECRETA) Tj EMC ( KEEPA) "
                    b"Tj ET BT /F1 14 Tf 72 450 Td /Span /P2 BDC (SECRETC) Tj EMC ET\n",
                    font=HELVETICA_PLAIN,
                    resources=resources,
                    extra_objects=[form(b"BT /F1 14 Tf 72 700 Td (SECRETB KEEPB) Tj ET"),
                                   form(b"BT /F1 14 Tf 72 600 Td (KEEPC SECRETD) Tj ET")])


def redact_word(pdf, word, tmp_path):
    before = written(tmp_path, "pass.pdf", pdf)
    box = box_of(words_of(before), word)
    return Document(pdf).redact_pages_bytes({0: [[box[0] - 1, box[1], box[2] + 1, box[3]]]})


def assert_one_value_per_key(pdf, tmp_path):
    """No dictionary of the file, decoded by qpdf, names one key twice."""
    path = written(tmp_path, "keys.pdf", pdf)
    qdf = tmp_path / "keys.qdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(path), str(qdf)], check=True)
    for body in re.split(rb"\nendobj", qdf.read_bytes()):
        for names in re.findall(rb"<<((?:[^<>]|<[^<]|>[^>])*)>>", body):
            keys = re.findall(rb"^\s*(/[^\s/<>\[\]()]+)", names, re.M)
            assert len(keys) == len(set(keys)), names


def test_a_second_redaction_names_its_copies_anew(tmp_path):
    once = redact_word(form_page_pdf(), "SECRETB", tmp_path)
    twice = redact_word(once, "SECRETD", tmp_path)
    thrice = redact_word(twice, "SECRETA", tmp_path)
    final = redact_word(thrice, "SECRETC", tmp_path)
    for pdf in (twice, thrice, final):
        assert_one_value_per_key(pdf, tmp_path)
    words = [w[0] for w in words_of(written(tmp_path, "final.pdf", final))]
    assert sorted(words) == ["KEEPA", "KEEPB", "KEEPC"]
    assert sorted(Document(final).get_text_plain(0).split()) == ["KEEPA", "KEEPB", "KEEPC"]


def inserted_text(pdf, text, top):
    request = {"0": [{"rect": [72, top, 400, top + 30], "color": [0, 0, 0], "text": text}]}
    return Document(pdf).insert_text_to_pages_json(json.dumps(request))


def test_redaction_and_insertion_chains_keep_every_name_apart(tmp_path):
    inserted = inserted_text(form_page_pdf(), "INSERTED", 400)
    once = redact_word(inserted, "SECRETB", tmp_path)
    twice = redact_word(once, "SECRETD", tmp_path)
    again = inserted_text(twice, "LATER", 450)
    for pdf in (once, twice, again):
        assert_one_value_per_key(pdf, tmp_path)
    words = [w[0] for w in words_of(written(tmp_path, "final.pdf", again))]
    assert sorted(words) == ["INSERTED", "KEEPA", "KEEPB", "KEEPC", "LATER", "SECRETA", "SECRETC"]


# ---- declared widths of 0 and a composite font's /DW -------------------------------------------

def helvetica_widths(zero):
    """Helvetica with its own widths for codes 32..126, but 0 for the codes in `zero`."""
    from fontTools.afmLib import AFM  # noqa: F401  (fontTools is at hand; the widths are Helvetica's)
    standard = {32: 278, 65: 667, 69: 667, 73: 278, 76: 556, 84: 611, 97: 556, 99: 500, 101: 556,
                105: 222, 108: 222, 114: 333, 116: 278}
    widths = b" ".join(b"%d" % (0 if c in zero else standard.get(c, 500)) for c in range(32, 127))
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 "
            b"/Widths [" + widths + b"] /Encoding /WinAnsiEncoding >>")


def cid_font_page(content, dw, w=b""):
    """A composite font embedding a TrueType program whose every glyph is 600 units wide, its
    descendant declaring /DW `dw` and `w`; glyph k draws the character chr(k + 31)."""
    from hand_made_fonts import truetype_font
    letters = [chr(c) for c in range(32, 127)]
    program = truetype_font([("g%d" % k, None if c == " " else (50, 0, 550, 700))
                             for k, c in enumerate(letters, start=1)], {})
    tounicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /P def "
                 b"1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange "
                 b"<0001> <005F> <0020> endbfrange endcmap CMapName currentdict /CMap defineresource "
                 b"pop end end")
    return page_pdf(content, font=b"<< /Type /Font /Subtype /Type0 /BaseFont /PelCid "
                    b"/Encoding /Identity-H /DescendantFonts [5 0 R] /ToUnicode 6 0 R >>",
                    extra_objects=[
                        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /PelCid /CIDSystemInfo "
                        b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW %d %s "
                        b"/CIDToGIDMap /Identity /FontDescriptor 7 0 R >>" % (dw, w),
                        stream_object(b"", tounicode),
                        b"<< /Type /FontDescriptor /FontName /PelCid /Flags 32 /FontBBox "
                        b"[0 -200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                        b"/StemV 80 /FontFile2 8 0 R >>",
                        stream_object(b"/Length1 %d" % len(program), program)])


def glyph_ids(text):
    return b"<" + b"".join(b"%04X" % (ord(c) - 31) for c in text) + b">"


DECLARED_WIDTHS = {
    # The issue6894 shape: a space declared 0 wide after the word, which is redacted whole; the
    # next word abuts it.
    "a space declared 0 wide": (
        page_pdf(b"BT /F1 20 Tf 72 700 Td (Arial Italic Tail) Tj ET\n", font=helvetica_widths(b" ")),
        ["Arial"], {"rect_of": list, "under": center_inside}),
    "a letter declared 0 wide inside the word": (
        page_pdf(b"BT /F1 20 Tf 72 700 Td (Keep Secret Tail) Tj ET\n", font=helvetica_widths(b"c")),
        ["Secret"], {}),
    # The issue6612 shape: only /DW, narrower than the program's advances.
    "a composite font with /DW only": (
        cid_font_page(b"BT /F1 20 Tf 40 700 Td " + glyph_ids("Keep these words Secret and all "
                                                              "of that line") + b" Tj ET\n", 595),
        ["Secret"], {}),
    "a composite font with /W zeros": (
        cid_font_page(b"BT /F1 20 Tf 40 700 Td " + glyph_ids("Keep Secret tail") + b" Tj ET\n",
                      600, b"/W [%d [0]]" % (ord("c") - 31)),
        ["Secret"], {}),
}


@pytest.mark.parametrize("case", sorted(DECLARED_WIDTHS))
def test_declared_widths_keep_the_neighbours_in_place(case, tmp_path):
    pdf, words, options = DECLARED_WIDTHS[case]
    path = tmp_path / "declared.pdf"
    path.write_bytes(pdf)
    # The reads place the words where pdftotext does, by the declared widths.
    poppler = {w[0]: w[1:] for w in pdftotext_word_pages(path)[0]}
    ours = module_words(Document(pdf), 0)
    assert sum(word in poppler for word, _ in ours) >= 2
    for word, box in ours:
        if word in poppler:
            assert box[0] == pytest.approx(poppler[word][0], abs=0.05) and \
                box[2] == pytest.approx(poppler[word][2], abs=0.05), word
    check_redaction(pdf, {0: words}, tmp_path, **options)
