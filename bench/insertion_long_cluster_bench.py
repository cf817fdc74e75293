"""Time and peak memory of text insertion for one long cluster: "a" followed by 1,000, 4,000,
16,000 and 64,000 combining acute accents, drawn with the built-in fonts (which lack the accent:
each one is shaped on its own) and with the test font that has it (the whole text is one cluster
of glyphs).
Both should grow linearly with the number of marks.

Run by `make bench` (PYTHONPATH=build/python). Each insertion runs in its own process, so that its
peak resident size (from wait4) is its own; the child reports its time through a result file, as
the module writes diagnostics on standard output. "0 marks" is the floor: the module imported, a
document opened and a one-letter insertion made. The peer, measured in the same run, is the same
insertion of as many plain letters ("a" repeated marks + 1 times): "x letters" is the cluster's time
over it. Each figure is the best of REPEATS children.
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

MARK_COUNTS = [0, 1000, 4000, 16000, 64000]
REPEATS = 3
SCRIPTS_FONT = ROOT / "tests" / "data" / "fonts" / "scripts.ttf"


def run_one(text, fonts_dir, result_path):
    """Child: one insertion of `text`; writes its seconds to `result_path`."""
    import pellura_core
    from fixture_pdf import simple_pdf
    doc = pellura_core.Document(simple_pdf([b""]))
    request = json.dumps({"0": [{"text": text, "rect": [72, 100, 500, 140], "color": [0, 0, 0]}]})
    start = time.perf_counter()
    out = doc.insert_text_to_pages_json(request, fonts_dir)
    seconds = time.perf_counter() - start
    pathlib.Path(result_path).write_text(f"{seconds} {len(out)}")


def measure_once(text, fonts_dir, tmp):
    result = pathlib.Path(tmp) / "result.txt"
    text_file = pathlib.Path(tmp) / "text.txt"
    text_file.write_text(text, encoding="utf-8")
    process = subprocess.Popen([sys.executable, __file__, "--one", str(text_file), fonts_dir,
                                str(result)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        return None, None, usage.ru_maxrss / 1024.0
    seconds, size = result.read_text().split()
    return float(seconds), int(size), usage.ru_maxrss / 1024.0


def measure(text, fonts_dir, tmp):
    """Seconds (the best of REPEATS children; None when one failed), output size and peak MiB."""
    runs = [measure_once(text, fonts_dir, tmp) for _ in range(REPEATS)]
    if any(seconds is None for seconds, _, _ in runs):
        return None, None, max(peak for _, _, peak in runs)
    return min(seconds for seconds, _, _ in runs), runs[0][1], max(peak for _, _, peak in runs)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        fonts = pathlib.Path(tmp) / "fonts"
        fonts.mkdir()
        (fonts / SCRIPTS_FONT.name).write_bytes(SCRIPTS_FONT.read_bytes())
        header = (f"{'fonts':10} {'marks':>6} {'seconds':>9} {'output KiB':>11} {'peak MiB':>9}"
                  f" {'letters s':>9} {'x letters':>9}")
        print(header)
        print("-" * len(header))
        for label, fonts_dir in (("built-in", ""), ("scripts", str(fonts))):
            for marks in MARK_COUNTS:
                seconds, size, peak = measure("a" + "\u0301" * marks, fonts_dir, tmp)
                letters, _, _ = measure("a" * (marks + 1), fonts_dir, tmp)
                if seconds is None:
                    print(f"{label:10} {marks:6} {'failed':>9} {'-':>11} {peak:9.1f}")
                    continue
                peer = f"{letters:9.3f} {seconds / letters:9.2f}" if letters else f"{'-':>9} {'-':>9}"
                print(f"{label:10} {marks:6} {seconds:9.3f} {size / 1024:11.1f} {peak:9.1f} {peer}",
                      flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--one":
        run_one(pathlib.Path(sys.argv[2]).read_text(encoding="utf-8"), sys.argv[3], sys.argv[4])
    else:
        main()
