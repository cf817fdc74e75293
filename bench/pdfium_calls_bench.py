"""get_drawings and the PdfiumEditorDoc calls on the bench manuals, the calls whose pdfium work
runs in pdfium's worker processes.

Run by `make bench` (PYTHONPATH=build/python); the manuals are those real_documents_bench.py
caches (PELLURA_BENCH_CACHE, default /var/cache/pellura-bench), and without them the benchmark
says so and skips. Each round runs every workload in a child process of its own, which writes its
figures into a result file (the module prints diagnostics on standard output):
- the first call of the process on a document and on an editor document, each starting a worker;
- get_drawings of the first 10 pages of every PDF of the octave, gnuplot and asymptote folders,
  each Document opened beforehand: the first pass (pdfium loads each document), then the best of
  three more passes (the documents loaded, each page loaded again);
- editor calls on octave.pdf, gnuplot.pdf and asymptote.pdf: loading each from its path, a new
  document importing 20 of its pages, clean_contents and insert_image_rgba on 10 of them, saving
  the new documents, and saving the loaded manuals whole.
"ms" is the wall time, "cpu ms" the CPU time of the child and of its pdfium workers (the time
their threads ran, read from /proc while they run), medians over the rounds. `--baseline DIR` measures the module found in DIR
the same way in the same run, the two builds alternating round by round, and adds "this/base",
this build's CPU time over the baseline's.
"""
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

from child_timing import children_cpu

CACHE = pathlib.Path(os.environ.get("PELLURA_BENCH_CACHE", "/var/cache/pellura-bench"))
FOLDERS = ["octave", "gnuplot", "asymptote"]
EDITED = ["octave.pdf", "gnuplot.pdf", "asymptote.pdf"]
PAGES = 10
ROUNDS = 5


def manuals():
    docs = CACHE / "unpacked" / "usr" / "share" / "doc"
    return sorted(p for folder in FOLDERS for p in (docs / folder).glob("*.pdf"))


def child(result_path):
    import pellura_core

    figures = {}

    def timed(name, work):
        cpu = time.process_time() + children_cpu()
        start = time.perf_counter()
        work()
        figures[name] = (time.perf_counter() - start,
                         time.process_time() + children_cpu() - cpu)

    paths = manuals()
    first = pellura_core.Document(str(paths[0]))
    timed("first get_drawings of the process", lambda: first.get_drawings(0))
    timed("first PdfiumEditorDoc() of the process", pellura_core.PdfiumEditorDoc)
    documents = [pellura_core.Document(str(path)) for path in paths]

    def drawings():
        for document in documents:
            for index in range(min(PAGES, document.page_count())):
                document.get_drawings(index)

    timed(f"get_drawings, {PAGES} pages each, first", drawings)
    again = []
    for _ in range(3):
        timed("again", drawings)
        again.append(figures.pop("again"))
    figures[f"get_drawings, {PAGES} pages each, again"] = min(again)

    edited = [path for path in paths if path.name in EDITED]
    loaded, made = [], []
    rgba = bytes([200, 30, 30, 255]) * (200 * 200)
    timed("editor: load from the path",
          lambda: loaded.extend(pellura_core.PdfiumEditorDoc(str(path)) for path in edited))

    def import_pages():
        for source in loaded:
            document = pellura_core.PdfiumEditorDoc()
            document.import_pages(source, "1-20")
            made.append(document)

    timed("editor: new, import 20 pages", import_pages)
    timed(f"editor: clean_contents x{PAGES}",
          lambda: [document.clean_contents(i) for document in made for i in range(PAGES)])
    timed(f"editor: insert_image_rgba x{PAGES}",
          lambda: [document.insert_image_rgba(i, 200, 200, rgba, (50, 50, 250, 250))
                   for document in made for i in range(PAGES)])
    timed("editor: save the new documents", lambda: [document.save() for document in made])
    timed("editor: save the manuals whole", lambda: [document.save() for document in loaded])
    pathlib.Path(result_path).write_text(json.dumps(figures))


def run_child(module_dir):
    with tempfile.TemporaryDirectory() as temporary:
        result = pathlib.Path(temporary) / "result.json"
        subprocess.run([sys.executable, __file__, "--child", str(result)], check=True,
                       env=dict(os.environ, PYTHONPATH=str(module_dir)),
                       stdout=subprocess.DEVNULL)
        return json.loads(result.read_text())


def main():
    if not manuals():
        print(f"pdfium calls: no manuals under {CACHE}; skipped")
        return
    this = pathlib.Path(os.environ.get("PYTHONPATH", "build/python").split(os.pathsep)[0])
    builds = [("this", this)]
    if sys.argv[1:2] == ["--baseline"]:
        builds.append(("base", pathlib.Path(sys.argv[2])))
    runs = {name: [] for name, _ in builds}
    for _ in range(ROUNDS):
        for name, folder in builds:
            runs[name].append(run_child(folder.resolve()))
    print(f"pdfium's calls, medians of {ROUNDS} processes per build")
    header = f"{'call':44}" + "".join(f" {name + ' ms':>9} {name + ' cpu ms':>12}"
                                      for name, _ in builds)
    print(header + (f" {'this/base':>9}" if len(builds) > 1 else ""))
    for call in runs["this"][0]:
        row = f"{call:44}"
        cpu = {}
        for name, _ in builds:
            wall = statistics.median(run[call][0] for run in runs[name]) * 1000
            cpu[name] = statistics.median(run[call][1] for run in runs[name]) * 1000
            row += f" {wall:9.1f} {cpu[name]:12.1f}"
        if len(builds) > 1:
            row += f" {cpu['this'] / cpu['base']:9.2f}" if cpu["base"] > 0 else f" {'-':>9}"
        print(row)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        child(sys.argv[2])
    else:
        main()
