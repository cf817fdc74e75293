"""Files written by real producers (tests/data/pdf/real) against qpdf's own page count, and
damaged copies of them."""
import base64
import collections
import json
import pathlib
import shutil
import struct
import subprocess
import zlib

import pytest

import pellura_core
from fixture_pdf import stream_object, write_pdf
from independent_readers import pymupdf_pixels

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


# A 64 x 64 RGB gradient drawn by PostScript; ghostscript writes it as an image XObject with the
# filters its options ask for.
GRADIENT = ("%!PS\n<< /PageSize [200 200] >> setpagedevice 20 20 translate 160 160 scale\n"
            "/row 192 string def 64 64 8 [64 0 0 -64 0 64]\n"
            "{ 0 1 63 { /x exch def row x 3 mul x 4 mul put row x 3 mul 1 add 255 x 4 mul sub put\n"
            "  row x 3 mul 2 add 128 put } for row } false 3 colorimage showpage\n")


def image_pictures(path):
    blocks = json.loads(pellura_core.Document(str(path)).get_images_json(0))
    return [block["image"] for block in blocks]


def assert_pixels_agree(ours, theirs, margin):
    assert (ours[0], ours[1]) == (theirs[0], theirs[1])
    assert len(ours[2]) == len(theirs[2])
    assert max(abs(a - b) for a, b in zip(ours[2], theirs[2])) <= margin


# Every image the object layer decodes to 8-bit samples, and every one whose last filter is DCT,
# gets its picture whatever its filters are called: PyMuPDF decodes each to the same pixels.
@pytest.mark.parametrize("options, filters, margin", [
    (["-dAutoFilterColorImages=false", "-dColorImageFilter=/FlateEncode", "-dASCII85EncodePages=true"],
     "[/ASCII85Decode/FlateDecode]", 0),
    (["-dEncodeColorImages=false", "-dASCII85EncodePages=true"], "ASCII85Decode", 0),
    (["-dAutoFilterColorImages=false", "-dColorImageFilter=/DCTEncode", "-dASCII85EncodePages=true"],
     "[/ASCII85Decode/DCTDecode]", 8),
    (["-dAutoFilterColorImages=false", "-dColorImageFilter=/DCTEncode"], "DCTDecode", 8),
], ids=["a85-flate", "a85", "a85-dct", "dct"])
def test_ghostscript_images_get_their_pictures_whatever_the_filters(options, filters, margin,
                                                                   tmp_path):
    if shutil.which("gs") is None:
        pytest.skip("ghostscript is not installed")
    source = tmp_path / "gradient.ps"
    source.write_text(GRADIENT)
    path = tmp_path / "gradient.pdf"
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                    "-dDownsampleColorImages=false", *options, f"-sOutputFile={path}", str(source)],
                   check=True, capture_output=True)
    assert pellura_core.Document(str(path)).get_images(0)[0]["filter"].translate({32: None, 10: None}) == filters
    pictures = image_pictures(path)
    assert len(pictures) == 1 and pictures[0]
    theirs, ours = pymupdf_pixels(path, pictures, tmp_path)
    assert_pixels_agree(ours[0], theirs[0], margin)


def lzw_literals(data):
    """LZW of a short input: the clear code, every byte as a 9-bit code, the end code."""
    bits = "".join(format(code, "09b") for code in [256, *data, 257])
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[k:k + 8], 2) for k in range(0, len(bits), 8))


def test_hand_spelled_filter_chains_get_the_pictures_pymupdf_reads(tmp_path):
    samples = bytes(b for i in range(16) for b in (16 * i, 255 - 16 * i, (37 * i) % 256))
    deflated = zlib.compress(samples)
    spellings = [
        (b"/Filter [/FlateDecode]", deflated),
        (b"/Filter /Fl", deflated),
        (b"/Filter /ASCIIHexDecode", samples.hex().encode() + b">"),
        (b"/Filter [/A85 /Fl]", base64.a85encode(deflated) + b"~>"),
        (b"/Filter /LZWDecode", lzw_literals(samples)),
        (b"/Filter [/AHx /LZW]", lzw_literals(samples).hex().encode() + b">"),
        (b"/Filter /RunLengthDecode", bytes([len(samples) - 1]) + samples + b"\x80"),
    ]
    for dict_entries, data in spellings:
        path = tmp_path / "spelled.pdf"
        path.write_bytes(write_pdf([
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] "
            b"/Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
            stream_object(b"", b"q 40 0 0 40 0 0 cm /Im Do Q"),
            stream_object(b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                          b"/ColorSpace /DeviceRGB " + dict_entries, data)]))
        pictures = image_pictures(path)
        assert len(pictures) == 1 and pictures[0], dict_entries
        theirs, ours = pymupdf_pixels(path, pictures, tmp_path)
        assert ours[0] == theirs[0] == (4, 4, samples), dict_entries
