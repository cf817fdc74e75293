"""Redaction judged by independent readers on real pages: the middle of a few words pdftotext
places on each page sampled is redacted, and the output must keep every neighbouring word (one
whose box does not meet a rectangle) where pdftotext read it, or its letters over where it stood
("regrouped": pdftotext may cut or join words anew), hold no character inside a rectangle
(pdftotext's words, PyMuPDF's characters) and pass `qpdf --check` as well as the input did (no
error and no more warnings).

Usage, inside the build root (scripts/in-env python3 scripts/redaction_word_differential.py ...):
    redaction_word_differential.py [--build NAME=MODULE_DIR]... [--jobs N] [--json OUT] [FILES...]
Without FILES: the bench manuals (pages spread over each), the corpora (debian-doc, pypdf,
pikepdf) and tests/data (their first pages). Each build (default: this=build/python) redacts in a
child process of its own; with two builds, the files whose redacted pages pdftotext reads
differently after the two are listed as well. Prints a summary per build and every finding; exits
1 when a build lost a neighbour, left text inside a rectangle or wrote a file qpdf finds worse
than its input. A redaction that raises (an encrypted or damaged file refused) is listed, not
counted as a fault.
"""
import argparse
import hashlib
import json
import multiprocessing
import os
import pathlib
import re
import subprocess
import sys
import tempfile
from collections import Counter

ROOT = pathlib.Path(__file__).resolve().parents[1]
MANUALS = pathlib.Path("/var/cache/pellura-bench/unpacked/usr/share/doc")
CORPORA = [pathlib.Path("/var/cache/pellura-corpus") / name for name in ("debian-doc", "pypdf",
                                                                          "pikepdf")]
MANUAL_PAGES = 12  # spread over each manual
CORPUS_PAGES = 2  # the first pages of every other file
WORDS_PER_PAGE = 3
WORD_LEAST_LETTERS = 4
POSITION_SLACK = 0.05  # points: a neighbour farther than this from where it stood has moved
RECT_HEIGHT_SHARE = 0.4  # of the word's height, in its middle
# PyMuPDF boxes a Type3 glyph by its font's box, often many lines tall: a character whose box is
# taller than this many word heights says nothing about where its ink is and is not judged.
CHAR_TALLEST = 4
MERGE_SLACK = 0.5  # points: boxes of pdftotext's words meeting by less than this do not meet
BBOX_WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
                       r'([^<]*)</word>')

_REDACT = r"""
import json, sys
import pellura_core
request = json.load(open(sys.argv[2]))
data = pellura_core.Document(sys.argv[1]).redact_pages_bytes(
    {int(page): rects for page, rects in request.items()})
open(sys.argv[3], "wb").write(data)
"""

_PYMUPDF_CHARS = r"""
import json, sys
import pymupdf
pymupdf.TOOLS.mupdf_display_errors(False)
doc = pymupdf.open(sys.argv[1])
pages = {}
for number in json.loads(sys.argv[2]):
    chars = []
    for block in doc[number].get_text("rawdict")["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                chars += [(c["c"], *c["bbox"]) for c in span["chars"] if not c["c"].isspace()]
    pages[number] = chars
json.dump(pages, open(sys.argv[3], "w"))
"""


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, timeout=600, **kwargs)


def page_count(path):
    info = run(["pdfinfo", str(path)], text=True, errors="replace").stdout
    found = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(found[1]) if found else 0


def pdftotext_words(path, page):
    """[(word, x0, y0, x1, y1)] of a page (1-based), display space, as pdftotext -bbox reads it."""
    html = run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), str(path), "-"],
               text=True, errors="replace").stdout
    return [(m[5], *(float(m[k]) for k in range(1, 5))) for m in BBOX_WORD.finditer(html)]


def qpdf_check(path):
    """[how bad qpdf --check finds the file (0 clean, 1 warnings only, 2 errors), warnings]."""
    check = run(["qpdf", "--check", str(path)], text=True, errors="replace")
    return [{0: 0, 3: 1}.get(check.returncode, 2), (check.stdout + check.stderr).count("WARNING")]


def sampled_pages(path):
    count = page_count(path)
    if path.is_relative_to(MANUALS):
        step = max(1, count // MANUAL_PAGES)
        return list(range(1, count + 1, step))[:MANUAL_PAGES]
    return list(range(1, min(count, CORPUS_PAGES) + 1))


def middle_rectangles(words):
    """The middle of a few words from the middle of the page: a quarter of the width in from each
    end (at most half a point) and 30% of the height in from top and bottom."""
    chosen = [w for w in words if len(w[0]) >= WORD_LEAST_LETTERS and w[0].isalpha()]
    chosen = chosen[len(chosen) // 3:][::7][:WORDS_PER_PAGE]
    rects = []
    for _, x0, y0, x1, y1 in chosen:
        dx, dy = min(0.5, (x1 - x0) / 4), (y1 - y0) * (1 - RECT_HEIGHT_SHARE) / 2
        rects.append([x0 + dx, y0 + dy, x1 - dx, y1 - dy])
    return rects


def meets(box, rects):
    return any(min(box[2], r[2]) > max(box[0], r[0]) and min(box[3], r[3]) > max(box[1], r[1])
               for r in rects)


def centre_inside(box, rects):
    x, y = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    return any(r[0] <= x <= r[2] and r[1] <= y <= r[3] for r in rects)


def distance(a, b):
    return max(abs(p - q) for p, q in zip(a[1:], b[1:]))


def kept_in_pieces(word, after):
    """Whether `word`'s characters are all still read over where it stood, as parts of other
    words: pdftotext may join a neighbour to the next word once the spacing between them is
    written anew (leader dots of a table of contents), or cut a turned line elsewhere."""
    x0, y0, x1, y1 = word[1] + MERGE_SLACK, word[2] + MERGE_SLACK, word[3] - MERGE_SLACK, \
        word[4] - MERGE_SLACK
    pieces = "".join(a[0] for a in after if meets(a[1:], [(x0, y0, x1, y1)]))
    return not Counter(word[0]) - Counter(pieces)


def judge(before, after, rects, chars):
    """Neighbours lost or moved, and text left inside the rectangles, on one page."""
    found = {"lost": [], "moved": [], "regrouped": [], "left_pdftotext": [], "left_pymupdf": []}
    remaining = list(after)
    for word in before:
        if meets(word[1:], rects):
            continue
        same = [a for a in remaining if a[0] == word[0]]
        near = min(same, key=lambda a: distance(a, word), default=None)
        if near is not None and distance(near, word) <= POSITION_SLACK:
            remaining.remove(near)
        elif kept_in_pieces(word, after):
            found["regrouped"].append(word[0])
        elif near is not None:
            remaining.remove(near)
            found["moved"].append(word[0])
        else:
            found["lost"].append(word[0])
    found["left_pdftotext"] = [a[0] for a in after if centre_inside(a[1:], rects)]
    found["left_pymupdf"] = [c[0] for c in chars if centre_inside(c[1:], [
        r for r in rects if c[4] - c[2] <= CHAR_TALLEST * (r[3] - r[1]) / RECT_HEIGHT_SHARE])]
    return found


def differential(job):
    """Every build's redaction of one file's sampled pages, judged."""
    path, builds = job
    path = pathlib.Path(path)
    record = {"file": str(path), "builds": {}}
    try:
        pages = sampled_pages(path)
        before = {page: pdftotext_words(path, page) for page in pages}
    except (subprocess.SubprocessError, OSError) as error:
        record["error"] = str(error)[:200]
        return record
    request = {page - 1: middle_rectangles(words) for page, words in before.items()}
    request = {page: rects for page, rects in request.items() if rects}
    record["redactions"] = sum(map(len, request.values()))
    if not request:
        return record
    record["qpdf_input"] = qpdf_check(path)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        (tmp / "request.json").write_text(json.dumps(request))
        for name, module_dir in builds:
            out, result = tmp / f"{name}.pdf", {}
            record["builds"][name] = result
            redacted = run([sys.executable, "-c", _REDACT, str(path), str(tmp / "request.json"),
                            str(out)], env=dict(os.environ, PYTHONPATH=module_dir), text=True,
                           errors="replace")
            if redacted.returncode != 0:
                result["failed"] = redacted.stderr.strip().splitlines()[-1:] or ["no message"]
                continue
            result["digest"] = hashlib.sha256(out.read_bytes()).hexdigest()
            check = qpdf_check(out)
            if check[0] > record["qpdf_input"][0] or check[1] > record["qpdf_input"][1]:
                result["qpdf"] = [*check, "input", *record["qpdf_input"]]
            chars_path = tmp / "chars.json"
            run([sys.executable, "-c", _PYMUPDF_CHARS, str(out), json.dumps(list(request)),
                 str(chars_path)])
            chars = json.loads(chars_path.read_text()) if chars_path.exists() else {}
            result["pages"] = {}
            for page, rects in request.items():
                after = pdftotext_words(out, page + 1)
                found = judge(before[page + 1], after, rects, chars.get(str(page), []))
                found["read"] = [a[0] for a in after]
                result["pages"][page] = found
    return record


def default_files():
    files = sorted(MANUALS.glob("*/*.pdf"))
    for corpus in CORPORA:
        files += sorted(corpus.glob("*.pdf"))
    return files + sorted((ROOT / "tests" / "data").rglob("*.pdf"))


FAULTS = ("lost", "left_pdftotext", "left_pymupdf")  # and a file qpdf finds worse


def summary(records, builds):
    faulty = False
    for name, _ in builds:
        totals = dict.fromkeys(("redactions", "pages", *FAULTS, "moved", "regrouped", "qpdf",
                                "failed"), 0)
        for record in records:
            result = record["builds"].get(name)
            if result is None:
                continue
            totals["redactions"] += record["redactions"]
            for key in ("qpdf", "failed"):
                if key in result:
                    totals[key] += 1
                    print(f"  {name} {key.upper()} {record['file']}: {result[key]}")
            for page, found in result.get("pages", {}).items():
                totals["pages"] += 1
                for key in (*FAULTS, "moved", "regrouped"):
                    totals[key] += len(found[key])
                    if found[key] and key != "regrouped":
                        print(f"  {name} {key} {record['file']} page {int(page) + 1}: "
                              f"{found[key][:12]}")
        print(f"{name}: " + ", ".join(f"{key} {value}" for key, value in totals.items()))
        faulty |= any(totals[key] for key in (*FAULTS, "qpdf"))
    return faulty


def changed_between(records, builds):
    """Files whose redacted pages pdftotext reads differently in the first two builds."""
    first, second = builds[0][0], builds[1][0]
    changed = []
    for record in records:
        a, b = record["builds"].get(first, {}), record["builds"].get(second, {})
        reads = [{page: found["read"] for page, found in r.get("pages", {}).items()}
                 for r in (a, b)]
        if reads[0] != reads[1] or ("failed" in a) != ("failed" in b):
            changed.append(record["file"])
            for page in sorted(set(reads[0]) | set(reads[1])):
                x, y = reads[0].get(page, []), reads[1].get(page, [])
                if x != y:
                    only_x = sorted(set(x) - set(y))[:10]
                    only_y = sorted(set(y) - set(x))[:10]
                    print(f"  changed {record['file']} page {page + 1}: only {first} reads "
                          f"{only_x}, only {second} reads {only_y}")
    written = sum(1 for r in records if r["builds"].get(first, {}).get("digest") !=
                  r["builds"].get(second, {}).get("digest"))
    print(f"{len(changed)} files read differently after {first}'s and {second}'s redaction "
          f"({written} written differently)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", default=[], metavar="NAME=MODULE_DIR")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--json", help="write every record to this file")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    builds = [tuple(b.split("=", 1)) for b in args.build] or [("this", str(ROOT / "build/python"))]
    files = [pathlib.Path(f) for f in args.files] or default_files()
    with multiprocessing.Pool(args.jobs) as pool:
        records = pool.map(differential, [(str(f), builds) for f in files], chunksize=1)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(records))
    errors = [r for r in records if "error" in r]
    print(f"{len(files)} files, {len(errors)} unread, "
          f"{sum(r.get('redactions', 0) for r in records)} redactions requested")
    faulty = summary(records, builds)
    if len(builds) > 1:
        changed_between(records, builds)
    sys.exit(1 if faulty else 0)


if __name__ == "__main__":
    main()
