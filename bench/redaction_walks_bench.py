"""Redaction time of one page against the number of soft masks, tiling patterns, property lists
and structure-tree names of one element it carries: each should grow linearly (the time per
thousand about constant along a row), as every walk visits each object once.

Run by `make bench` (PYTHONPATH=build/python). The files are those of the hostile-file tests
(tests/python/hostile_drawing_pdfs.py), made at growing counts. The peer is this module reading
the same page's text (`get_text_plain`): "x read" is the redaction's time over it at the largest
count. `--baseline DIR` also redacts the smallest count with the module found in DIR ("this/base").
Each figure is the best of three calls, in a process of its own; a child hands its seconds back
in a result file, as the module prints diagnostics on standard output.
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

SHAPES = {
    "soft masks": "many_masks_pdf",
    "patterns": "many_patterns_pdf",
    "property lists": "many_property_lists_pdf",
    "structure names": "repeated_structure_pdf",
}
COUNTS = [2500, 5000, 10000, 20000]
RUNS = 3


def run_one(maker, count, call, result_path):
    """Child: the best of RUNS calls on a fresh Document each; writes the seconds."""
    import pellura_core
    import hostile_drawing_pdfs as hostile
    pdf = getattr(hostile, maker)(count)
    best = float("inf")
    for _ in range(RUNS):
        doc = pellura_core.Document(pdf)
        start = time.perf_counter()
        if call == "redact":
            doc.redact_pages_bytes({0: hostile.REDACTED_TOP})
        else:
            doc.get_text_plain(0)
        best = min(best, time.perf_counter() - start)
    pathlib.Path(result_path).write_text(str(best))


def seconds(maker, count, call, module_dir, tmp):
    result = pathlib.Path(tmp) / "result"
    env = dict(os.environ, PYTHONPATH=str(module_dir))
    subprocess.run([sys.executable, __file__, "--one", maker, str(count), call, str(result)],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    return float(result.read_text())


def main(baseline):
    import pellura_core
    this = pathlib.Path(pellura_core.__file__).resolve().parent
    header = f"{'ms per 1000':<16}" + "".join(f"{count:>9}" for count in COUNTS) + "   x read"
    if baseline:
        header += f"  this/base ({COUNTS[0]})"
    print(header)
    with tempfile.TemporaryDirectory() as tmp:
        for name, maker in SHAPES.items():
            times = [seconds(maker, count, "redact", this, tmp) for count in COUNTS]
            read = seconds(maker, COUNTS[-1], "read", this, tmp)
            row = f"{name:<16}" + "".join(f"{t * 1e6 / count:>9.2f}"
                                          for t, count in zip(times, COUNTS))
            row += f"{times[-1] / read:>9.1f}"
            if baseline:
                base = seconds(maker, COUNTS[0], "redact", baseline, tmp)
                row += f"  {times[0] / base:>10.3f}"
            print(row, flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--one":
        run_one(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
