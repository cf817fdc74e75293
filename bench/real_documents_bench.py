"""Pages per second and peak memory of the Document reads on large real manuals, beside pdftotext.

Run by `make bench` (PYTHONPATH=build/python). The manuals come from Debian documentation packages
(`apt-get download` + `dpkg-deb -x`) into a cache outside the repository (PELLURA_BENCH_CACHE,
default /var/cache/pellura-bench); without network or apt the benchmark says so and skips.

Every figure comes from its own process, on a freshly opened document, so that the document's
caches start empty as they do for a caller's first read; "MiB" is the process's peak after the
first read:
- loop: one thread reading every page in turn (`get_text_plain`, `get_dict`, `get_json`); "joined"
  also joins the pages' JSON into the string `get_all_dicts_json` returns;
- pool: `get_all_text`, `get_all_dicts_json`;
- shared N / separate N: N Python threads reading the pages (page i by thread i mod N) of one
  shared Document, or each thread with a Document of its own.
"x pdftotext" is each read's time per page over pdftotext's on the same manual, measured in the
same run (below 1: faster). "x PyMuPDF" is the read's time over PyMuPDF's doing the same in one
Python thread, measured right after it the same way: `page.get_text()` of every page for
`get_text_plain` and for `get_all_text`, `page.get_text("dict")` for `get_dict`. `--baseline DIR`
measures the module found in DIR in the same run, beside this build's, and adds "this/base", this
build's time over the baseline's; `--render-only` runs the render rows alone.

Then page 1 of each manual is rendered at scale 1 (72 dpi): the first call on a freshly opened
Document (which loads the document into pdfium), later calls on the same Document, and pdftoppm
rendering that page in a process of its own (its start-up and its loading of the document
included). The first 44 pages of the first manual, cut out by qpdf, are rendered too: the same
page 1 in a small document, against which the large one's later calls are compared.

A child hands its figures back in a result file: the module prints diagnostic lines on standard
output, so that stream is not the benchmark's.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

CACHE = pathlib.Path(os.environ.get("PELLURA_BENCH_CACHE", "/var/cache/pellura-bench"))
# (package, the manual it carries as a path inside the package); the page reads are measured
# on the large ones.
MANUALS = [
    ("octave-doc", "usr/share/doc/octave/octave.pdf"),
    ("gnuplot-doc", "usr/share/doc/gnuplot/gnuplot.pdf"),
    ("asymptote-doc", "usr/share/doc/asymptote/asymptote.pdf"),
    ("octave-doc", "usr/share/doc/octave/liboctave.pdf"),
]
# Pages of the first manual cut out into a small document for the render comparison.
SMALL_CUT_PAGES = 44
# Each measurement repeats its work (on a new document each time) until this long has passed.
MIN_SECONDS = 1.0
THREADS = os.cpu_count() or 4


def fetch_manuals(manuals):
    """The manuals' paths; missing ones are fetched once into CACHE."""
    unpacked = CACHE / "unpacked"
    missing = sorted({p for p, rel in manuals if not (unpacked / rel).exists()})
    if missing:
        CACHE.mkdir(parents=True, exist_ok=True)
        try:
            subprocess.run(["apt-get", "download", *missing], cwd=CACHE, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            for deb in CACHE.glob("*.deb"):
                subprocess.run(["dpkg-deb", "-x", str(deb), str(unpacked)], check=True)
                deb.unlink()
        except (OSError, subprocess.SubprocessError) as error:
            print(f"real documents: could not fetch {', '.join(missing)} ({error}); skipped")
    return [unpacked / rel for _, rel in manuals if (unpacked / rel).exists()]


def own_peak_mib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM")) / 1024.0


def read_pages(doc, pages, read):
    for i in pages:
        read(doc, i)


def threaded(open_document, count, read, shared):
    """N threads over the pages; one Document for all of them or one each."""
    docs = [open_document()] * THREADS if shared else [open_document() for _ in range(THREADS)]
    threads = [threading.Thread(target=read_pages, args=(docs[t], range(t, count, THREADS), read))
               for t in range(THREADS)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


TEXT = lambda doc, i: doc.get_text_plain(i)
DICT = lambda doc, i: doc.get_dict(i)
JSON = lambda doc, i: doc.get_json(i)


def timed(work):
    def run(open_document, count):
        doc = open_document()
        start = time.perf_counter()
        work(doc, count)
        return time.perf_counter() - start
    return run


READS = {
    "get_text_plain loop": timed(lambda doc, n: read_pages(doc, range(n), TEXT)),
    "get_dict loop": timed(lambda doc, n: read_pages(doc, range(n), DICT)),
    "get_json loop": timed(lambda doc, n: read_pages(doc, range(n), JSON)),
    # The same string as the whole-document read, made by one thread from the page reads.
    "get_json loop joined": timed(
        lambda doc, n: "[" + ",".join([doc.get_json(i) for i in range(n)]) + "]"),
    "get_all_text": timed(lambda doc, n: doc.get_all_text()),
    "get_all_dicts_json": timed(lambda doc, n: doc.get_all_dicts_json()),
    f"get_text_plain shared {THREADS}": lambda o, n: threaded(o, n, TEXT, True),
    f"get_text_plain separate {THREADS}": lambda o, n: threaded(o, n, TEXT, False),
}


# PyMuPDF doing what a read does, by the read it stands beside.
PYMUPDF_READS = {"get_text_plain loop": "text", "get_dict loop": "dict", "get_all_text": "text"}
PYMUPDF_NAMES = {"text": "PyMuPDF get_text loop", "dict": "PyMuPDF get_text dict loop"}


def run_pymupdf(kind, path, result_path):
    """Child: PyMuPDF reading every page of freshly opened documents, as run_one repeats a read."""
    import pymupdf
    pymupdf.TOOLS.mupdf_display_errors(False)
    option = () if kind == "text" else ("dict",)
    pages, seconds, peak = 0, 0.0, None
    while seconds < MIN_SECONDS:
        doc = pymupdf.open(str(path))
        count = doc.page_count
        start = time.perf_counter()
        for i in range(count):
            doc[i].get_text(*option)
        seconds += time.perf_counter() - start
        pages += count
        peak = peak or own_peak_mib()
        doc.close()
    pathlib.Path(result_path).write_text(f"{pages} {seconds} {peak}\n")


def measure_pymupdf(kind, path):
    """Pages per second and peak MiB of PyMuPDF's read `kind`; None without PyMuPDF."""
    try:
        pages, seconds, peak = child_result([sys.executable, __file__, "--pymupdf", kind, str(path)])
    except RuntimeError:
        return None, None
    return int(pages) / float(seconds), float(peak)


def run_one(read, path, result_path):
    """Child: repeats the read on freshly opened documents; pages, seconds and peak to result_path."""
    import pellura_core
    open_document = lambda: pellura_core.Document(str(path))
    count = open_document().page_count()
    pages, seconds, peak = 0, 0.0, None
    while seconds < MIN_SECONDS:
        seconds += READS[read](open_document, count)
        pages += count
        # The peak of the first read: later ones only add the heap's fragmentation, and their
        # number differs with the speed.
        peak = peak or own_peak_mib()
    pathlib.Path(result_path).write_text(f"{pages} {seconds} {peak}\n")


def child(argv, env=None):
    """Runs argv to its end, its standard output discarded; its peak resident size in MiB."""
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{argv} failed")
    return usage.ru_maxrss / 1024.0


def child_result(argv, env=None):
    """Runs argv with a result file path appended; the words the child wrote there."""
    with tempfile.TemporaryDirectory() as tmp:
        result_path = pathlib.Path(tmp) / "result"
        child([*argv, str(result_path)], env)
        return result_path.read_text().split()


def measure(read, path, module_dir):
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    pages, seconds, peak = child_result([sys.executable, __file__, "--one", read, str(path)], env)
    return int(pages) / float(seconds), float(peak)


def measure_pdftotext(path, count):
    if shutil.which("pdftotext") is None:
        return None, None
    pages, peak, start = 0, 0.0, time.perf_counter()
    while time.perf_counter() - start < MIN_SECONDS:
        run_peak = child(["pdftotext", "-q", str(path), os.devnull])
        peak, pages = max(peak, run_peak), pages + count
    return pages / (time.perf_counter() - start), peak


def page_count(path):
    script = ("import pathlib, sys, pellura_core; "
              "pathlib.Path(sys.argv[2]).write_text(str(pellura_core.Document(sys.argv[1]).page_count()))")
    (count,) = child_result([sys.executable, "-c", script, str(path)])
    return int(count)


def render_first_page(path, result_path):
    """Child: page 1 rendered, first on a fresh Document, then again on it for MIN_SECONDS;
    milliseconds of the first call and of the later ones to result_path."""
    import pellura_core
    doc = pellura_core.Document(str(path))
    start = time.perf_counter()
    doc.render_page(0)
    first = time.perf_counter() - start
    calls, start = 0, time.perf_counter()
    while time.perf_counter() - start < MIN_SECONDS:
        doc.render_page(0)
        calls += 1
    later = (time.perf_counter() - start) / calls
    pathlib.Path(result_path).write_text(f"{first * 1000} {later * 1000}\n")


def pdftoppm_first_page_ms(path):
    if shutil.which("pdftoppm") is None:
        return None
    runs, start = 0, time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        while time.perf_counter() - start < MIN_SECONDS:
            child(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", str(path),
                   str(pathlib.Path(tmp) / "p")])
            runs += 1
    return (time.perf_counter() - start) / runs * 1000


def small_cut(path):
    """The first SMALL_CUT_PAGES pages of `path` as a document of their own, made once by qpdf;
    None without qpdf."""
    cut = CACHE / f"{path.stem}-first-{SMALL_CUT_PAGES}.pdf"
    if not cut.exists() and shutil.which("qpdf"):
        subprocess.run(["qpdf", "--empty", "--pages", str(path), f"1-{SMALL_CUT_PAGES}", "--",
                        str(cut)], check=True)
    return cut if cut.exists() else None


def render_rows(manuals):
    cut = small_cut(manuals[0])
    print()
    print(f"page 1 rendered at 72 dpi; each figure from at least {MIN_SECONDS} s of work")
    header = (f"{'document':16} {'pages':>5}  {'first ms':>9} {'later ms':>9} {'pdftoppm ms':>11}"
              f"  {'later/pdftoppm':>14}")
    print(header)
    print("-" * len(header))
    rows = []
    for path in manuals + ([cut] if cut else []):
        first, later = map(float, child_result([sys.executable, __file__, "--render", str(path)]))
        theirs = pdftoppm_first_page_ms(path)
        rows.append((path, later))
        against = f"{later / theirs:14.2f}" if theirs else f"{'-':>14}"
        print(f"{path.name[:16]:16} {page_count(path):5}  {first:9.2f} {later:9.2f} "
              f"{theirs or 0:11.2f}  {against}", flush=True)
    if cut:
        print(f"page 1 of {manuals[0].name} against the same page in {cut.name}: "
              f"{rows[0][1] / rows[-1][1]:.2f}x the time of a later call")


def module_builds(baseline):
    """(name, module folder) of this build and, when given, of the baseline build."""
    builds = [("this", os.environ.get("PYTHONPATH", ""))]
    if baseline:
        builds.append(("base", baseline))
    return builds


def main(baseline):
    manuals = fetch_manuals(MANUALS)
    if not manuals:
        return

    builds = module_builds(baseline)
    print(f"real documents, {THREADS} hardware threads; fresh document per figure; "
          f"each figure from at least {MIN_SECONDS} s of work")
    header = f"{'document':16} {'pages':>5}  {'read':30}" + "".join(
        f" {name + ' p/s':>10} {name + ' MiB':>9} {'x pdftotext':>21} {'x PyMuPDF':>9}"
        for name, _ in builds)
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(header)
    print("-" * len(header))
    for path in manuals:
        count = page_count(path)
        peer_rate, peer_peak = measure_pdftotext(path, count)
        loop = {}
        peers = {}
        for read in READS:
            cells = ""
            rates = []
            measured = [measure(read, path, module_dir) for _, module_dir in builds]
            peer_kind = PYMUPDF_READS.get(read)
            peer = measure_pymupdf(peer_kind, path) if peer_kind else (None, None)
            if peer[0]:
                peers.setdefault(peer_kind, []).append(peer)
            for (name, module_dir), (rate, peak) in zip(builds, measured):
                if " loop" in read:
                    loop.setdefault((name, read.replace(" loop", "")), rate)
                ratio = ""
                if " loop" not in read and read.startswith("get_text_plain"):
                    ratio = f" ({rate / loop[(name, 'get_text_plain')]:.1f}x)"
                elif read == "get_all_text":
                    ratio = f" ({rate / loop[(name, 'get_text_plain')]:.1f}x)"
                elif read == "get_all_dicts_json":
                    ratio = (f" ({rate / loop[(name, 'get_json joined')]:.1f}x,"
                             f" {rate / loop[(name, 'get_json')]:.1f}x)")
                against = f"{peer_rate / rate:.2f}" if peer_rate else "-"
                beside = f"{peer[0] / rate:.2f}" if peer[0] else "-"
                cells += f" {rate:10.0f} {peak:9.1f} {against + ratio:>21} {beside:>9}"
                rates.append(rate)
            if len(rates) > 1:
                cells += f" {rates[1] / rates[0]:9.2f}"
            print(f"{path.name[:16]:16} {count:5}  {read:30}{cells}", flush=True)
        if peer_rate:
            print(f"{path.name[:16]:16} {count:5}  {'pdftotext':30} {peer_rate:10.0f} {peer_peak:9.1f}",
                  flush=True)
        for kind, figures in peers.items():
            rate, peak = max(figures)
            print(f"{path.name[:16]:16} {count:5}  {PYMUPDF_NAMES[kind]:30} {rate:10.0f} {peak:9.1f}",
                  flush=True)
    render_rows(manuals)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--one":
        run_one(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "--pymupdf":
        run_pymupdf(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "--render":
        render_first_page(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 2 and sys.argv[1] == "--render-only":
        if found := fetch_manuals(MANUALS):
            render_rows(found)
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
