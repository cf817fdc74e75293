"""Small hand-made files whose drawing or redaction multiplies the work of a few bytes: tiling
patterns, soft-mask groups, annotation appearances, property lists and structure trees."""
from fixture_pdf import stream_object, write_pdf

CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
TEXT = b"BT /F1 12 Tf 72 700 Td (Secret words) Tj ET\n"
# The top 110 points of the page, as redaction takes rectangles (from the top left corner).
REDACTED_TOP = [[0.0, 0.0, 612.0, 110.0]]


def one_page(resources, content, extra_objects=(), page_extra=b"", catalog=CATALOG):
    """Objects 1-3 catalog, pages, page; 4 the content; 5 Helvetica; 6 on `extra_objects`."""
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> %s >> %s >>" % (resources, page_extra))
    return write_pdf([catalog, PAGES, page, stream_object(b"", content), FONT,
                      *extra_objects])


def tiling_pattern(cell, step=b"/XStep 10 /YStep 10", box=b"[0 0 10 10]", resources=b"<< >>"):
    return stream_object(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                         b"/BBox %s %s /Resources %s" % (box, step, resources), cell)


def form(content, resources=b"<< >>"):
    return stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources %s"
                         % resources, content)


def mask_state(group):
    return b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>" % group


PATTERN_FILL = b"/Pattern cs /P scn 0 0 612 792 re f\n"


def tiny_step_pdf():
    """Cells a thousandth of a point apart over the whole page."""
    return one_page(b"/Pattern << /P 6 0 R >>", PATTERN_FILL + TEXT,
                    [tiling_pattern(b"0 0 1 1 re f", b"/XStep 0.001 /YStep 0.001")])


def self_using_mask_pdf():
    """A soft mask whose group sets that same mask again."""
    resources = b"<< /ExtGState << /G 6 0 R >> >>"
    return one_page(b"/ExtGState << /G 6 0 R >>", b"/G gs 0 0 612 792 re f\n" + TEXT,
                    [mask_state(7), form(b"/G gs 0 0 612 792 re f", resources)])


def pattern_form_loop_pdf():
    """A pattern whose cell draws a form that fills with the pattern."""
    resources = b"<< /Pattern << /P 6 0 R >> /XObject << /Fm 7 0 R >> >>"
    return one_page(b"/Pattern << /P 6 0 R >>", PATTERN_FILL + TEXT,
                    [tiling_pattern(b"/Fm Do", b"/XStep 600 /YStep 800", b"[0 0 600 800]",
                                    resources),
                     form(PATTERN_FILL, resources)])


def nested_masks_pdf(depth=2000):
    """Each mask's group sets the next mask: `depth` groups inside one another."""
    objects = []
    for level in range(depth):
        state, group = 6 + 2 * level, 7 + 2 * level
        inner = (b"/G gs " if level + 1 < depth else b"") + b"0 0 612 792 re f"
        resources = b"<< /ExtGState << /G %d 0 R >> >>" % (state + 2)
        objects += [mask_state(group), form(inner, resources)]
    return one_page(b"/ExtGState << /G 6 0 R >>", b"/G gs 0 0 612 792 re f\n" + TEXT, objects)


def clip_text_in_nested_saves_pdf(depth=1000):
    """A text clip added inside each of `depth` nested saves, then many paths painted in it."""
    clip = b"q BT 7 Tr /F1 12 Tf 10 10 Td (clipping words here) Tj ET\n"
    return one_page(b"", clip * depth + b"0 0 10 10 re f\n" * 2000 + b"Q\n" * depth + TEXT)


def text_cell_filled_often_pdf(shows=2000, fills=2000):
    """One cell as large as the page, showing much text, filled many times."""
    cell = b"BT /F1 4 Tf " + b"0 -5 Td (text in a pattern cell) Tj " * shows + b"ET"
    resources = b"<< /Font << /F1 5 0 R >> >>"
    return one_page(b"/Pattern << /P 6 0 R >>",
                    b"/Pattern cs /P scn\n" + b"0 0 612 792 re f\n" * fills + TEXT,
                    [tiling_pattern(cell, b"/XStep 612 /YStep 792", b"[0 0 612 792]",
                                    resources)])


def appearance_pdf(forms, annotation_count=1):
    """Annotations whose normal appearance is the form 6; `forms` are objects 6 onwards."""
    annotations = [b"<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /AP << /N 6 0 R >> >>"
                   ] * annotation_count
    first = 6 + len(forms)
    refs = b" ".join(b"%d 0 R" % (first + i) for i in range(annotation_count))
    return one_page(b"", TEXT, [*forms, *annotations], b"/Annots [%s]" % refs)


def appearance_web_pdf(count=6, uses=3):
    """Appearance forms that each draw every other one `uses` times."""
    names = b"<< " + b" ".join(b"/X%d %d 0 R" % (i, 6 + i) for i in range(count)) + b" >>"
    forms = []
    for i in range(count):
        body = b" ".join(b"/X%d Do" % j for j in range(count) if j != i for _ in range(uses))
        forms.append(form(body + b" 0 0 1 1 re f", b"<< /XObject %s >>" % names))
    return appearance_pdf(forms)


def appearance_dag_pdf(depth=40):
    """Each appearance form draws the next twice: 2^depth drawings of the last."""
    forms = [form(b"/X Do /X Do", b"<< /XObject << /X %d 0 R >> >>" % (7 + level))
             for level in range(depth)]
    return appearance_pdf(forms + [form(b"0 0 1 rg 10 10 50 50 re f")])


# ---- files whose redaction walks many patterns, masks, property lists and elements ---------------

def many_masks_pdf(count=10000):
    states = b" ".join(b"/G%d %d 0 R" % (i, 6 + 2 * i) for i in range(count))
    objects = []
    for i in range(count):
        objects += [mask_state(7 + 2 * i), form(b"BT /F1 9 Tf 72 700 Td (mask) Tj ET",
                                                b"<< /Font << /F1 5 0 R >> >>")]
    content = b"".join(b"/G%d gs 0 0 1 1 re f\n" % i for i in range(count))
    return one_page(b"/ExtGState << %s >>" % states, content + TEXT, objects)


def many_patterns_pdf(count=100000):
    names = b" ".join(b"/P%d 6 0 R" % i for i in range(count))
    content = b"".join(b"/Pattern cs /P%d scn 0 0 1 1 re f\n" % i for i in range(count))
    return one_page(b"/Pattern << %s >>" % names, content + TEXT,
                    [tiling_pattern(b"BT /F1 9 Tf 0 0 Td (cell) Tj ET",
                                    resources=b"<< /Font << /F1 5 0 R >> >>")])


def many_property_lists_pdf(count=20000):
    """Each list marks a word of its own place, on a grid of 300 columns from the page's top."""
    names = b" ".join(b"/L%d << /ActualText (list %d) >>" % (i, i) for i in range(count))
    content = b"".join(b"/Span /L%d BDC BT /F1 1 Tf %d %.1f Td (w) Tj ET EMC\n"
                       % (i, i % 300 * 2, 780 - i // 300 * 2.3) for i in range(count))
    return one_page(b"/Properties << %s >>" % names, content + TEXT)


def huge_property_list_pdf(entries=200000, uses=2000):
    body = b" ".join(b"/K%d (value %d)" % (i, i) for i in range(entries))
    content = b"/Span /L BDC " + TEXT + b"EMC\n" + b"/Span /L BDC EMC\n" * uses
    return one_page(b"/Properties << /L << /ActualText (words) %s >> >>" % body, content)


def repeated_structure_pdf(repeats=100000):
    """A structure tree whose kids name one kids-array object, and one element, many times."""
    content = b"/Span << /MCID 0 >> BDC " + TEXT + b"EMC\n"
    catalog = b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R >>"
    kids_array = b"[" + b"8 0 R " * repeats + b"]"
    return one_page(b"", content, [
        b"<< /Type /StructTreeRoot /K [" + b"7 0 R " * repeats + b"] >>",
        kids_array,
        b"<< /Type /StructElem /S /Span /Pg 3 0 R /K 0 /ActualText (Secret words) >>"],
        catalog=catalog)
