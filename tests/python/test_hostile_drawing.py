"""Files whose few bytes would make a renderer or a redaction walk work without end: every call
ends with a result or the budget's message. Each file runs in a child under a memory cap, with a
time limit that only guards against a hang; the child reports through a result file."""
import json
import subprocess

import pytest

import hostile_drawing_pdfs as hostile
from child_interpreter import run_child, sanitized
from independent_readers import checked_text

OVER_BUDGET = "page exceeds the drawing budget"
REFUSED = {"render_page": "RuntimeError: render_page_to_bytes failed: " + OVER_BUDGET,
           "get_drawings": "RuntimeError: get_drawings failed: " + OVER_BUDGET,
           "redact": "RuntimeError: Cannot redact page 0: its content goes beyond the limits of "
                     "the content reader"}
HANG_GUARD = 60  # seconds; the calls end far sooner

CHILD = """
    import json, resource, sys
    import pellura_core
    import hostile_drawing_pdfs as hostile
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, resource.RLIM_INFINITY))
    doc = pellura_core.Document(open(sys.argv[2], "rb").read())
    calls = {
        "render_page": lambda: doc.render_page(0),
        "get_drawings": lambda: doc.get_drawings(0),
        "redact": lambda: open(sys.argv[2] + ".redacted", "wb").write(
            doc.redact_pages_bytes({0: hostile.REDACTED_TOP})),
        "get_text_plain": lambda: doc.get_text_plain(0),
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
        child = run_child(CHILD, result, tmp_path, path, ",".join(calls), timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        done = json.loads(result.read_text()) if result.exists() else {}
        pytest.fail(f"no end after {HANG_GUARD} s; finished: {done}")
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    return json.loads(result.read_text())


ALL_CALLS = ("render_page", "get_drawings", "redact", "get_text_plain")


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
@pytest.mark.parametrize("make", [
    hostile.tiny_step_pdf, hostile.self_using_mask_pdf, hostile.pattern_form_loop_pdf,
    hostile.nested_masks_pdf, hostile.text_cell_filled_often_pdf, hostile.appearance_web_pdf,
    hostile.appearance_dag_pdf], ids=lambda make: make.__name__)
def test_drawing_that_would_not_end_is_refused(make, tmp_path):
    outcomes = outcomes_of(make(), ALL_CALLS, tmp_path)
    assert outcomes["render_page"] == REFUSED["render_page"]
    assert outcomes["get_drawings"] == REFUSED["get_drawings"]
    assert outcomes["redact"] in ("ok", REFUSED["redact"])
    assert outcomes["get_text_plain"] == "ok"


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
@pytest.mark.parametrize("make", [
    hostile.clip_text_in_nested_saves_pdf, hostile.many_masks_pdf, hostile.many_patterns_pdf,
    hostile.many_property_lists_pdf, hostile.huge_property_list_pdf,
    hostile.repeated_structure_pdf], ids=lambda make: make.__name__)
def test_many_objects_end_with_a_result_or_the_budget(make, tmp_path):
    outcomes = outcomes_of(make(), ALL_CALLS, tmp_path)
    for call in ALL_CALLS:
        assert outcomes[call] in ("ok", REFUSED.get(call)), (call, outcomes[call])
    assert outcomes["redact"] == "ok"
    redacted = (tmp_path / "hostile.pdf.redacted").read_bytes()
    assert "Secret" not in checked_text(redacted, tmp_path)
