"""Memory caps, pages that would not end drawing, special files and files changed after opening.

Memory exhaustion runs in a child process under RLIMIT_AS; every child reports through a result
file, never through its standard output (the module prints diagnostics there)."""
import json
import os
import re
import subprocess
import threading
import time

import pytest

import pellura_core
from child_interpreter import child_result, run_child, sanitized
from fixture_pdf import simple_pdf, stream_object, write_pdf

Document = pellura_core.Document
OVER_BUDGET = "page exceeds the drawing budget"


def form_web_pdf(forms=6, uses=2):
    """Every form draws every other form `uses` times, and the page draws the first."""
    first = 5
    names = b"<< " + b" ".join(b"/X%d %d 0 R" % (i, first + i) for i in range(forms)) + b" >>"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
               b"/Resources << /XObject %s >> >>" % names,
               stream_object(b"", b"/X0 Do")]
    for i in range(forms):
        body = b" ".join(b"/X%d Do" % j for j in range(forms) if j != i for _ in range(uses))
        objects.append(stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                     b"/Resources << /XObject %s >>" % names,
                                     body + b" 0 0 1 1 re f"))
    return write_pdf(objects)


def form_dag_pdf(depth):
    """Each form draws the next twice: 2^depth drawings of the last, from a few hundred bytes."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
               b"/Resources << /XObject << /X 5 0 R >> >> >>",
               stream_object(b"", b"/X Do 1 0 0 rg 0 0 5 5 re f")]
    for level in range(depth):
        number = 5 + level
        objects.append(stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                     b"/Resources << /XObject << /X %d 0 R >> >>" % (number + 1),
                                     b"/X Do /X Do"))
    objects.append(stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                                 b"0 0 1 rg 10 10 50 50 re f"))
    return write_pdf(objects)


def type3_loop_pdf(glyph=b"/Fm Do /Fm Do", shown=b"aa"):
    """The glyph 'a' of a Type3 font draws a form that shows 'a' again, each more than once."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
               b"/Resources << /Font << /T3 5 0 R >> >> >>",
               stream_object(b"", b"BT /T3 10 Tf 10 10 Td (aa) Tj ET"),
               b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
               b"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> "
               b"/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
               b"/Resources << /XObject << /Fm 7 0 R >> >> >>",
               stream_object(b"", b"1000 0 d0 " + glyph + b" 0 0 100 100 re f"),
               stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] "
                             b"/Resources << /Font << /T3 5 0 R >> >>",
                             b"BT /T3 1 Tf (" + shown + b") Tj ET")]
    return write_pdf(objects)


# ---- pages whose drawing would not end -----------------------------------------------------------

def with_split_content_header(pdf):
    """The content object's header spread over two lines by a comment; the offsets after it are
    off, so the file is read through the recovery scan, by pdfium as by this module."""
    assert b"\n4 0 obj\n" in pdf
    return pdf.replace(b"\n4 0 obj\n", b"\n4 %c\r 0 obj\n", 1)


@pytest.fixture
def short_time_limit():
    """pdfium's calls under a time limit of 2 s, for pages it would draw without end."""
    pellura_core.set_pdfium_limits(seconds=2)
    yield
    pellura_core.set_pdfium_limits()


# The forms are parsed where the page loads (listing its drawings loads it); Type3 glyphs are
# drawn only, so their listing is no work.
@pytest.mark.parametrize("pdf, listed", [(form_web_pdf(), False), (form_dag_pdf(24), False),
                                         (type3_loop_pdf(), True),
                                         (with_split_content_header(type3_loop_pdf()), True)],
                         ids=["form web", "DAG of 2^24 drawings", "Type3 glyph drawing itself twice",
                              "the same in a repaired file whose header spans two lines"])
def test_page_whose_drawing_would_not_end_fails_clearly(pdf, listed, short_time_limit):
    # pdfium's worker passes its time limit or its address space, and says which.
    doc = Document(pdf)
    with pytest.raises((TimeoutError, MemoryError), match="^render_page failed on page 0: pdfium "):
        doc.render_page(0)
    if listed:
        assert doc.get_drawings(0) == []
    else:
        with pytest.raises((TimeoutError, MemoryError),
                           match="^get_drawings failed on page 0: pdfium "):
            doc.get_drawings(0)
    assert doc.get_text_plain(0) is not None  # the engine's own reads are bounded already


def test_drawings_of_a_page_of_too_many_paths_are_refused():
    # Each path listed costs kilobytes of Python objects: 2^20 + 1 of them are refused at once.
    doc = Document(simple_pdf([b"0 0 m 1 1 l S\n" * ((1 << 20) + 1)]))
    with pytest.raises(RuntimeError, match="^get_drawings failed: " + OVER_BUDGET):
        doc.get_drawings(0)
    assert len(Document(simple_pdf([b"0 0 m 1 1 l S\n" * 1000])).get_drawings(0)) == 1000


def test_pages_within_the_budget_still_draw():
    doc = Document(form_dag_pdf(10))  # 1024 drawings of the last form
    assert [d["fill_color"]["components"] for d in doc.get_drawings(0)] == [[1.0, 0.0, 0.0]]
    bitmap = doc.render_page(0)
    offset = 170 * bitmap["stride"] + 4 * 30
    assert tuple(bitmap["samples"][offset:offset + 4]) == (0, 0, 255, 255)
    # A glyph that draws itself once at each turn ends at a depth: pdfium draws it.
    assert Document(type3_loop_pdf(b"/Fm Do", b"a")).render_page(0)["width"] == 200


def test_rendering_lets_other_threads_run():
    # A page pdfium needs a while for: many drawings of one form, within the budget.
    doc = Document(form_dag_pdf(15))
    started = threading.Event()
    finished = threading.Event()
    ticks = 0

    def render():
        started.set()
        for _ in range(2):
            doc.render_page(0, scale=2.0)
            doc.get_drawings(0)
        finished.set()

    worker = threading.Thread(target=render)
    worker.start()
    started.wait()
    while not finished.is_set():
        ticks += 1
        threading.Event().wait(0.001)
    worker.join()
    # With the interpreter lock held through pdfium this thread could not count at all.
    assert ticks > 10


def test_freeing_lets_other_threads_run_while_pdfium_renders():
    # Freeing a Document or an editor waits for pdfium, which another thread holds while it
    # renders a slow page; the other Python threads go on meanwhile.
    slow = Document(form_dag_pdf(15))
    slow.render_page(0, 0.1)  # measured and loaded: the render below is pdfium's work alone
    doc = Document(simple_pdf([b"0 0 1 rg 10 10 50 50 re f"]))
    doc.render_page(0)  # holds a pdfium document to close
    editor = pellura_core.PdfiumEditorDoc(simple_pdf([b""]))
    other_editor = pellura_core.PdfiumEditorDoc(simple_pdf([b""]))
    rendering = threading.Event()
    gaps = []
    done = threading.Event()

    def render():
        rendering.set()
        start = time.perf_counter()
        slow.render_page(0, scale=2.0)
        gaps.append(("render", time.perf_counter() - start))
        done.set()

    def tick():
        last = time.perf_counter()
        longest = 0.0
        while not done.is_set():
            threading.Event().wait(0.001)
            now = time.perf_counter()
            longest, last = max(longest, now - last), now
        gaps.append(("ticker", longest))

    threads = [threading.Thread(target=render), threading.Thread(target=tick)]
    for thread in threads:
        thread.start()
    rendering.wait()
    threading.Event().wait(0.02)  # the render holds pdfium by now
    del doc
    editor.close()
    del other_editor
    for thread in threads:
        thread.join()
    gaps = dict(gaps)
    # With the interpreter lock held while waiting, the ticker stopped for the rest of the render.
    assert gaps["ticker"] < gaps["render"] / 2, gaps


# ---- special files -------------------------------------------------------------------------------

def test_special_files_are_refused_without_blocking(tmp_path):
    fifo = tmp_path / "fifo.pdf"
    os.mkfifo(fifo)
    result = tmp_path / "result.json"
    child = run_child(f"""
        import json, sys, pellura_core
        outcomes = {{}}
        for opener in (pellura_core.Document, pellura_core.PdfiumEditorDoc):
            for path in ("/dev/zero", {str(fifo)!r}, "/dev/null", {str(tmp_path)!r}):
                try:
                    opener(path)
                    outcome = "opened"
                except RuntimeError as error:
                    outcome = str(error)
                outcomes.setdefault(outcome, []).append(opener.__name__)
        open(sys.argv[1], "w").write(json.dumps(outcomes))
    """, result, tmp_path)
    assert child.returncode == 0, child.stderr
    # The editor waited forever for a writer of the FIFO: both refuse every special file at once,
    # saying what the path names.
    reasons = {"/dev/zero": "not a regular file (a device)", str(fifo): "not a regular file (a FIFO)",
               "/dev/null": "not a regular file (a device)", str(tmp_path): "Is a directory"}
    expected = {}
    for prefix, opener in (("Cannot open PDF file or xref not found", "Document"),
                           ("FPDF_LoadDocument failed", "PdfiumEditorDoc")):
        for path, reason in reasons.items():
            expected.setdefault(f"{prefix}: '{path}': {reason}", []).append(opener)
    assert json.loads(result.read_text()) == expected


# ---- one document, however the file changes ------------------------------------------------------

RED_RECTANGLE = b"1 0 0 rg 100 600 50 40 re f\n"
BLUE_RECTANGLES = b"0 0 1 rg 100 600 50 40 re f 0 0 1 rg 10 10 5 5 re f\n"


def test_rendering_shows_the_document_that_was_opened(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(simple_pdf([RED_RECTANGLE]))
    doc = Document(str(path))
    replacement = tmp_path / "new.pdf"
    replacement.write_bytes(simple_pdf([BLUE_RECTANGLES, BLUE_RECTANGLES]))
    os.replace(replacement, path)

    def red_at_rectangle(bitmap):
        offset = 170 * bitmap["stride"] + 4 * 125
        return tuple(bitmap["samples"][offset:offset + 4]) == (255, 0, 0, 255)

    assert doc.page_count() == 1
    assert red_at_rectangle(doc.render_page(0))
    assert [d["fill_color"]["components"] for d in doc.get_drawings(0)] == [[1.0, 0.0, 0.0]]
    with pytest.raises(RuntimeError, match="page_index out of range"):
        doc.render_page(1)
    path.unlink()
    assert red_at_rectangle(doc.render_page(0))
    inserted = Document(doc.insert_text_to_pages_json(
        '{"0": [{"text": "Hi", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}'))
    assert inserted.page_count() == 1 and red_at_rectangle(inserted.render_page(0))


# ---- pdfium's own runtime ------------------------------------------------------------------------

def test_pdfium_symbols_serve_pdfium_alone(tmp_path):
    # libpdfium.so exports operator new and delete, its C++ runtime and FreeType: no other object
    # may bind to them (the module's allocations failed through pdfium's runtime before).
    log = tmp_path / "bindings"
    child = run_child("""
        import pellura_core
        from fixture_pdf import simple_pdf
        pellura_core.Document(simple_pdf([b"0 0 1 rg 10 10 50 50 re f"])).render_page(0)
    """, tmp_path / "unused", tmp_path, LD_DEBUG="bindings", LD_DEBUG_OUTPUT=str(log))
    assert child.returncode == 0, child.stderr
    bindings = "".join(path.read_text() for path in tmp_path.glob("bindings*"))
    into_pdfium = [line.strip() for line in bindings.splitlines()
                   if "libpdfium.so [0]: normal symbol" in line
                   and not re.search(r"binding file \S*libpdfium\.so", line)]
    assert into_pdfium == []
    if not sanitized:
        assert re.search(r"binding file \S*pellura_core\S*\.so \[0\] to \S*libstdc\+\+\S* \[0\]: "
                         r"normal symbol `_Znwm'", bindings)


# ---- memory caps ---------------------------------------------------------------------------------

@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_editor_page_loads_end_by_the_workers_limits_under_a_memory_cap(tmp_path):
    # Before, pdfium drew the form web for the editor until the address space ran out, and the
    # editor's later calls failed too. Now its worker passes a limit, and the editor goes on.
    outcomes = child_result("""
        import json, resource, sys
        import pellura_core
        pellura_core.set_pdfium_limits(seconds=2)
        from fixture_pdf import simple_pdf
        from test_hostile_inputs import form_web_pdf, form_dag_pdf

        from child_interpreter import address_space, call_outcome as outcome

        pixels = bytes([255, 0, 0, 255]) * 4
        outcomes = {}
        for name, pdf in (("form web", form_web_pdf()), ("DAG", form_dag_pdf(24))):
            editor = pellura_core.PdfiumEditorDoc(pdf)
            imported = pellura_core.PdfiumEditorDoc(simple_pdf([b"0 0 1 rg 0 0 9 9 re f"]))
            imported.import_pages(editor, "1")  # the hostile page in front of a good one
            resource.setrlimit(resource.RLIMIT_AS,
                               (address_space() + (512 << 20), resource.RLIM_INFINITY))
            outcomes[name] = [
                outcome(lambda: editor.clean_contents(0)),
                outcome(lambda: editor.insert_image_rgba(0, 2, 2, pixels, [0, 0, 10, 10])),
                outcome(lambda: imported.clean_contents(0)),
                outcome(lambda: imported.insert_image_rgba(0, 2, 2, pixels, [0, 0, 10, 10])),
                # Still usable: the good page edits, and both save.
                outcome(lambda: imported.insert_image_rgba(1, 2, 2, pixels, [0, 0, 10, 10])),
                outcome(lambda: imported.clean_contents(1)),
                outcome(editor.save), outcome(imported.save)]
            resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        open(sys.argv[1], "w").write(json.dumps(outcomes))
    """, tmp_path)
    for name, seen in outcomes.items():
        # The hostile page itself passes a limit (a copy of it pdfium may load within them).
        assert seen[0].split(":")[0] in ("MemoryError", "TimeoutError"), (name, seen)
        assert all(outcome.split(":")[0] in ("ok", "MemoryError", "TimeoutError")
                   for outcome in seen[1:4]), (name, seen)
        assert seen[4:] == ["ok"] * 4, (name, seen)


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_calls_under_a_memory_cap_raise_memory_error(tmp_path):
    # Before, an allocation failure on a worker thread killed the process with a signal, and
    # others surfaced as SystemError.
    result = tmp_path / "result.json"
    child = run_child("""
        import json, resource, sys
        import pellura_core
        from fixture_pdf import simple_pdf

        line = b"BT /F1 9 Tf 20 %d Td (" + b"Lorem ipsum dolor sit amet " * 8 + b") Tj ET\\n"
        page = b"".join(line % y for y in range(20, 780, 10)) + b"0 0 1 rg 10 10 5 5 re f\\n"
        pdf = simple_pdf([page] * 200)
        doc = pellura_core.Document(pdf)
        editor = pellura_core.PdfiumEditorDoc(pdf)
        pixels = bytes(4 * 1000 * 1000)
        request = '{"0": [{"text": "Hi", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}'
        # For a page the document lacks: only reading the request costs. It runs first, before
        # larger calls leave the heap room that the cap would not count.
        large_request = ('{"999999": [{"text": "' + "x" * (32 << 20) +
                         '", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}]}')
        calls = {
            "get_all_text": lambda: doc.get_all_text(),
            "get_all_dicts_json": lambda: doc.get_all_dicts_json(True),
            "get_dict": lambda: doc.get_dict(0),
            "get_drawings": lambda: doc.get_drawings(0),
            "insert_text_to_pages_json": lambda: doc.insert_text_to_pages_json(request),
            "insert_rects_to_pages_json": lambda: doc.insert_rects_to_pages_json(
                '{"0": [{"rect": [10, 10, 50, 50], "color": [1, 0, 0]}]}'),
            # pdfium ends the process when its own allocations fail: these make sure of the
            # room first.
            "render_page": lambda: doc.render_page(1, 2.0),
            "PdfiumEditorDoc": lambda: pellura_core.PdfiumEditorDoc(pdf),
            "editor import_pages": lambda: editor.import_pages(pellura_core.PdfiumEditorDoc(pdf),
                                                               "1"),
            "editor clean_contents": lambda: editor.clean_contents(2),
            "editor insert_image_rgba": lambda: editor.insert_image_rgba(
                3, 1000, 1000, pixels, [0, 0, 100, 100]),
            "editor save": editor.save,
        }
        from child_interpreter import capped_outcome

        outcomes = {}
        def capped(name, call, margin):
            outcomes.setdefault(name, []).append(capped_outcome(call, margin))

        capped("large request", lambda: doc.insert_text_to_pages_json(large_request), 4 << 20)
        for call in calls.values():
            call()  # warm: whatever is made once per process is made before the cap

        for margin in (1 << 20, 16 << 20, 64 << 20):
            for name, call in calls.items():
                capped(name, call, margin)
        outcomes["editor after"] = [type(editor.save()).__name__]
        open(sys.argv[1], "w").write(json.dumps(outcomes))
    """, result, tmp_path)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    outcomes = json.loads(result.read_text())
    # A result object the interpreter cannot make, and a worker thread the system cannot start,
    # are reported as such, as everywhere else.
    allowed = re.compile(r"ok|MemoryError|bytes|RuntimeError: (Could not allocate \w+ object!|"
                         r"Resource temporarily unavailable)")
    for name, seen in outcomes.items():
        assert all(allowed.fullmatch(outcome) for outcome in seen), (name, seen)
    assert outcomes["large request"] == ["MemoryError"]  # not a fault of the request's text
    assert outcomes["editor after"] == ["bytes"]  # the editor is still usable
    # The smallest margin leaves no room for either whole-document read's worker threads. On one
    # processor the calling thread reads alone, in heap room the warm calls left.
    if len(os.sched_getaffinity(0)) > 1:
        assert outcomes["get_all_text"][0] != "ok" and outcomes["get_all_dicts_json"][0] != "ok"


def shared_flate_bomb_pdf(pages=6, megabytes=300):
    """`pages` pages whose one content stream, a few hundred kilobytes of Flate, inflates to a line
    of text and `megabytes` of spaces: past the content cap."""
    import zlib
    content = zlib.compress(b"BT /F1 12 Tf 72 700 Td (Hello bomb) Tj ET\n" +
                            b" " * (megabytes << 20), 9)
    kids = b" ".join(b"%d 0 R" % (5 + i) for i in range(pages))
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
            b"/Resources << /Font << /F1 4 0 R >> >> >>")
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
                      stream_object(b"/Filter /FlateDecode", content),
                      b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"] + [page] * pages)


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_pages_sharing_a_flate_bomb_are_read_up_to_the_cap_one_at_a_time(tmp_path):
    """The content is read up to the page cap, as pdftotext reads it, not dropped; and the
    workers read content that large one at a time (each would hold its own copy, together past
    the cap on the address space)."""
    path = tmp_path / "bomb.pdf"
    path.write_bytes(shared_flate_bomb_pdf())
    outcomes = child_result("""
        import json, resource, sys
        import pellura_core
        from child_interpreter import capped_outcome
        doc = pellura_core.Document(open(sys.argv[2], "rb").read())
        texts = []
        outcome = capped_outcome(lambda: texts.append(doc.get_all_text()), 1536 << 20)
        open(sys.argv[1], "w").write(json.dumps(
            [outcome, texts[0].split("\\f") if texts else None]))
        """, tmp_path, path)
    assert outcomes[0] == "ok"
    assert [text.strip() for text in outcomes[1]] == ["Hello bomb"] * 6
    assert "Hello bomb" in subprocess.run(["pdftotext", "-l", "1", str(path), "-"],
                                          capture_output=True, text=True, check=True).stdout
