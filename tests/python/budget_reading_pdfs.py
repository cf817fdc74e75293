"""Small hand-made files whose drawing the page budget must read as pdfium reads it: values given by
reference, escaped names, direct dictionaries, Type3 glyphs reached through encodings, pages and
annotations written in forms the plain page list does not hold, tile geometry and work that is not
content. Most carry a web of forms that draw each other: pdfium parsing or drawing it expands the
web without end, so every one must be measured or refused before pdfium sees it."""
import zlib

from fixture_pdf import stream_object, write_pdf
from hostile_drawing_pdfs import CATALOG, FONT, PAGES, TEXT

WEB_FIRST = 6  # the web's forms are objects 6 onwards
WEB_SIZE = 6


def web_forms(first=WEB_FIRST, count=WEB_SIZE, uses=2, subtype=b"/Form"):
    """`count` forms, objects `first` onwards, each drawing every other one `uses` times."""
    names = b"<< " + b" ".join(b"/X%d %d 0 R" % (i, first + i) for i in range(count)) + b" >>"
    forms = []
    for i in range(count):
        body = b" ".join(b"/X%d Do" % j for j in range(count) if j != i for _ in range(uses))
        forms.append(stream_object(b"/Type /XObject /Subtype %s /BBox [0 0 612 792] "
                                   b"/Resources << /XObject %s >>" % (subtype, names),
                                   body + b" 0 0 1 1 re f"))
    return forms


WEB_XOBJECTS = b"/XObject << /X0 6 0 R >>"


def page_with(resources, content, extra=(), page_extra=b"", pages=PAGES, font=FONT,
              fonts=b"/F1 5 0 R"):
    """Objects 1-5 as hostile_drawing_pdfs.one_page; the web 6-11; `extra` from 12."""
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << %s >> %s >> %s >>" % (fonts, resources, page_extra))
    return write_pdf([CATALOG, pages, page, stream_object(b"", content), font, *web_forms(),
                      *extra])


EXTRA = WEB_FIRST + WEB_SIZE  # the first object after the web


def square_annotation(appearance=b"/N 6 0 R", more=b""):
    return (b"<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /AP << %s >> %s >>"
            % (appearance, more))


# ---- 1. annotations ---------------------------------------------------------------------------

def annotation_direct_dict_pdf():
    return page_with(b"", TEXT, page_extra=b"/Annots [%s]" % square_annotation())


def annotation_array_object_pdf():
    """/Annots names an array object that holds the annotation dictionary itself."""
    return page_with(b"", TEXT, [b"[%s]" % square_annotation()],
                     page_extra=b"/Annots %d 0 R" % EXTRA)


def annotation_states_without_as_pdf():
    """A state dictionary and no /AS: pdfium draws the /Off state."""
    return page_with(b"", TEXT, page_extra=b"/Annots [%s]" % square_annotation(
        b"/N << /Off 6 0 R /On 7 0 R >>"))


def annotation_state_named_by_v_pdf():
    """A button without /AS whose /V names its state, as pdfium reads it."""
    annotation = (b"<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /V /Yes "
                  b"/AP << /N << /Yes 6 0 R >> >> >>")
    return page_with(b"", TEXT, page_extra=b"/Annots [%s]" % annotation)


# ---- 2. pages the page list does not hold -------------------------------------------------------

def page_as_direct_kid_pdf():
    """/Kids holds a page written as a dictionary: pdfium counts two pages, the reads one."""
    direct = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              b"/Resources << %s >> >>" % WEB_XOBJECTS)
    pages = b"<< /Type /Pages /Kids [3 0 R %s] /Count 2 >>" % direct
    return page_with(b"", TEXT, pages=pages)


def page_list_without_pages_pdf():
    """A page tree the reads find no page in (the page's /Type misspelt), which pdfium draws."""
    pages = b"<< /Type /Pages /Kids [12 0 R] /Count 1 >>"
    leaf = (b"<< /Type /Pag /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << %s >> >>" % WEB_XOBJECTS)
    return page_with(b"", b"/X0 Do\n", [leaf], pages=pages)


def direct_kid_before_the_page_pdf():
    """/Kids holds a page written as a dictionary, then the page the reads count: pdfium's page 0
    is the written one, which draws the web, and the reads' page 0 is its page 1."""
    direct = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
              b"/Resources << %s >> >>" % (EXTRA, WEB_XOBJECTS))
    pages = b"<< /Type /Pages /Kids [%s 3 0 R] /Count 2 >>" % direct
    return page_with(b"", TEXT, [stream_object(b"", b"/X0 Do")], pages=pages)


def page_typed_node_pdf():
    """A node typed /Page with /Kids of its own: the reads take it for the page (it draws nothing),
    pdfium walks into it and draws its kid, whose content draws the web."""
    pages = b"<< /Type /Pages /Kids [12 0 R] /Count 1 >>"
    node = b"<< /Type /Page /Parent 2 0 R /Kids [3 0 R] /MediaBox [0 0 612 792] >>"
    return page_with(WEB_XOBJECTS, b"/X0 Do\n" + TEXT, [node], pages=pages)


# ---- 3. values by reference, 4. escaped names -------------------------------------------------

def web_drawn_from(content, resources=WEB_XOBJECTS, extra=()):
    return page_with(resources, content + b"\n" + TEXT, extra)


def filter_by_reference_pdf():
    """The page content is Flate-compressed, its /Filter an indirect name."""
    data = zlib.compress(b"/X0 Do\n" + TEXT)
    content = stream_object(b"/Filter %d 0 R" % EXTRA, data)
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> %s >> >>" % WEB_XOBJECTS)
    return write_pdf([CATALOG, PAGES, page, content, FONT, *web_forms(), b"/FlateDecode"])


def escaped_filter_name_pdf():
    data = zlib.compress(b"/X0 Do\n" + TEXT)
    content = stream_object(b"/Filter /Flate#44ecode", data)
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> %s >> >>" % WEB_XOBJECTS)
    return write_pdf([CATALOG, PAGES, page, content, FONT, *web_forms()])


def form_subtype_by_reference_pdf():
    """Every form's /Subtype is an indirect name."""
    forms = web_forms(subtype=b"%d 0 R" % EXTRA)
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> %s >> >>" % WEB_XOBJECTS)
    return write_pdf([CATALOG, PAGES, page, stream_object(b"", b"/X0 Do\n" + TEXT), FONT,
                      *forms, b"/Form"])


def escaped_xobject_name_pdf():
    return web_drawn_from(b"/X#30 Do")


def escaped_resource_key_pdf():
    """The resource dictionary writes the name escaped, the content plainly."""
    return web_drawn_from(b"/X0 Do", b"/XObject << /#580 6 0 R >>")


def type3_font(encoding, char_procs=b"<< /a %d 0 R >>" % EXTRA, subtype=b"/Type3"):
    return (b"<< /Type /Font /Subtype %s /FontBBox [0 0 1000 1000] "
            b"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs %s /Encoding %s /FirstChar 97 "
            b"/LastChar 97 /Widths [1000] /Resources << %s >> >>"
            % (subtype, char_procs, encoding, WEB_XOBJECTS))


GLYPH_DRAWING_WEB = stream_object(b"", b"1000 0 d0 /X0 Do")
SHOW_A = b"BT /T3 12 Tf 72 600 Td (a) Tj ET"


def type3_page(font, font_entry=None, extra_after=()):
    """A page showing "a" in the Type3 font `font` (object 12 unless `font_entry` is given),
    whose glyph draws the web (object 13)."""
    entry = font_entry if font_entry is not None else b"%d 0 R" % (EXTRA + 1)
    extras = [GLYPH_DRAWING_WEB] + ([] if font_entry is not None else [font])
    return page_with(b"", SHOW_A, [*extras, *extra_after], fonts=b"/F1 5 0 R /T3 %s" % entry)


def type3_base_encoding_pdf():
    return type3_page(type3_font(b"/WinAnsiEncoding"))


def type3_encoding_without_differences_pdf():
    return type3_page(type3_font(b"<< /Type /Encoding /BaseEncoding /StandardEncoding >>"))


def type3_escaped_difference_pdf():
    return type3_page(type3_font(b"<< /Differences [97 /#61] >>"))


def type3_direct_font_pdf():
    return type3_page(None, font_entry=type3_font(b"<< /Differences [97 /a] >>"))


def type3_subtype_by_reference_pdf():
    return type3_page(type3_font(b"<< /Differences [97 /a] >>", subtype=b"%d 0 R" % (EXTRA + 2)),
                     extra_after=[b"/Type3"])


def type3_differences_by_reference_pdf():
    return type3_page(type3_font(b"<< /Differences %d 0 R >>" % (EXTRA + 2)),
                     extra_after=[b"[97 /a]"])


# ---- tile geometry ----------------------------------------------------------------------------

def small_cells(step=b"0.002"):
    from hostile_drawing_pdfs import tiling_pattern
    return tiling_pattern(b"0 0 0.001 0.001 re f", b"/XStep %s /YStep %s" % (step, step),
                          b"[0 0 0.001 0.001]")


def pattern_in_glyph_placed_by_tm_pdf():
    """A glyph filling its box with cells a thousandth of a glyph unit apart, which Tm scales up
    to the whole page: each cell lands a thousandth of a point apart."""
    glyph = stream_object(b"", b"1000 0 d0 /Pattern cs /P scn 0 0 1000 1000 re f")
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            b"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a %d 0 R >> "
            b"/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
            b"/Resources << /Pattern << /P %d 0 R >> >> >>" % (EXTRA, EXTRA + 2))
    show = b"BT /T3 1 Tf 612 0 0 792 0 0 Tm (a) Tj ET"
    return page_with(b"", show, [glyph, font, small_cells(b"0.000002")],
                     fonts=b"/F1 5 0 R /T3 %d 0 R" % (EXTRA + 1))


def pattern_in_appearance_mapped_by_rect_pdf():
    """An appearance whose tiny box /Rect stretches over the page."""
    appearance = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 0.01 0.01] "
                               b"/Resources << /Pattern << /P %d 0 R >> >>" % (EXTRA + 1),
                               b"/Pattern cs /P scn 0 0 0.01 0.01 re f")
    annotation = square_annotation(b"/N %d 0 R" % EXTRA)
    return page_with(b"", TEXT, [appearance, small_cells(b"0.00002")],
                     page_extra=b"/Annots [%s]" % annotation)


def wide_stroke_pattern_pdf():
    """A stroke 2000 units wide along a short line, painted with small cells."""
    return page_with(b"/Pattern << /P %d 0 R >>" % EXTRA,
                     b"/Pattern CS /P SCN 2000 w 300 400 m 301 400 l S\n" + TEXT,
                     [small_cells(b"0.05")])


# ---- false refusals: pdfium draws these at once ---------------------------------------------

def exponent_step_pdf():
    """/YStep written with an exponent, as veraPDF's files do: pdfium reads -1.175."""
    from hostile_drawing_pdfs import tiling_pattern
    return page_with(b"/Pattern << /P %d 0 R >>" % EXTRA,
                     b"/Pattern cs /P scn 0 0 612 792 re f\n" + TEXT,
                     [tiling_pattern(b"0 0 1 1 re f", b"/XStep 10 /YStep -1.175e-38")])


def tiny_step_in_full_pdf(step=b"-0.00000000000000000000000000000000000001175"):
    """/YStep written in full so small that pdfium's numbers of the cells across the page pass its
    ints: it lays out no row of cells and draws the page at once."""
    from hostile_drawing_pdfs import tiling_pattern
    return page_with(b"/Pattern << /P %d 0 R >>" % EXTRA,
                     b"/Pattern cs /P scn 0 0 612 792 re f\n" + TEXT,
                     [tiling_pattern(b"0 0 1 1 re f", b"/XStep 10 /YStep " + step)])


def type3_inside_itself_pdf():
    """A Type3 glyph that shows text in its own font, twice: pdfium draws no font inside itself."""
    glyph = stream_object(b"", b"1000 0 d0 0 0 500 500 re f BT /T3 1 Tf (aa) Tj ET")
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            b"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a %d 0 R >> "
            b"/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
            b"/Resources << /Font << /T3 %d 0 R >> >> >>" % (EXTRA, EXTRA + 1))
    return page_with(b"", b"BT /T3 100 Tf 72 600 Td (aa) Tj ET\n",
                     [glyph, font], fonts=b"/F1 5 0 R /T3 %d 0 R" % (EXTRA + 1))


def many_clips_pdf(count=50000):
    clips = b"".join(b"%d %d 500 500 re W n\n" % (i % 50, i % 70) for i in range(count))
    return page_with(b"", b"q\n" + clips + b"0 0 1 rg 0 0 612 792 re f Q\n" + TEXT)


def heavy_widget_pdf():
    """A form field whose appearance draws the web: render_page draws no form field."""
    widget = (b"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 612 792] "
              b"/AP << /N 6 0 R >> >>")
    return page_with(b"", TEXT, page_extra=b"/Annots [%s]" % widget)


FALSE_REFUSALS = [exponent_step_pdf, tiny_step_in_full_pdf, type3_inside_itself_pdf, many_clips_pdf, heavy_widget_pdf]


# ---- memory no measure foresees -------------------------------------------------------------

RED_SQUARE = b"1 0 0 rg 100 100 400 400 re f"


def nested_forms_pdf(depth, inner=RED_SQUARE, extra=()):
    """The page draws form 6, which draws form 7 and so on, `depth` forms deep; the last draws
    `inner` (/Im names object 6 + depth, the first of `extra`)."""
    from hostile_drawing_pdfs import form, one_page
    image = 6 + depth
    forms = [form(b"/X Do" if level + 1 < depth else inner,
                  b"<< /XObject << /X %d 0 R /Im %d 0 R >> >>" % (7 + level, image))
             for level in range(depth)]
    return one_page(b"/XObject << /X 6 0 R >>", b"q /X Do Q\n" + TEXT, [*forms, *extra])


def image_deep_in_forms_pdf(side=6000, depth=30):
    """A gray image `side` pixels square, a few kilobytes of Flate, drawn over the page 30 forms
    deep: what pdfium makes of its samples is no part of the page's measures."""
    image = stream_object(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                          b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"
                          % (side, side), zlib.compress(b"\x80" * (side * side), 9))
    return nested_forms_pdf(depth, b"q 612 0 0 792 0 0 cm /Im Do Q", [image])


# ---- work that is no content ----------------------------------------------------------------

def long_postscript_shading_pdf(tokens=20000):
    """A function-based shading over the page whose PostScript function is `tokens` long: pdfium
    runs it for every pixel."""
    program = b"{ " + b"dup pop " * (tokens // 2) + b"pop 0.5 }"
    function = stream_object(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", program)
    shading = b"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] " \
              b"/Matrix [612 0 0 792 0 0] /Function %d 0 R >>" % EXTRA
    return page_with(b"/Shading << /Sh %d 0 R >>" % (EXTRA + 1), b"/Sh sh\n" + TEXT,
                     [function, shading])


def huge_image_drawn_often_pdf(times=200, side=8192):
    """One gray image `side` samples square, a few kilobytes of Flate, drawn `times` times."""
    image = stream_object(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                          b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"
                          % (side, side), zlib.compress(b"\x80" * (side * side), 9))
    return page_with(b"/XObject << /Im %d 0 R >>" % EXTRA,
                     b"q 612 0 0 792 0 0 cm " + b"/Im Do " * times + b"Q\n" + TEXT, [image])
