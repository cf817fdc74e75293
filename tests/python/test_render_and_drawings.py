"""Document.render_page and Document.get_drawings."""
import json
import shutil
import subprocess
import threading

import pytest

import pellura_core
from child_interpreter import run_child, sanitized
from fixture_pdf import simple_pdf, stream_object, write_pdf
from independent_readers import rendered_page

Document = pellura_core.Document

# A red rectangle x 100..150, y 600..640 in user space: rows 152..192 from the top.
RED_RECTANGLE = b"1 0 0 rg 100 600 50 40 re f\n"
BLUE_RECTANGLE = b"0 0 1 rg 100 600 50 40 re f\n"


def pixel(bitmap, x, y):
    offset = y * bitmap["stride"] + 4 * x
    return tuple(bitmap["samples"][offset:offset + 4])


def test_render_page_bitmap_dictionary():
    doc = Document(simple_pdf([RED_RECTANGLE]))
    bitmap = doc.render_page(0, 1.0)
    assert list(bitmap) == ["width", "height", "channels", "stride", "samples"]
    assert (bitmap["width"], bitmap["height"], bitmap["channels"], bitmap["stride"]) == (
        612, 792, 4, 2448)
    assert isinstance(bitmap["samples"], bytes) and len(bitmap["samples"]) == 1938816
    assert pixel(bitmap, 125, 170) == (255, 0, 0, 255)
    assert pixel(bitmap, 10, 10) == (255, 255, 255, 255)
    doubled = doc.render_page(0, 2)
    assert (doubled["width"], doubled["height"]) == (1224, 1584)
    assert doc.render_page(scale=0.5)["width"] == 306


def test_render_page_draws_annotation_appearances_but_not_form_fields():
    # A square annotation and a text field, each with a normal appearance filling its box.
    appearance = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 50 40]",
                               b"0 0 1 rg 0 0 50 40 re f")
    pdf = write_pdf([b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
                     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     b"/Annots [5 0 R 6 0 R] >>",
                     stream_object(b"", b""),
                     b"<< /Type /Annot /Subtype /Square /Rect [100 600 150 640] "
                     b"/AP << /N 7 0 R >> >>",
                     b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /Rect [300 600 350 640] "
                     b"/AP << /N 7 0 R >> >>",
                     appearance])
    bitmap = Document(pdf).render_page(0)
    assert pixel(bitmap, 125, 170) == (0, 0, 255, 255)
    assert pixel(bitmap, 325, 170) == (255, 255, 255, 255)


def test_render_page_clip_as_tuple_or_list():
    doc = Document(simple_pdf([RED_RECTANGLE]))
    by_tuple = doc.render_page(0, 1.0, (0, 0, 10, 10))
    by_list = doc.render_page(0, 1.0, [0, 0, 10, 10])
    assert by_tuple == by_list
    assert (by_tuple["width"], by_tuple["height"], by_tuple["stride"]) == (10, 10, 40)
    assert len(by_tuple["samples"]) == 400
    inside = doc.render_page(0, 1.0, clip=(110, 160, 120, 170))
    assert pixel(inside, 5, 5) == (255, 0, 0, 255)


@pytest.mark.parametrize("call, error, message", [
    (lambda d: d.render_page(0, 0.0), RuntimeError, "^scale must be > 0$"),
    (lambda d: d.render_page(5, -1.0), RuntimeError, "^scale must be > 0$"),
    (lambda d: d.render_page(0, 1.0, (0, 0, 10)), TypeError,
     r"^clip must be None or four numbers \(x0, y0, x1, y1\)$"),
    (lambda d: d.render_page(0, 1.0, "0 0 10 10"), TypeError, "^clip must be None or four"),
    (lambda d: d.render_page(0, 1.0, (0, 0, 10, "x")), TypeError, "^clip must be None or four"),
    (lambda d: d.render_page(1), RuntimeError,
     "^render_page_to_bytes failed: page_index out of range$"),
    (lambda d: d.render_page(-1), RuntimeError,
     "^render_page_to_bytes failed: page_index out of range$"),
    (lambda d: d.render_page(0, float("nan")), RuntimeError,
     "^render_page_to_bytes failed: scale must be a finite number$"),
    (lambda d: d.render_page(0, 1.0, (0, 0, float("inf"), 10)), RuntimeError,
     "^render_page_to_bytes failed: clip values must be finite numbers$"),
    (lambda d: d.render_page(0, 1e6), RuntimeError,
     r"^render_page_to_bytes failed: bitmap size exceeds the pixel limit: scale 1e\+06 on a "
     r"612 x 792 point page needs more than 268435456 pixels$"),
])
def test_render_page_failures(call, error, message):
    with pytest.raises(error, match=message):
        call(Document(simple_pdf([RED_RECTANGLE])))


def test_render_page_reads_the_bytes_read_at_opening(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "<memory>").write_bytes(simple_pdf([BLUE_RECTANGLE]))
    assert pixel(Document(simple_pdf([RED_RECTANGLE])).render_page(), 125, 170) == (
        255, 0, 0, 255)
    path = tmp_path / "page.pdf"
    path.write_bytes(simple_pdf([RED_RECTANGLE]))
    doc = Document(str(path))
    path.write_bytes(simple_pdf([BLUE_RECTANGLE]))
    assert pixel(doc.render_page(), 125, 170) == (255, 0, 0, 255)


def test_get_drawings_records():
    doc = Document(simple_pdf([b"1 0 0 rg 0 0 0 RG 2 w 100 600 50 40 re B\n"
                               b"1 w [6 3] 2 d 1 J 2 j 10 500 m 200 500 l S\n"]))
    fill, stroke, dashed = doc.get_drawings(0)
    assert list(fill) == ["type", "scissor_clip", "fill_color", "ctm", "path"]
    assert list(stroke) == ["type", "scissor_clip", "stroke_color", "ctm", "path", "stroke"]
    assert fill["type"] == "fill" and stroke["type"] == "stroke"
    assert fill["fill_color"] == {"components": [1.0, 0.0, 0.0], "alpha": 1.0}
    assert stroke["stroke_color"] == {"components": [0.0, 0.0, 0.0], "alpha": 1.0}
    assert fill["scissor_clip"] == (98.0, 150.0, 152.0, 194.0)
    assert fill["ctm"] == (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    assert fill["path"] == stroke["path"] == [
        {"cmd": 0, "pts": [(100.0, 192.0)]}, {"cmd": 1, "pts": [(150.0, 192.0)]},
        {"cmd": 1, "pts": [(150.0, 152.0)]}, {"cmd": 1, "pts": [(100.0, 152.0)]},
        {"cmd": 1, "pts": [(100.0, 192.0)]}, {"cmd": 4, "pts": []}]
    assert list(dashed["stroke"]) == ["line_width", "start_cap", "dash_cap", "end_cap",
                                      "line_join", "miter_limit", "dash_phase", "dashes"]
    assert dashed["stroke"] == {"line_width": 1.0, "start_cap": 1, "dash_cap": 1, "end_cap": 1,
                                "line_join": 2, "miter_limit": 10.0, "dash_phase": 2.0,
                                "dashes": [6.0, 3.0]}
    assert stroke["stroke"]["line_width"] == 2.0


def test_get_drawings_curve_and_missing_pages():
    doc = Document(simple_pdf([b"10 700 m 20 710 30 720 40 700 c S\n"]))
    (curve,) = doc.get_drawings()
    assert curve["path"] == [{"cmd": 0, "pts": [(10.0, 92.0)]},
                             {"cmd": 3, "pts": [(20.0, 82.0), (30.0, 72.0), (40.0, 92.0)]}]
    assert doc.get_drawings(1) == []
    assert doc.get_drawings(-1) == []


def qpdf_encrypted(pdf, tmp_path):
    (tmp_path / "plain.pdf").write_bytes(pdf)
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", str(tmp_path / "plain.pdf"),
                    str(tmp_path / "locked.pdf")], check=True)
    return (tmp_path / "locked.pdf").read_bytes()


# Files this module opens and pdfium does not: "no paths" is never the answer for them.
@pytest.mark.skipif(shutil.which("qpdf") is None, reason="needs qpdf")
@pytest.mark.parametrize("damage, error", [
    (lambda pdf, tmp_path: b"%" * 3000 + pdf, 3),  # the header past where pdfium looks for it
    (lambda pdf, tmp_path: pdf[pdf.index(b"\n") + 1:], 3),  # no header
    (qpdf_encrypted, 4),  # a user password
], ids=["header too late", "no header", "password"])
def test_get_drawings_raises_as_render_page_does_when_pdfium_cannot_read(tmp_path, damage, error):
    doc = Document(damage(simple_pdf([RED_RECTANGLE]), tmp_path))
    message = f"FPDF_LoadDocument failed, error={error}$"
    with pytest.raises(RuntimeError, match="^get_drawings failed: " + message):
        doc.get_drawings(0)
    with pytest.raises(RuntimeError, match="^render_page_to_bytes failed: " + message):
        doc.render_page(0)


GRADIENT = (b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
            b"/Coords [100 0 300 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
            b"/C1 [0 0 1] /N 1 >> /Extend [true true] >> >>")
GREEN_TILES = stream_object(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                            b"/XStep 10 /YStep 10 /Resources << >>", b"0 1 0 rg 0 0 10 10 re f")
PATTERN_PAINTS = (
    b"0 0 m S 1 1 l S 5 5 m 5 5 m h 6 6 m n\n"  # paths that make no path object
    b"/Pattern cs /Sh scn 100 600 200 100 re f\n"  # the gradient, left red, right blue
    b"0.75 g 100 400 200 100 re f\n"  # a real grey, pdfium's tiling placeholder
    b"/P0 CS /Ti SCN 20 w 100 250 m 300 250 l S\n"  # green tiles through a named Pattern space
    b"1 g 0 0 0 RG 100 100 50 50 re B\n"  # real white, a stroke no longer tiled
    b"q /Pattern cs /Sh scn Q 400 100 50 50 re f\n")  # the pattern went with the state


def test_pattern_paints_have_no_colour(tmp_path):
    pdf = write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                     b"/Resources << /Pattern << /Sh 5 0 R /Ti 6 0 R >> "
                     b"/ColorSpace << /P0 /Pattern >> >> >>",
                     stream_object(b"", PATTERN_PAINTS), GRADIENT, GREEN_TILES])
    doc = Document(pdf)
    drawings = doc.get_drawings(0)
    # A page's content is read for its pattern paints at every call while it selects a pattern.
    assert doc.get_drawings(0) == drawings
    colours = [(d["type"], d.get("fill_color", d.get("stroke_color"))) for d in drawings]
    assert [(kind, colour and [round(c, 3) for c in colour["components"]])
            for kind, colour in colours] == [
        ("fill", None), ("fill", [0.749] * 3), ("stroke", None), ("fill", [1, 1, 1]),
        ("stroke", [0, 0, 0]), ("fill", [1, 1, 1])]
    assert list(drawings[0]) == ["type", "scissor_clip", "fill_color", "ctm", "path"]
    # What the pattern paths paint, in pdftoppm's render and this module's: no single colour.
    theirs = rendered_page(pdf, tmp_path)
    bitmap = Document(pdf).render_page(0)
    ours = lambda x, y: pixel(bitmap, x, y)[:3]
    for render in (theirs, ours):
        left, right = render(110, 150), render(290, 150)
        assert left[0] > 200 > left[2] and right[2] > 200 > right[0], (left, right)
        assert render(200, 342) == (191, 191, 191)
        tiled = {render(x, 542) for x in range(110, 290)}
        assert (0, 255, 0) in tiled and len(tiled) == 1  # the tiles' green through the stroke


def test_a_page_that_selects_no_pattern_keeps_its_colours_at_every_call():
    # pdfium's placeholders for pattern paints, painted as real colours: the content is read for
    # pattern paints once, and the later calls mark nothing either.
    doc = Document(simple_pdf([b"0.75 g 100 400 200 100 re f 1 g 0 0 50 50 re f\n"]))
    for _ in range(3):
        assert [[round(c, 3) for c in d["fill_color"]["components"]]
                for d in doc.get_drawings(0)] == [[0.749] * 3, [1.0] * 3]


def test_get_drawings_of_a_document_from_bytes_reads_the_bytes(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "<memory>").write_bytes(simple_pdf([b""]))
    drawings = Document(simple_pdf([b"10 500 m 200 500 l S\n"])).get_drawings(0)
    assert [record["type"] for record in drawings] == ["stroke"]


def test_get_drawings_lists_the_page_own_paths_only():
    # The form's square is drawn (render_page shows it) but not listed.
    pdf = write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                     b"/Resources << /XObject << /Fm 5 0 R >> >> >>",
                     stream_object(b"", b"/Fm Do 1 0 0 rg 100 100 20 20 re f"),
                     stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                                   b"0 0 1 rg 10 10 20 20 re f")])
    doc = Document(pdf)
    (red,) = doc.get_drawings(0)
    assert red["fill_color"]["components"] == [1.0, 0.0, 0.0]
    assert pixel(doc.render_page(0), 20, 170) == (0, 0, 255, 255)


def test_strokes_under_one_dash_array_share_one_list():
    doc = Document(simple_pdf([b"[1 2 3] 0 d 0 0 m 9 9 l S 0 9 m 9 0 l S [4 5] 0 d 1 1 m 5 5 l S "
                               b"[1 2 3] 0 d 2 2 m 6 6 l S 0 0 1 rg 0 0 5 5 re f\n"]))
    first, second, other, again, fill = doc.get_drawings(0)
    assert first["stroke"]["dashes"] == [1.0, 2.0, 3.0]
    assert second["stroke"]["dashes"] is first["stroke"]["dashes"]
    assert again["stroke"]["dashes"] is first["stroke"]["dashes"]
    assert other["stroke"]["dashes"] == [4.0, 5.0]
    # Each record holds the keys of its kind only.
    assert "stroke" not in fill and "stroke_color" not in fill


def dash_array_page(paths, elements):
    """`paths` strokes under one dash array of `elements` numbers."""
    return simple_pdf([b"[" + b"1 " * elements + b"] 0 d\n" + b"0 0 m 1 1 l S\n" * paths])


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_dash_array_page_stays_bounded_under_a_memory_cap(tmp_path):
    # Every stroke carried its own copy of the array: 10,000 paths under one 10,000-element array
    # took 4.3 GB. They share one list now; far more is refused by the budget.
    result = tmp_path / "result.json"
    child = run_child("""
        import json, resource, sys
        import pellura_core
        from fixture_pdf import simple_pdf

        def page(paths, elements):
            return simple_pdf([b"[" + b"1 " * elements + b"] 0 d\\n" + b"0 0 m 1 1 l S\\n" * paths])

        from child_interpreter import address_space

        shared = pellura_core.Document(page(10000, 10000))
        over = pellura_core.Document(page(12000, 12000))
        pellura_core.Document(page(1, 1)).get_drawings(0)  # pdfium started before the cap
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + (1 << 30), resource.RLIM_INFINITY))
        outcomes = {}
        drawings = shared.get_drawings(0)
        outcomes["count"] = len(drawings)
        outcomes["lists"] = len({id(d["stroke"]["dashes"]) for d in drawings})
        outcomes["elements"] = len(drawings[0]["stroke"]["dashes"])
        del drawings
        try:
            over.get_drawings(0)
            outcomes["over"] = "ok"
        except RuntimeError as error:
            outcomes["over"] = str(error)
        open(sys.argv[1], "w").write(json.dumps(outcomes))
    """, result, tmp_path)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    assert json.loads(result.read_text()) == {
        "count": 10000, "lists": 1, "elements": 10000,
        "over": "get_drawings failed: page exceeds the drawing budget"}


# ---- drawings where the page shows them ----------------------------------------------------------

# A red rectangle x 200..240, y 200..260 in user space with an "H" inside it.
MARKED_RECTANGLE = (b"1 0 0 rg 200 200 40 60 re f "
                    b"BT /F1 20 Tf 0 0 1 rg 210 220 Td (H) Tj ET\n")


def boxed_page(page_entries):
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      b"<< /Type /Page /Parent 2 0 R %s /Contents 4 0 R "
                      b"/Resources << /Font << /F1 5 0 R >> >> >>" % page_entries,
                      stream_object(b"", MARKED_RECTANGLE),
                      b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


# Page entries, and where the rectangle shows on the page: its display box.
BOXED_PAGES = [
    (b"/MediaBox [0 0 400 500]", (200, 240, 240, 300)),
    (b"/MediaBox [0 0 400 500] /Rotate 90", (200, 200, 260, 240)),
    (b"/MediaBox [0 0 400 500] /Rotate 180", (160, 200, 200, 260)),
    (b"/MediaBox [0 0 400 500] /Rotate 270", (240, 160, 300, 200)),
    (b"/MediaBox [100 100 400 500]", (100, 240, 140, 300)),
    (b"/MediaBox [0 0 400 500] /CropBox [150 120 350 420]", (50, 160, 90, 220)),
    (b"/MediaBox [0 0 400 500] /CropBox [150 120 350 420] /Rotate 90", (80, 50, 140, 90)),
]


@pytest.mark.skipif(shutil.which("pdftoppm") is None, reason="needs pdftoppm")
@pytest.mark.parametrize("entries, shown", BOXED_PAGES,
                         ids=[entries.decode() for entries, _ in BOXED_PAGES])
def test_drawings_land_where_the_page_shows_them(tmp_path, entries, shown):
    pdf = boxed_page(entries)
    doc = Document(pdf)
    (fill,) = doc.get_drawings(0)
    assert fill["ctm"] == (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)  # pdfium's object matrix, unchanged
    assert_drawn_where_shown(doc, pdf, fill, shown, tmp_path)


# /Rotate that is no quarter turn: the page reads, the drawings and the render all snap it to the
# nearest one (halves upwards), where pdfium alone would truncate it.
@pytest.mark.parametrize("rotate, turned", [(b"45", 1), (b"135", 2), (b"-45", 0), (b"314", 3)])
def test_rotation_between_quarter_turns_is_one_rotation_everywhere(tmp_path, rotate, turned):
    pdf = boxed_page(b"/MediaBox [0 0 400 500] /Rotate " + rotate)
    doc = Document(pdf)
    _, _, width, height = doc.page_rect(0)
    bitmap = doc.render_page(0)
    assert (bitmap["width"], bitmap["height"]) == (round(width), round(height))
    assert (bitmap["width"], bitmap["height"]) == ((400, 500) if turned % 2 == 0 else (500, 400))
    (fill,) = doc.get_drawings(0)
    assert_drawn_where_shown(doc, pdf, fill, BOXED_PAGES[turned][1], tmp_path, independent=False)
    clipped = doc.render_page(0, 2.0, clip=BOXED_PAGES[turned][1])
    assert set(clipped["samples"][4 * k:4 * k + 4] for k in range(10, 20)) == {b"\xff\0\0\xff"}


def assert_drawn_where_shown(doc, pdf, fill, shown, tmp_path, independent=True):
    """The fill's points and bounds are the rectangle's display box, the text get_dict places
    inside it lies inside them, and both renders (this module's alone without `independent`)
    show the rectangle there."""
    assert fill["scissor_clip"] == pytest.approx(shown, abs=1e-3)
    points = [point for item in fill["path"] for point in item["pts"]]
    assert (min(x for x, _ in points), min(y for _, y in points), max(x for x, _ in points),
            max(y for _, y in points)) == pytest.approx(shown, abs=1e-3)
    # The text inside the rectangle as get_dict places it lies inside the drawing.
    (span,) = [span for block in doc.get_dict(0)["blocks"] for line in block["lines"]
               for span in line["spans"]]
    x0, y0, x1, y1 = span["bbox"]
    assert shown[0] < x0 < x1 < shown[2] and shown[1] < y0 < y1 < shown[3]
    # This module's render and pdftoppm's show the rectangle there: red just inside its corners,
    # white just outside.
    bitmap = doc.render_page(0)
    ours = lambda x, y: pixel(bitmap, x, y)[:3]
    renders = [ours, rendered_page(pdf, tmp_path, ["-cropbox"])] if independent else [ours]
    left, top, right, bottom = (round(v) for v in shown)
    for render in renders:
        for x, y in ((left + 2, top + 2), (right - 3, top + 2), (left + 2, bottom - 3),
                     (right - 3, bottom - 3)):
            assert render(x, y) == (255, 0, 0), (x, y)
        for x, y in ((left - 3, top + 2), (right + 2, bottom - 3), (left + 2, top - 3),
                     (right - 3, bottom + 2)):
            assert render(x, y) == (255, 255, 255), (x, y)



# The same page written by ghostscript and turned by qpdf: a real producer's content stream
# (its own matrices) under each /Rotate.
RECTANGLE_POSTSCRIPT = """%!PS
<< /PageSize [400 500] >> setpagedevice
1 0 0 setrgbcolor 200 200 40 60 rectfill
/Helvetica findfont 20 scalefont setfont 0 0 1 setrgbcolor 210 220 moveto (H) show
showpage
"""


@pytest.mark.parametrize("turn, shown", [(0, BOXED_PAGES[0][1]), (90, BOXED_PAGES[1][1]),
                                         (180, BOXED_PAGES[2][1]), (270, BOXED_PAGES[3][1])])
def test_ghostscript_drawings_land_where_the_turned_page_shows_them(tmp_path, turn, shown):
    source, turned = tmp_path / "page.ps", tmp_path / "turned.pdf"
    source.write_text(RECTANGLE_POSTSCRIPT)
    subprocess.run(["ps2pdf", str(source), str(tmp_path / "page.pdf")], check=True,
                   capture_output=True)
    subprocess.run(["qpdf", f"--rotate=+{turn}", str(tmp_path / "page.pdf"), str(turned)],
                   check=True)
    pdf = turned.read_bytes()
    doc = Document(pdf)
    (fill,) = [item for item in doc.get_drawings(0) if item["type"] == "fill"]
    assert_drawn_where_shown(doc, pdf, fill, shown, tmp_path)


# ---- one pdfium document per Document ------------------------------------------------------------

def test_renders_and_drawings_from_several_threads_match_one_thread():
    pages = [RED_RECTANGLE, BLUE_RECTANGLE + b"[3 1] 0 d 10 10 m 90 90 l S\n", b"0 0 m 5 5 l S\n"]
    doc = Document(simple_pdf(pages))
    expected = [(doc.render_page(i, 0.5), doc.get_drawings(i)) for i in range(3)]
    seen = []
    failures = []

    def work(offset):
        try:
            for round_ in range(6):
                page = (offset + round_) % 3
                seen.append((page, doc.render_page(page, 0.5), doc.get_drawings(page)))
                if round_ == 3:
                    doc.clear_page_cache()  # closes pdfium's document: the next call loads it
        except BaseException as error:  # reported below, on the test's own thread
            failures.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert len(seen) == 24
    for page, bitmap, drawings in seen:
        assert (bitmap, drawings) == expected[page]
