"""Written PDFs read back by independent tools: qpdf checks the file, pdftotext reads its text,
pdftoppm renders its pages."""
import re
import subprocess


def checked_text(pdf_bytes, tmp_path):
    """The text pdftotext reads from the whole file, after `qpdf --check` has passed it."""
    path = tmp_path / "out.pdf"
    path.write_bytes(pdf_bytes)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    return subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout


def page_objects(path):
    """Object number and generation of every page, from qpdf."""
    shown = subprocess.run(["qpdf", "--show-pages", str(path)], capture_output=True, text=True,
                           check=True).stdout
    return [tuple(map(int, m)) for m in re.findall(r"^page \d+: (\d+) (\d+) R", shown, re.M)]


BBOX_WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
                       r'([^<]*)</word>')


def pdftotext_word_pages(path, first=None, last=None, options=()):
    """[[(word, x0, y0, x1, y1)] for each page read], as pdftotext -bbox places the words (display
    space: origin top left)."""
    pages = (["-f", str(first)] if first else []) + (["-l", str(last)] if last else [])
    html = subprocess.run(["pdftotext", "-bbox", *options, *pages, str(path), "-"], check=True,
                          capture_output=True, text=True).stdout
    return [[(m[5], *(float(m[k]) for k in range(1, 5))) for m in BBOX_WORD.finditer(page)]
            for page in html.split("<page ")[1:]]


def pdftoppm_rgb(pdf_bytes, tmp_path, options=()):
    """(width, height, pixel) of page 1 rendered by pdftoppm at 72 dpi, pixel a function from
    display (x, y) to RGB. The media box is rendered unless `options` holds "-cropbox"."""
    path = tmp_path / "render.pdf"
    path.write_bytes(pdf_bytes)
    for old in tmp_path.glob("p*.ppm"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", *options, str(path),
                    str(tmp_path / "p")], check=True)
    ppm = next(tmp_path.glob("p*.ppm")).read_bytes()
    magic, size, _maxval, samples = ppm.split(b"\n", 3)  # "P6", "width height", "255", samples
    assert magic == b"P6"
    width, height = map(int, size.split())
    return width, height, lambda x, y: tuple(samples[3 * (y * width + x):3 * (y * width + x) + 3])


def rendered_page(pdf_bytes, tmp_path, options=()):
    """Page 1 rendered by pdftoppm at 72 dpi: a function from display (x, y) to RGB."""
    return pdftoppm_rgb(pdf_bytes, tmp_path, options)[2]


def pdftoppm_gray(path, page=1, dpi=72):
    """(width, height, bytes) of one page rendered by pdftoppm in 8-bit gray; a pixel is a point
    at 72 dpi, rows from the top."""
    pgm = subprocess.run(["pdftoppm", "-gray", "-r", str(dpi), "-f", str(page), "-l", str(page),
                          str(path)], check=True, capture_output=True).stdout
    magic, width, height, _, data = pgm.split(maxsplit=4)
    assert magic == b"P5"
    return int(width), int(height), data


def qpdf_uncompressed(path, out_path):
    """Every stream of the file decoded and every object out of object streams, as qpdf writes
    them (QDF form)."""
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decode-level=all", str(path),
                    str(out_path)], check=True, capture_output=True)
    return out_path.read_bytes()


_PYMUPDF_READER = r"""
import json, sys
import pymupdf
pymupdf.TOOLS.mupdf_display_errors(False)
doc = pymupdf.open(sys.argv[1])
pages = []
for page in doc:
    words = [(w[4], w[0], w[1], w[2], w[3]) for w in page.get_text("words")]
    blocks = [b[4] for b in page.get_text("blocks", sort=True) if b[6] == 0]
    pages.append({"text": page.get_text(), "words": words, "rect": list(page.rect),
                  "rotation": page.rotation, "sorted_blocks": blocks})
with open(sys.argv[2], "w", encoding="utf-8") as out:
    json.dump({"page_count": doc.page_count, "pages": pages}, out)
"""


def pymupdf_read(path, tmp_path):
    """What PyMuPDF (MuPDF) reads of the file, in a child process so that neither library's
    state reaches the other: {"page_count", "pages": [{"text", "words": [(word, x0, y0, x1, y1)],
    "rect", "rotation", "sorted_blocks": [text of each text block, sorted]}]}, words and rects in
    display space. The child hands its result back through a file."""
    import json
    import sys
    out = tmp_path / "pymupdf_read.json"
    subprocess.run([sys.executable, "-c", _PYMUPDF_READER, str(path), str(out)], check=True,
                   capture_output=True, timeout=120)
    return json.loads(out.read_text(encoding="utf-8"))


def pymupdf_text(pdf_bytes, tmp_path):
    """The text PyMuPDF reads from every page of the file, pages joined by form feeds."""
    path = tmp_path / "pymupdf_in.pdf"
    path.write_bytes(pdf_bytes)
    return "\f".join(page["text"] for page in pymupdf_read(path, tmp_path)["pages"])


_PYMUPDF_PIXELS = r"""
import base64, json, sys
import pymupdf
pymupdf.TOOLS.mupdf_display_errors(False)
doc = pymupdf.open(sys.argv[1])
def rgb(pixmap):
    if pixmap.alpha:
        pixmap = pymupdf.Pixmap(pixmap, 0)
    if pixmap.n != 3:
        pixmap = pymupdf.Pixmap(pymupdf.csRGB, pixmap)
    return [pixmap.width, pixmap.height, base64.b64encode(pixmap.samples).decode()]
images = [rgb(pymupdf.Pixmap(doc, xref)) for xref, *rest in doc[0].get_images()]
pngs = [rgb(pymupdf.Pixmap(base64.b64decode(uri.split(",", 1)[1])))
        for uri in json.loads(open(sys.argv[2]).read())]
with open(sys.argv[3], "w") as out:
    json.dump({"images": images, "pngs": pngs}, out)
"""


def pymupdf_pixels(path, data_uris, tmp_path):
    """PyMuPDF's RGB pixels of the images of the file's first page, in the order it lists them,
    and of the PNG data URIs given, each as (width, height, bytes), read in a child process."""
    import base64
    import json
    import sys
    uris = tmp_path / "pymupdf_uris.json"
    uris.write_text(json.dumps(data_uris))
    out = tmp_path / "pymupdf_pixels.json"
    subprocess.run([sys.executable, "-c", _PYMUPDF_PIXELS, str(path), str(uris), str(out)],
                   check=True, capture_output=True, timeout=120)
    read = json.loads(out.read_text())
    unpack = lambda items: [(w, h, base64.b64decode(samples)) for w, h, samples in items]
    return unpack(read["images"]), unpack(read["pngs"])


_MUPDF_GRAY = r"""
import sys, pymupdf
pymupdf.TOOLS.mupdf_display_errors(False)
page = pymupdf.open(sys.argv[1])[0]
pixmap = page.get_pixmap(dpi=int(sys.argv[3]), colorspace=pymupdf.csGRAY, alpha=False)
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d\n" % (pixmap.width, pixmap.height) + pixmap.samples)
"""


def renderers_gray(pdf_bytes, tmp_path, dpi=150):
    """Page 1 as pdftoppm (poppler) and PyMuPDF (MuPDF, in a child process) render it in 8-bit
    gray: {renderer: (width, height, bytes)}, rows from the top."""
    import sys
    path = tmp_path / "gray.pdf"
    path.write_bytes(pdf_bytes)
    out = tmp_path / "mupdf.gray"
    subprocess.run([sys.executable, "-c", _MUPDF_GRAY, str(path), str(out), str(dpi)],
                   check=True, capture_output=True, timeout=120)
    size, samples = out.read_bytes().split(b"\n", 1)
    width, height = map(int, size.split())
    return {"pdftoppm": pdftoppm_gray(path, dpi=dpi), "MuPDF": (width, height, samples)}


def changed_pixels(first, second, least_change=32):
    """How many pixels of two renderings by the same renderer differ by `least_change` or more
    (both as renderers_gray gives them)."""
    assert first[:2] == second[:2]
    return sum(1 for a, b in zip(first[2], second[2]) if abs(a - b) >= least_change)
