"""Written PDFs read back by independent tools: qpdf checks the file, pdftotext reads its text."""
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
