"""Peak memory of calls on huge documents: opening and inserting one line on page 0 of a file of
10^6 pages (and of 20,000 pages), the drawings and the rendering of one page of 10^7 operators,
the drawings of a page of as many paths as are listed, and of pages of many strokes under one
long dash array.

Each call runs in a child process of its own (under an address-space cap, so that a regression
cannot take the machine's memory); its peak resident size comes from the system's accounting of
the child, never from the child's output. pdfium's calls run in worker processes the child
starts: this process adopts them when the child ends (it is their subreaper), and the largest
worker's peak is given beside the child's ("worker"). Beside each call, in the same run and the
same way, a peer does the like work on the same file: qpdf counting the pages (it reads the whole
file) for the openings and the rectangle, PyMuPDF opening the file, inserting the line on page 0
and saving the file whole for the insertion of a line (which writes the file whole too, to a file
as PyMuPDF does), and pdftoppm rendering the page at 72 dpi for the drawings and the render;
"x time" and "x MiB" are the call's figures over the peer's ("x MiB" counts the child's peak and
its worker's together). The times are those of the whole child process, except for the line's
insertion, whose two children time the call alone (without the start of the interpreter and the
import of the module, which the floor row shows). Usage:
huge_document_memory_bench.py [pages] [operators]
"""
import ctypes
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from streamed_pdf import streamed_pdf

ARGUMENTS = sys.argv[3:] if sys.argv[1:2] == ["--write-files"] else sys.argv[1:]
PAGES = int(ARGUMENTS[0]) if len(ARGUMENTS) > 0 else 1_000_000
OPERATORS = int(ARGUMENTS[1]) if len(ARGUMENTS) > 1 else 10_000_000
CHILD_ADDRESS_SPACE = 16 << 30
# A long document of the size users edit, beside the huge one.
LONG_PAGES = 20_000
# (strokes, dash array elements): within the dash budget, and beyond it.
DASHED = ((10_000, 10_000), (12_000, 12_000))


def write_many_pages(path, pages):
    """Every page shares one resources dictionary and one content stream."""
    first_page = 5
    with streamed_pdf(path) as obj:
        obj(b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(pages))
        obj(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages))
        obj(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        content = b"BT /F1 12 Tf 72 700 Td (A page of a long document) Tj ET"
        obj(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
        for _ in range(pages):
            obj(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                b"/Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>")


def write_many_operators(path, operators):
    """One page of short stroked lines, three operators each."""
    write_one_page(path, b"10 10 m 20 20 l S\n" * (operators // 3))


def write_dashed_strokes(path, paths, elements):
    """One page of `paths` short stroked lines under one dash array of `elements` numbers."""
    write_one_page(path, b"[" + b"1 " * elements + b"] 0 d\n" + b"10 10 m 20 20 l S\n" * paths)


def write_one_page(path, content):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    with open(path, "wb") as out:
        out.write(b"%PDF-1.7\n")
        offsets = []
        for number, body in enumerate(objects, start=1):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n%s\nendobj\n" % (number, body))
        xref = out.tell()
        out.write(b"xref\n0 5\n0000000000 65535 f \n")
        out.write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets))
        out.write(b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)


PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Makes this process the parent of the processes its children leave behind (pdfium's workers
    outlive the child by the moment they take to see it gone), so that their use is counted."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def reap_orphans():
    """The largest peak resident size (MiB) of the processes left behind, once all have ended."""
    largest = 0
    while True:
        try:
            _, _, usage = os.wait4(-1, 0)
        except ChildProcessError:
            return largest / 1024
        largest = max(largest, usage.ru_maxrss)


def run_capped(argv, seconds_file=None):
    """Runs argv under the address-space cap, its output discarded: (peak MiB, seconds, outcome,
    the largest peak MiB of the processes it started). The seconds are those the child wrote into
    `seconds_file` when it did, else the whole run's."""
    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE))

    start = time.perf_counter()
    try:
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=cap)
    except OSError as error:
        return None, None, f"not run ({error.strerror})", 0
    _, status, usage = os.wait4(child.pid, 0)
    workers = reap_orphans()
    child.returncode = os.waitstatus_to_exitcode(status)
    error = child.stderr.read().decode(errors="replace").strip().splitlines()[-1:]
    outcome = "ok" if child.returncode == 0 else f"exit {child.returncode} {error}"
    seconds = time.perf_counter() - start
    if seconds_file and seconds_file.exists():
        seconds = float(seconds_file.read_text())
        seconds_file.unlink()
    return usage.ru_maxrss / 1024, seconds, outcome, workers


def module_code(code, folder, module="pellura_core"):
    """The argv of a child that runs `code` with `module` imported."""
    script = folder / f"child_{abs(hash(code))}.py"
    script.write_text(f"import {module}\n" + code)
    return [sys.executable, str(script)]


def timed_code(code, folder, module="pellura_core"):
    """(argv, seconds file) of a child that runs `code` with `module` imported and writes the
    seconds `code` took into the file: the interpreter's start and the import are left out."""
    seconds_file = folder / f"child_{abs(hash(code))}.seconds"
    timed = (f"import time\n_start = time.perf_counter()\n{code}\n"
             f"open({str(seconds_file)!r}, 'w').write(str(time.perf_counter() - _start))\n")
    return module_code(timed, folder, module), seconds_file


LINE_REQUEST = '{"0": [{"text": "One line", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}'


def insert_line(path, folder):
    """This module's insertion of one line on page 0, written to a file."""
    return (f"open({str(folder / 'inserted.pdf')!r}, 'wb').write(pellura_core.Document("
            f"{str(path)!r}).insert_text_to_pages_json({LINE_REQUEST!r}))")


def pymupdf_insert(path, folder):
    """PyMuPDF opening the file, inserting the same line on page 0 (its baseline where this
    module's lands) and saving the file whole."""
    code = (f"doc = pymupdf.open({str(path)!r})\n"
            f"doc[0].insert_text((72, 90), 'One line', fontsize=12)\n"
            f"doc.save({str(folder / 'pymupdf.pdf')!r})")
    return ("PyMuPDF insert and save", *timed_code(code, folder, "pymupdf"))


def qpdf_pages(path):
    return ("qpdf --show-npages", ["qpdf", "--show-npages", str(path)])


def pdftoppm_page(path, folder):
    return ("pdftoppm -r 72", ["pdftoppm", "-r", "72", "-f", "1", "-l", "1", str(path),
                               str(folder / "page")])


def peak_of(label, code, folder, peer=None):
    """Runs `code` in a child with the module importable, and the peer's command the same way;
    prints both peaks and times and their ratios. A peer that times itself (label, argv and
    seconds file) is measured against the time `code` takes, its import left out as well."""
    seconds_file = None
    if peer and len(peer) == 3:
        argv, seconds_file = timed_code(code, folder)
    else:
        argv = module_code(code, folder)
    peak, seconds, outcome, workers = run_capped(argv, seconds_file)
    worker = f"  worker {workers:7.1f} MiB" if workers else ""
    ratios = ""
    if peer:
        peer_label, peer_argv, *peer_seconds_file = peer
        peer_peak, peer_seconds, peer_outcome, _ = run_capped(peer_argv, *peer_seconds_file)
        if peer_outcome == "ok":
            ratios = (f"  x time {seconds / peer_seconds:6.2f}  "
                      f"x MiB {(peak + workers) / peer_peak:6.2f}"
                      f"  ({peer_label}: {peer_peak:.1f} MiB, {peer_seconds:.2f} s)")
        else:
            ratios = f"  ({peer_label}: {peer_outcome})"
    print(f"{label:<44} peak {peak:9.1f} MiB{worker}  {seconds:7.2f} s  {outcome}{ratios}",
          flush=True)


def write_files(folder):
    write_many_pages(folder / "many_pages.pdf", PAGES)
    write_many_pages(folder / "long.pdf", LONG_PAGES)
    write_many_operators(folder / "many_operators.pdf", OPERATORS)
    # The most paths whose drawings are still listed (kDrawingsMaxPathsPerPage).
    write_many_operators(folder / "most_paths.pdf", 3 * (1 << 20))
    for paths, elements in DASHED:
        write_dashed_strokes(folder / f"dashed_{paths}.pdf", paths, elements)


def main():
    adopt_orphans()
    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        # Written by a child: the peak a child reports starts from this process's, which stays
        # small.
        subprocess.run([sys.executable, __file__, "--write-files", str(folder), str(PAGES),
                        str(OPERATORS)], check=True)
        many_pages = folder / "many_pages.pdf"
        many_operators = folder / "many_operators.pdf"
        most_paths = folder / "most_paths.pdf"
        print(f"{PAGES} pages: {many_pages.stat().st_size / 2**20:.1f} MiB; "
              f"{OPERATORS} operators: {many_operators.stat().st_size / 2**20:.1f} MiB")
        long_document = folder / "long.pdf"
        peak_of("floor (module imported)", "", folder)
        peak_of(f"open, {PAGES} pages", f"pellura_core.Document({str(many_pages)!r})", folder,
                qpdf_pages(many_pages))
        peak_of("open + insert one line on page 0", insert_line(many_pages, folder), folder,
                pymupdf_insert(many_pages, folder))
        peak_of(f"the same, {LONG_PAGES} pages", insert_line(long_document, folder), folder,
                pymupdf_insert(long_document, folder))
        peak_of(f"open + insert one rectangle on page 0",
                f"pellura_core.Document({str(many_pages)!r}).insert_rects_to_pages_json("
                f"'{{\"0\": [{{\"rect\": [10, 10, 50, 50], \"color\": [1, 0, 0]}}]}}')",
                folder, qpdf_pages(many_pages))
        peak_of(f"open, {OPERATORS} operators",
                f"pellura_core.Document({str(many_operators)!r})", folder,
                qpdf_pages(many_operators))
        peak_of(f"get_drawings, {OPERATORS} operators",
                f"pellura_core.Document({str(many_operators)!r}).get_drawings(0)", folder,
                pdftoppm_page(many_operators, folder))
        peak_of("get_drawings, 2^20 paths",
                f"pellura_core.Document({str(most_paths)!r}).get_drawings(0)", folder,
                pdftoppm_page(most_paths, folder))
        for paths, elements in DASHED:
            dashed = folder / f"dashed_{paths}.pdf"
            peak_of(f"get_drawings, {paths} strokes x {elements} dashes",
                    f"pellura_core.Document({str(dashed)!r}).get_drawings(0)", folder,
                    pdftoppm_page(dashed, folder))
        peak_of(f"render_page, {OPERATORS} operators",
                f"pellura_core.Document({str(many_operators)!r}).render_page(0)", folder,
                pdftoppm_page(many_operators, folder))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--write-files":
        write_files(Path(sys.argv[2]))
    else:
        main()
