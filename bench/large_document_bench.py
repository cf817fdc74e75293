"""A generated document of 100,000 pages (each its own Flate content stream of 40 short lines of
text): opening it and reading all its text, beside PyMuPDF in the same run.

Figures, each from a child process of its own that hands them back through a result file (the
module prints diagnostics on standard output): the time to open the file and the resident size
right after opening (VmRSS, the file's copy or mapping included) against the file's size, whole and
less what the process held before the call (the interpreter with the module imported), and for
get_all_text its time, the text's size and the peak resident size of the process (VmHWM) against
twice the text plus the file. PyMuPDF opens the same file (its time and resident size beside) and
reads every page's `get_text()` (time and peak beside get_all_text). Goals: opening within 5x
PyMuPDF's time, the size after opening within 1.3x the file's, the peak of get_all_text within
twice the text plus the file. `--baseline DIR` adds the module in DIR, measured the same way.
Usage: large_document_bench.py [--baseline DIR] [pages]
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))

from streamed_pdf import streamed_pdf  # noqa: E402

PAGES = 100_000
LINES_PER_PAGE = 40


def write_document(path, pages):
    """Catalog, one flat page tree, one Helvetica font, then per page its page object and its
    content stream."""
    first_page = 4
    with streamed_pdf(path) as obj:
        obj(b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(pages))
        obj(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
        obj(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        for p in range(pages):
            obj(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                % (first_page + 2 * p + 1))
            lines = b"".join(b"(Page %d, line %d: the quick brown fox jumps) Tj T*\n" % (p + 1, k + 1)
                             for k in range(LINES_PER_PAGE))
            content = zlib.compress(b"BT /F1 10 Tf 12 TL 50 760 Td\n" + lines + b"ET\n", 6)
            obj(b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream"
                % (len(content), content))


def status_mib(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field)) / 1024.0


def child(kind, path, result):
    """One measurement; writes "seconds MiB count MiB-before" to `result`."""
    if kind == "--open":
        import pellura_core
        before = status_mib("VmRSS")
        start = time.perf_counter()
        doc = pellura_core.Document(path)
        seconds = time.perf_counter() - start
        figures = (seconds, status_mib("VmRSS"), doc.page_count(), before)
    elif kind == "--all-text":
        import pellura_core
        doc = pellura_core.Document(path)
        before = status_mib("VmRSS")
        start = time.perf_counter()
        text = doc.get_all_text()
        seconds = time.perf_counter() - start
        # The peak is read before the text is encoded to count its bytes: the copy is the
        # benchmark's, not the call's.
        peak = status_mib("VmHWM")
        figures = (seconds, peak, len(text.encode()), before)
    elif kind == "--pymupdf-open":
        import pymupdf
        before = status_mib("VmRSS")
        start = time.perf_counter()
        doc = pymupdf.open(path)
        seconds = time.perf_counter() - start
        figures = (seconds, status_mib("VmRSS"), doc.page_count, before)
    else:
        import pymupdf
        doc = pymupdf.open(path)
        start = time.perf_counter()
        size = sum(len(page.get_text().encode()) for page in doc)
        seconds = time.perf_counter() - start
        figures = (seconds, status_mib("VmHWM"), size, 0)
    pathlib.Path(result).write_text(" ".join(str(f) for f in figures) + "\n")


def measure(kind, path, module_dir):
    with tempfile.TemporaryDirectory() as tmp:
        result = pathlib.Path(tmp) / "result"
        subprocess.run([sys.executable, __file__, kind, str(path), str(result)], check=True,
                       env=dict(os.environ, PYTHONPATH=str(module_dir)), stdout=subprocess.DEVNULL)
        seconds, mib, count, before = result.read_text().split()
        return float(seconds), float(mib), int(count), float(before)


def main(argv):
    from real_documents_bench import module_builds
    baseline = None
    if argv[:1] == ["--baseline"]:
        baseline, argv = argv[1], argv[2:]
    pages = int(argv[0]) if argv else PAGES
    builds = module_builds(baseline)
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / f"pages_{pages}.pdf"
        write_document(path, pages)
        file_mib = path.stat().st_size / 2**20
        print(f"{pages} pages of {LINES_PER_PAGE} lines, file {file_mib:.1f} MiB")
        peer_open, peer_open_mib, _, peer_before = measure("--pymupdf-open", path, builds[0][1])
        peer_text, peer_text_mib, _, _ = measure("--pymupdf-text", path, builds[0][1])
        print(f"{'PyMuPDF':10} open {peer_open:7.3f} s, {peer_open_mib:7.1f} MiB after "
              f"({peer_open_mib - peer_before:.1f} added); "
              f"every page's get_text {peer_text:7.2f} s, peak {peer_text_mib:7.1f} MiB")
        for name, module_dir in builds:
            seconds, mib, _, before = measure("--open", path, module_dir)
            added = mib - before
            print(f"{name:10} open {seconds:7.3f} s ({seconds / peer_open:5.2f}x PyMuPDF, goal 5), "
                  f"{mib:7.1f} MiB after ({mib / file_mib:5.2f}x the file), {added:.1f} added by "
                  f"the call ({added / file_mib:5.2f}x the file, goal 1.3)", flush=True)
            seconds, mib, text, _ = measure("--all-text", path, module_dir)
            text_mib = text / 2**20
            print(f"{name:10} get_all_text {seconds:7.2f} s ({seconds / peer_text:5.2f}x PyMuPDF), "
                  f"text {text_mib:.1f} MiB, peak {mib:7.1f} MiB "
                  f"({mib / (2 * text_mib + file_mib):5.2f}x twice the text plus the file, goal 1)",
                  flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1].startswith("--") and sys.argv[1] != "--baseline":
        child(*sys.argv[1:])
    else:
        main(sys.argv[1:])
