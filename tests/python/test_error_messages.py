"""Wrong calls raise errors that say what is wrong in the caller's terms: each message keeps its
fixed words at the start and goes on to name the key, page, item, member, path, reason or range
at fault. One table over every call that takes such an argument."""
import json
import subprocess

import pytest

from pellura_core import Document, PdfiumEditorDoc
from fixture_pdf import simple_pdf, text_page

TWO_PAGES = simple_pdf([text_page(b"One"), text_page(b"Two")])
GOOD_TEXT = {"text": "Hi", "rect": [72, 72, 300, 100], "color": [0, 0, 0]}


def text_request(**fields):
    """A one-page request whose second item is the good one with `fields` changed (None drops)."""
    item = {k: v for k, v in dict(GOOD_TEXT, **fields).items() if v is not None}
    return json.dumps({"0": [GOOD_TEXT, item]})


def insert_text(request):
    return lambda doc, editor, tmp: doc.insert_text_to_pages_json(request)


def insert_rects(request):
    return lambda doc, editor, tmp: doc.insert_rects_to_pages_json(request)


def a_text_file(tmp):
    path = tmp / "notes.txt"
    path.write_text("not a PDF\n")
    return str(path)


def through_a_file(tmp):
    """A path whose folder is a file."""
    return a_text_file(tmp) + "/out.pdf"


def closed_editor():
    editor = PdfiumEditorDoc(TWO_PAGES)
    editor.close()
    return editor


PARSE = "JSON parse error: "
REDACT_FILE = "save_multiple_pages_content_incremental failed"
NO_FILE = "No such file or directory"
NOT_A_FOLDER = "Not a directory"  # the reason the system gives for a path through a file

# (call(document, editor, tmp_path), fixed words the message starts with, words it contains).
# The document and the editor hold the same two pages.
WRONG_CALLS = [
    # Requests: the page key, the page, the item's index, the member and what it must be.
    (insert_text('{"x": []}'), PARSE, ['page key "x"', "must be a page index"]),
    (insert_text('{"99999999999": []}'), PARSE, ['page key "99999999999"', "2147483647"]),
    (insert_text(text_request(size="12")), PARSE,
     ['page 0, item 1, "size"', "must be a number", 'a string ("12")']),
    (insert_text(text_request(rect=["a", "b", "c", "d"])), PARSE,
     ['page 0, item 1, "rect" element 0', "must be a number", 'a string ("a")']),
    (insert_text(text_request(rect=[1, 2, 3])), PARSE,
     ['page 0, item 1, "rect"', "array of 4 numbers", "not an array of 3 elements"]),
    (insert_text(text_request(color=None)), PARSE,
     ["page 0, item 1", 'member "color" is required']),
    (insert_text(text_request(bold="yes")), PARSE, ['page 0, item 1, "bold"', "true or false"]),
    (insert_text(text_request(font_family=3)), PARSE,
     ['page 0, item 1, "font_family"', "must be a string"]),
    (insert_text(json.dumps({"0": GOOD_TEXT})), PARSE,
     ['page 0, item "color"', "must be an object", "a page's items go in an array"]),
    (insert_text(json.dumps([[], [GOOD_TEXT, 5]])), PARSE, ["page 1, item 1", "the number 5"]),
    (insert_text("[1, 2"), PARSE, ["parse error at line 1, column 6"]),
    (insert_text(json.dumps({"0": [GOOD_TEXT], "7": [GOOD_TEXT]})), "page_index out of range",
     ["page 7 does not exist", "the document has 2 pages"]),
    (insert_text(text_request(size=1e9)), "size must be a finite number",
     ["page 0, item 1"]),
    (lambda doc, editor, tmp: doc.insert_text_to_pages_fit_spacing_json(
        text_request(rect=[0, 0, 1e39, 1])), "rect values must be finite numbers",
     ["page 0, item 1"]),
    (insert_rects(json.dumps({"1": [{"rect": [0, 0, 1, 1], "color": [0, 0, 0], "pad": "2"}]})),
     PARSE, ['page 1, item 0, "pad"', "must be a number or a boolean", 'a string ("2")']),
    (insert_rects(json.dumps({"-1": []})), "page_index out of range",
     ["page -1 does not exist", "the document has 2 pages"]),
    (lambda doc, editor, tmp: doc.insert_text_to_pages_json("{}", str(tmp / "absent")),
     "fonts_dir is not a folder", ["absent'", NO_FILE]),
    (lambda doc, editor, tmp: doc.insert_text_to_pages_fit_spacing_json("{}", a_text_file(tmp)),
     "fonts_dir is not a folder", ["notes.txt'", NOT_A_FOLDER]),
    # Redaction: the page of the mapping, the rectangle, the output path and the system's reason.
    (lambda doc, editor, tmp: doc.redact_pages_bytes({0: [[0, 0, 1, 1]], 5: []}),
     "page_index out of range", ["page 5 does not exist", "the document has 2 pages"]),
    (lambda doc, editor, tmp: doc.redact_pages_bytes({1: [[0, 0, 1, 1], [0, 0, float("nan"), 1]]}),
     "rect values must be finite numbers", ["page 1, rectangle 1"]),
    (lambda doc, editor, tmp: doc.redact_pages(str(tmp / "missing" / "out.pdf"), {0: []}),
     REDACT_FILE, ["cannot write", "missing/out.pdf'", NO_FILE]),
    (lambda doc, editor, tmp: doc.redact_rects(through_a_file(tmp), 1, []),
     REDACT_FILE, ["notes.txt/out.pdf'", NOT_A_FOLDER]),
    (lambda doc, editor, tmp: doc.redact_rects(str(tmp), 0, []), REDACT_FILE,
     ["cannot write '/", "Is a directory"]),
    (lambda doc, editor, tmp: doc.render_page(0, 1e6), "render_page_to_bytes failed: ",
     ["pixel limit", "scale 1e+06", "612 x 792 point page"]),
    # Files the constructors read: the path and the system's reason, or pdfium's error.
    (lambda doc, editor, tmp: Document(str(tmp / "absent.pdf")),
     "Cannot open PDF file or xref not found", ["absent.pdf'", NO_FILE]),
    (lambda doc, editor, tmp: PdfiumEditorDoc(str(tmp / "absent.pdf")),
     "FPDF_LoadDocument failed", ["absent.pdf'", NO_FILE]),
    (lambda doc, editor, tmp: PdfiumEditorDoc(a_text_file(tmp)),
     "FPDF_LoadDocument failed", ["notes.txt'", "error=3", "not in PDF format"]),
    (lambda doc, editor, tmp: PdfiumEditorDoc(b"%PDF-1.7 nothing more"),
     "FPDF_LoadMemDocument64 failed", ["error=3"]),
    (lambda doc, editor, tmp: editor.save_to_file(through_a_file(tmp)),
     "Cannot open file for writing", ["notes.txt/out.pdf'", NOT_A_FOLDER]),
    # Editor arguments: the range, the page and the page count, the sizes.
    (lambda doc, editor, tmp: PdfiumEditorDoc().import_pages(editor, "1-9"),
     "FPDF_ImportPages failed",
     ['page_range "1-9"', "page 9 does not exist", "the source document has 2 pages"]),
    (lambda doc, editor, tmp: PdfiumEditorDoc().import_pages(editor, "first"),
     "FPDF_ImportPages failed", ['page_range "first"', "is not a page number"]),
    (lambda doc, editor, tmp: PdfiumEditorDoc().import_pages(editor, "2-1"),
     "FPDF_ImportPages failed", ['page_range "2-1"', "runs backwards"]),
    (lambda doc, editor, tmp: editor.insert_image_rgba(0, 0, 2, b"", [0, 0, 1, 1]),
     "Failed to create bitmap", ["width must be at least 1, not 0"]),
    (lambda doc, editor, tmp: editor.insert_image_rgba(0, 2, -3, b"", [0, 0, 1, 1]),
     "Failed to create bitmap", ["height must be at least 1, not -3"]),
    (lambda doc, editor, tmp: editor.insert_image_rgba(0, 2, 2, bytes(15), [0, 0, 1, 1]),
     "RGBA buffer too small", ["15 bytes", "2 x 2", "16"]),
    (lambda doc, editor, tmp: editor.insert_image_rgba(2, 1, 1, bytes(4), [0, 0, 1, 1]),
     "Failed to load page", ["page_index out of range", "page 2 does not exist",
                             "the document has 2 pages"]),
    (lambda doc, editor, tmp: editor.clean_contents(-1), "Failed to load page",
     ["page -1 does not exist", "the document has 2 pages"]),
    # show_pdf_page checks what it is given, though it places nothing.
    (lambda doc, editor, tmp: editor.show_pdf_page(99, editor, 0, [0, 0, 1, 1], False),
     "page_index out of range", ["page 99 does not exist", "the document has 2 pages"]),
    (lambda doc, editor, tmp: editor.show_pdf_page(0, PdfiumEditorDoc(simple_pdf([b""])), 1,
                                                   [0, 0, 1, 1], False),
     "src_page out of range", ["page 1 does not exist", "src has 1 page"]),
    (lambda doc, editor, tmp: editor.show_pdf_page(0, closed_editor(), 0, [0, 0, 1, 1], False),
     "the editor document is closed", []),
    (lambda doc, editor, tmp: editor.show_pdf_page(0, editor, 1, [0, float("nan"), 1, 1], True),
     "rect values must be finite numbers", []),
]


@pytest.mark.parametrize("call, fixed, words", WRONG_CALLS)
def test_wrong_calls_say_what_is_wrong(call, fixed, words, tmp_path):
    with pytest.raises(RuntimeError) as raised:
        call(Document(TWO_PAGES), PdfiumEditorDoc(TWO_PAGES), tmp_path)
    message = str(raised.value)
    assert message.startswith(fixed), message
    for word in words:
        assert word in message, (word, message)


def test_the_words_fixed_for_a_page_read_stay_whole():
    # The page is the caller's one argument: the fixed text says it all and stays exactly so.
    doc = Document(TWO_PAGES)
    for call in (lambda: doc.get_text_plain(2), lambda: doc.page_rect(-1),
                 lambda: doc.redact_rects("/tmp/never.pdf", 5, [])):
        with pytest.raises(RuntimeError, match="^page_index out of range$"):
            call()
    with pytest.raises(RuntimeError,
                       match="^render_page_to_bytes failed: page_index out of range$"):
        doc.render_page(2)


def test_a_password_protected_file_names_pdfiums_error(tmp_path):
    plain, locked = tmp_path / "plain.pdf", tmp_path / "locked.pdf"
    plain.write_bytes(TWO_PAGES)
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", str(plain), str(locked)],
                   check=True)
    with pytest.raises(RuntimeError, match=r"^FPDF_LoadDocument failed: '.*locked\.pdf': "
                       r"error=4 \(password required or incorrect password\)$"):
        PdfiumEditorDoc(str(locked))
    with pytest.raises(RuntimeError, match=r"^FPDF_LoadMemDocument64 failed: error=4 "):
        PdfiumEditorDoc(locked.read_bytes())


def test_a_path_that_is_no_utf8_is_shown_escaped(tmp_path):
    # The message still becomes a str: the bytes that are no UTF-8 are written as \xNN.
    path = bytearray(str(tmp_path).encode() + b"/caf\xe9.pdf")
    with pytest.raises(RuntimeError, match=r"caf\\xE9\.pdf': No such file or directory$"):
        Document(path)
