"""Shapes that once passed a page budget read otherwise than pdfium reads them: nothing is refused
in advance now, and pdfium's worker limits bound the work. Every shape in a child ends with a
result, pdfium's own failure, or the error of the limit it passed naming the page, and the next call
in the same process works. The files that were refused for work pdfium never does render as pdfium
alone renders them."""
import ctypes
import json
import subprocess

import pytest

import budget_reading_pdfs as shapes
import pellura_core
from child_interpreter import run_child, sanitized
from hostile_drawing_pdfs import one_page, TEXT

HANG_GUARD = 90  # seconds; the calls end far sooner
SECONDS = 3  # pdfium's time limit in the children
NOT_HELD = ("pdfium holds no page 0 (its page tree lists the pages otherwise than the document's "
            "page list)")
ENDINGS = ("ok", "MemoryError",
           "RuntimeError: render_page_to_bytes failed: page_index out of range",
           "RuntimeError: render_page_to_bytes failed: FPDF_LoadPage failed, error=0",
           "RuntimeError: get_drawings failed: FPDF_LoadPage failed, error=0",
           "RuntimeError: render_page_to_bytes failed: " + NOT_HELD,
           "RuntimeError: get_drawings failed: " + NOT_HELD,
           f"TimeoutError: render_page failed on page 0: pdfium passed the time limit of "
           f"{SECONDS} s and its worker was ended",
           f"TimeoutError: get_drawings failed on page 0: pdfium passed the time limit of "
           f"{SECONDS} s and its worker was ended")

CHILD = """
    import json, resource, sys
    import pellura_core
    from child_interpreter import call_outcome
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, resource.RLIM_INFINITY))
    pellura_core.set_pdfium_limits(seconds=%d)
    doc = pellura_core.Document(open(sys.argv[2], "rb").read())
    plain = pellura_core.Document(open(sys.argv[3], "rb").read())
    outcomes = {}
    for name, call in [("render_page", lambda: doc.render_page(0)),
                       ("get_drawings", lambda: doc.get_drawings(0)),
                       ("next render", lambda: plain.render_page(0)),
                       ("next drawings", lambda: plain.get_drawings(0)),
                       ("beyond the page list", lambda: doc.render_page(doc.page_count())),
                       ("drawings beyond", lambda: doc.get_drawings(doc.page_count()))]:
        outcomes[name] = call_outcome(call)
        open(sys.argv[1], "w").write(json.dumps(outcomes))
    outcomes["drawings beyond"] = doc.get_drawings(doc.page_count())
    open(sys.argv[1], "w").write(json.dumps(outcomes))
""" % SECONDS

BYPASSES = [
    shapes.annotation_direct_dict_pdf, shapes.annotation_array_object_pdf,
    shapes.annotation_states_without_as_pdf, shapes.annotation_state_named_by_v_pdf,
    shapes.page_as_direct_kid_pdf, shapes.page_list_without_pages_pdf,
    shapes.direct_kid_before_the_page_pdf, shapes.page_typed_node_pdf,
    shapes.filter_by_reference_pdf, shapes.escaped_filter_name_pdf,
    shapes.form_subtype_by_reference_pdf, shapes.escaped_xobject_name_pdf,
    shapes.escaped_resource_key_pdf, shapes.type3_base_encoding_pdf,
    shapes.type3_encoding_without_differences_pdf, shapes.type3_escaped_difference_pdf,
    shapes.type3_direct_font_pdf, shapes.type3_subtype_by_reference_pdf,
    shapes.type3_differences_by_reference_pdf, shapes.pattern_in_glyph_placed_by_tm_pdf,
    shapes.pattern_in_appearance_mapped_by_rect_pdf, shapes.wide_stroke_pattern_pdf,
    shapes.long_postscript_shading_pdf, shapes.huge_image_drawn_often_pdf]


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
@pytest.mark.parametrize("make", BYPASSES, ids=lambda make: make.__name__)
def test_shape_ends_and_the_next_call_works(make, tmp_path):
    hostile = tmp_path / "hostile.pdf"
    hostile.write_bytes(make())
    plain = tmp_path / "plain.pdf"
    plain.write_bytes(one_page(b"", b"0 0 1 rg 10 10 50 50 re f\n" + TEXT))
    result = tmp_path / "result.json"
    try:
        child = run_child(CHILD, result, tmp_path, hostile, plain, timeout=HANG_GUARD)
    except subprocess.TimeoutExpired:
        pytest.fail(f"no end after {HANG_GUARD} s")
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    outcomes = json.loads(result.read_text())
    assert outcomes["render_page"] in ENDINGS
    assert outcomes["get_drawings"] in ENDINGS
    assert outcomes["next render"] == "ok"
    assert outcomes["next drawings"] == "ok"
    # pdfium may hold more pages than the page list: only the pages of the list are drawn.
    assert outcomes["beyond the page list"] == (
        "RuntimeError: render_page_to_bytes failed: page_index out of range")
    assert outcomes["drawings beyond"] == []


@pytest.fixture
def short_time_limit():
    """pdfium's calls under a time limit of 1 s, for pages it draws for minutes."""
    pellura_core.set_pdfium_limits(seconds=1)
    yield
    pellura_core.set_pdfium_limits()


def test_known_shapes_are_left_to_the_time_limit(short_time_limit):
    """Pages pdfium draws for seconds or minutes are handed to it, and end when they pass the time
    limit, not by a guess made before."""
    for make in [shapes.annotation_direct_dict_pdf, shapes.annotation_states_without_as_pdf,
                 shapes.escaped_xobject_name_pdf, shapes.filter_by_reference_pdf,
                 shapes.type3_base_encoding_pdf, shapes.type3_direct_font_pdf,
                 shapes.pattern_in_glyph_placed_by_tm_pdf, shapes.wide_stroke_pattern_pdf,
                 shapes.long_postscript_shading_pdf, shapes.huge_image_drawn_often_pdf]:
        doc = pellura_core.Document(make())
        try:
            doc.render_page(0)
        except (TimeoutError, MemoryError) as error:
            assert str(error).startswith("render_page failed on page 0: pdfium "), str(error)


def pdfium_alone_rgba(pdf):
    """Page 0 rendered at scale 1 by the shipped pdfium called directly, as RGBA bytes."""
    from pathlib import Path
    library = Path(pellura_core.__file__).resolve().parent / "pellura_core.libs" / "libpdfium.so"
    lib = ctypes.CDLL(str(library))
    lib.FPDF_InitLibrary()
    lib.FPDF_LoadMemDocument64.restype = ctypes.c_void_p
    lib.FPDF_LoadMemDocument64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
    lib.FPDF_LoadPage.restype = ctypes.c_void_p
    lib.FPDF_LoadPage.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.FPDF_GetPageWidthF.restype = lib.FPDF_GetPageHeightF.restype = ctypes.c_float
    lib.FPDF_GetPageWidthF.argtypes = lib.FPDF_GetPageHeightF.argtypes = [ctypes.c_void_p]
    lib.FPDFBitmap_CreateEx.restype = ctypes.c_void_p
    lib.FPDFBitmap_CreateEx.argtypes = [ctypes.c_int] * 3 + [ctypes.c_void_p, ctypes.c_int]
    lib.FPDFBitmap_FillRect.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4 + [ctypes.c_ulong]
    lib.FPDF_RenderPageBitmap.argtypes = [ctypes.c_void_p, ctypes.c_void_p] + [ctypes.c_int] * 6
    lib.FPDFBitmap_Destroy.argtypes = [ctypes.c_void_p]
    lib.FPDF_ClosePage.argtypes = lib.FPDF_CloseDocument.argtypes = [ctypes.c_void_p]
    document = lib.FPDF_LoadMemDocument64(pdf, len(pdf), None)
    page = lib.FPDF_LoadPage(document, 0)
    width = round(lib.FPDF_GetPageWidthF(page))
    height = round(lib.FPDF_GetPageHeightF(page))
    samples = ctypes.create_string_buffer(width * height * 4)
    bitmap = lib.FPDFBitmap_CreateEx(width, height, 4, samples, width * 4)
    lib.FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF)
    lib.FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, 0x01 | 0x10)
    lib.FPDFBitmap_Destroy(bitmap)
    lib.FPDF_ClosePage(page)
    lib.FPDF_CloseDocument(document)
    return samples.raw


@pytest.mark.parametrize("make", shapes.FALSE_REFUSALS, ids=lambda make: make.__name__)
def test_work_pdfium_never_does_is_not_refused(make):
    pdf = make()
    rendered = pellura_core.Document(pdf).render_page(0)
    assert rendered["samples"] == pdfium_alone_rgba(pdf)
    pellura_core.Document(pdf).get_drawings(0)


@pytest.mark.parametrize("step, drawn", [
    (b"0.000000001", True), (b"-0.0000002", True),  # cell numbers past pdfium's ints
    # 16 million cells, which a page budget refused: pdfium draws them in seconds.
    (b"0.005", True),
    (b"0.0000005", False), (b"-0.0000005", False),  # within them: pdfium draws for minutes
])
def test_tiny_steps_are_drawn_as_pdfium_draws_them_within_the_time_limit(step, drawn):
    """A step truly that small ends by the time limit only when pdfium does not finish within it."""
    pdf = shapes.tiny_step_in_full_pdf(step)
    if drawn:
        assert pellura_core.Document(pdf).render_page(0)["samples"] == pdfium_alone_rgba(pdf)
        return
    pellura_core.set_pdfium_limits(seconds=1)
    try:
        with pytest.raises(TimeoutError, match="^render_page failed on page 0: pdfium passed the "
                                               "time limit of 1 s"):
            pellura_core.Document(pdf).render_page(0)
    finally:
        pellura_core.set_pdfium_limits()


NET_CHILD = """
    import hashlib, json, sys, threading
    import pellura_core
    import budget_reading_pdfs as shapes
    from child_interpreter import call_outcome

    def red(doc):
        samples = doc.render_page(0, 0.5)["samples"]
        return sum(1 for i in range(0, len(samples), 4) if samples[i:i + 2] == b"\\xff\\x00")

    deep = pellura_core.Document(shapes.nested_forms_pdf(35))
    hostile = pellura_core.Document(shapes.image_deep_in_forms_pdf())
    outcomes = {"red before": red(deep),
                "pixels before": hashlib.sha256(hostile.render_page(0, 0.25)["samples"]).hexdigest()}

    def capped_render():
        # A bitmap of the page at scale 8 alone passes the workers' address space.
        pellura_core.set_pdfium_limits(address_space=100 << 20)
        outcomes["capped"] = call_outcome(lambda: hostile.render_page(0, 8))
        pellura_core.set_pdfium_limits()

    worker = threading.Thread(target=capped_render)
    worker.start()
    worker.join()
    outcomes["red after"] = red(deep)
    outcomes["pixels after"] = hashlib.sha256(hostile.render_page(0, 0.25)["samples"]).hexdigest()
    open(sys.argv[1], "w").write(json.dumps(outcomes))
"""


@pytest.mark.skipif(sanitized, reason="the sanitizer's preloaded allocator ignores the cap")
def test_memory_no_measure_foresees_fails_cleanly_and_pdfium_draws_as_before(tmp_path):
    """A render of an image drawn 30 forms deep passes the address space of pdfium's worker: it
    fails with MemoryError, on a thread of its own, and pdfium then still draws forms 35 deep and
    the same page, uncapped, as before."""
    result = tmp_path / "result.json"
    child = run_child(NET_CHILD, result, tmp_path, timeout=HANG_GUARD)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    outcomes = json.loads(result.read_text())
    assert outcomes["capped"] == "MemoryError"
    assert outcomes["red before"] > 0
    assert outcomes["red after"] == outcomes["red before"]
    assert outcomes["pixels after"] == outcomes["pixels before"]


def tree_pdf(kids, extra=()):
    """Pages 3, 4 and 5, 100, 200 and 300 units wide, each filling a square; /Kids is `kids`."""
    from fixture_pdf import stream_object, write_pdf
    pages = [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d 100] /Contents 6 0 R >>" % width
             for width in (100, 200, 300)]
    return write_pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                      b"<< /Type /Pages /Kids [%s] /Count 3 >>" % kids, *pages,
                      stream_object(b"", b"0 0 1 rg 10 10 50 50 re f"), *extra])


@pytest.mark.parametrize("kids, extra, drawn", [
    # pdfium gives a kid that names nothing an index of its own.
    (b"3 0 R 9 0 R 5 0 R", (), [100, 300]),
    # The same inside a node; /Count 3 leaves pdfium no index for the last page.
    (b"7 0 R 5 0 R", [b"<< /Type /Pages /Kids [9 0 R 3 0 R 4 0 R] >>"],
     [100, 200, "render_page_to_bytes failed: page_index out of range"]),
    # A page written in /Kids, which the reads do not take, then the pages they do.
    (b"<< /Type /Page /MediaBox [0 0 50 50] >> 4 0 R 5 0 R", (), [None, 200, 300]),
    (b"3 0 R 4 0 R 3 0 R", (), [100, 200, 100]),
], ids=["kid naming nothing", "in a node", "page written in /Kids", "page listed twice"])
def test_each_page_is_drawn_from_where_pdfium_holds_it(kids, extra, drawn):
    """The reads' page N is drawn as pdfium holds it, at whatever index; a page
    pdfium holds nowhere is refused, never swapped for pdfium's page N."""
    doc = pellura_core.Document(tree_pdf(kids, extra))
    outcomes = []
    for index in range(doc.page_count()):
        try:
            width = doc.render_page(index, 0.1)["width"]
            assert width == round(doc.page_rect(index)[2] / 10)
            assert len(doc.get_drawings(index)) == 1
            outcomes.append(width * 10)
        except RuntimeError as error:
            outcomes.append(None if "pdfium holds no page" in str(error) else str(error))
    assert outcomes == drawn
