"""Timing in child processes for the benchmark scripts: each figure from a process of its own,
which hands its time back in a result file (the module writes diagnostics on standard output)."""
import os
import pathlib
import select
import subprocess
import sys
import tempfile


def best_of_children(script, arguments, module_dir, repeats):
    """The best time of `repeats` runs of `script` with `arguments` and a result file, in which
    the child writes its time in seconds (then anything else, space-separated)."""
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    best = None
    for _ in range(repeats):
        with tempfile.TemporaryDirectory() as tmp:
            result = pathlib.Path(tmp) / "result"
            subprocess.run([sys.executable, script, *arguments, str(result)], check=True,
                           env=env, stdout=subprocess.DEVNULL)
            seconds = float(result.read_text().split()[0])
        best = seconds if best is None else min(best, seconds)
    return best


def chosen_pages(count, pages):
    """Every page, or the first alone."""
    return range(count) if pages == "every" else range(1)


def print_pymupdf_table(script, title, columns, rows, builds, repeats):
    """Prints `title` and one line per row of arguments (a file, then one value per name of
    `columns`): PyMuPDF's best time (children of `script` run with "--pymupdf" and the
    arguments), each build's (run with "--one") and its time over PyMuPDF's, and with a baseline
    this build's time over the baseline's."""
    header = f"{'document':16}" + "".join(f" {name:6}" for name in columns) + \
        f" {'pymupdf s':>9}" + "".join(f" {name + ' s':>9} {'x pymupdf':>9}" for name, _ in builds)
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(f"{title}, best of {repeats} calls")
    print(header)
    print("-" * len(header))
    for arguments in rows:
        peer = best_of_children(script, ["--pymupdf", *arguments], builds[0][1], repeats)
        times = [best_of_children(script, ["--one", *arguments], module_dir, repeats)
                 for _name, module_dir in builds]
        cells = "".join(f" {seconds:9.3f} {seconds / peer:9.2f}" for seconds in times)
        if len(times) > 1:
            cells += f" {times[0] / times[1]:9.2f}"
        values = "".join(f" {value:6}" for value in arguments[1:])
        print(f"{pathlib.Path(arguments[0]).name[:16]:16}{values} {peer:9.3f}{cells}", flush=True)


def run_pymupdf_bench(script, title, columns, rows_of, run_one, run_pymupdf, repeats):
    """The command line of a benchmark on the manuals beside PyMuPDF: "--one ARGUMENTS RESULT"
    and "--pymupdf ARGUMENTS RESULT" run one child (`run_one`, `run_pymupdf`); otherwise the
    table of the rows that `rows_of` gives for the manuals, "--baseline DIR" adding that build."""
    from real_documents_bench import MANUALS, fetch_manuals, module_builds
    argv = sys.argv[1:]
    if len(argv) == len(columns) + 3 and argv[0] in ("--one", "--pymupdf"):
        (run_one if argv[0] == "--one" else run_pymupdf)(*argv[1:])
        return
    baseline = argv[1] if len(argv) == 2 and argv[0] == "--baseline" else None
    manuals = fetch_manuals(MANUALS)
    if manuals:
        print_pymupdf_table(script, title, columns, rows_of(manuals), module_builds(baseline),
                            repeats)


def children_cpu():
    """CPU seconds of this process's live children (pdfium's workers): the time each of their
    threads ran, in nanoseconds (the tick counts of /proc/PID/stat lose up to a tick a child)."""
    total = 0
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/children") as listed:
            pids = listed.read().split()
        for pid in pids:
            try:
                for thread in os.listdir(f"/proc/{pid}/task"):
                    with open(f"/proc/{pid}/task/{thread}/schedstat") as stat:
                        total += int(stat.read().split()[0])
            except OSError:
                continue
    return total / 1e9


def wait_for_start(ready, go):
    """In a child of `slowest_together`: says it is ready, then waits until every child is."""
    os.write(int(ready), b".")
    os.read(int(go), 1)


def slowest_together(commands, env=None):
    """Seconds of the slowest of children started at one moment. Each command gets three more
    arguments, a result file and two descriptors READY and GO: the child prepares its work, calls
    wait_for_start(READY, GO), which returns once every child has prepared, then does the work and
    writes its seconds into the result file."""
    ready_in, ready_out = os.pipe()
    go_in, go_out = os.pipe()
    with tempfile.TemporaryDirectory() as tmp:
        results = [pathlib.Path(tmp) / f"result{slot}" for slot in range(len(commands))]
        children = [subprocess.Popen([*command, str(result), str(ready_out), str(go_in)], env=env,
                                     stdout=subprocess.DEVNULL, pass_fds=(ready_out, go_in))
                    for command, result in zip(commands, results)]
        os.close(ready_out)
        os.close(go_in)
        ready = 0
        while ready < len(children) and all(child.poll() is None for child in children):
            if select.select([ready_in], [], [], 1.0)[0]:
                ready += len(os.read(ready_in, len(children)))
        os.close(go_out)
        os.close(ready_in)
        for child in children:
            if child.wait() != 0:
                raise subprocess.CalledProcessError(child.returncode, child.args)
        return max(float(result.read_text().split()[0]) for result in results)
