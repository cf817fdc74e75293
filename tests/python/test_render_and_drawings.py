"""Document.render_page and Document.get_drawings."""
import pytest

import pellura_core
from fixture_pdf import simple_pdf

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
    (lambda d: d.render_page(0, 1.0, (0, 0, 10)), RuntimeError,
     "^Unable to cast Python instance of type <class 'tuple'>"),
    (lambda d: d.render_page(0, 1.0, "0 0 10 10"), RuntimeError,
     "^Unable to cast Python instance of type <class 'str'>"),
    (lambda d: d.render_page(1), RuntimeError,
     "^render_page_to_bytes failed: page_index out of range$"),
    (lambda d: d.render_page(-1), RuntimeError,
     "^render_page_to_bytes failed: page_index out of range$"),
    (lambda d: d.render_page(0, float("nan")), RuntimeError,
     "^render_page_to_bytes failed: scale must be a finite number$"),
    (lambda d: d.render_page(0, 1.0, (0, 0, float("inf"), 10)), RuntimeError,
     "^render_page_to_bytes failed: clip values must be finite numbers$"),
    (lambda d: d.render_page(0, 1e6), RuntimeError,
     "^render_page_to_bytes failed: bitmap size exceeds the pixel limit$"),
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


def test_get_drawings_of_a_document_from_bytes_reads_the_bytes(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "<memory>").write_bytes(simple_pdf([b""]))
    drawings = Document(simple_pdf([b"10 500 m 200 500 l S\n"])).get_drawings(0)
    assert [record["type"] for record in drawings] == ["stroke"]
