"""One page of N short words at random places, read as plain text, beside PyMuPDF in the same run.

Two layouts of growing N: "overprinted", every word at a uniformly random place on a letter page
(words fall onto each other, so the repeated-glyph searches find many candidates), and "apart",
the same words each in a slot of its own (no two glyphs meet, the repeat searches answer no). The
reading time must grow in proportion to N; "x pymupdf" is get_text_plain's time over PyMuPDF's
`page.get_text()` on the same file, "x per word" the time per word over the smallest page's of
the same layout (1.00 while the cost grows linearly).

Each figure is the median CPU time of a few children, each opening the file afresh and reading
the page once (it hands its time back through a result file: the module prints diagnostics on
standard output); the readers take turns, so that a machine shared with other work weighs on all
of them alike. `--baseline DIR` adds the module in DIR, measured the same way, and "this/base".
Usage: scattered_words_bench.py [--baseline DIR] [N ...]
"""
import pathlib
import random
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(ROOT / "bench"))

SIZES = (8_000, 16_000, 32_000, 64_000, 128_000)
REPEATS = 5
WIDTH, HEIGHT = 612, 792
FONT_SIZE = 10
LETTERS = b"abcdefghijklmnopqrstuvwxyz"


def words_content(count, layout, seed=59):
    """Content of `count` words of 3 to 6 letters, one text object per word, each placed by Tm."""
    rng = random.Random(seed)
    if layout == "apart":
        # Slots of one word each on a canvas large enough for all of them, visited at random.
        columns = max(1, int((count * 4) ** 0.5))
        slots = list(range(count))
        rng.shuffle(slots)
        place = [(36 + 40 * (s % columns), 36 + 14 * (s // columns)) for s in slots]
    else:
        place = [(rng.uniform(0, WIDTH - 30), rng.uniform(0, HEIGHT - 10)) for _ in range(count)]
    parts = [b"BT /F1 %d Tf\n" % FONT_SIZE]
    for x, y in place:
        word = bytes(rng.choice(LETTERS) for _ in range(rng.randint(3, 6)))
        parts.append(b"1 0 0 1 %.2f %.2f Tm (%s) Tj\n" % (x, y, word))
    parts.append(b"ET\n")
    return b"".join(parts)


def write_page(path, count, layout):
    from fixture_pdf import simple_pdf
    if layout == "apart":
        columns = max(1, int((count * 4) ** 0.5))
        width, height = 72 + 40 * columns, 72 + 14 * (count // columns + 1)
    else:
        width, height = WIDTH, HEIGHT
    path.write_bytes(simple_pdf([words_content(count, layout)], width, height))


def run_one(path, result):
    import pellura_core
    start = time.process_time()
    pellura_core.Document(path).get_text_plain(0)
    pathlib.Path(result).write_text(f"{time.process_time() - start}\n")


def run_pymupdf(path, result):
    import pymupdf
    start = time.process_time()
    pymupdf.open(path)[0].get_text()
    pathlib.Path(result).write_text(f"{time.process_time() - start}\n")


def median_times(path, builds):
    """Median CPU seconds of PyMuPDF and of each build, their children taking turns."""
    from child_timing import best_of_children
    runs = [("--pymupdf", builds[0][1])] + [("--one", module_dir) for _name, module_dir in builds]
    samples = [[] for _ in runs]
    for _ in range(REPEATS):
        for times, (flag, module_dir) in zip(samples, runs):
            times.append(best_of_children(__file__, [flag, str(path)], module_dir, 1))
    return [statistics.median(times) for times in samples]


def main(argv):
    from real_documents_bench import module_builds
    baseline = None
    if argv[:1] == ["--baseline"]:
        baseline, argv = argv[1], argv[2:]
    sizes = [int(a) for a in argv] or SIZES
    builds = module_builds(baseline)
    header = f"{'layout':12} {'words':>7} {'pymupdf s':>9}" + "".join(
        f" {name + ' s':>9} {'x pymupdf':>9} {'x per word':>10}" for name, _ in builds)
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(f"one page of N words at random places, get_text_plain against PyMuPDF get_text(); "
          f"median CPU time of {REPEATS} children each, taking turns")
    print(header)
    print("-" * len(header))
    with tempfile.TemporaryDirectory() as tmp:
        for layout in ("overprinted", "apart"):
            smallest = {}
            for count in sizes:
                path = pathlib.Path(tmp) / f"{layout}_{count}.pdf"
                write_page(path, count, layout)
                peer, *times = median_times(path, builds)
                row = ""
                for (name, _module_dir), seconds in zip(builds, times):
                    smallest.setdefault(name, seconds / count)
                    row += (f" {seconds:9.3f} {seconds / peer:9.2f}"
                            f" {seconds / count / smallest[name]:10.2f}")
                if len(times) > 1:
                    row += f" {times[0] / times[1]:9.2f}"
                print(f"{layout:12} {count:7} {peer:9.3f}{row}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] in ("--one", "--pymupdf"):
        (run_one if sys.argv[1] == "--one" else run_pymupdf)(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1:])
