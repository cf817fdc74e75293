"""Time of redaction on large real manuals: one rectangle on every page, and on the first page
only; the whole call, from the opening of the document to the complete file in memory.

Run by `make bench` (PYTHONPATH=build/python). The manuals are those of real_documents_bench.py,
fetched into the same cache. Each figure is the best of REPEATS calls, each in a process of its
own; the child hands its time back in a result file, as the module writes diagnostics on standard
output. The peer, measured in the same run and the same way, is PyMuPDF doing the same work: the
manual opened, a redaction annotation added on the same rectangle of the same pages and applied
to text only (images and drawings kept, as this module keeps them), and the document saved whole
(`doc.tobytes()`); "x pymupdf" is the redaction's time over PyMuPDF's (below 1: faster).
`--baseline DIR` measures the module found in DIR in the same run, beside this build's, and adds
"this/base", this build's time over the baseline's.
"""
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from child_timing import chosen_pages, run_pymupdf_bench  # noqa: E402

REPEATS = 5
# Display space, as both libraries take it: a block of the text column near the top of a page.
RECT = [72, 72, 300, 200]


def run_one(path, pages, result_path):
    import pellura_core
    start = time.perf_counter()
    doc = pellura_core.Document(path)
    out = doc.redact_pages_bytes({p: [RECT] for p in chosen_pages(doc.page_count(), pages)})
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


def run_pymupdf(path, pages, result_path):
    import pymupdf
    start = time.perf_counter()
    doc = pymupdf.open(path)
    for p in chosen_pages(doc.page_count, pages):
        page = doc[p]
        page.add_redact_annot(pymupdf.Rect(*RECT))
        page.apply_redactions(images=pymupdf.PDF_REDACT_IMAGE_NONE,
                              graphics=pymupdf.PDF_REDACT_LINE_ART_NONE)
    out = doc.tobytes()
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


if __name__ == "__main__":
    # Arguments: none, "--baseline" DIR, or a child's (see run_pymupdf_bench).
    run_pymupdf_bench(__file__, "redaction of one rectangle", ["pages"],
                      lambda manuals: [[str(path), pages] for path in manuals
                                       for pages in ("every", "first")],
                      run_one, run_pymupdf, REPEATS)
