"""Time of redaction on large real manuals with rectangles whose edges cut through lines and
words, so that the glyphs near them are judged by their ink.

Run by `make bench` (PYTHONPATH=build/python). The manuals are those of real_documents_bench.py,
fetched into the same cache. Two shapes: one band across the middle of every page, and a grid of
eight word-sized rectangles on every page. Each figure is the best of REPEATS calls, each in a
process of its own on a freshly opened document (bench/child_timing.py); the call alone is
timed. `--baseline DIR` measures the module found in DIR in the same run, its calls interleaved
with this build's, and adds "this/base", this build's time over the baseline's. The peer is this module reading every page's text (`get_all_text`):
"x read" is the redaction's time over it.
"""
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from child_timing import best_of_children  # noqa: E402
from real_documents_bench import MANUALS, fetch_manuals, module_builds  # noqa: E402

REPEATS = 5
SHAPES = ("band", "grid")


def rectangles(shape, width, height):
    """Display-space rectangles for a page of the given size."""
    if shape == "band":
        return [[36, height * 0.48, width - 36, height * 0.52]]
    rects = []
    for row in range(4):
        for column in range(2):
            x = width * (0.12 + 0.45 * column)
            y = height * (0.15 + 0.2 * row)
            rects.append([x, y, x + width * 0.2, y + 7])
    return rects


def run_one(path, shape, result_path):
    """Child: the timed redaction of every page, or the timed read of every page's text."""
    import pellura_core
    doc = pellura_core.Document(path)
    if shape == "read":
        start = time.perf_counter()
        doc.get_all_text()
    else:
        request = {}
        for page in range(doc.page_count()):
            _, _, width, height = doc.page_rect(page)
            request[page] = rectangles(shape, width, height)
        start = time.perf_counter()
        doc.redact_pages_bytes(request)
    pathlib.Path(result_path).write_text(str(time.perf_counter() - start))


def child_seconds(path, shape, module_dir):
    return best_of_children(__file__, ["--one", str(path), shape], module_dir, 1)


def main(baseline):
    manuals = fetch_manuals(MANUALS)
    if not manuals:
        return
    builds = module_builds(baseline)
    header = f"{'document':16} {'shape':6}" + "".join(
        f" {name + ' s':>9} {'x read':>7}" for name, _ in builds)
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(f"redaction of every page, best of {REPEATS} calls, builds interleaved")
    print(header)
    print("-" * len(header))
    for path in manuals:
        read = min(child_seconds(path, "read", builds[0][1]) for _ in range(REPEATS))
        for shape in SHAPES:
            best = [float("inf")] * len(builds)
            for _ in range(REPEATS):
                for k, (_name, module_dir) in enumerate(builds):
                    best[k] = min(best[k], child_seconds(path, shape, module_dir))
            cells = "".join(f" {seconds:9.3f} {seconds / read:7.2f}" for seconds in best)
            if len(best) > 1:
                cells += f" {best[0] / best[1]:9.2f}"
            print(f"{path.name[:16]:16} {shape:6}{cells}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--one":
        run_one(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
