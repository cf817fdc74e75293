"""How the whole-document reads scale with the CPUs they may use, beside PyMuPDF in the same run.

Each figure is the best of a few children started under `taskset -c 0-(k-1)` (k = 1, 2, 4 and
every CPU this process may use), each opening the document afresh and calling the read once
(get_all_text; with `--dicts`, get_all_dicts_json); the child hands its times back through a
result file (the module prints diagnostics on standard output). "speedup" is the one-CPU time
over the k-CPU time: the goal is at least 6 on 8 CPUs. "cpu s" is the CPU time the read took on
all its threads: while it stays near the one-CPU time, the threads lose nothing to each other
(waiting for locks or spinning), whatever else runs on the machine.
"ceiling" (on the row of every CPU, for the first build) is what fully independent work reaches
on this machine: as many children as CPUs, each pinned to a CPU of its own (so the module reads
on one thread), each opening the document, then all reading it whole at once (they wait on one
pipe until every one has opened it); the figure is k times the one-CPU time over the slowest
child's read, the best of a few rounds. A speedup near it loses nothing to the threads' sharing
of one process; the gap between them is what sharing costs.
PyMuPDF's `page.get_text()` of every page, one CPU, stands beside it ("x pymupdf" is the k-CPU
time over PyMuPDF's). Documents: the manuals `make bench` fetches, and a generated 2,000-page text
document. `--baseline DIR` adds the module in DIR, measured the same way.
Usage: parallel_reads_bench.py [--baseline DIR] [--dicts]
"""
import os
import pathlib
import shutil
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(ROOT / "bench"))

REPEATS = 3
GENERATED_PAGES = 2000
LINES_PER_PAGE = 40


def cpu_counts():
    usable = len(os.sched_getaffinity(0))
    return sorted({k for k in (1, 2, 4) if k < usable} | {usable})


def generated_document(path):
    from fixture_pdf import simple_pdf
    words = b"The quick brown fox jumps over the lazy dog while the reader counts pages"
    pages = [b"".join(b"BT /F1 10 Tf 50 %d Td (%d: %s) Tj ET\n" % (760 - 18 * k, p, words)
                      for k in range(LINES_PER_PAGE)) for p in range(GENERATED_PAGES)]
    path.write_bytes(simple_pdf(pages))


def run_one(path, result, read):
    import pellura_core
    doc = pellura_core.Document(path)
    start, cpu = time.perf_counter(), time.process_time()
    getattr(doc, read)()
    pathlib.Path(result).write_text(f"{time.perf_counter() - start} {time.process_time() - cpu}\n")


def run_pymupdf(path, result):
    import pymupdf
    doc = pymupdf.open(path)
    start, cpu = time.perf_counter(), time.process_time()
    for page in doc:
        page.get_text()
    pathlib.Path(result).write_text(f"{time.perf_counter() - start} {time.process_time() - cpu}\n")


def run_together(path, read, result, ready, go):
    """One child of the ceiling: opens the document, waits for the others, then reads it whole."""
    import pellura_core
    from child_timing import wait_for_start
    doc = pellura_core.Document(path)
    wait_for_start(ready, go)
    start = time.perf_counter()
    getattr(doc, read)()
    pathlib.Path(result).write_text(f"{time.perf_counter() - start}\n")


def ceiling_read(cpus, path, module_dir, read):
    """Seconds of the slowest of `cpus` children, each pinned to a CPU of its own, reading at once;
    the best of REPEATS rounds."""
    from child_timing import slowest_together
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    commands = [["taskset", "-c", str(cpu), sys.executable, __file__, "--together", str(path), read]
                for cpu in cpus]
    return min(slowest_together(commands, env) for _ in range(REPEATS))


def best_under(cpus, kind, path, module_dir, read="get_all_text"):
    """(wall, CPU) seconds of the fastest of REPEATS children run on CPUs 0..cpus-1 of this
    process's set."""
    import subprocess
    allowed = sorted(os.sched_getaffinity(0))[:cpus]
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    best = None
    for _ in range(REPEATS):
        with tempfile.TemporaryDirectory() as tmp:
            result = pathlib.Path(tmp) / "result"
            subprocess.run(["taskset", "-c", ",".join(map(str, allowed)), sys.executable,
                            __file__, kind, str(path), str(result), read], check=True, env=env,
                           stdout=subprocess.DEVNULL)
            seconds = tuple(float(figure) for figure in result.read_text().split())
        best = seconds if best is None else min(best, seconds)
    return best


def main(argv):
    from real_documents_bench import MANUALS, fetch_manuals, module_builds
    read = "get_all_text"
    if "--dicts" in argv:
        argv.remove("--dicts")
        read = "get_all_dicts_json"
    baseline = argv[1] if argv[:1] == ["--baseline"] else None
    builds = module_builds(baseline)
    if shutil.which("taskset") is None:
        print("taskset missing: no figures")
        return
    counts = cpu_counts()
    with tempfile.TemporaryDirectory() as tmp:
        generated = pathlib.Path(tmp) / f"generated_{GENERATED_PAGES}_pages.pdf"
        generated_document(generated)
        documents = [generated] + list(fetch_manuals(MANUALS) or [])
        print(f"{read} on 1..{counts[-1]} CPUs (taskset), best of {REPEATS} children; "
              f"PyMuPDF get_text() of every page on one CPU; load average "
              f"{' '.join(pathlib.Path('/proc/loadavg').read_text().split()[:3])}")
        header = f"{'document':22} {'cpus':>4} {'pymupdf s':>9}" + "".join(
            f" {name + ' s':>9} {'cpu s':>7} {'speedup':>7} {'x pymupdf':>9}"
            for name, _ in builds) + f" {'ceiling':>7}"
        print(header)
        print("-" * len(header))
        for path in documents:
            peer = best_under(1, "--pymupdf", path, builds[0][1])[0]
            one_cpu = {}
            for cpus in counts:
                row = ""
                for name, module_dir in builds:
                    seconds, cpu = best_under(cpus, "--one", path, module_dir, read)
                    one_cpu.setdefault(name, seconds)
                    row += (f" {seconds:9.3f} {cpu:7.3f} {one_cpu[name] / seconds:7.2f}"
                            f" {seconds / peer:9.2f}")
                if cpus == counts[-1] and cpus > 1:
                    name, module_dir = builds[0]
                    slowest = ceiling_read(sorted(os.sched_getaffinity(0))[:cpus], path,
                                               module_dir, read)
                    row += f" {cpus * one_cpu[name] / slowest:7.2f}"
                print(f"{path.name[:22]:22} {cpus:4} {peer:9.3f}{row}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--together":
        run_together(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] in ("--one", "--pymupdf"):
        if sys.argv[1] == "--one":
            run_one(*sys.argv[2:])
        else:
            run_pymupdf(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1:])
