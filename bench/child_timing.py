"""Timing in child processes for the benchmark scripts: each figure from a process of its own,
which hands its time back in a result file (the module writes diagnostics on standard output)."""
import os
import pathlib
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
