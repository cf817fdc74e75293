"""Time of text insertion on large real manuals: one line of text on every page, and on the
first page only, with the built-in fonts; the whole call, pdfium's re-save of the result included.

Run by `make bench` (PYTHONPATH=build/python). The manuals are those of real_documents_bench.py,
fetched into the same cache. Each figure is the best of REPEATS calls, each in a process of its
own on a freshly opened document (the font set is loaded by the call before the timed one); the
child hands its time back in a result file, as the module writes diagnostics on standard output.
The peer, measured in the same run and the same way, is pdfium alone loading the manual from its
bytes and saving it whole (PdfiumEditorDoc(data).save()), the re-save every insertion ends with;
"x pdfium" is the insertion's time over it. `--baseline DIR` measures the module found in DIR in
the same run, beside this build's, and adds "this/base", this build's time over the baseline's.
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from real_documents_bench import MANUALS, fetch_manuals, module_builds  # noqa: E402

REPEATS = 5
# Latin text with accents given precomposed (NFC) and decomposed (NFD).
TEXTS = {"nfc": "Crème brûlée à Zürich, page %d",
         "nfd": "Cre\u0300me bru\u0302le\u0301e a\u0300 Zu\u0308rich, page %d"}


def request(count, pages, text):
    chosen = range(count) if pages == "every" else range(1)
    return json.dumps({str(p): [{"text": TEXTS[text] % p, "rect": [72, 40, 400, 64],
                                 "color": [200, 0, 0], "size": 12}] for p in chosen})


def run_one(path, pages, text, result_path):
    """Child: one warm-up insertion (loads the fonts), then the timed one."""
    import pellura_core
    count = pellura_core.Document(path).page_count()
    pellura_core.Document(path).insert_text_to_pages_json(request(1, "first", text))
    doc = pellura_core.Document(path)
    body = request(count, pages, text)
    start = time.perf_counter()
    out = doc.insert_text_to_pages_json(body)
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


def run_pdfium_save(path, result_path):
    """Child: pdfium alone loads the manual's bytes and saves it whole, timed."""
    import pellura_core
    data = pathlib.Path(path).read_bytes()
    start = time.perf_counter()
    out = pellura_core.PdfiumEditorDoc(data).save()
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


def best_of_children(arguments, module_dir):
    """The best time of REPEATS children, each run with `arguments` and a result file."""
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    best = None
    for _ in range(REPEATS):
        with tempfile.TemporaryDirectory() as tmp:
            result = pathlib.Path(tmp) / "result"
            subprocess.run([sys.executable, __file__, *arguments, str(result)], check=True,
                           env=env, stdout=subprocess.DEVNULL)
            seconds = float(result.read_text().split()[0])
        best = seconds if best is None else min(best, seconds)
    return best


def measure(path, pages, text, module_dir):
    return best_of_children(["--one", str(path), pages, text], module_dir)


def main(baseline):
    manuals = fetch_manuals(MANUALS)
    if not manuals:
        return
    builds = module_builds(baseline)
    header = f"{'document':16} {'pages':6} {'text':5}" + "".join(
        f" {name + ' s':>9} {'x pdfium':>9}" for name, _ in builds)
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(f"text insertion, best of {REPEATS} calls")
    print(header)
    print("-" * len(header))
    for path in manuals:
        peer = best_of_children(["--pdfium-save", str(path)], builds[0][1])
        print(f"{path.name[:16]:16} {'pdfium save':12} {peer:9.3f}", flush=True)
        for pages in ("every", "first"):
            for text in TEXTS:
                times = [measure(path, pages, text, module_dir) for _name, module_dir in builds]
                cells = "".join(f" {seconds:9.3f} {seconds / peer:9.2f}" for seconds in times)
                if len(times) > 1:
                    cells += f" {times[0] / times[1]:9.2f}"
                print(f"{path.name[:16]:16} {pages:6} {text:5}{cells}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--one":
        run_one(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif len(sys.argv) == 4 and sys.argv[1] == "--pdfium-save":
        run_pdfium_save(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
