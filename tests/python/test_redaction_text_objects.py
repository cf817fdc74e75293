"""What a text object leaves besides its glyphs, read and redacted: the text position across
q ... Q inside it, the clip that clipping text sets, and the replacement text that structure
elements and property lists named in the resources hold. Judged by pdftotext -bbox, pdftoppm's and
pdfium's renders, and the output's objects as qpdf writes them decoded."""

import subprocess

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import checked_text, pdftoppm_rgb, qpdf_uncompressed
from test_redaction_differential import HELVETICA, LINES, module_words, page_pdf, poppler_words

Document = pellura_core.Document


def decoded_file(pdf, tmp_path):
    """The file as qpdf writes it with every stream decoded and no object streams."""
    source = tmp_path / "source.pdf"
    source.write_bytes(pdf)
    return qpdf_uncompressed(source, tmp_path / "qdf.pdf")


def spellings(word):
    """A word as a literal string and as a hexadecimal one of one-byte codes."""
    hexadecimal = word.encode().hex()
    return [word.encode(), hexadecimal.encode(), hexadecimal.upper().encode()]


def assert_nowhere(pdf, words, tmp_path):
    decoded = decoded_file(pdf, tmp_path)
    for word in words:
        for spelling in spellings(word):
            assert spelling not in decoded, f"{word!r} still in the file as {spelling!r}"


def word_box(words, text):
    return next(box for word, box in words if word == text)


def over_word(doc, text):
    x0, y0, x1, y1 = word_box(module_words(doc, 0), text)
    return [x0 + 1, y0 + (y1 - y0) * 0.3, x1 - 1, y1 - (y1 - y0) * 0.3]


# ---- the text position across q ... Q ----------------------------------------------------------

POSITIONS = (b"BT /F1 14 Tf 40 200 Td (KEEPA) Tj q 120 0 Td Q (AFTERMOVE) Tj ET\n"
             b"BT /F1 14 Tf 40 300 Td (KEEPB ) Tj q 1 0 0 rg 2 Tr (COLOURED) Tj Q ( TAIL) Tj ET\n"
             b"BT /F1 14 Tf 40 400 Td q 1 0 0 1 300 400 Tm 9 Tc Q (MATRIX) Tj ET\n")


def test_text_after_q_inside_a_text_object_stands_where_pdftotext_puts_it(tmp_path):
    path = tmp_path / "positions.pdf"
    path.write_bytes(page_pdf(POSITIONS))
    ours = module_words(Document(path.read_bytes()), 0)
    theirs = poppler_words(path)[0]
    assert sorted(w for w, _ in ours) == sorted(w for w, _ in theirs)
    for word, box in ours:
        expected = word_box(theirs, word)
        assert box[0] == pytest.approx(expected[0], abs=0.5), word
        assert box[2] == pytest.approx(expected[2], abs=0.5), word
        assert (box[1] + box[3]) / 2 == pytest.approx((expected[1] + expected[3]) / 2, abs=3), word
    # Q restored the character spacing set after the matrix, not the matrix.
    assert word_box(ours, "MATRIX")[0] == pytest.approx(300, abs=0.5)


# ---- clipping text -----------------------------------------------------------------------------

SHADING = (b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << "
           b"/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")
GRADIENT_FORM = stream_object(
    b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
    b"/Shading << /Sh1 " + SHADING + b" >> >>",
    b"q BT 7 Tr /F1 48 Tf 72 400 Td (SECRET) Tj ET /Sh1 sh Q")

STANDARD_HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
CLIPPING = {
    "gradient text, all removed": (
        b"q BT 7 Tr /F1 48 Tf 72 400 Td (SECRET) Tj ET /Sh1 sh Q\n", ()),
    "filled clipping text and a fill after it, all removed": (
        b"q BT 4 Tr /F1 48 Tf 72 400 Td (SECRET) Tj ET 0 0 1 rg 0 0 612 792 re f Q\n", ()),
    "clipping glyphs mixed with painted ones, the clipping ones removed": (
        b"q BT /F1 48 Tf 72 400 Td 7 Tr (SECRET) Tj 0 Tr 0 -100 Td (PAINTED) Tj ET /Sh1 sh Q\n", ()),
    "gradient text, one string of two removed": (
        b"q BT 7 Tr /F1 48 Tf 72 400 Td (SECRET) Tj 0 -100 Td (KEEP) Tj ET /Sh1 sh Q\n", ()),
    "gradient text in a form": (b"/Fm1 Do\n", (GRADIENT_FORM,)),
}


def pdftoppm_pixels(pdf, tmp_path):
    """(width, height, pixel(x, y) -> RGB) of page 1 at 72 dpi."""
    return pdftoppm_rgb(pdf, tmp_path)


def pdfium_pixels(pdf, _tmp_path):
    bitmap = Document(pdf).render_page(0, 1.0)
    stride, samples = bitmap["stride"], bytes(bitmap["samples"])
    return (bitmap["width"], bitmap["height"],
            lambda x, y: tuple(samples[y * stride + 4 * x:y * stride + 4 * x + 3]))


@pytest.mark.parametrize("render", [pdftoppm_pixels, pdfium_pixels], ids=["pdftoppm", "pdfium"])
@pytest.mark.parametrize("case", sorted(CLIPPING))
def test_removed_clipping_glyphs_still_clip(case, render, tmp_path):
    content, extra = CLIPPING[case]
    if render is pdfium_pixels and case.startswith("clipping glyphs mixed"):
        pytest.skip("pdfium clips at ET only in a clipping mode; the glyphs shown in one ask for "
                    "the clip, as pdftoppm and ghostscript draw it")
    # The standard font's own widths: a renderer draws its glyphs at their own size.
    forms = b" /XObject << /Fm1 5 0 R >>" if extra else b""
    pdf = page_pdf(content + LINES, font=STANDARD_HELVETICA, extra_objects=extra,
                   resources=b"/Shading << /Sh1 " + SHADING + b" >>" + forms)
    doc = Document(pdf)
    rect = over_word(doc, "SECRET")
    out = doc.redact_pages_bytes({0: [rect]})
    text = checked_text(out, tmp_path)
    assert "SECRET" not in text and "Public words stay here" in text
    assert_nowhere(out, ["SECRET"], tmp_path)
    width, height, before = render(pdf, tmp_path)
    after_width, after_height, after = render(out, tmp_path)
    assert (after_width, after_height) == (width, height)
    # The removed glyphs reach past the rectangle by as much as their own box.
    x0, y0, x1, y1 = word_box(module_words(doc, 0), "SECRET")
    margin = 2
    changed_outside, painted_inside = 0, 0
    for y in range(height):
        for x in range(width):
            inside_glyphs = x0 - margin <= x <= x1 + margin and y0 - margin <= y <= y1 + margin
            if not inside_glyphs and before(x, y) != after(x, y):
                changed_outside += 1
            if rect[0] <= x <= rect[2] and rect[1] <= y <= rect[3] and after(x, y) != (255,) * 3:
                painted_inside += 1
    assert changed_outside == 0, f"{changed_outside} pixels changed outside the removed word"
    assert painted_inside == 0, f"{painted_inside} pixels painted through the removed glyphs"


# ---- structure elements ------------------------------------------------------------------------

def tagged_pdf():
    """Two pages; page 1 (object 4) marks SECRET as MCID 0 and HIDDEN in a form (object 12) as
    MCID 0 of the form, page 2 (object 6) marks its own MCID 0. Elements 8 to 11 name them, and
    an element written inline in element 9 names MCID 0 of page 1 too."""
    page_one = (b"/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (SECRET) Tj ET EMC\n"
                b"/P <</MCID 1>> BDC BT /F1 24 Tf 72 600 Td (Public) Tj ET EMC\n"
                b"q 1 0 0 1 0 -300 cm /Fm1 Do Q\n")
    page_two = b"/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (SECRET) Tj ET EMC\n"
    form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /StructParents 2 "
                         b"/Resources << /Font << /F1 3 0 R >> >>",
                         b"/Span <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (HIDDEN) Tj ET EMC")
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents %d "
            b"/Resources << /Font << /F1 3 0 R >> %s>> /Contents %d 0 R >>")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>",
        b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        HELVETICA,
        page % (0, b"/XObject << /Fm1 12 0 R >> ", 5), stream_object(b"", page_one),
        page % (1, b"", 13), b"<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R 11 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 4 0 R /K 0 /ActualText (SECRET) "
        b"/Alt (SECRET alt) /E (SECRET) >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /K [<< /Type /MCR /Pg 4 0 R /MCID 1 >> "
        b"<< /S /Span /Pg 4 0 R /K 0 /Alt (Inline SECRET alt) >>] /Alt (Public alt) >>",
        b"<< /Type /StructElem /S /Span /P 7 0 R /Pg 4 0 R /K [<< /Type /MCR /Stm 12 0 R "
        b"/MCID 0 >>] /ActualText (HIDDEN) >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 6 0 R /K 0 /Alt (Other page alt) >>",
        form, stream_object(b"", page_two),
    ])


def test_structure_elements_of_lost_marked_content_lose_their_text(tmp_path):
    doc = Document(tagged_pdf())
    out = doc.redact_pages_bytes({0: [over_word(doc, "SECRET"), over_word(doc, "HIDDEN")]})
    decoded = decoded_file(out, tmp_path)
    # The element naming the form's marked content names the page's copy of the form instead.
    assert b"SECRET alt" not in decoded and b"HIDDEN" not in decoded
    # Element 9 holds the inline element that lost SECRET: its own text stood for that too.
    assert b"Public alt" not in decoded and b"/Alt (Other page alt)" in decoded
    # The second page's own SECRET is still there: only page 1 was redacted.
    assert "SECRET" in Document(out).get_text_plain(1)
    assert "SECRET" not in Document(out).get_text_plain(0)


def ancestors_pdf():
    """KEEPA and SECRET in elements 9 under 8, whose /ActualText spells both; HIDDEN in element
    10, which names no page (its page is known by the /ParentTree alone); PUBLIC in element 12."""
    content = b"".join(b"/P <</MCID %d>> BDC BT /F1 24 Tf 72 %d Td (%s) Tj ET EMC\n" % (i, 700 - 80 * i, w)
                       for i, w in enumerate([b"KEEPA", b"SECRET", b"HIDDEN", b"PUBLIC"]))
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        HELVETICA,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        b"<< /Type /Pages /Kids [] /Count 0 >>",
        b"<< /Type /StructTreeRoot /K [8 0 R 10 0 R 12 0 R] /ParentTree 11 0 R >>",
        b"<< /Type /StructElem /S /Div /P 7 0 R /Pg 4 0 R /K [9 0 R] "
        b"/ActualText (KEEPA SECRET words) >>",
        b"<< /Type /StructElem /S /P /P 8 0 R /K [0 1] /Alt (KEEPA SECRET alt) >>",
        b"<< /Type /StructElem /S /Span /P 7 0 R /K 2 /ActualText (HIDDEN words) >>",
        b"<< /Nums [0 [9 0 R 9 0 R 10 0 R 12 0 R]] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /K 3 /Alt (PUBLIC words) >>",
    ])


def test_ancestors_and_elements_found_by_the_parent_tree_lose_their_text(tmp_path):
    doc = Document(ancestors_pdf())
    out = doc.redact_pages_bytes({0: [over_word(doc, "SECRET"), over_word(doc, "HIDDEN")]})
    decoded = decoded_file(out, tmp_path)
    assert b"SECRET" not in decoded and b"HIDDEN" not in decoded
    assert b"/Alt (PUBLIC words)" in decoded
    assert Document(out).get_text_plain(0).split() == ["KEEPA", "PUBLIC"]


def shared_kids_pdf():
    """Elements 8 and 9 name one kids array (object 10) holding SECRET's MCID 0; element 11 names
    PUBLIC's MCID 1."""
    content = (b"/P <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (SECRET) Tj ET EMC\n"
               b"/P <</MCID 1>> BDC BT /F1 24 Tf 72 600 Td (PUBLIC) Tj ET EMC\n")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        HELVETICA,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", content),
        b"<< /Type /Pages /Kids [] /Count 0 >>",
        b"<< /Type /StructTreeRoot /K [8 0 R 9 0 R 11 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 4 0 R /K 10 0 R /ActualText (SECRET one) >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 4 0 R /K 10 0 R /Alt (SECRET two) >>",
        b"[0]",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 4 0 R /K 1 /Alt (PUBLIC words) >>",
    ])


def test_elements_sharing_a_kids_array_both_lose_their_text(tmp_path):
    doc = Document(shared_kids_pdf())
    out = doc.redact_pages_bytes({0: [over_word(doc, "SECRET")]})
    decoded = decoded_file(out, tmp_path)
    assert b"SECRET" not in decoded and b"/Alt (PUBLIC words)" in decoded
    assert Document(out).get_text_plain(0).split() == ["PUBLIC"]


# ---- property lists named in the resources -----------------------------------------------------

def named_list_pdf(shared):
    """Page 1 shows SECRET in a sequence whose property list /P1 (object 5) gives it the text
    Hidden; page 2 names the same list when `shared`."""
    content = (b"BT /F1 24 Tf 72 700 Td /Span /P1 BDC (SECRET) Tj EMC ( agent) Tj ET\n"
               b"BT /F1 24 Tf 72 600 Td /Span /P2 BDC (Shown) Tj EMC ET\n")
    second = (b"BT /F1 24 Tf 72 700 Td /Span /P1 BDC (SECRET) Tj EMC ET\n" if shared
              else b"BT /F1 24 Tf 72 700 Td (Other) Tj ET\n")
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            b">> /Properties << %s/P2 << /ActualText (Kept words) >> >> >> /Contents %d 0 R >>")
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 2 >>",
        HELVETICA,
        page % (b"/P1 5 0 R ", 6), b"<< /ActualText (Hidden) /Alt (Hidden alt) /Lang (en) >>",
        stream_object(b"", content), page % (b"/P1 5 0 R " if shared else b"", 8),
        stream_object(b"", second),
    ])


@pytest.mark.parametrize("shared", [False, True], ids=["own list", "list shared with page 2"])
def test_named_property_list_loses_its_text_on_the_redacted_page_only(shared, tmp_path):
    doc = Document(named_list_pdf(shared))
    assert doc.get_text_plain(0).split() == ["Hidden", "agent", "Kept", "words"]
    out = doc.redact_pages_bytes({0: [over_word(doc, "Hidden")]})
    redacted = Document(out)
    assert redacted.get_text_plain(0).split() == ["agent", "Kept", "words"]
    text = checked_text(out, tmp_path)
    assert "Hidden" not in text.split("\f")[0] and "SECRET" not in text.split("\f")[0]
    decoded = decoded_file(out, tmp_path)
    if shared:
        assert redacted.get_text_plain(1).split() == ["Hidden"]
        assert decoded.count(b"(Hidden)") == 1 and decoded.count(b"(Hidden alt)") == 1
    else:
        assert_nowhere(out, ["Hidden", "SECRET"], tmp_path)
    # The copy keeps the list's other entries.
    assert b"/Lang (en)" in decoded


def test_property_list_named_in_a_form_loses_its_text_in_the_form_copy(tmp_path):
    form = stream_object(
        b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        b"/Properties << /P1 << /ActualText (Hidden) /Lang (en) >> >> >>",
        b"BT /F1 24 Tf 72 700 Td /Span /P1 BDC (SECRET) Tj EMC ( agent) Tj ET")
    doc = Document(page_pdf(b"/Fm1 Do\n" + LINES, resources=b"/XObject << /Fm1 5 0 R >>",
                            extra_objects=[form]))
    assert doc.get_text_plain(0).split()[:2] == ["Hidden", "agent"]
    out = doc.redact_pages_bytes({0: [over_word(doc, "Hidden")]})
    assert Document(out).get_text_plain(0).split() == ["agent", "Public", "words", "stay", "here"]
    assert "agent" in checked_text(out, tmp_path)
    assert_nowhere(out, ["Hidden", "SECRET"], tmp_path)
    assert b"/Lang (en)" in decoded_file(out, tmp_path)


def test_property_list_a_kept_point_names_stays(tmp_path):
    """A DP outside the rectangle names the same list as the redacted sequence: the page keeps the
    original list for it, so the point's text stays."""
    content = (b"BT /F1 24 Tf 72 700 Td /Span /P1 BDC (SECRET) Tj EMC ( agent) Tj ET\n"
               b"BT /F1 24 Tf 72 400 Td (Note) Tj /Mark /P1 DP ( end) Tj ET\n")
    doc = Document(write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        HELVETICA,
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        b">> /Properties << /P1 5 0 R >> >> /Contents 6 0 R >>",
        b"<< /ActualText (Hidden) >>", stream_object(b"", content)]))
    assert doc.get_text_plain(0).split() == ["Hidden", "agent", "NoteHidden", "end"]
    out = doc.redact_pages_bytes({0: [over_word(doc, "Hidden")]})
    assert Document(out).get_text_plain(0).split() == ["agent", "NoteHidden", "end"]
    checked_text(out, tmp_path)


def test_ghostscript_named_property_list_loses_its_text(tmp_path):
    """ghostscript writes a BDC pdfmark's dictionary as a property list named in the page's
    /Properties: the redacted sequence's replacement text goes, the rest of the page stays."""
    source = tmp_path / "marked.ps"
    source.write_text("%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                      "[ /Span << /ActualText (Hidden) >> /BDC pdfmark\n"
                      "72 700 moveto (SECRET) show\n[ /EMC pdfmark\n"
                      "72 600 moveto (Public words) show\nshowpage\n")
    subprocess.run(["ps2pdf", str(source), str(tmp_path / "marked.pdf")], check=True,
                   capture_output=True)
    pdf = (tmp_path / "marked.pdf").read_bytes()
    assert b"/Properties" in decoded_file(pdf, tmp_path)
    doc = Document(pdf)
    assert checked_text(pdf, tmp_path).split() == ["Hidden", "Public", "words"]
    assert doc.get_text_plain(0).split() == ["Hidden", "Public", "words"]
    out = doc.redact_pages_bytes({0: [over_word(doc, "Hidden")]})
    assert checked_text(out, tmp_path).split() == ["Public", "words"]
    assert Document(out).get_text_plain(0).split() == ["Public", "words"]
    assert_nowhere(out, ["Hidden", "SECRET"], tmp_path)
