"""Files written by real producers (tests/data/pdf/real) against qpdf's own page count, and
damaged copies of them."""
import base64
import collections
import json
import pathlib
import shutil
import struct
import subprocess

import pytest

import pellura_core

REAL = sorted((pathlib.Path(__file__).resolve().parents[1] / "data" / "pdf" / "real").glob("*.pdf"))


@pytest.mark.parametrize("path", REAL, ids=lambda p: p.name)
def test_page_count_matches_qpdf(path):
    if shutil.which("qpdf") is None:
        pytest.skip("qpdf is not installed")
    expected = int(subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True,
                                  text=True, check=True).stdout)
    assert pellura_core.Document(str(path)).page_count() == expected
    assert pellura_core.Document(path.read_bytes()).page_count() == expected


@pytest.mark.parametrize("path", REAL, ids=lambda p: p.name)
def test_damaged_copies_open(path):
    data = path.read_bytes()
    for cut in range(0, len(data), max(1, len(data) // 37)):
        pellura_core.Document(data[:cut]).page_count()
    garbled = bytearray(data)
    for at in range(7, len(garbled), 97):
        garbled[at] ^= 0x5A
    pellura_core.Document(bytes(garbled)).page_count()


def test_ghostscript_output_opens(tmp_path):
    if shutil.which("ps2pdf") is None:
        pytest.skip("ghostscript is not installed")
    source = tmp_path / "five.ps"
    source.write_text("%!PS\n" + "".join(
        f"/Helvetica findfont 12 scalefont setfont 72 720 moveto (Page {k}) show showpage\n"
        for k in range(5)))
    target = tmp_path / "five.pdf"
    subprocess.run(["ps2pdf", str(source), str(target)], check=True)
    assert pellura_core.Document(str(target)).page_count() == 5


def test_jpegs_drawn_through_forms_give_one_block_per_drawing():
    # pdfTeX: four JPEGs, each in a form XObject the page draws eight times.
    path = REAL[0].parent / "pdftex_jpegs_in_forms.pdf"
    listed = subprocess.run(["pdfimages", "-list", str(path)], capture_output=True, text=True,
                            check=True).stdout.splitlines()[2:]
    drawings_per_object = collections.Counter(line.split()[10] for line in listed)
    blocks = [b for b in json.loads(pellura_core.Document(str(path)).get_json(0))["blocks"]
              if b["type"] == 1]
    assert len(blocks) == len(listed) == 32
    # One picture per image, shared by every block that draws it.
    pictures = collections.Counter(b["image"] for b in blocks)
    assert sorted(pictures.values()) == sorted(drawings_per_object.values()) == [8, 8, 8, 8]
    for picture in pictures:
        png = base64.b64decode(picture.split(",", 1)[1])
        assert struct.unpack(">II", png[16:24]) == (200, 200)
