"""Time of text insertion on large real manuals: one line of text on every page, and on the
first page only, with the built-in fonts; the whole call, from the opening of the document to
the complete file in memory.

Run by `make bench` (PYTHONPATH=build/python). The manuals are those of real_documents_bench.py,
fetched into the same cache. Each figure is the best of REPEATS calls, each in a process of its
own (the font set is loaded by a call before the timed one); the child hands its time back in a
result file, as the module writes diagnostics on standard output. The peer, measured in the same
run and the same way, is PyMuPDF doing the same work: the manual opened, the same line inserted
on the same pages (`page.insert_text`, in its built-in Helvetica) and the document saved whole
(`doc.tobytes()`); "x pymupdf" is the insertion's time over PyMuPDF's (below 1: faster).
`--baseline DIR` measures the module found in DIR in the same run, beside this build's, and adds
"this/base", this build's time over the baseline's.
"""
import json
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from child_timing import chosen_pages, run_pymupdf_bench  # noqa: E402

REPEATS = 5
# Latin text with accents given precomposed (NFC) and decomposed (NFD).
TEXTS = {"nfc": "Crème brûlée à Zürich, page %d",
         "nfd": "Cre\u0300me bru\u0302le\u0301e a\u0300 Zu\u0308rich, page %d"}
RECT = [72, 40, 400, 64]
COLOR = [200, 0, 0]
SIZE = 12


def request(count, pages, text):
    return json.dumps({str(p): [{"text": TEXTS[text] % p, "rect": RECT, "color": COLOR,
                                 "size": SIZE}] for p in chosen_pages(count, pages)})


def run_one(path, pages, text, result_path):
    """Child: one warm-up insertion (loads the fonts), then the timed one."""
    import pellura_core
    count = pellura_core.Document(path).page_count()
    pellura_core.Document(path).insert_text_to_pages_json(request(1, "first", text))
    body = request(count, pages, text)
    start = time.perf_counter()
    out = pellura_core.Document(path).insert_text_to_pages_json(body)
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


def run_pymupdf(path, pages, text, result_path):
    """Child: PyMuPDF opens the manual, inserts the line on the same pages and saves it whole."""
    import pymupdf
    start = time.perf_counter()
    doc = pymupdf.open(path)
    # The line's baseline where this module's lands in the same box.
    point = (RECT[0], RECT[1] + (RECT[3] - RECT[1] + SIZE * 0.8) / 2)
    for p in chosen_pages(doc.page_count, pages):
        doc[p].insert_text(point, TEXTS[text] % p, fontsize=SIZE,
                           color=tuple(c / 255 for c in COLOR))
    out = doc.tobytes()
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


if __name__ == "__main__":
    # Arguments: none, "--baseline" DIR, or a child's (see run_pymupdf_bench).
    run_pymupdf_bench(__file__, "text insertion", ["pages", "text"],
                      lambda manuals: [[str(path), pages, text] for path in manuals
                                       for pages in ("every", "first") for text in TEXTS],
                      run_one, run_pymupdf, REPEATS)
