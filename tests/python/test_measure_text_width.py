from pathlib import Path

import pytest
from fontTools.ttLib import TTFont

import pellura_core

FONT = str(Path(__file__).resolve().parents[2] / "fonts" / "NimbusSans-Regular.otf")


def test_registered_with_its_docstring():
    doc = pellura_core.measure_text_width.__doc__
    assert "Measure the horizontal pixel width of a text string using HarfBuzz and FreeType." in doc
    assert doc.startswith("measure_text_width(text: str, font_path: str, font_size:")


def test_width_in_units_of_the_size():
    assert pellura_core.measure_text_width("a", FONT, 10.0) == pytest.approx(5.56, abs=0.02)
    width = pellura_core.measure_text_width("Hello", FONT, 12)
    assert width > 0
    assert pellura_core.measure_text_width("Hello", FONT, 12, False, False) == width
    assert pellura_core.measure_text_width("Hello", FONT, 12, is_bold=True, is_italic=True) == width
    assert pellura_core.measure_text_width(b"Hello", FONT, 12) == width


@pytest.mark.parametrize(
    "text, path",
    [("", FONT), ("abc", ""), ("abc", "/nonexistent/font.ttf"), ("abc", __file__),
     ("abc", str(FONT) + "\0junk")],
)
def test_failures_give_zero(text, path):
    assert pellura_core.measure_text_width(text, path, 12.0) == 0.0


def test_wrong_arguments_raise_type_error():
    with pytest.raises(TypeError):
        pellura_core.measure_text_width("abc", FONT)
    with pytest.raises(TypeError):
        pellura_core.measure_text_width(1, FONT, 12.0)


@pytest.mark.parametrize("size", [0.0, -12.0, float("nan"), float("inf"), float("-inf"), 1e39])
def test_sizes_that_are_not_positive_finite_numbers_raise(size):
    with pytest.raises(ValueError, match="font_size must be a finite number greater than 0"):
        pellura_core.measure_text_width("Hello", FONT, size)


# The width is proportional to the size at every size, from far below one point to far above
# what FreeType can set (no rounding to 1/64 at small sizes), and for texts the fonts do not kern
# it is the sum of the glyphs' advances in the font file (fontTools).
SIZES = [0.001, 0.01, 0.5, 0.99, 1, 7, 12, 100, 1000, 5e4, 1e30]
UNKERNED = {FONT: "minimum number 1234", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf":
            "Hello Invoice 42", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf": "office"}


@pytest.mark.parametrize("font", list(UNKERNED))
def test_widths_are_proportional_to_the_size(font):
    font_file = TTFont(font)
    cmap = font_file.getBestCmap()
    advances = sum(font_file["hmtx"][cmap[ord(c)]][0] for c in UNKERNED[font])
    per_em = advances / font_file["head"].unitsPerEm
    for text, em in [(UNKERNED[font], per_em),
                     ("AVATAR Hello", pellura_core.measure_text_width("AVATAR Hello", font, 1))]:
        for size in SIZES:
            assert pellura_core.measure_text_width(text, font, size) == pytest.approx(
                em * size, rel=1e-6)


# A tab counts as a space, not as the font's missing glyph (DejaVu Sans maps no glyph to it).
@pytest.mark.parametrize("font", [FONT, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"])
def test_a_tab_is_measured_as_a_space(font):
    assert pellura_core.measure_text_width("A\tB", font, 12) == pellura_core.measure_text_width(
        "A B", font, 12)
