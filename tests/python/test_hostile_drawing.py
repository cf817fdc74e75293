"""Files whose few bytes would make a renderer or a redaction walk work without end: every call
ends with a result, the redaction's refusal, or the error of the pdfium limit it passed. Each file
runs in a child under a memory cap and a short pdfium time limit, with a time limit that only
guards against a hang; the child reports through a result file."""
import json
import re
import subprocess

import pytest

import hostile_drawing_pdfs as hostile
from child_interpreter import run_child, sanitized
from independent_readers import checked_text

SECONDS = 3  # pdfium's time limit in the children
REDACTION_REFUSED = ("RuntimeError: Cannot redact page 0: its content goes beyond the limits of "
                     "the content reader")
HANG_GUARD = 60  # seconds; the calls end far sooner


def passed_a_limit(outcome, what):
    """Whether `outcome` is pdfium's worker ended by its address space or its time limit."""
    return outcome == "MemoryError" or outcome == (
        f"TimeoutError: {what} failed on page 0: pdfium passed the time limit of {SECONDS} s and "
        f"its worker was ended")

CHILD = """
    import json, resource, sys
    import pellura_core
    import hostile_drawing_pdfs as hostile
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, resource.RLIM_INFINITY))
    pellura_core.set_pdfium_limits(seconds=int(sys.argv[4]))
    doc = pellura_core.Document(open(sys.argv[2], "rb").read())

    def clean(path):
        editor = pellura_core.PdfiumEditorDoc(open(path, "rb").read())
        editor.clean_contents(0)
        return editor.save()

    calls = {
        "render_page": lambda: doc.render_page(0),
        "get_drawings": lambda: doc.get_drawings(0),
        "redact": lambda: open(sys.argv[2] + ".redacted", "wb").write(
            doc.redact_pages_bytes({0: hostile.REDACTED_TOP})),
        "get_text_plain": lambda: doc.get_text_plain(0),
        "clean_contents": lambda: open(sys.argv[2] + ".cleaned", "wb").write(clean(sys.argv[2])),
    }
    outcomes = {}
    for name in sys.argv[3].split(","):
        try:
            calls[name]()
            outcomes[name] = "ok"
        except MemoryError:
            outcomes[name] = "MemoryError"
        except Exception as error:
            outcomes[name] = type(error).__name__ + ": " + str(error)
        open(sys.argv[1], "w").write(json.dumps(outcomes))
"""


def outcomes_of(pdf, calls, tmp_path):
    path = tmp_path / "hostile.pdf"
    path.write_bytes(pdf)
    result = tmp_path / "result.json"
    try:
        child = run_child(CHILD, result, tmp_path, path, ",".join(calls), SECONDS,
                          timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        done = json.loads(result.read_text()) if result.exists() else {}
        pytest.fail(f"no end after {HANG_GUARD} s; finished: {done}")
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    return json.loads(result.read_text())


ALL_CALLS = ("render_page", "get_drawings", "redact", "get_text_plain", "clean_contents")


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
@pytest.mark.parametrize("make", [
    hostile.tiny_step_pdf, hostile.self_using_mask_pdf, hostile.pattern_form_loop_pdf,
    hostile.nested_masks_pdf, hostile.text_cell_filled_often_pdf, hostile.appearance_web_pdf,
    hostile.appearance_dag_pdf], ids=lambda make: make.__name__)
def test_drawing_that_would_not_end_ends_by_the_workers_limits(make, tmp_path):
    # pdfium ends some of them itself (a mask or pattern drawn inside itself): nothing refuses
    # them before it sees them.
    outcomes = outcomes_of(make(), ALL_CALLS, tmp_path)
    assert (outcomes["render_page"] == "ok"
            or passed_a_limit(outcomes["render_page"], "render_page")), outcomes["render_page"]
    # Listing the drawings and cleaning the page load it, which draws no pattern, mask or
    # appearance: pdfium does both at once.
    assert outcomes["get_drawings"] == "ok"
    assert outcomes["clean_contents"] == "ok"
    assert first_page_content(tmp_path / "hostile.pdf.cleaned") == b""


def first_page_content(path):
    """The content streams of the first page, decoded and joined, as qpdf reads them (readers
    that draw annotations would draw these files' appearances without end)."""
    # pdfium's saved file keeps the old /Size once the removed objects are gone: a warning (3).
    assert subprocess.run(["qpdf", "--check", str(path)], capture_output=True).returncode in (0, 3)
    pages = subprocess.run(["qpdf", "--show-pages", str(path)], capture_output=True,
                           text=True).stdout.split("page ")
    streams = re.findall(r"^\s+(\d+) 0 R$", pages[1].split("content:")[-1], re.M)
    return b"".join(subprocess.run(["qpdf", f"--show-object={number}", "--filtered-stream-data",
                                    str(path)], capture_output=True).stdout.strip()
                    for number in streams)
    assert outcomes["redact"] in ("ok", REDACTION_REFUSED)
    assert outcomes["get_text_plain"] == "ok"


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
@pytest.mark.parametrize("make", [
    hostile.clip_text_in_nested_saves_pdf, hostile.many_masks_pdf, hostile.many_patterns_pdf,
    hostile.many_property_lists_pdf, hostile.huge_property_list_pdf,
    hostile.repeated_structure_pdf], ids=lambda make: make.__name__)
def test_many_objects_end_with_a_result_or_a_limit(make, tmp_path):
    outcomes = outcomes_of(make(), ALL_CALLS, tmp_path)
    for call in ALL_CALLS:
        what = {"clean_contents": "PdfiumEditorDoc.clean_contents"}.get(call, call)
        assert (outcomes[call] in ("ok", REDACTION_REFUSED)
                or passed_a_limit(outcomes[call], what)), (call, outcomes[call])
    assert outcomes["redact"] == "ok"
    redacted = (tmp_path / "hostile.pdf.redacted").read_bytes()
    assert "Secret" not in checked_text(redacted, tmp_path)
