"""The README's Quick start runs as written, from a folder that holds only the file it opens."""
import re
import shutil
from pathlib import Path

from child_interpreter import child_result

ROOT = Path(__file__).resolve().parents[2]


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
