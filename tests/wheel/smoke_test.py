"""Smoke test of an installed pellura_core: run from any directory, with only the installed module.

    smoke_test.py --write-reference REF.json PDF     (the module built in the repository)
    smoke_test.py --reference REF.json --module-dir DIR [--hidden-libraries "A B"] PDF
                                                                (the installed wheel)

PDF must show text in a standard 14 font that it does not embed, so that its span metrics come
from the substitute fonts shipped with the module. The first form records what the repository's
module reads; the second checks that the module imported from DIR, from the working directory it
is started in, reads the same, renders through the libpdfium.so shipped beside it, inserts text
with the built-in fonts and measures text with a shipped font. With --hidden-libraries (the
system's FreeType and HarfBuzz files, made unreadable by the caller) it also checks that those
files cannot be loaded and that the FreeType and HarfBuzz in use are the wheel's own.
"""
import argparse
import ctypes
import json
import os
import re
import sys
from pathlib import Path

import pellura_core

CHECKOUT = Path(__file__).resolve().parents[2]
SHIPPED = Path(pellura_core.__file__).parent / "pellura_core.libs"
INSERTED = "Inserted by the smoke test"
# Licence file (in licenses/) of every library a repaired wheel may bundle, by the start of its name.
BUNDLED_LICENSES = {"libfreetype": "freetype", "libharfbuzz": "harfbuzz", "libpng": "libpng",
                    "libbz2": "bzip2", "libbrotli": "brotli", "libgraphite2": "graphite2"}
# Licences of the code compiled into the module and of what lies beside it.
SHIPPED_LICENSES = ["pdfium/pdfium.txt", "urw-base35-fonts.txt", "pybind11.txt", "nlohmann-json.txt",
                    "stb.txt"]


def span_metrics(doc):
    """Font, size, ascender, descender and boxes of every span of the first page."""
    return [[span["font"], span["size"], span["ascender"], span["descender"], list(span["bbox"])]
            for block in doc.get_dict(0)["blocks"] if block["type"] == 0
            for line in block["lines"] for span in line["spans"]]


def readings(pdf_path):
    doc = pellura_core.Document(pdf_path)
    font = str(SHIPPED / "fonts" / "NimbusSans-Regular.otf")
    return {"page_count": doc.page_count(), "text": doc.get_text_plain(0),
            "spans": span_metrics(doc),
            "width": pellura_core.measure_text_width("Smoke test", font, 12.0)}


def worker_processes():
    """The processes this one started: pdfium's workers."""
    found = []
    for task in Path("/proc/self/task").iterdir():
        found += [int(pid) for pid in (task / "children").read_text().split()]
    return found


def mapped_files(name, pid="self"):
    with open(f"/proc/{pid}/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps
                if len(line.split(None, 5)) == 6 and line.rstrip().endswith("/" + name)}


def mapped_libraries(prefix):
    """Paths of the mapped shared libraries whose file name starts with prefix."""
    with open("/proc/self/maps") as maps:
        paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    return {p for p in paths if Path(p).name.startswith(prefix) and ".so" in Path(p).name}


def unloadable(path):
    try:
        ctypes.CDLL(path)
    except OSError:
        return True
    return False


def check_hidden_libraries(check, hidden):
    """The system's copies cannot be loaded; the copies in use are the wheel's."""
    check("system FreeType and HarfBuzz unreachable", hidden and all(unloadable(p) for p in hidden),
          " ".join(hidden))
    for prefix in ("libfreetype", "libharfbuzz"):
        in_use = mapped_libraries(prefix)
        check(f"{prefix} loaded from the wheel", in_use and all(
            Path(p).resolve().parent == SHIPPED.resolve() for p in in_use), str(in_use))


def check_installed(pdf_path, reference, module_dir, hidden):
    checks = []

    def check(name, ok, detail=""):
        checks.append(bool(ok))
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))

    module_file = Path(pellura_core.__file__).resolve()
    check("module imported from the install folder", module_file.parent == module_dir.resolve(),
          str(module_file))
    check("no checkout on the path", not any(
        p and Path(p).resolve().is_relative_to(CHECKOUT) and Path(p).resolve() != module_dir.resolve()
        for p in sys.path), str(sys.path))

    check("type stub shipped beside the module and as a stub package",
          all((module_dir / name).is_file()
              for name in ("pellura_core.pyi", "pellura_core-stubs/__init__.pyi",
                           "pellura_core-stubs/py.typed")))
    strays = sorted(p.name for p in module_dir.iterdir() if not re.fullmatch(
        r"pellura_core\.cpython-[^/]*\.so|pellura_core\.pyi|pellura_core(-stubs|\.libs)|"
        r"pellura_core-[^-/]+\.dist-info", p.name))
    check("nothing installed beside the module, its stubs, its libraries and its metadata",
          not strays, str(strays))
    check("the stub package holds the stub and its marker only",
          sorted(p.name for p in (module_dir / "pellura_core-stubs").iterdir())
          == ["__init__.pyi", "py.typed"])
    check("licences shipped beside pdfium, the fonts and the compiled-in code",
          all((SHIPPED / "licenses" / name).is_file() for name in SHIPPED_LICENSES),
          str(sorted(p.name for p in (SHIPPED / "licenses").iterdir())))
    bundled = [p.name for p in SHIPPED.iterdir() if ".so" in p.name and p.name != "libpdfium.so"]
    unlicensed = [name for name in bundled if not any(
        name.startswith(prefix) and (SHIPPED / "licenses" / f"{licence}.txt").is_file()
        for prefix, licence in BUNDLED_LICENSES.items())]
    check("a licence for every bundled library", not unlicensed, str(unlicensed))
    check("no pdfium licence of another build",
          not any((SHIPPED / "licenses" / "pdfium" / d).exists()
                  for d in ("android", "cibw_musl", "pbin_musl", "v8_xfa")))

    got = readings(pdf_path)
    check("open and page count", got["page_count"] == reference["page_count"] > 0,
          str(got["page_count"]))
    check("plain text", got["text"] == reference["text"] and got["text"].strip() != "",
          repr(got["text"][:80]))
    check("span font metrics as in the repository", got["spans"] == reference["spans"],
          f"{got['spans'][:2]} != {reference['spans'][:2]}")
    check("measure_text_width on a shipped font", got["width"] == reference["width"] > 0,
          f"{got['width']} != {reference['width']}")

    doc = pellura_core.Document(pdf_path)
    bitmap = doc.render_page(0, scale=0.5)
    samples = bitmap["samples"]
    check("render_page", bitmap["channels"] == 4 and len(samples) == bitmap["stride"] * bitmap["height"]
          and min(samples[0::4]) < 128, str({k: bitmap[k] for k in ("width", "height", "stride")}))
    # pdfium runs in the worker program shipped beside it, never in this process.
    shipped_pdfium = {str((SHIPPED / "libpdfium.so").resolve()), str(SHIPPED / "libpdfium.so")}
    workers = worker_processes()
    in_workers = set().union(*(mapped_files("libpdfium.so", pid) for pid in workers))
    check("pdfium loaded by its worker from the shipped folder",
          workers and in_workers and in_workers <= shipped_pdfium, f"{workers} {in_workers}")
    check("no pdfium in the calling process", not mapped_files("libpdfium.so"),
          str(mapped_files("libpdfium.so")))
    editor = pellura_core.PdfiumEditorDoc(str(pdf_path))
    copy = pellura_core.PdfiumEditorDoc()
    copy.import_pages(editor, "")
    copy.clean_contents(0)
    edited = pellura_core.Document(copy.save())
    check("editing through pdfium's worker",
          edited.page_count() == reference["page_count"] and edited.get_text_plain(0).strip() == "",
          repr(edited.get_text_plain(0)[:80]))
    request = {"0": [{"text": INSERTED, "rect": [72, 72, 400, 100], "color": [0, 0, 0]}]}
    inserted = pellura_core.Document(doc.insert_text_to_pages_json(json.dumps(request)))
    fonts = inserted.get_page_font_basenames(0)
    check("text insertion with the built-in fonts",
          INSERTED in inserted.get_text_plain(0) and any("NimbusSans" in f for f in fonts),
          f"{inserted.get_text_plain(0)!r} {fonts}")

    if hidden is not None:
        check_hidden_libraries(check, hidden)

    failed = checks.count(False)
    print(f"smoke: {len(checks) - failed} passed, {failed} failed")
    return failed == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pdf")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write-reference", type=Path)
    mode.add_argument("--reference", type=Path)
    parser.add_argument("--module-dir", type=Path)
    parser.add_argument("--hidden-libraries", help="system library files the caller made unreadable")
    args = parser.parse_args()
    pdf_path = str(Path(args.pdf).resolve())
    if args.write_reference:
        args.write_reference.write_text(json.dumps(readings(pdf_path)))
        return 0
    if args.module_dir is None:
        parser.error("--reference needs --module-dir")
    print(f"pellura_core from {pellura_core.__file__}, working directory {os.getcwd()}")
    hidden = args.hidden_libraries.split() if args.hidden_libraries is not None else None
    reference = json.loads(args.reference.read_text())
    return 0 if check_installed(pdf_path, reference, args.module_dir, hidden) else 1


if __name__ == "__main__":
    sys.exit(main())
