import os
import pathlib
import re
import shutil
import stat
import subprocess

import pytest

import pellura_core
from child_interpreter import child_result
from fixture_pdf import simple_pdf, text_page

PdfiumEditorDoc = pellura_core.PdfiumEditorDoc
SAMPLE_PDF = pathlib.Path(__file__).resolve().parents[2] / "examples" / "sample.pdf"

needs_qpdf = pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf not installed")
needs_poppler = pytest.mark.skipif(shutil.which("pdftotext") is None or
                                   shutil.which("pdftoppm") is None,
                                   reason="poppler-utils not installed")


def without_id(pdf_bytes):
    """pdfium gives every save a fresh /ID; the rest of the file is reproducible."""
    return re.sub(rb"/ID\s*\[<[0-9A-Fa-f]*>\s*<[0-9A-Fa-f]*>\]", b"", pdf_bytes)


def three_pages():
    return simple_pdf([text_page(b"One"), text_page(b"Two"), text_page(b"Three")])


def qpdf_check(path):
    result = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def page_count(pdf_bytes, tmp_path):
    path = tmp_path / "count.pdf"
    path.write_bytes(pdf_bytes)
    result = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    return int(result.stdout)


def page_texts(pdf_bytes, tmp_path):
    path = tmp_path / "text.pdf"
    path.write_bytes(pdf_bytes)
    text = subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True,
                          text=True, check=True).stdout
    return [page.strip() for page in text.split("\f")[:-1]]


def rendered_pixel(pdf_bytes, tmp_path, x, y):
    """The RGB pixel at (x, y) from the top left of page 1, rendered by poppler at 72 dpi."""
    path = tmp_path / "pixel.pdf"
    path.write_bytes(pdf_bytes)
    subprocess.run(["pdftoppm", "-r", "72", "-singlefile", str(path), str(tmp_path / "pixel")],
                   check=True)
    data = (tmp_path / "pixel.ppm").read_bytes()
    magic, width, height, maxval, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    offset = (y * int(width) + x) * 3
    return tuple(pixels[offset:offset + 3])


# --- constructors -------------------------------------------------------------------------------

def test_new_document_is_open_and_empty():
    doc = PdfiumEditorDoc()
    assert doc.save().startswith(b"%PDF-")
    with pytest.raises(RuntimeError, match=r"^Failed to load page: page_index out of range: "
                       r"page 0 does not exist \(the document has 0 pages\)$"):
        doc.clean_contents(0)  # it has no page 0


@needs_qpdf
def test_bytes_and_path_constructors_load_the_document(tmp_path):
    path = tmp_path / "three.pdf"
    path.write_bytes(three_pages())
    for doc in (PdfiumEditorDoc(three_pages()), PdfiumEditorDoc(str(path)),
                PdfiumEditorDoc(bytearray(str(path).encode()))):
        assert page_count(doc.save(), tmp_path) == 3


# The fixed words, then the path and the system's reason or pdfium's error.
@pytest.mark.parametrize("argument, message", [
    (b"", "FPDF_LoadMemDocument64 failed: the data is empty"),
    (b"not a pdf", "FPDF_LoadMemDocument64 failed: error=3 (file not in PDF format or corrupted)"),
    ("/nonexistent/file.pdf",
     "FPDF_LoadDocument failed: '/nonexistent/file.pdf': No such file or directory"),
    (bytearray(b"%PDF-1.7 taken as a path"),
     "FPDF_LoadDocument failed: '%PDF-1.7 taken as a path': No such file or directory"),
    (f"{SAMPLE_PDF}\0.more", f"FPDF_LoadDocument failed: '{SAMPLE_PDF}\\x00.more': Invalid argument"),
])
def test_constructor_failures(argument, message):
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        PdfiumEditorDoc(argument)


@pytest.mark.parametrize("args, kwargs", [
    ((None,), {}), ((memoryview(b"x"),), {}), ((pathlib.Path("x.pdf"),), {}),
    # PDF data in a bytearray: no path holds a NUL byte or a line break.
    ((bytearray(SAMPLE_PDF.read_bytes()),), {}), ((bytearray(bytes(SAMPLE_PDF) + b"\0.more"),), {}),
    ((b"a", b"b"), {}), ((), {"data": b"x"}),
])
def test_constructor_refuses_other_arguments(args, kwargs):
    with pytest.raises(TypeError):
        PdfiumEditorDoc(*args, **kwargs)


def test_second_init_changes_nothing():
    doc = PdfiumEditorDoc(three_pages())
    assert doc.__init__() is None
    assert without_id(doc.save()) == without_id(PdfiumEditorDoc(doc.save()).save())


# --- import_pages -------------------------------------------------------------------------------

@needs_poppler
@pytest.mark.parametrize("page_range, expected", [
    ("", ["One", "Two", "Three", "Dest"]),
    ("2-3", ["Two", "Three", "Dest"]),
    ("3,1", ["Three", "One", "Dest"]),
])
def test_import_pages_puts_pages_in_front(tmp_path, page_range, expected):
    dest = PdfiumEditorDoc(simple_pdf([text_page(b"Dest")]))
    dest.import_pages(PdfiumEditorDoc(three_pages()), page_range)
    assert page_texts(dest.save(), tmp_path) == expected


@needs_poppler
def test_import_pages_from_itself(tmp_path):
    doc = PdfiumEditorDoc(simple_pdf([text_page(b"A"), text_page(b"B")]))
    doc.import_pages(doc, "")
    assert page_texts(doc.save(), tmp_path) == ["A", "B", "A", "B"]


def test_import_pages_failures():
    doc = PdfiumEditorDoc(three_pages())
    with pytest.raises(RuntimeError, match=re.escape(
            'FPDF_ImportPages failed: page_range "9": page 9 does not exist (the source document '
            'has 3 pages, numbered from 1)')):
        doc.import_pages(PdfiumEditorDoc(three_pages()), "9")
    with pytest.raises(TypeError):
        doc.import_pages(None, "")
    with pytest.raises(TypeError):
        doc.import_pages(src=doc, page_range="")
    closed = PdfiumEditorDoc(three_pages())
    closed.close()
    for dest, src in ((doc, closed), (closed, doc)):
        with pytest.raises(RuntimeError, match="^the editor document is closed$"):
            dest.import_pages(src, "")


BAD_PAGE_RANGES = ["2147483648", "1-2147483648", "3,2147483648", "4294967299", "4294967297-3",
                   "0", "4", "2-1", "1-", "-1", "1,,2", ",", "1;2", "a", "1-2-3", "99999999999"]


def test_import_pages_refuses_bad_ranges_before_pdfium_sees_them(tmp_path):
    # A fresh interpreter, so that a call that ends the process fails this test alone.
    outcome = child_result(f"""
        import json, sys
        from pellura_core import PdfiumEditorDoc
        from fixture_pdf import simple_pdf, text_page
        from test_pdfium_editor import without_id
        source = PdfiumEditorDoc(simple_pdf([text_page(b"One"), text_page(b"Two"),
                                             text_page(b"Three")]))
        dest = PdfiumEditorDoc(simple_pdf([text_page(b"Dest")]))
        before = dest.save()
        errors = []
        for page_range in {BAD_PAGE_RANGES!r}:
            try:
                dest.import_pages(source, page_range)
                errors.append("imported " + page_range)
            except RuntimeError as error:
                errors.append(str(error))
        with open(sys.argv[1], "w") as result:
            json.dump({{"errors": errors,
                       "unchanged": without_id(dest.save()) == without_id(before)}}, result)
    """, tmp_path)
    assert outcome["unchanged"]
    assert [error.split(": ")[:2] for error in outcome["errors"]] == [
        ["FPDF_ImportPages failed", f'page_range "{page_range}"']
        for page_range in BAD_PAGE_RANGES]


@needs_poppler
def test_import_pages_range_with_blanks(tmp_path):
    dest = PdfiumEditorDoc(simple_pdf([text_page(b"Dest")]))
    dest.import_pages(PdfiumEditorDoc(three_pages()), " 3 , 1 - 2 ")
    assert page_texts(dest.save(), tmp_path) == ["Three", "One", "Two", "Dest"]


# --- clean_contents -----------------------------------------------------------------------------

@needs_poppler
def test_clean_contents_empties_one_page(tmp_path):
    doc = PdfiumEditorDoc(three_pages())
    doc.clean_contents(1)
    assert page_texts(doc.save(), tmp_path) == ["One", "", "Three"]


@pytest.mark.parametrize("page_index", [-1, 3, 99, -(1 << 31), (1 << 31) - 1])
def test_clean_contents_of_a_page_outside_the_document_fails(page_index):
    # As insert_image_rgba does; before, such a call returned None.
    doc = PdfiumEditorDoc(three_pages())
    before = without_id(doc.save())
    with pytest.raises(RuntimeError, match=r"^Failed to load page: page_index out of range: "
                       rf"page {page_index} does not exist \(the document has 3 pages\)$"):
        doc.clean_contents(page_index)
    assert without_id(doc.save()) == before


# --- insert_image_rgba --------------------------------------------------------------------------

RED_GREEN_BLUE_WHITE = bytes([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255])


@needs_poppler
@needs_qpdf
def test_insert_image_rgba_places_rows_top_down(tmp_path):
    doc = PdfiumEditorDoc(simple_pdf([b""]))
    # Rectangle x 100..300, y 392..592 in user space: rows 200..400 from the top.
    doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, [100, 392, 300, 592])
    saved = doc.save()
    path = tmp_path / "image.pdf"
    path.write_bytes(saved)
    qpdf_check(path)
    assert rendered_pixel(saved, tmp_path, 150, 250) == (255, 0, 0)
    assert rendered_pixel(saved, tmp_path, 250, 250) == (0, 255, 0)
    assert rendered_pixel(saved, tmp_path, 150, 350) == (0, 0, 255)
    assert rendered_pixel(saved, tmp_path, 50, 50) == (255, 255, 255)


NEEDS = "image, which needs width * height * 4 = "
NO_PAGE = ("Failed to load page: page_index out of range: page %d does not exist "
           "(the document has 1 page)")


@pytest.mark.parametrize("page, width, height, data, message", [
    (0, 2, 2, RED_GREEN_BLUE_WHITE[:15], f"RGBA buffer too small: 15 bytes for a 2 x 2 {NEEDS}16"),
    (0, 2, 2, RED_GREEN_BLUE_WHITE + b"\0",
     f"RGBA buffer too large: 17 bytes for a 2 x 2 {NEEDS}16"),
    (0, 1, 2, RED_GREEN_BLUE_WHITE, f"RGBA buffer too large: 16 bytes for a 1 x 2 {NEEDS}8"),
    (0, 2, 1, RED_GREEN_BLUE_WHITE + RED_GREEN_BLUE_WHITE,
     f"RGBA buffer too large: 32 bytes for a 2 x 1 {NEEDS}8"),
    (-1, 2, 2, RED_GREEN_BLUE_WHITE, NO_PAGE % -1),
    (0, 65536, 65536, RED_GREEN_BLUE_WHITE,
     f"RGBA buffer too small: 16 bytes for a 65536 x 65536 {NEEDS}17179869184"),
    (0, 0, 2, RED_GREEN_BLUE_WHITE, "Failed to create bitmap: width must be at least 1, not 0"),
    (0, 2, -1, RED_GREEN_BLUE_WHITE, "Failed to create bitmap: height must be at least 1, not -1"),
    (3, 2, 2, RED_GREEN_BLUE_WHITE, NO_PAGE % 3),
])
def test_insert_image_rgba_failures_leave_the_document_unchanged(page, width, height, data,
                                                                   message):
    doc = PdfiumEditorDoc(simple_pdf([b""]))
    before = doc.save()
    with pytest.raises(RuntimeError, match=f"^{re.escape(message)}$"):
        doc.insert_image_rgba(page, width, height, data, [0, 0, 10, 10])
    assert without_id(doc.save()) == without_id(before)


@needs_qpdf
@pytest.mark.parametrize("rect", [[0, 0, float("inf"), 10], [float("nan"), 0, 10, 10],
                                  [0, float("-inf"), 10, 10], [0, 0, 10, float("nan")]])
def test_insert_image_rgba_refuses_non_finite_rectangles(tmp_path, rect):
    doc = PdfiumEditorDoc(simple_pdf([b""]))
    before = doc.save()
    with pytest.raises(RuntimeError, match="^rect values must be finite numbers$"):
        doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, rect)
    assert without_id(doc.save()) == without_id(before)
    path = tmp_path / "saved.pdf"
    path.write_bytes(doc.save())
    qpdf_check(path)


# pdfium writes coordinates as integers: past 32 bits they become numbers readers take for null.
@pytest.mark.parametrize("rect", [[0, 0, 1e38, 10], [-3e9, 0, 10, 10], [0, 0, 10, 2147483904.0]])
def test_insert_image_rgba_refuses_rectangles_beyond_pdf_numbers(rect):
    doc = PdfiumEditorDoc(simple_pdf([b""]))
    before = doc.save()
    with pytest.raises(RuntimeError,
                       match="^rect values must lie within -2147483647 to 2147483647$"):
        doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, rect)
    assert without_id(doc.save()) == without_id(before)
    doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, [-2e9, -2e9, 2e9, 2e9])


def test_insert_image_rgba_argument_kinds():
    doc = PdfiumEditorDoc(simple_pdf([b""]))
    for args in ((0, 2, 2, bytearray(RED_GREEN_BLUE_WHITE), [0, 0, 1, 1]),
                 (0, 2, 2, RED_GREEN_BLUE_WHITE, [0, 0, 1, 1, 1]),
                 (0, 2.0, 2, RED_GREEN_BLUE_WHITE, [0, 0, 1, 1])):
        with pytest.raises(TypeError):
            doc.insert_image_rgba(*args)
    doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, (0, 0, 1, 1))


# --- save and save_to_file ----------------------------------------------------------------------

@needs_qpdf
def test_save_round_trips(tmp_path):
    doc = PdfiumEditorDoc(three_pages())
    doc.clean_contents(0)
    saved = doc.save()
    path = tmp_path / "saved.pdf"
    path.write_bytes(saved)
    qpdf_check(path)
    assert page_count(saved, tmp_path) == 3
    assert page_count(PdfiumEditorDoc(saved).save(), tmp_path) == 3

    out = tmp_path / "out.pdf"
    doc.save_to_file(str(out))
    qpdf_check(out)
    assert without_id(out.read_bytes()) == without_id(saved)
    assert without_id(PdfiumEditorDoc(str(out)).save()) == without_id(saved)


def test_save_to_file_replaces_a_file_keeping_its_mode_and_leaves_no_temporary(tmp_path):
    out = tmp_path / "out.pdf"
    out.write_bytes(b"old contents that are longer than nothing")
    out.chmod(0o640)
    PdfiumEditorDoc(three_pages()).save_to_file(str(out))
    assert out.read_bytes().startswith(b"%PDF-")
    assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert os.listdir(tmp_path) == ["out.pdf"]


def test_save_to_file_writes_through_a_symbolic_link(tmp_path):
    target = tmp_path / "target.pdf"
    target.write_bytes(b"old")
    link = tmp_path / "link.pdf"
    link.symlink_to(target)
    PdfiumEditorDoc(three_pages()).save_to_file(str(link))
    assert link.is_symlink()
    assert target.read_bytes().startswith(b"%PDF-")


def test_save_to_file_that_cannot_open(tmp_path):
    doc = PdfiumEditorDoc(three_pages())
    for path, shown, reason in (
            (tmp_path / "missing" / "out.pdf", tmp_path / "missing" / "out.pdf",
             "No such file or directory"),
            (tmp_path, tmp_path, "Is a directory"),
            (f"{tmp_path}/out.pdf\0.more", f"{tmp_path}/out.pdf\\x00.more", "Invalid argument")):
        with pytest.raises(RuntimeError, match="^" + re.escape(
                f"Cannot open file for writing: '{shown}': {reason}") + "$"):
            doc.save_to_file(str(path))
    assert os.listdir(tmp_path) == []
    assert doc.save().startswith(b"%PDF-")  # still open
    with pytest.raises(TypeError):
        doc.save_to_file(path=str(tmp_path / "x.pdf"))


def test_save_to_file_keeps_special_files_and_hard_links(tmp_path):
    doc = PdfiumEditorDoc(three_pages())
    saved = without_id(doc.save())
    # A file with a second name is written in place: both names see the new bytes.
    first = tmp_path / "first.pdf"
    first.write_bytes(b"old")
    second = tmp_path / "second.pdf"
    os.link(first, second)
    doc.save_to_file(str(second))
    assert os.stat(first).st_nlink == 2
    assert without_id(first.read_bytes()) == saved
    # A device stays a device.
    doc.save_to_file("/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    # A FIFO without a reader cannot be opened (rather than hanging); with one, it is written.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(RuntimeError, match="^" + re.escape(
            f"Cannot open file for writing: '{fifo}': No such device or address") + "$"):
        doc.save_to_file(str(fifo))
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        size = len(doc.save())
        if size <= 65536:  # what the pipe holds without a reader draining it
            doc.save_to_file(str(fifo))
            received = b""
            while chunk := os.read(reader, 65536):
                received += chunk
            assert without_id(received) == saved
    finally:
        os.close(reader)
    assert stat.S_ISFIFO(os.stat(fifo).st_mode)
    assert sorted(os.listdir(tmp_path)) == ["fifo", "first.pdf", "second.pdf"]


def test_save_to_file_reports_a_failed_write_and_keeps_the_old_file(tmp_path):
    folder = tmp_path / "saved"
    folder.mkdir()
    out = folder / "out.pdf"
    out.write_bytes(b"old")
    outcome = child_result(f"""
        import json, resource, signal, sys
        import pellura_core
        from fixture_pdf import simple_pdf, text_page
        doc = pellura_core.PdfiumEditorDoc(simple_pdf([text_page(b"x")]))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        # Half the file: enough for the result below, which names the path.
        cap = len(doc.save()) // 2
        resource.setrlimit(resource.RLIMIT_FSIZE, (cap, cap))
        try:
            doc.save_to_file({str(out)!r})
            error = None
        except RuntimeError as raised:
            error = str(raised)
        with open(sys.argv[1], "w") as result:  # well within the cap
            json.dump(error, result)
    """, tmp_path)
    assert outcome == f"Failed to write file: '{out}': File too large"
    assert out.read_bytes() == b"old"
    assert os.listdir(folder) == ["out.pdf"]


# --- close, show_pdf_page, dispatch -------------------------------------------------------------

def test_closed_document_refuses_every_method(tmp_path):
    doc = PdfiumEditorDoc(three_pages())
    assert doc.close() is None
    assert doc.close() is None
    calls = [lambda: doc.save(), lambda: doc.save_to_file(str(tmp_path / "x.pdf")),
             lambda: doc.clean_contents(0),
             lambda: doc.insert_image_rgba(0, 2, 2, RED_GREEN_BLUE_WHITE, [0, 0, 1, 1]),
             lambda: doc.import_pages(PdfiumEditorDoc(three_pages()), "")]
    for call in calls:
        with pytest.raises(RuntimeError, match="^the editor document is closed$"):
            call()
    assert not (tmp_path / "x.pdf").exists()


def test_show_pdf_page_does_nothing():
    doc = PdfiumEditorDoc(three_pages())
    before = doc.save()
    assert doc.show_pdf_page(0, PdfiumEditorDoc(three_pages()), 1, [0, 0, 10, 10], True) is None
    assert doc.show_pdf_page(0, doc, 0, (0, 0, 1, 1), None) is None
    assert without_id(doc.save()) == without_id(before)
    with pytest.raises(TypeError):
        doc.show_pdf_page(0, doc, 0, [0, 0, 10], True)
    with pytest.raises(TypeError):
        doc.show_pdf_page(0, None, 0, [0, 0, 10, 10], True)


def test_methods_need_an_editor_document_as_self():
    with pytest.raises(TypeError):
        PdfiumEditorDoc.close(None)
    with pytest.raises(TypeError):
        PdfiumEditorDoc.save(object())


def test_subclass_and_no_instance_dict():
    class Mine(PdfiumEditorDoc):
        pass

    doc = Mine(three_pages())
    doc.import_pages(PdfiumEditorDoc(three_pages()), "1")
    with pytest.raises(AttributeError):
        PdfiumEditorDoc().anything = 1
    assert "PdfiumEditorDoc" in PdfiumEditorDoc.__doc__


def leaf_that_is_no_page_pdf(leaf_type):
    """/Kids holds a page and a leaf typed `leaf_type` without /Kids: pdfium counts it a page."""
    from fixture_pdf import stream_object, write_pdf
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        stream_object(b"", b"0 0 1 rg 10 10 50 50 re f"),
        b"<< /Type /%s /Parent 2 0 R /MediaBox [0 0 612 792] >>" % leaf_type])


def _typed_node_pdf():
    import budget_reading_pdfs
    return budget_reading_pdfs.page_typed_node_pdf()


# A leaf typed as no page stops pdfium writing any page; a node typed /Page is taken for the page
# by the reads while pdfium edits its kid (which draws a web of forms the budget never measured).
@pytest.mark.parametrize("pdf", [lambda: leaf_that_is_no_page_pdf(b"Pages"),
                                 lambda: leaf_that_is_no_page_pdf(b"Foo"), _typed_node_pdf],
                         ids=["leaf typed Pages", "leaf typed Foo", "node typed Page"])
def test_leaf_that_is_no_page_is_refused_before_pdfium_edits_it(pdf, tmp_path):
    outcomes = child_result("""
        import json, sys
        import pellura_core
        from child_interpreter import call_outcome
        editor = pellura_core.PdfiumEditorDoc(open(sys.argv[2], "rb").read())
        outcomes = [call_outcome(lambda: editor.clean_contents(index)) for index in (0, 1)]
        outcomes += [call_outcome(lambda: editor.insert_image_rgba(index, 1, 1, bytes(4),
                                                                   (0, 0, 1, 1)))
                     for index in (0, 1)]
        outcomes.append(call_outcome(editor.save))
        open(sys.argv[1], "w").write(json.dumps(outcomes))
        """, tmp_path, _written(tmp_path, pdf()))
    assert [outcome.split(":")[:2] for outcome in outcomes[:4]] == [
        ["RuntimeError", " Failed to load page"]] * 4
    assert outcomes[4] == "ok"


def _written(tmp_path, pdf):
    path = tmp_path / "input.pdf"
    path.write_bytes(pdf)
    return path


def test_imported_pages_outlive_their_source(tmp_path):
    """The destination keeps what it imported until it closes, whatever becomes of the source;
    the self-import's own copy too."""
    outcomes = child_result("""
        import gc, json, sys
        import pellura_core
        from child_interpreter import call_outcome
        from fixture_pdf import simple_pdf, text_page
        target = pellura_core.PdfiumEditorDoc(simple_pdf([text_page(b"Target")]))
        source = pellura_core.PdfiumEditorDoc(simple_pdf([text_page(b"Source %d" % i)
                                                         for i in range(3)]))
        target.import_pages(source, "")
        source.close()
        del source
        gc.collect()
        outcomes = [call_outcome(target.save), call_outcome(lambda: target.clean_contents(1))]
        target.import_pages(target, "")
        outcomes += [call_outcome(target.save), call_outcome(lambda: target.clean_contents(0))]
        saved = target.save()
        outcomes.append(pellura_core.Document(saved).page_count())
        open(sys.argv[1], "w").write(json.dumps(outcomes))
        """, tmp_path)
    assert outcomes == ["ok"] * 4 + [8]
