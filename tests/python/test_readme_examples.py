"""The README's Quick start runs as written, from a folder that holds only the file it opens; its
statements and the docstrings' hold when tried (plain text of image blocks, the built-in fonts'
scripts, which embedded fonts carry a subset tag, the first steps' root and the demo's picture),
checked with pdftotext, pdffonts, qpdf and PyMuPDF."""
import importlib.util
import json
import pathlib
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import pellura_core
from child_interpreter import child_result
from fixture_pdf import simple_pdf, text_page
from independent_readers import checked_text, pymupdf_text
from test_insertion import qpdf_objects
from test_insertion_fonts import shown_glyphs

ROOT = Path(__file__).resolve().parents[2]


def readme_text():
    return (ROOT / "README.md").read_text(encoding="utf-8")


def quick_start_code():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## Quick start\n", 1)[1].split("\n## ", 1)[0]
    (code,) = re.findall(r"```python\n(.*?)```", section, re.S)
    return code


def test_quick_start_runs_as_written(tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    shutil.copy(ROOT / "examples" / "sample.pdf", work / "file.pdf")
    # What the example made, handed back through the result file.
    report = """
import json, sys
json.dump({"pages": doc.page_count(), "redacted": redacted[:5].decode(),
           "stamped": stamped[:5].decode(), "width": bitmap["width"],
           "measured": pellura_core.measure_text_width("Hi", str(fonts / "NimbusSans-Regular.otf"), 12)},
          open(sys.argv[1], "w"))
"""
    made = child_result(quick_start_code() + report, tmp_path, cwd=work, isolated=True)
    assert made["pages"] == 2
    assert made["redacted"] == made["stamped"] == "%PDF-"
    assert made["width"] == 1224  # the 612-point page at scale 2
    assert made["measured"] > 0.0


# ---- statements of the README and the docstrings, tried -------------------------------------------

def test_an_image_block_writes_no_text_but_ends_the_text_before_it():
    # A page drawn by pdfium: text, then an image placed by the editor.
    editor = pellura_core.PdfiumEditorDoc(simple_pdf([text_page(b"Hello")]))
    editor.insert_image_rgba(0, 2, 2, bytes(16), [100, 100, 200, 200])
    with_image = pellura_core.Document(editor.save())
    assert [block["type"] for block in with_image.get_blocks(0)] == [0, 1]
    assert with_image.get_text_plain(0) == "Hello\n"
    assert pellura_core.Document(simple_pdf([text_page(b"Hello")])).get_text_plain(0) == "Hello"
    image_only = pellura_core.PdfiumEditorDoc(simple_pdf([b""]))
    image_only.insert_image_rgba(0, 2, 2, bytes(16), [100, 100, 200, 200])
    assert pellura_core.Document(image_only.save()).get_text_plain(0) == ""
    assert "an image block writes no text" in readme_text()
    assert "ends in" in pellura_core.Document.get_text_plain.__doc__


GREEK_CYRILLIC_LATIN = "Καλημέρα Ελλάδα · Доброе утро, Москва · Zürich Łódź ŒŸ"


def test_the_builtin_fonts_draw_greek_and_cyrillic_but_not_hebrew(tmp_path):
    doc = pellura_core.Document(simple_pdf([b""]))
    covered = doc.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": GREEK_CYRILLIC_LATIN, "rect": [40, 72, 580, 100], "color": [0, 0, 0]}]}))
    # Every character has its own glyph (none is the missing glyph, 0) and reads back.
    assert 0 not in shown_glyphs(covered, tmp_path)
    assert checked_text(covered, tmp_path).strip("\n\f") == GREEK_CYRILLIC_LATIN
    assert pymupdf_text(covered, tmp_path).strip() == GREEK_CYRILLIC_LATIN
    uncovered = doc.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "\u05e9\u05dc\u05d5\u05dd", "rect": [40, 72, 580, 100],
                "color": [0, 0, 0]}]}))
    assert set(shown_glyphs(uncovered, tmp_path)) == {0}
    assert "Greek and Cyrillic" in readme_text()
    assert "Greek and Cyrillic" in pellura_core.Document.insert_text_to_pages_json.__doc__


def pdffonts_rows(pdf_bytes, tmp_path):
    """pdffonts' table as {name: {column: value}}, its columns cut at the ruler's gaps."""
    path = tmp_path / "fonts.pdf"
    path.write_bytes(pdf_bytes)
    header, ruler, *rows = subprocess.run(["pdffonts", str(path)], check=True,
                                          capture_output=True, text=True).stdout.splitlines()
    spans = [(m.start(), m.end()) for m in re.finditer(r"-+", ruler)]
    names = [header[a:b].strip() for a, b in spans]
    table = [[row[a:b].strip() for a, b in spans] for row in rows]
    return {cells[0]: dict(zip(names, cells)) for cells in table}


def test_only_subset_fonts_carry_a_subset_tag(tmp_path):
    dejavu = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    folder = tmp_path / "fonts"
    folder.mkdir()
    (folder / dejavu.name).write_bytes(dejavu.read_bytes())
    doc = pellura_core.Document(simple_pdf([b""]))
    request = json.dumps({"0": [{"text": "Hello", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]})
    builtin = pdffonts_rows(doc.insert_text_to_pages_json(request), tmp_path)
    (name,) = [n for n in builtin if n.endswith("-Identity-H")]
    assert re.fullmatch(r"[A-Z]{6}\+NimbusSans-Regular-Identity-H", name)
    assert builtin[name]["sub"] == "yes" and builtin[name]["emb"] == "yes"
    whole = doc.insert_text_to_pages_json(request, str(folder))
    rows = pdffonts_rows(whole, tmp_path)
    assert rows["DejaVuSans-Identity-H"]["sub"] == "no"
    assert rows["DejaVuSans-Identity-H"]["emb"] == "yes"
    # It is the whole file that is embedded.
    assert [d["/Length1"] for d in qpdf_objects(whole, tmp_path) if "/Length1" in d] == [
        dejavu.stat().st_size]
    assert "Hello" in checked_text(whole, tmp_path)
    doc_text = pellura_core.Document.insert_text_to_pages_json.__doc__
    assert "as a subset of the glyphs used" in doc_text and "named without a tag" in doc_text


SCRIPTS = ROOT / "scripts"


@pytest.mark.skipif(shutil.which("setpriv") is None, reason="needs setpriv")
@pytest.mark.parametrize("script", ["in-env", "bootstrap"])
def test_the_build_root_scripts_say_they_need_root(script):
    # As another user the scripts stop at once with a message that says so.
    # Handed over on standard input, read by this process: the clone may lie in a folder the
    # other user cannot enter (mktemp -d makes it 0700).
    with open(SCRIPTS / script, "rb") as text:
        run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                              "bash", "-s", "true"], stdin=text, capture_output=True, text=True)
    assert run.returncode == 1
    assert run.stderr.startswith(f"{script}: must run as root: ")
    assert "sudo" in run.stderr
    section = readme_text().split("\n## The two commands\n", 1)[1].split("\n## ", 1)[0]
    assert "run as root" in section and "sudo make demo" in section


def test_the_demo_prints_where_the_rendered_page_lies(tmp_path, capsys, monkeypatch):
    # The path printed is absolute, so the file is found where it says from any folder; make demo
    # puts it into the build folder, which lies at the same path inside the build root and outside.
    spec = importlib.util.spec_from_file_location("demo", ROOT / "examples" / "demo.py")
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    monkeypatch.chdir(tmp_path)
    demo.main(str(ROOT / "examples" / "sample.pdf"), "page.png")
    (line,) = [line for line in capsys.readouterr().out.splitlines() if " rendered at " in line]
    printed = pathlib.Path(line.rsplit(" to ", 1)[1])
    assert printed == tmp_path / "page.png"
    assert printed.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    makefile = (ROOT / "Makefile").read_text()
    assert "examples/demo.py examples/sample.pdf \\\n\t  $(BUILD)/demo-page1.png" in makefile
    assert "build/demo-page1.png" in readme_text()


def quoted_example(text, start):
    """The example message in `text` that begins with `start`, as quoted there ('...' or `...`),
    joined across the docstring's line breaks."""
    flat = re.sub(r"\s*\n\s*", " ", text)
    match = re.search(r"`(" + re.escape(start) + r"[^`]*)`|'(" + re.escape(start) +
                      r".*?)'(?=[\s;,.)]|$)", flat)
    assert match, start
    return match.group(1) or match.group(2)


def raised_by(call):
    with pytest.raises(RuntimeError) as raised:
        call()
    return str(raised.value)


def test_the_example_messages_are_the_messages_raised(tmp_path):
    doc = pellura_core.Document(simple_pdf([b"", b""]))
    good = {"text": "Hi", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}
    size_as_text = lambda: doc.insert_text_to_pages_json(
        json.dumps({"0": [good, dict(good, size="12")]}))
    insert_doc = pellura_core.Document.insert_text_to_pages_json.__doc__
    for source in (insert_doc, readme_text()):
        assert quoted_example(source, "JSON parse error: page 0") == raised_by(size_as_text)
    assert quoted_example(insert_doc, "JSON parse error: page key") == raised_by(
        lambda: doc.insert_text_to_pages_json('{"x": []}'))
    two_pages = pellura_core.PdfiumEditorDoc(simple_pdf([b"", b""]))
    import_doc = pellura_core.PdfiumEditorDoc.import_pages.__doc__
    assert quoted_example(import_doc, "FPDF_ImportPages failed: ") == raised_by(
        lambda: pellura_core.PdfiumEditorDoc().import_pages(two_pages, "1-9"))
    assert quoted_example(readme_text(), "Cannot open file for writing") == raised_by(
        lambda: two_pages.save_to_file("/no/such/x.pdf"))
