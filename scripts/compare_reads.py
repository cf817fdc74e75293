"""Compares what two builds of the module read from every PDF at hand, read by read.

Usage (inside the build root):
  python3 scripts/compare_reads.py BASE_MODULE_DIR THIS_MODULE_DIR [--jobs N] [--seconds S]
      [PDF or folder ...]

Without paths it reads the corpora of the build root (/var/cache/pellura-corpus, which
scripts/fetch_corpus fills), the bench manuals and tests/data. Each file is read by each build in a child process of its own (the module
prints diagnostics on standard output, so the figures come back through a file): every page's
get_text_plain, get_dict, get_rawdict, get_blocks and get_json (with and without chars), each
unsorted and sorted, get_images and get_images_json, then get_all_text and get_all_dicts_json. Every read is digested per file;
a file whose digests differ is listed with the reads that differ and the first page where they do.
Exits 1 when any file differs. `--seconds` bounds each child (default 1800): a file that times out
in both builds is listed as such and counts as alike.
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPORA = [
    pathlib.Path("/var/cache/pellura-corpus"),
    pathlib.Path("/var/cache/pellura-bench/unpacked/usr/share/doc"),
    ROOT / "tests" / "data",
]
CHILD_SECONDS = 1800


def page_reads(doc, i):
    """(name, value) of every per-page read; values are strings or reprs."""
    for sort in (False, True):
        yield f"get_text_plain sort={sort}", doc.get_text_plain(i, sort=sort)
        yield f"get_dict sort={sort}", repr(doc.get_dict(i, sort=sort))
        yield f"get_rawdict sort={sort}", repr(doc.get_rawdict(i, sort=sort))
        yield f"get_blocks sort={sort}", repr(doc.get_blocks(i, sort=sort))
        yield f"get_json chars sort={sort}", doc.get_json(i, include_chars=True, sort=sort)
        yield f"get_json sort={sort}", doc.get_json(i, include_chars=False, sort=sort)
    yield "get_images", repr(doc.get_images(i))
    yield "get_images_json", doc.get_images_json(i)


def read_file(path, result_path):
    """Child: the digests of every read of `path`, and the first page where each changed."""
    import pellura_core
    digests, pages = {}, {}

    def note(name, value, page):
        text = value if isinstance(value, str) else repr(value)
        digest = digests.setdefault(name, hashlib.sha256())
        digest.update(text.encode("utf-8", "surrogatepass"))
        digest.update(b"\0")
        pages.setdefault(name, []).append(hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest()[:16])

    result = {}
    try:
        doc = pellura_core.Document(str(path))
        count = doc.page_count()
        for i in range(count):
            for name, value in page_reads(doc, i):
                note(name, value, i)
        note("get_all_text", pellura_core.Document(str(path)).get_all_text(), 0)
        note("get_all_dicts_json chars",
             pellura_core.Document(str(path)).get_all_dicts_json(include_chars=True), 0)
        result = {"pages": count,
                  "reads": {name: [d.hexdigest(), pages[name]] for name, d in digests.items()}}
    except Exception as error:  # a file the module refuses is compared by its message
        result = {"error": f"{type(error).__name__}: {error}"}
    pathlib.Path(result_path).write_text(json.dumps(result))


def read_in_child(module_dir, path, seconds=CHILD_SECONDS):
    with tempfile.TemporaryDirectory() as tmp:
        result_path = pathlib.Path(tmp) / "result.json"
        env = dict(os.environ, PYTHONPATH=str(module_dir))
        try:
            completed = subprocess.run([sys.executable, __file__, "--child", str(path), str(result_path)],
                                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       timeout=seconds)
        except subprocess.TimeoutExpired:
            return {"error": "timed out"}
        if not result_path.exists():
            return {"error": f"child exit {completed.returncode}: {completed.stderr.decode()[-300:]}"}
        return json.loads(result_path.read_text())


def differences(base, this):
    if "error" in base or "error" in this:
        return [] if base.get("error") == this.get("error") else [f"error {base.get('error')} / {this.get('error')}"]
    found = []
    for name, (digest, pages) in base["reads"].items():
        other = this["reads"].get(name)
        if other is None or other[0] != digest:
            first = next((i for i, (a, b) in enumerate(zip(pages, other[1] if other else [])) if a != b), None)
            found.append(f"{name} (first page {first})")
    return found


def pdfs(arguments):
    roots = [pathlib.Path(a) for a in arguments] or CORPORA
    found = []
    for root in roots:
        if root.is_file():
            found.append(root)
        elif root.is_dir():
            found += sorted(p for p in root.rglob("*") if p.suffix.lower() == ".pdf" and p.is_file())
    return found


def main(argv):
    jobs = 3
    if "--jobs" in argv:
        at = argv.index("--jobs")
        jobs = int(argv[at + 1])
        del argv[at:at + 2]
    seconds = CHILD_SECONDS
    if "--seconds" in argv:
        at = argv.index("--seconds")
        seconds = float(argv[at + 1])
        del argv[at:at + 2]
    base_dir, this_dir, *paths = argv
    files = pdfs(paths)
    print(f"{len(files)} PDFs, {jobs} at a time", flush=True)
    changed, pages, errors = 0, 0, 0

    def compare(path):
        return path, read_in_child(base_dir, path, seconds), read_in_child(this_dir, path, seconds)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, base, this in pool.map(compare, files):
            pages += base.get("pages", 0)
            errors += "error" in base
            if base.get("error") == "timed out" and this.get("error") == "timed out":
                print(f"TIMED OUT in both builds {path}", flush=True)
            found = differences(base, this)
            if found:
                changed += 1
                print(f"DIFFERS {path}: {'; '.join(found)}", flush=True)
    print(f"{len(files)} PDFs, {pages} pages ({errors} refused by both builds alike or not): "
          f"{changed} differ")
    return 1 if changed else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        read_file(sys.argv[2], sys.argv[3])
    else:
        sys.exit(main(sys.argv[1:]))
