"""Pages per second and peak memory of the Document reads, beside pdftotext on the same files.

Run by `make bench` (PYTHONPATH=build/python). Each measurement runs in its own process so that its
peak resident size is its own: the Python reads report their VmHWM. pdftotext's peak is its
rusage, which on Linux starts from the high-water mark of the process that started it, so this
process stays small (the module is not imported here and the generated document is written by a
child); its own peak is printed as the floor below which pdftotext's figure cannot go. "open" is
the Python process with the module imported and the document opened, nothing read. "x pdftotext"
is the read's time per page over pdftotext's, measured in the same run (below 1: faster). "x
PyMuPDF" is the read's time over PyMuPDF's, in a process of its own measured right after it:
`page.get_text()` of every page beside get_text_plain and get_all_text, `page.get_text("dict")`
beside get_dict.
`--baseline DIR` measures the module found in DIR in the same run, beside this build's, and adds
"this/base", this build's time over the baseline's.

A child hands its figures back in a result file: the module prints diagnostic lines on standard
output, so that stream is not the benchmark's.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(ROOT / "bench"))
from real_documents_bench import module_builds  # noqa: E402

# Each measurement repeats its work until at least this long has passed.
MIN_SECONDS = 0.5
GENERATED_PAGES = 1000
LINES_PER_PAGE = 40

def each_page(read):
    """One page at a time, each result dropped before the next page is read."""
    def run(doc, n):
        for i in range(n):
            read(doc, i)
    return run


READS = {
    "open": None,
    "get_text_plain/page": each_page(lambda doc, i: doc.get_text_plain(i)),
    "get_dict/page": each_page(lambda doc, i: doc.get_dict(i)),
    "get_all_text": lambda doc, n: doc.get_all_text(),
    "get_all_dicts_json": lambda doc, n: doc.get_all_dicts_json(),
}


# PyMuPDF doing what a read does, by the read it stands beside.
PYMUPDF_READS = {"get_text_plain/page": "text", "get_dict/page": "dict", "get_all_text": "text"}


def run_pymupdf(kind, path, result_path):
    """Child: opens `path` with PyMuPDF and reads every page until MIN_SECONDS have passed."""
    import pymupdf
    pymupdf.TOOLS.mupdf_display_errors(False)
    option = () if kind == "text" else ("dict",)
    doc = pymupdf.open(str(path))
    count = doc.page_count
    pages, start = 0, time.perf_counter()
    while True:
        for i in range(count):
            doc[i].get_text(*option)
        pages += count
        if time.perf_counter() - start >= MIN_SECONDS:
            break
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{count} {pages} {seconds} {own_peak_mib()}\n")


def measure_pymupdf(kind, path, result_path):
    """Pages per second of PyMuPDF's read `kind`; None without PyMuPDF."""
    result_path.unlink(missing_ok=True)
    try:
        child_measure([sys.executable, __file__, "--pymupdf", kind, str(path), str(result_path)])
    except RuntimeError:
        return None
    _, pages, seconds, _ = result_path.read_text().split()
    return int(pages) / float(seconds)


def generated_document(path):
    from fixture_pdf import simple_pdf
    words = b"The quick brown fox jumps over the lazy dog while the reader counts pages"
    pages = []
    for p in range(GENERATED_PAGES):
        lines = b"".join(b"BT /F1 10 Tf 50 %d Td (%d: %s) Tj ET\n" % (760 - 18 * k, p, words)
                         for k in range(LINES_PER_PAGE))
        pages.append(lines)
    path.write_bytes(simple_pdf(pages))
    return path


def own_peak_mib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM")) / 1024.0


def run_one(read, path, result_path):
    """Child: opens `path`, repeats the read, writes pages, seconds and peak to `result_path`."""
    import pellura_core
    doc = pellura_core.Document(str(path))
    count = doc.page_count()
    work = READS[read]
    pages, start = 0, time.perf_counter()
    if work is not None:
        while True:
            work(doc, count)
            pages += count
            if time.perf_counter() - start >= MIN_SECONDS:
                break
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{count} {pages} {seconds} {own_peak_mib()}\n")


def child_measure(argv, env=None):
    """Runs argv to its end, its standard output discarded; returns its peak resident size in MiB."""
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{argv} failed")
    return usage.ru_maxrss / 1024.0


def measure_read(read, path, result_path, module_dir):
    """Page count, pages per second (None for "open") and peak MiB of one read."""
    result_path.unlink(missing_ok=True)
    child_measure([sys.executable, __file__, "--one", read, str(path), str(result_path)],
                  dict(os.environ, PYTHONPATH=str(module_dir)))
    count, pages, seconds, peak = result_path.read_text().split()
    rate = int(pages) / float(seconds) if int(pages) else None
    return int(count), rate, float(peak)


def measure_pdftotext(path, page_count):
    if shutil.which("pdftotext") is None:
        return None, None
    pages, peak, start = 0, 0.0, time.perf_counter()
    while True:
        run_peak = child_measure(["pdftotext", "-q", str(path), os.devnull])
        peak = max(peak, run_peak)
        pages += page_count
        if time.perf_counter() - start >= MIN_SECONDS:
            break
    return pages / (time.perf_counter() - start), peak


def cells(rate, peak, peer_rate):
    rate_text = f"{rate:10.0f}" if rate else f"{'-':>10}"
    peak_text = f"{peak:9.1f}" if peak else f"{'-':>9}"
    ratio_text = f"{peer_rate / rate:12.3g}" if rate and peer_rate else f"{'-':>12}"
    return f" {rate_text} {peak_text} {ratio_text}"


def pymupdf_cell(rate, pymupdf_rate):
    return f" {pymupdf_rate / rate:9.3g}" if rate and pymupdf_rate else f" {'-':>9}"


def main(baseline):
    builds = module_builds(baseline)
    # The module is not imported here: children inherit this process's high-water mark.
    with tempfile.TemporaryDirectory() as tmp:
        generated = pathlib.Path(tmp) / f"generated_{GENERATED_PAGES}_pages.pdf"
        child_measure([sys.executable, __file__, "--generate", str(generated)])
        documents = [generated]
        documents += sorted((ROOT / "tests" / "data" / "pdf" / "real").glob("*.pdf"))
        documents += sorted((ROOT / "tests" / "data" / "producers").glob("*.pdf"))
        print(f"hardware threads: {os.cpu_count()}; each figure from at least {MIN_SECONDS} s of work; "
              f"pdftotext peak floor {own_peak_mib():.1f} MiB")
        header = f"{'document':34} {'pages':>5}  {'read':22}" + "".join(
            f" {name + ' p/s':>10} {name + ' MiB':>9} {'x pdftotext':>12} {'x PyMuPDF':>9}"
            for name, _ in builds)
        if len(builds) > 1:
            header += f" {'this/base':>9}"
        print(header)
        print("-" * len(header))
        result = pathlib.Path(tmp) / "result"
        for path in documents:
            count, _, _ = measure_read("open", path, result, builds[0][1])
            peer_rate, peer_peak = measure_pdftotext(path, count)
            for read in READS:
                figures = [measure_read(read, path, result, module_dir)[1:]
                           for _, module_dir in builds]
                kind = PYMUPDF_READS.get(read)
                pymupdf_rate = measure_pymupdf(kind, path, result) if kind else None
                row = "".join(cells(rate, peak, peer_rate) + pymupdf_cell(rate, pymupdf_rate)
                              for rate, peak in figures)
                if len(figures) > 1:
                    this, base = figures[0][0], figures[1][0]
                    row += f" {base / this:9.2f}" if this and base else f" {'-':>9}"
                print(f"{path.name[:34]:34} {count:5}  {read:22}{row}", flush=True)
            print(f"{path.name[:34]:34} {count:5}  {'pdftotext':22}"
                  f"{cells(peer_rate, peer_peak, None)}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--one":
        run_one(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "--pymupdf":
        run_pymupdf(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "--generate":
        generated_document(pathlib.Path(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
