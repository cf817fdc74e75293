"""Right-to-left text with vowel marks as cairo writes it (through pango-view in the build root):
glyphs in logical order, each placed left of the one before by the offsets of its TJ, ligatures
and marks given /ActualText spans of their own. Every letter reads before its marks, in the
text's own order, as PyMuPDF reads the same files."""
import shutil
import subprocess

import pytest

import pellura_core
from independent_readers import pymupdf_read

pytestmark = pytest.mark.skipif(shutil.which("pango-view") is None,
                                reason="pango-view (pango1.0-tools) is not installed")

POINTED = [
    ("\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u05e2\u05b7\u05dd", "Noto Sans Hebrew"),
    ("\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd \u05e2\u05b7\u05dd", "DejaVu Sans"),
    # A holam drawn past its lamed's start, at the letter's top left.
    ("\u05d1\u05bc\u05b0\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea \u05d1\u05bc\u05b8\u05e8"
     "\u05b8\u05d0 \u05d0\u05b1\u05dc\u05b9\u05d4\u05b4\u05d9\u05dd", "Noto Serif Hebrew"),
    ("\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650",
     "Noto Naskh Arabic"),
    # The lam-lam-heh ligature under one span, a kasra drawn under it after the span.
    ("\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u0651\u064e\u0647\u0650 "
     "\u0671\u0644\u0631\u0651\u064e\u062d\u0652\u0645\u064e\u0670\u0646\u0650", "Noto Naskh Arabic"),
    ("\u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f\u064c \u0631\u064e\u0633\u064f\u0648\u0644\u064f",
     "Noto Sans Arabic"),
    ("\u0645\u064f\u062d\u064e\u0645\u0651\u064e\u062f\u064c", "DejaVu Sans"),
]


@pytest.mark.parametrize("size", [9, 24])
@pytest.mark.parametrize("text, font", POINTED, ids=lambda v: v if v.isascii() else None)
def test_pango_pointed_words_read_letter_then_marks(text, font, size, tmp_path):
    source = tmp_path / "text.txt"
    source.write_text(text + "\n", encoding="utf-8")
    path = tmp_path / "pointed.pdf"
    subprocess.run(["pango-view", "--no-display", f"--output={path}", f"--font={font} {size}",
                    str(source)], check=True, capture_output=True)
    assert pymupdf_read(path, tmp_path)["pages"][0]["text"].strip() == text
    doc = pellura_core.Document(str(path))
    assert doc.get_text_plain(0) == text
    assert doc.extract_text(0) == text
    assert doc.get_all_text() == text
