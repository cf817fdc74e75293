"""Page text of fonts whose Unicode lives outside a complete ToUnicode CMap
(tests/data/pdf/text, made by tools/make_text_fixtures.sh), against the expected text and against
pdftotext. Texts are compared after NFKC (ligature characters against their letters) with white
space runs folded to one space."""
import pathlib
import re
import shutil
import subprocess
import unicodedata

import pytest

import pellura_core

TEXT = pathlib.Path(__file__).resolve().parents[1] / "data" / "pdf" / "text"


def folded(text, keep_spaces=True):
    words = unicodedata.normalize("NFKC", text).split()
    return " ".join(words) if keep_spaces else "".join(words)


def pdftotext(path):
    if shutil.which("pdftotext") is None:
        pytest.skip("pdftotext is not installed")
    return subprocess.run(["pdftotext", "-enc", "UTF-8", str(path), "-"], capture_output=True,
                          text=True, check=True).stdout


def check(name, expected, pdftotext_reads_it, keep_spaces=True):
    path = TEXT / name
    ours = pellura_core.Document(str(path)).get_text_plain(0)
    assert folded(ours, keep_spaces) == expected
    assert all(ord(c) >= 0x20 or c in "\n\f" for c in ours), repr(ours)
    if pdftotext_reads_it:
        assert folded(pdftotext(path), keep_spaces) == expected
    else:
        # pdftotext gives the CIDs themselves as control characters here; the text is what the
        # embedded program's glyphs draw.
        assert all(ord(c) < 0x20 for c in folded(pdftotext(path)))


# Fonts whose codes are explained by the embedded font program alone.
@pytest.mark.parametrize("name,expected,pdftotext_reads_it", [
    ("pdftex_cm_no_tounicode.pdf",
     "embedded file office effect \u201cquoted\u201d \u2013 range \u2014 dash fluffy affluent", True),
    ("identity_h_truetype.pdf", "ABC", False),
    ("identity_h_cff_names.pdf", "office", False),
])
def test_font_program_unicode(name, expected, pdftotext_reads_it):
    check(name, expected, pdftotext_reads_it)


# Glyph names, ToUnicode section counts and inline font dictionaries.
@pytest.mark.parametrize("name,expected", [
    ("glyph_names.pdf", "The office and"),
    ("tounicode_count.pdf", "Counted entries"),
    ("inline_font.pdf", "HILL!"),
])
def test_font_dictionary_maps(name, expected):
    check(name, expected, True)


# CJK text whose codes lead to CIDs through a predefined or embedded CMap; the vertical ones give
# one column (white space is not compared: pdftotext may break a column into lines).
@pytest.mark.parametrize("name,expected,wmode", [
    ("rksj_h.pdf", "A\u3042\u3044\u3046", 0),
    ("rksj_v.pdf", "\u3042\u3044\u3046", 1),
    ("embedded_cmap_wmode.pdf", "\u3042\u3044\u3046", 1),
])
def test_cjk_cmaps(name, expected, wmode):
    check(name, expected, True, keep_spaces=False)
    lines = [line for block in pellura_core.Document(str(TEXT / name)).get_dict(0)["blocks"]
             for line in block["lines"]]
    assert [line["wmode"] for line in lines] == [wmode]


def pdftotext_words(path):
    if shutil.which("pdftotext") is None:
        pytest.skip("pdftotext is not installed")
    html = subprocess.run(["pdftotext", "-bbox", str(path), "-"], capture_output=True, text=True,
                          check=True).stdout
    return [(float(x0), float(x1), text) for x0, x1, text in
            re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', html)]


def test_cjk_widths_apply_to_the_cid_of_each_code():
    # /W widths are given per CID; the Shift-JIS codes reach them through 90ms-RKSJ-H. The first
    # line is one word, the second has every glyph kerned apart into a word of its own.
    path = TEXT / "rksj_h_widths.pdf"
    chars = [c for block in pellura_core.Document(str(path)).get_rawdict(0)["blocks"]
             for line in block["lines"] for span in line["spans"] for c in span["chars"]
             if not c["c"].isspace()]
    assert "".join(c["c"] for c in chars) == "A\u3042\u3044" * 2
    words = pdftotext_words(path)
    assert [w[2] for w in words] == ["A\u3042\u3044", "A", "\u3042", "\u3044"]
    expected = [x for x0, x1, _ in words for x in (x0, x1)]
    ours = [chars[0]["bbox"][0], chars[2]["bbox"][2]] + [x for c in chars[3:] for x in (c["bbox"][0], c["bbox"][2])]
    assert ours == pytest.approx(expected, abs=0.01)
    # The side-by-side glyphs abut: 0.5, 0.3 and 0.8 em at 24 points.
    assert [c["bbox"][2] - c["bbox"][0] for c in chars[:3]] == pytest.approx([12.0, 7.2, 19.2], abs=0.01)
