"""Redaction time of one page against the number of soft masks, tiling patterns, property lists
and structure-tree names of one element it carries: each should grow linearly (the time per
thousand about constant down a column), as every walk visits each object once.

Run by `make bench` (PYTHONPATH=build/python). The files are those of the hostile-file tests
(tests/python/hostile_drawing_pdfs.py), made at growing counts.
"""
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))

import pellura_core  # noqa: E402
import hostile_drawing_pdfs as hostile  # noqa: E402

SHAPES = {
    "soft masks": hostile.many_masks_pdf,
    "patterns": hostile.many_patterns_pdf,
    "property lists": hostile.many_property_lists_pdf,
    "structure names": hostile.repeated_structure_pdf,
}
COUNTS = [2500, 5000, 10000, 20000]
RECT = {0: hostile.REDACTED_TOP}


def best_seconds(pdf, runs=3):
    best = float("inf")
    for _ in range(runs):
        doc = pellura_core.Document(pdf)
        start = time.perf_counter()
        doc.redact_pages_bytes(RECT)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    print(f"{'shape':<18}" + "".join(f"{count:>12}" for count in COUNTS) + "   (ms per 1000)")
    for name, make in SHAPES.items():
        row = []
        for count in COUNTS:
            row.append(best_seconds(make(count)) * 1000 / (count / 1000))
        print(f"{name:<18}" + "".join(f"{value:>12.2f}" for value in row))


if __name__ == "__main__":
    main()
