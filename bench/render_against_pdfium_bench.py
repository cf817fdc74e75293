"""Document.render_page beside pdfium called directly, on the first pages of the bench manuals.

Run by `make bench` (PYTHONPATH=build/python). The manuals are those real_documents_bench.py
caches (PELLURA_BENCH_CACHE, default /var/cache/pellura-bench): every PDF of the octave, gnuplot
and asymptote documentation folders; without them the benchmark says so and skips.

For each of the first PAGES pages of each manual, at scales 1 and 2, the best of ROUNDS calls:
- pdfium: the library the module ships, loaded into this process through ctypes, on a document
  loaded once: the page loaded, a bitmap made and filled white, the page rendered with its
  annotations, its pixels copied out into a bytes object, both freed;
- module: `Document.render_page(i, scale)` on a Document opened once (its pdfium document loaded
  by an earlier call in pdfium's worker), the bytes object of RGBA samples included.
The rows give the medians over the pages and the median of the per-page ratios module / pdfium,
of the best wall time, then of the CPU time of the ROUNDS calls (for the module, this process's
and its pdfium worker's, which a loaded machine moves less than the wall time).
Both run in this process, one after the other per page, so they share the machine's load.
The last rows render the first PAGES pages at scale 1 of THREADS Documents, each opened by the
thread that renders it, on one thread (one after the other) and then on THREADS threads at once,
the best of ROUNDS_THREADS rounds each, and give the speed-up: first of the first THREADS manuals
(whose work differs: the largest document's share of the one-thread time bounds the speed-up, as
the row says), then of THREADS Documents of one manual, for three manuals (equal work on every
thread). Beside each of these, the same work in THREADS processes of their own started together
(each with its own Document and pdfium worker, the file read once before): the one-thread time
over the slowest process's time, the speed-up that work sharing nothing at all gets from this
machine's processors, which the threads' speed-up is to be read against.
"""
import ctypes
import os
import pathlib
import statistics
import sys
import threading
import time

import pellura_core
from child_timing import children_cpu, slowest_together, wait_for_start

CACHE = pathlib.Path(os.environ.get("PELLURA_BENCH_CACHE", "/var/cache/pellura-bench"))
FOLDERS = ["octave", "gnuplot", "asymptote"]
PAGES = 10
ROUNDS = 5
THREADS = 8
ROUNDS_THREADS = 3
EQUAL_WORK = ["gnuplot.pdf", "asymptote.pdf", "octave.pdf"]
FPDF_ANNOT = 0x01
FPDF_BGRA = 4


def manuals():
    docs = CACHE / "unpacked" / "usr" / "share" / "doc"
    return sorted(p for folder in FOLDERS for p in (docs / folder).glob("*.pdf"))


def shipped_pdfium():
    path = pathlib.Path(pellura_core.__file__).resolve().parent / "pellura_core.libs" / "libpdfium.so"
    lib = ctypes.CDLL(str(path))
    lib.FPDF_LoadMemDocument64.restype = ctypes.c_void_p
    lib.FPDF_LoadMemDocument64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
    lib.FPDF_LoadPage.restype = ctypes.c_void_p
    lib.FPDF_LoadPage.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.FPDF_ClosePage.argtypes = [ctypes.c_void_p]
    lib.FPDF_CloseDocument.argtypes = [ctypes.c_void_p]
    lib.FPDF_GetPageWidthF.restype = ctypes.c_float
    lib.FPDF_GetPageWidthF.argtypes = [ctypes.c_void_p]
    lib.FPDF_GetPageHeightF.restype = ctypes.c_float
    lib.FPDF_GetPageHeightF.argtypes = [ctypes.c_void_p]
    lib.FPDFBitmap_CreateEx.restype = ctypes.c_void_p
    lib.FPDFBitmap_CreateEx.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                        ctypes.c_int]
    lib.FPDFBitmap_FillRect.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_ulong]
    lib.FPDF_RenderPageBitmap.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int]
    lib.FPDFBitmap_Destroy.argtypes = [ctypes.c_void_p]
    lib.FPDFBitmap_GetBuffer.restype = ctypes.c_void_p
    lib.FPDFBitmap_GetBuffer.argtypes = [ctypes.c_void_p]
    lib.FPDF_InitLibrary()
    return lib


def raw_render(lib, document, index, scale):
    page = lib.FPDF_LoadPage(document, index)
    width = max(1, round(scale * lib.FPDF_GetPageWidthF(page)))
    height = max(1, round(scale * lib.FPDF_GetPageHeightF(page)))
    bitmap = lib.FPDFBitmap_CreateEx(width, height, FPDF_BGRA, None, 0)
    lib.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF)
    lib.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, FPDF_ANNOT)
    ctypes.string_at(lib.FPDFBitmap_GetBuffer(bitmap), width * height * 4)
    lib.FPDFBitmap_Destroy(bitmap)
    lib.FPDF_ClosePage(page)


def best_of(work):
    best = float("inf")
    for _ in range(ROUNDS):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    paths = manuals()
    if not paths:
        print(f"render against pdfium: no manuals under {CACHE}; skipped")
        return
    lib = shipped_pdfium()
    rows = {1.0: [], 2.0: []}
    for path in paths:
        data = path.read_bytes()
        doc = pellura_core.Document(data)
        document = lib.FPDF_LoadMemDocument64(data, len(data), None)
        doc.render_page(0)
        for index in range(min(PAGES, doc.page_count())):
            for scale, row in rows.items():
                cpu = time.process_time()
                raw = best_of(lambda: raw_render(lib, document, index, scale))
                raw_cpu = time.process_time() - cpu
                cpu = time.process_time() + children_cpu()
                module = best_of(lambda: doc.render_page(index, scale))
                module_cpu = time.process_time() + children_cpu() - cpu
                row.append((raw, module, raw_cpu, module_cpu))
        lib.FPDF_CloseDocument(document)
    print(f"render_page beside pdfium called directly: first {PAGES} pages of {len(paths)} "
          f"manuals, best of {ROUNDS} calls per page")
    for scale, row in rows.items():
        raw = statistics.median(r[0] for r in row) * 1000
        module = statistics.median(r[1] for r in row) * 1000
        ratio = statistics.median(r[1] / r[0] for r in row)
        worst = max(r[1] / r[0] for r in row)
        print(f"  scale {scale:g}: pdfium {raw:.2f} ms, render_page {module:.2f} ms (median over "
              f"{len(row)} pages); ratio median {ratio:.2f}x, largest {worst:.2f}x")
        raw_cpu = statistics.median(r[2] for r in row) * 1000 / ROUNDS
        module_cpu = statistics.median(r[3] for r in row) * 1000 / ROUNDS
        cpu_ratio = statistics.median(r[3] / r[2] for r in row if r[2] > 0)
        print(f"           CPU per call: pdfium {raw_cpu:.2f} ms, render_page {module_cpu:.2f} ms "
              f"(with its worker's); ratio median {cpu_ratio:.2f}x")
    threads_row(paths)


def render_pages(path, times=None, slot=0):
    start = time.perf_counter()
    doc = pellura_core.Document(str(path))
    for index in range(min(PAGES, doc.page_count())):
        doc.render_page(index, 1.0)
    if times is not None:
        times[slot] = time.perf_counter() - start


def one_thread(chosen):
    """The time of rendering every document of `chosen` in turn, and each document's."""
    times = [0.0] * len(chosen)
    start = time.perf_counter()
    for slot, path in enumerate(chosen):
        render_pages(path, times, slot)
    return time.perf_counter() - start, times


def on_threads(chosen):
    threads = [threading.Thread(target=render_pages, args=(path,)) for path in chosen]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def speed_up(chosen):
    """The best of ROUNDS_THREADS times on one thread and on len(chosen) threads, and the
    documents' times of the best one-thread round."""
    # Once on the threads first, so that as many workers are running and the files are in the
    # page cache: the timed passes measure rendering, not starting worker processes.
    on_threads(chosen)
    one, many, each = float("inf"), float("inf"), []
    for _ in range(ROUNDS_THREADS):
        took, times = one_thread(chosen)
        if took < one:
            one, each = took, times
        many = min(many, on_threads(chosen))
    return one, many, each


def process_child(path, result, ready, go):
    """One process's share of the processes row: its worker started and the file read, it waits
    for the others, then does one document's work."""
    render_pages(path)
    wait_for_start(ready, go)
    times = [0.0]
    render_pages(path, times)
    pathlib.Path(result).write_text(f"{times[0]}\n")


def on_processes(chosen):
    """The best of ROUNDS_THREADS rounds of the slowest of len(chosen) processes, each doing one
    document's work at the same moment."""
    commands = [[sys.executable, __file__, "--process", str(path)] for path in chosen]
    return min(slowest_together(commands) for _ in range(ROUNDS_THREADS))


def threads_row(paths):
    chosen = (paths * THREADS)[:THREADS]
    one, many, each = speed_up(chosen)
    largest = max(each)
    print(f"  {THREADS} documents, first {PAGES} pages at scale 1: one thread {one * 1000:.0f} ms, "
          f"{THREADS} threads {many * 1000:.0f} ms; {one / many:.1f}x on {os.cpu_count()} "
          f"processors; its largest document takes {largest / one:.0%} of the one-thread time "
          f"(at most {one / largest:.1f}x)")
    print(f"  {THREADS} Documents of one manual, one per thread, first {PAGES} pages at scale 1 "
          f"(equal work on every thread):")
    for name in EQUAL_WORK:
        found = [path for path in paths if path.name == name]
        if not found:
            continue
        one, many, _ = speed_up(found * THREADS)
        apart = on_processes(found * THREADS)
        print(f"    {name:14} one thread {one * 1000:4.0f} ms, {THREADS} threads "
              f"{many * 1000:4.0f} ms; {one / many:.1f}x ({THREADS} processes {apart * 1000:4.0f} ms;"
              f" {one / apart:.1f}x)")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--process"]:
        process_child(pathlib.Path(sys.argv[2]), *sys.argv[3:6])
    else:
        main()
