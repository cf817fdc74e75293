"""Reads whose cost lies in the font dictionaries: standard 14 fonts that embed no program (read
with the metrics of their substitute programs) and composite fonts read through a predefined CJK
CMap (code -> CID -> text), beside PyMuPDF on the same generated files in the same run.

Cases, generated into a temporary folder by this script:
- 40 pages, each with a Helvetica dictionary of its own; the same 40 pages sharing one;
- one page of the four families Helvetica, Times, Courier and Symbol;
- one page of 2,000 font dictionaries (the standard fonts in turn), a word in each;
- one page showing one glyph of a composite font under UniJIS-UCS2-H, and one under 90ms-RKSJ-H
  (both Adobe-Japan1, no embedded program).

Each case and read runs in a child process of its own, which opens the file anew and reads every
page (get_text_plain or get_dict) until MIN_SECONDS have passed: "first ms" is the first document
of the process (whatever is made once per process made then), "ms/doc" the mean of the others. The
peer is PyMuPDF in a child of its own doing the same (`page.get_text()`, `page.get_text("dict")`);
"x PyMuPDF" is ms/doc over PyMuPDF's, "x first" the first document over PyMuPDF's first.
`--baseline DIR` measures the module found in DIR in the same run ("this/base": this build's
ms/doc over the baseline's). A child hands its figures back in a file: the module prints
diagnostics on standard output.
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "python"))
sys.path.insert(0, str(ROOT / "bench"))
from fixture_pdf import write_pdf, stream_object  # noqa: E402
from real_documents_bench import module_builds  # noqa: E402

MIN_SECONDS = 1.0
STANDARD_FONTS = [b"Helvetica", b"Times-Roman", b"Courier", b"Symbol", b"Helvetica-Bold",
                  b"Times-Italic", b"Courier-BoldOblique", b"ZapfDingbats"]


def pages_pdf(contents, fonts_of_page, shared_fonts):
    """Pages with the given content; `fonts_of_page(i)` -> [(name, font dictionary)]. Shared fonts
    are written once, as objects of their own that every page names."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    shared = {}
    for name, font in shared_fonts:
        objects.append(font)
        shared[name] = len(objects)
    kids = []
    for i, content in enumerate(contents):
        entries = b"".join(b"/%s %d 0 R " % (name, shared[name]) for name, _ in shared_fonts)
        for name, font in fonts_of_page(i):
            objects.append(font)
            entries += b"/%s %d 0 R " % (name, len(objects))
        objects.append(stream_object(b"", content))
        contents_number = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << %s>> >> >>" % (contents_number, entries))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    return write_pdf(objects)


def standard_font(base_name):
    return b"<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % base_name


def line(font, y, text):
    return b"BT /%s 10 Tf 50 %d Td (%s) Tj ET\n" % (font, y, text)


def own_helvetica_pages():
    contents = [line(b"F1", 700, b"Page %d of forty" % i) for i in range(40)]
    return pages_pdf(contents, lambda i: [(b"F1", standard_font(b"Helvetica"))], [])


def shared_helvetica_pages():
    contents = [line(b"F1", 700, b"Page %d of forty" % i) for i in range(40)]
    return pages_pdf(contents, lambda i: [], [(b"F1", standard_font(b"Helvetica"))])


def four_families_page():
    names = [b"Helvetica", b"Times-Roman", b"Courier", b"Symbol"]
    content = b"".join(line(b"F%d" % k, 700 - 20 * k, b"abc") for k in range(len(names)))
    return pages_pdf([content], lambda i: [(b"F%d" % k, standard_font(n)) for k, n in enumerate(names)],
                     [])


def many_dictionaries_page(count=2000):
    content = b"".join(line(b"F%d" % k, 780 - (k % 75) * 10, b"w%d" % k) for k in range(count))
    fonts = [(b"F%d" % k, standard_font(STANDARD_FONTS[k % len(STANDARD_FONTS)])) for k in range(count)]
    return pages_pdf([content], lambda i: fonts, [])


def cjk_glyph_page(cmap, code):
    """One glyph of a composite font without a program or ToUnicode map: the text comes through
    the CMap's CIDs and the Adobe-Japan1 collection's map."""
    content = b"BT /F1 24 Tf 72 700 Td <%s> Tj ET\n" % code
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        stream_object(b"", content),
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /%s "
        b"/DescendantFonts [6 0 R] >>" % cmap,
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> "
        b"/FontDescriptor 7 0 R /DW 1000 /W [1 [500] 231 [250 250]] >>",
        b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 "
        b"/FontBBox [0 -120 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 740 "
        b"/StemV 80 >>"])


CASES = {
    "40 pages, own Helvetica each": own_helvetica_pages,
    "40 pages, one Helvetica shared": shared_helvetica_pages,
    "1 page, 4 standard families": four_families_page,
    "1 page, 2000 font dictionaries": many_dictionaries_page,
    "1 CJK glyph, UniJIS-UCS2-H": lambda: cjk_glyph_page(b"UniJIS-UCS2-H", b"65E5"),
    "1 CJK glyph, 90ms-RKSJ-H": lambda: cjk_glyph_page(b"90ms-RKSJ-H", b"93FA"),
}


def repeat_documents(open_and_read):
    """(first document's seconds, mean seconds of the later ones)."""
    start = time.perf_counter()
    open_and_read()
    first = time.perf_counter() - start
    count, start = 0, time.perf_counter()
    while True:
        open_and_read()
        count += 1
        if time.perf_counter() - start >= MIN_SECONDS:
            break
    return first, (time.perf_counter() - start) / count


def run_module(read, path, result_path):
    import pellura_core
    data = pathlib.Path(path).read_bytes()

    def open_and_read():
        doc = pellura_core.Document(data)
        for i in range(doc.page_count()):
            doc.get_text_plain(i) if read == "text" else doc.get_dict(i)

    first, each = repeat_documents(open_and_read)
    pathlib.Path(result_path).write_text(f"{first} {each}\n")


def run_pymupdf(read, path, result_path):
    import pymupdf
    pymupdf.TOOLS.mupdf_display_errors(False)
    data = pathlib.Path(path).read_bytes()
    option = () if read == "text" else ("dict",)

    def open_and_read():
        doc = pymupdf.open(stream=data, filetype="pdf")
        for page in doc:
            page.get_text(*option)

    first, each = repeat_documents(open_and_read)
    pathlib.Path(result_path).write_text(f"{first} {each}\n")


def measure(flag, read, path, result_path, env=None):
    """(first seconds, seconds per document) of one child, or None when it fails."""
    result_path.unlink(missing_ok=True)
    done = subprocess.run([sys.executable, __file__, flag, read, str(path), str(result_path)],
                          stdout=subprocess.DEVNULL, env=env)
    if done.returncode != 0 or not result_path.exists():
        return None
    first, each = result_path.read_text().split()
    return float(first), float(each)


def main(baseline):
    builds = module_builds(baseline)
    print(f"hardware threads: {os.cpu_count()}; each figure from at least {MIN_SECONDS} s of work; "
          f"a fresh document per round")
    header = f"{'case':32} {'read':4}" + "".join(
        f" {name + ' first ms':>14} {name + ' ms/doc':>12} {'x first':>7} {'x PyMuPDF':>9}"
        for name, _ in builds) + f" {'PyMuPDF first':>13} {'PyMuPDF ms/doc':>14}"
    if len(builds) > 1:
        header += f" {'this/base':>9}"
    print(header)
    print("-" * len(header))
    with tempfile.TemporaryDirectory() as tmp:
        result = pathlib.Path(tmp) / "result"
        for case, make in CASES.items():
            path = pathlib.Path(tmp) / "case.pdf"
            path.write_bytes(make())
            for read in ("text", "dict"):
                peer = measure("--pymupdf", read, path, result)
                figures = [measure("--module", read, path, result,
                                   dict(os.environ, PYTHONPATH=str(module_dir)))
                           for _, module_dir in builds]
                row = ""
                for figure in figures:
                    if figure is None:
                        row += f" {'failed':>14} {'-':>12} {'-':>7} {'-':>9}"
                        continue
                    first, each = figure
                    row += f" {first * 1e3:14.2f} {each * 1e3:12.3f}"
                    row += f" {first / peer[0]:7.2f} {each / peer[1]:9.2f}" if peer else f" {'-':>7} {'-':>9}"
                row += f" {peer[0] * 1e3:13.2f} {peer[1] * 1e3:14.3f}" if peer else f" {'-':>13} {'-':>14}"
                if len(figures) > 1 and figures[0] and figures[1]:
                    row += f" {figures[0][1] / figures[1][1]:9.2f}"
                print(f"{case:32} {read:4}{row}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] in ("--module", "--pymupdf"):
        (run_module if sys.argv[1] == "--module" else run_pymupdf)(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "--baseline":
        main(sys.argv[2])
    else:
        main(None)
