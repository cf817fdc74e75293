"""Smoke test of an installed pellura_core: run from any directory, with only the installed module.

    smoke_test.py --write-reference REF.json PDF     (the module built in the repository)
    smoke_test.py --reference REF.json --module-dir DIR PDF     (the installed wheel)

PDF must show text in a standard 14 font that it does not embed, so that its span metrics come
from the substitute fonts shipped with the module. The first form records what the repository's
module reads; the second checks that the module imported from DIR, from the working directory it
is started in, reads the same, renders through the libpdfium.so shipped beside it, inserts text
with the built-in fonts and measures text with a shipped font.
"""
import argparse
import json
import os
import sys
from pathlib import Path

import pellura_core

CHECKOUT = Path(__file__).resolve().parents[2]
SHIPPED = Path(pellura_core.__file__).parent / "pellura_core.libs"
INSERTED = "Inserted by the smoke test"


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


def mapped_files(name):
    with open("/proc/self/maps") as maps:
        return {line.split(None, 5)[5].strip() for line in maps
                if len(line.split(None, 5)) == 6 and line.rstrip().endswith("/" + name)}


def check_installed(pdf_path, reference, module_dir):
    checks = []

    def check(name, ok, detail=""):
        checks.append(ok)
        print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))

    module_file = Path(pellura_core.__file__).resolve()
    check("module imported from the install folder", module_file.parent == module_dir.resolve(),
          str(module_file))
    check("no checkout on the path", not any(
        p and Path(p).resolve().is_relative_to(CHECKOUT) and Path(p).resolve() != module_dir.resolve()
        for p in sys.path), str(sys.path))

    check("licences shipped beside pdfium and the fonts",
          (SHIPPED / "licenses" / "pdfium" / "pdfium.txt").is_file()
          and (SHIPPED / "licenses" / "urw-base35-fonts.txt").is_file())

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
    pdfium = mapped_files("libpdfium.so")
    check("pdfium loaded from the shipped folder",
          pdfium == {str((SHIPPED / "libpdfium.so").resolve())} or pdfium == {str(SHIPPED / "libpdfium.so")},
          str(pdfium))

    request = {"0": [{"text": INSERTED, "rect": [72, 72, 400, 100], "color": [0, 0, 0]}]}
    inserted = pellura_core.Document(doc.insert_text_to_pages_json(json.dumps(request)))
    fonts = inserted.get_page_font_basenames(0)
    check("text insertion with the built-in fonts",
          INSERTED in inserted.get_text_plain(0) and any("NimbusSans" in f for f in fonts),
          f"{inserted.get_text_plain(0)!r} {fonts}")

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
    args = parser.parse_args()
    pdf_path = str(Path(args.pdf).resolve())
    if args.write_reference:
        args.write_reference.write_text(json.dumps(readings(pdf_path)))
        return 0
    if args.module_dir is None:
        parser.error("--reference needs --module-dir")
    print(f"pellura_core from {pellura_core.__file__}, working directory {os.getcwd()}")
    return 0 if check_installed(pdf_path, json.loads(args.reference.read_text()), args.module_dir) else 1


if __name__ == "__main__":
    sys.exit(main())
