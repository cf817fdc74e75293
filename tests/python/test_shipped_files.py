"""The module finds the fonts and libpdfium.so shipped beside it, whatever the working directory."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from fontTools.cffLib import CFFFontSet

import pellura_core
from child_interpreter import CHILD_TIMEOUT, child_result, sanitized
from fixture_pdf import simple_pdf

MODULE_DIR = Path(pellura_core.__file__).resolve().parent
SHIPPED = MODULE_DIR / "pellura_core.libs"
REPOSITORY = Path(__file__).resolve().parents[2]
PAGE = b"BT /F1 12 Tf 72 700 Td (Shipped fonts) Tj ET\n"

# Run in a fresh interpreter, so the module is loaded with that working directory.
READ_PAGE = """
import json, sys, pellura_core
doc = pellura_core.Document(sys.argv[2])
spans = [[s["font"], s["ascender"], s["descender"], list(s["bbox"])]
         for b in doc.get_dict(0)["blocks"] for l in b["lines"] for s in l["spans"]]
request = {"0": [{"text": "Added", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}
out = pellura_core.Document(doc.insert_text_to_pages_json(json.dumps(request)))
with open(sys.argv[1], "w") as result:
    json.dump({"spans": spans, "inserted": out.get_text_plain(0),
               "fonts": out.get_page_font_basenames(0)}, result)
"""


def read_page_from(cwd, pdf_path, tmp_path):
    return child_result(READ_PAGE, tmp_path, pdf_path, cwd=cwd, isolated=True)


def test_metrics_and_insertion_do_not_depend_on_the_working_directory(tmp_path):
    pdf_path = tmp_path / "helvetica.pdf"
    pdf_path.write_bytes(simple_pdf([PAGE]))
    readings = [read_page_from(cwd, pdf_path, tmp_path) for cwd in ("/", REPOSITORY, tmp_path)]
    assert readings[0] == readings[1] == readings[2]
    assert [span[0] for span in readings[0]["spans"]] == ["Helvetica"]
    assert "Added" in readings[0]["inserted"]
    assert any("NimbusSans" in name for name in readings[0]["fonts"])


def test_standard_font_is_measured_from_the_shipped_substitute():
    with open(SHIPPED / "urw" / "NimbusSans-Regular.cff", "rb") as cff:
        fonts = CFFFontSet()
        fonts.decompile(cff, None)
        _, y_min, _, y_max = fonts[0].FontBBox
    page = pellura_core.Document(simple_pdf([PAGE])).get_dict(0)
    span = page["blocks"][0]["lines"][0]["spans"][0]
    assert span["ascender"] == pytest.approx(y_max / 1000, rel=1e-6)
    assert span["descender"] == pytest.approx(y_min / 1000, rel=1e-6)


def test_pdfium_is_the_library_shipped_beside_the_module():
    # pdfium is loaded by the module's workers, this process's children.
    pellura_core.Document(simple_pdf([PAGE])).render_page(0)
    loaded = set()
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/children") as children:
            for pid in children.read().split():
                with open(f"/proc/{pid}/maps") as maps:
                    loaded |= {Path(line.split()[-1]).resolve() for line in maps
                               if line.rstrip().endswith("/libpdfium.so")}
    assert loaded == {(SHIPPED / "libpdfium.so").resolve()}
    assert (SHIPPED / "licenses" / "pdfium" / "pdfium.txt").is_file()


RENDER_PAGE = """
import json, sys, pellura_core
bitmap = pellura_core.Document(sys.argv[2]).render_page(0)
with open(sys.argv[1], "w") as result:
    json.dump([bitmap["width"], bitmap["height"]], result)
"""
WITHOUT_PROC = ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c",
                'umount -l /proc && exec "$@"', "sh"]


@pytest.mark.skipif(sanitized, reason="the sanitizer's runtime reads its maps from /proc")
def test_the_worker_finds_its_library_without_proc(tmp_path):
    # A chroot or container may lack /proc: the worker then knows its folder by the whole path it
    # was started by, and a library of the working directory's is never loaded.
    if shutil.which("unshare") is None or subprocess.run(
            WITHOUT_PROC + ["true"], capture_output=True).returncode != 0:
        pytest.skip("no mount namespace of its own can be made here")
    planted = tmp_path / "pellura_core.libs"
    planted.mkdir()
    (planted / "libpdfium.so").write_bytes(b"not the shipped library")
    pdf_path = tmp_path / "page.pdf"
    pdf_path.write_bytes(simple_pdf([PAGE]))
    script = tmp_path / "render.py"
    script.write_text(RENDER_PAGE)
    result = tmp_path / "result.json"
    child = subprocess.run(WITHOUT_PROC + [sys.executable, str(script), str(result), str(pdf_path)],
                           cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(MODULE_DIR)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=CHILD_TIMEOUT)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    assert result.read_text() == "[612, 792]"
