"""Text and rectangle insertion from JSON requests, checked with qpdf, pdftotext and pdftoppm."""
import json
import pathlib
import re
import subprocess

import pytest

import pellura_core
from fixture_pdf import simple_pdf, stream_object, write_pdf
from independent_readers import (checked_text, pdftotext_word_pages, pymupdf_read,
                                 qpdf_uncompressed, rendered_page)

Document = pellura_core.Document
PAGE = b"BT /F1 12 Tf 72 700 Td (Existing text) Tj ET\n"


def rendered_rgb(pdf_bytes, tmp_path, x, y):
    return rendered_page(pdf_bytes, tmp_path)(x, y)


def qpdf_objects(pdf_bytes, tmp_path):
    """Every dictionary of the file (top level and nested), as qpdf reads it."""
    path = tmp_path / "objects.pdf"
    path.write_bytes(pdf_bytes)
    shown = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", str(path)], check=True,
                           capture_output=True, text=True).stdout
    found = []

    def visit(value):
        if isinstance(value, dict):
            found.append(value)
            for inner in value.values():
                visit(inner)
        elif isinstance(value, list):
            for inner in value:
                visit(inner)

    visit(json.loads(shown)["qpdf"][1])
    return found


@pytest.mark.parametrize("method", ["insert_text_to_pages_json",
                                    "insert_text_to_pages_fit_spacing_json"])
def test_inserted_text_is_read_by_pdftotext(method, tmp_path):
    request = {"0": [{"text": "Inserted words", "rect": [72, 200, 400, 240],
                      "color": [255, 0, 0], "size": 14}]}
    out = getattr(Document(simple_pdf([PAGE])), method)(json.dumps(request))
    text = checked_text(out, tmp_path)
    assert "Inserted words" in text and "Existing text" in text


def test_inserted_rectangle_is_drawn_grown_by_its_pad(tmp_path):
    request = {"0": [{"rect": [100, 100, 200, 150], "color": [0, 0, 255], "pad": 5}]}
    original = simple_pdf([PAGE])
    out = Document(original).insert_rects_to_pages_json(json.dumps(request))
    assert out.startswith(original)
    checked_text(out, tmp_path)
    assert rendered_rgb(out, tmp_path, 150, 125) == (0, 0, 255)
    assert rendered_rgb(out, tmp_path, 97, 125) == (0, 0, 255)  # inside the pad
    assert rendered_rgb(out, tmp_path, 90, 125) == (255, 255, 255)


def test_empty_request_returns_the_document_unchanged():
    original = simple_pdf([PAGE])
    assert Document(original).insert_text_to_pages_json("{}") == original


@pytest.mark.parametrize("method", ["insert_text_to_pages_json", "insert_rects_to_pages_json"])
def test_malformed_requests_raise_json_parse_errors(method):
    doc = Document(simple_pdf([PAGE]))
    for request in ['{"0": [', '{"zero": []}', '{"0": [{"rect": [0, 0, 1, 1]}]}']:
        with pytest.raises(RuntimeError, match="^JSON parse error: "):
            getattr(doc, method)(request)



def annotated_page_pdf():
    """One page whose inline text annotation, with a /Contents of its own, precedes the page's."""
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Annots [<< /Type /Annot /Subtype /Text /Rect [500 20 520 40] /Contents (note) >>] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
        stream_object(b"", PAGE),
    ])


def annotation_contents(pdf_bytes, tmp_path):
    """The /Contents of every text annotation, as qpdf reads the file."""
    return [d.get("/Contents") for d in qpdf_objects(pdf_bytes, tmp_path)
            if d.get("/Subtype") == "/Text"]


def test_inline_annotation_contents_are_left_alone(tmp_path):
    doc = Document(annotated_page_pdf())
    text_out = doc.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Beside a note", "rect": [72, 200, 400, 240], "color": [0, 0, 0]}]}))
    text = checked_text(text_out, tmp_path)
    assert "Beside a note" in text and "Existing text" in text
    assert annotation_contents(text_out, tmp_path) == ["u:note"]

    rect_out = doc.insert_rects_to_pages_json(json.dumps(
        {"0": [{"rect": [100, 100, 200, 150], "color": [0, 0, 255]}]}))
    checked_text(rect_out, tmp_path)
    assert rendered_rgb(rect_out, tmp_path, 150, 125) == (0, 0, 255)
    assert annotation_contents(rect_out, tmp_path) == ["u:note"]


def word_boxes(pdf_bytes, tmp_path):
    """(word, x0, y0, x1, y1) in display space, as pdftotext -bbox reads page 1."""
    path = tmp_path / "words.pdf"
    path.write_bytes(pdf_bytes)
    subprocess.run(["qpdf", "--check", str(path)], check=True, capture_output=True)
    return pdftotext_word_pages(path, 1, 1)[0]


def rendered_blank(pdf_bytes, tmp_path, x0, x1, y0, y1):
    """True when every pixel of the display rectangle is white."""
    pixel = rendered_page(pdf_bytes, tmp_path)
    return all(pixel(x, y) == (255, 255, 255) for y in range(y0, y1) for x in range(x0, x1))


@pytest.mark.parametrize("lines, fits", [(1, True), (4, True), (8, False)])
def test_lines_are_set_as_a_block_inside_their_box(lines, fits, tmp_path):
    words = ["line%d" % k for k in range(lines)]
    box = [72, 100, 400, 172]  # 72 high: four 12-point lines fit, eight do not
    request = {"0": [{"text": "\n".join(words), "rect": box, "color": [0, 0, 0],
                      "multiline": True}]}
    out = Document(simple_pdf([PAGE])).insert_text_to_pages_json(json.dumps(request))
    boxes = [b for b in word_boxes(out, tmp_path) if b[0].startswith("line")]
    assert [b[0] for b in boxes] == words
    top, bottom = min(b[2] for b in boxes), max(b[4] for b in boxes)
    if fits:
        assert box[1] <= top and bottom <= box[3]
        assert abs((top - box[1]) - (box[3] - bottom)) < 3  # centred
        assert rendered_blank(out, tmp_path, 72, 200, box[3] + 1, box[3] + 15)
        assert not rendered_blank(out, tmp_path, 72, 200, box[1], box[3])
    else:
        assert abs(top - box[1]) < 1  # set from the top, only the overflow leaves the box
        assert bottom > box[3]


def rotated_blank_page_pdf(rotate):
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate %d /Contents 4 0 R >>"
        % rotate,
        stream_object(b"", b""),
    ])


def test_text_on_rotated_pages_reads_upright_in_display_space(tmp_path):
    box, rtl_box = [72, 100, 400, 140], [72, 160, 400, 200]
    request = json.dumps({"0": [
        {"text": "Upright words here", "rect": box, "color": [0, 0, 0], "size": 16},
        # Right to left: the line ends at the box's right edge, the Latin word left of it.
        {"text": "\u05e9\u05dc\u05d5\u05dd abc", "rect": rtl_box, "color": [0, 0, 0],
         "size": 16}]})
    boxes, renders = {}, {}
    for rotate in (0, 90, 180, 270):
        out = Document(rotated_blank_page_pdf(rotate)).insert_text_to_pages_json(request)
        boxes[rotate] = word_boxes(out, tmp_path)
        pixel = rendered_page(out, tmp_path)
        renders[rotate] = [pixel(x, y) for y in range(box[1], rtl_box[3])
                           for x in range(box[0], box[2])]
    words = boxes[0]
    assert [w[0] for w in words[:3]] == ["Upright", "words", "here"]
    assert words[0][1] < words[1][1] < words[2][1]  # left to right
    for _word, x0, y0, x1, y1 in words[:3]:
        assert box[0] - 1 <= x0 < x1 <= box[2] and box[1] <= y0 < y1 <= box[3]
    assert words[3][0] == "abc" and words[3][3] < words[4][1]
    assert abs(words[4][3] - rtl_box[2]) < 1 and rtl_box[1] <= words[4][2] < words[4][4] <= rtl_box[3]
    assert renders[0].count((255, 255, 255)) < 0.97 * len(renders[0])
    # A viewer shows the same upright lines, with the same glyph boxes, at every rotation.
    for rotate in (90, 180, 270):
        assert [w[0] for w in boxes[rotate]] == [w[0] for w in words], rotate
        for turned, upright in zip(boxes[rotate], words):
            assert all(abs(a - b) < 0.5 for a, b in zip(turned[1:], upright[1:])), rotate
        differing = sum(a != b for a, b in zip(renders[0], renders[rotate]))
        assert differing < 0.03 * len(renders[0]), rotate


# Characters the built-in fonts lack (CJK, Hebrew) beside ones they have.
@pytest.mark.parametrize("text", ["AB \u4e2d\u6587\u672c \u05e9\u05dc\u05d5\u05dd",
                                  "x\u4e2dy\u4e2d"])
def test_characters_no_font_covers_extract_as_themselves(text, tmp_path):
    out = Document(simple_pdf([PAGE])).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": text, "rect": [72, 100, 400, 130], "color": [0, 0, 0]}]}))
    # pdftotext marks right-to-left runs with embedding controls; they are no characters.
    extracted = re.sub("[\u202a-\u202e]", "", checked_text(out, tmp_path))
    assert text in extracted.splitlines()
    assert text in Document(out).get_text_plain(0).splitlines()


def item(text, top):
    return {"text": text, "rect": [72, top, 400, top + 30], "color": [0, 0, 0]}


def test_a_second_insertion_leaves_the_first_readable(tmp_path):
    first = Document(simple_pdf([PAGE, PAGE])).insert_text_to_pages_json(
        json.dumps({"0": [item("Hello World first call", 100)]}))
    second = Document(first).insert_text_to_pages_json(
        json.dumps({"0": [item("Second call text", 200)], "1": [item("Other page", 200)]}))
    pages = checked_text(second, tmp_path).split("\f")
    assert "Hello World first call" in pages[0] and "Second call text" in pages[0]
    assert "Existing text" in pages[0] and "Other page" in pages[1]
    # The first call's words are drawn as before.
    before, after = rendered_page(first, tmp_path), rendered_page(second, tmp_path)
    assert all(before(x, y) == after(x, y) for y in range(100, 130) for x in range(72, 300))
    # Every embedded subset keeps a name of its own in the file.
    subsets = [d["/BaseFont"] for d in qpdf_objects(second, tmp_path)
               if d.get("/Subtype") == "/Type0"]
    assert len(subsets) == 2 and len(set(subsets)) == 2


@pytest.mark.parametrize("inherited", [False, True])
def test_inserted_font_names_avoid_the_names_a_page_uses(inherited, tmp_path):
    # The page's text is drawn through a resource name that an earlier insertion would write.
    name = b"AHOVCJ+NimbusSans-Regular"
    fonts = b"/Resources << /Font << /%s 3 0 R >> >>" % name
    pdf = write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 %s >>" % (fonts if inherited else b""),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] %s /Contents 5 0 R >>"
        % (b"" if inherited else fonts),
        stream_object(b"", b"BT /%s 12 Tf 72 700 Td (Existing text) Tj ET\n" % name),
    ])
    out = Document(pdf).insert_text_to_pages_json(json.dumps({"0": [item("Inserted words", 100)]}))
    text = checked_text(out, tmp_path)
    assert "Existing text" in text and "Inserted words" in text


@pytest.mark.parametrize("contents, insert_first", [
    (b"/Contents 5 0 R", False),
    # pdfium writes re-saved pages compactly, as the insertion output is
    (b"/Contents[5 0 R]", False),
    (b"/Contents 5 0 R", True),
])
def test_insertion_on_the_output_of_a_redaction(contents, insert_first, tmp_path):
    words = (b"BT /F1 24 Tf 72 700 Td (Secret) Tj ET\n"
             b"BT /F1 24 Tf 72 500 Td (Public) Tj ET\n")
    pdf = write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> %s >>" % contents,
        stream_object(b"", words),
    ])
    expected = ["Public", "After redaction"]
    if insert_first:  # pdfium's re-save of the insertion is what redaction then reads
        pdf = Document(pdf).insert_text_to_pages_json(json.dumps({"0": [item("First call", 200)]}))
        expected.append("First call")
    redacted = Document(pdf).redact_pages_bytes({0: [[60.0, 60.0, 200.0, 100.0]]})
    out = Document(redacted).insert_text_to_pages_json(
        json.dumps({"0": [item("After redaction", 250)]}))
    text = checked_text(out, tmp_path)
    assert "Secret" not in text
    for kept in expected:
        assert kept in text


REAL_FILES = ["pdf/real/ghostscript_3_pages.pdf", "pdf/real/cairo_3_pages.pdf",
              "pdf/real/qpdf_object_streams_3_pages.pdf", "producers/latex.pdf",
              "producers/office.pdf"]


@pytest.mark.parametrize("name", REAL_FILES)
def test_real_producer_pages_take_repeated_and_rotated_insertions(name, tmp_path):
    data = pathlib.Path(__file__).resolve().parent.parent / "data"
    original = (data / name).read_bytes()
    source = tmp_path / "source.pdf"
    source.write_bytes(original)
    page_words = checked_text(original, tmp_path).split("\f")[0].split()[:3]
    # Two calls on the page, the second on the first's re-saved output, then one after redaction.
    first = Document(original).insert_text_to_pages_json(
        json.dumps({"0": [item("Firstcall inserted line", 100)]}))
    second = Document(first).insert_text_to_pages_json(
        json.dumps({"0": [item("Second inserted line", 140)]}))
    text = checked_text(second, tmp_path).split("\f")[0]
    for words in (page_words, ["Firstcall", "inserted", "line"], ["Second", "inserted", "line"]):
        assert all(word in text for word in words), (name, words)
    redacted = Document(second).redact_pages_bytes({0: [[72.0, 100.0, 400.0, 130.0]]})
    third = Document(redacted).insert_text_to_pages_json(
        json.dumps({"0": [item("After redaction", 180)]}))
    text = checked_text(third, tmp_path).split("\f")[0]
    assert "Firstcall" not in text
    assert all(word in text for word in ["Second", "inserted", "line", "After", "redaction"])
    # The page turned by qpdf: the same display rectangle gives the same upright word boxes.
    turned = tmp_path / "turned.pdf"
    subprocess.run(["qpdf", "--rotate=+90:1", str(source), str(turned)], check=True)
    request = json.dumps({"0": [item("Upright words here", 100)]})
    upright = [w for w in word_boxes(Document(original).insert_text_to_pages_json(request), tmp_path)
               if w[0] in ("Upright", "words", "here")]
    rotated = [w for w in word_boxes(
        Document(turned.read_bytes()).insert_text_to_pages_json(request), tmp_path)
        if w[0] in ("Upright", "words", "here")]
    assert [w[0] for w in upright] == ["Upright", "words", "here"]
    assert [w[0] for w in rotated] == [w[0] for w in upright]
    for a, b in zip(rotated, upright):
        assert all(abs(p - q) < 0.5 for p, q in zip(a[1:], b[1:])), (name, a, b)


@pytest.mark.parametrize("name", REAL_FILES)
def test_insertion_writes_the_document_anew_as_every_reader_read_it(name, tmp_path):
    data = pathlib.Path(__file__).resolve().parent.parent / "data"
    original = (data / name).read_bytes()
    out = Document(original).insert_text_to_pages_json(
        json.dumps({"0": [item("Inserted line here", 100)]}))
    # One revision, not an update after the document's bytes.
    assert out.count(b"startxref") == 1 and not out.startswith(original)
    checked_text(out, tmp_path)  # qpdf --check passes it
    paths = [tmp_path / "in.pdf", tmp_path / "out.pdf"]
    paths[0].write_bytes(original)
    paths[1].write_bytes(out)
    mupdf = [pymupdf_read(path, tmp_path) for path in paths]
    poppler = [pdftotext_word_pages(path) for path in paths]
    assert mupdf[1]["page_count"] == mupdf[0]["page_count"] == len(poppler[1]) == len(poppler[0])
    for before, after in zip(*(m["pages"] for m in mupdf)):
        assert (after["rect"], after["rotation"]) == (before["rect"], before["rotation"])
    inserted = {"Inserted", "line", "here"}
    # The same words in the same places (the inserted line may change the order they are read
    # in), and the inserted ones on page 0 alone.
    for page, (before, after) in enumerate(zip(*poppler)):
        added = [w for w in after if w not in before]
        assert [w[0] for w in added] == (["Inserted", "line", "here"] if page == 0 else []), name
        assert sorted(w for w in after if w not in added) == sorted(before), (name, page)
    assert inserted <= {w[0] for w in mupdf[1]["pages"][0]["words"]}
    for page, (before, after) in enumerate(zip(*(m["pages"] for m in mupdf))):
        words = sorted(tuple(w) for w in after["words"] if w[0] not in inserted or page)
        assert words == sorted(tuple(w) for w in before["words"]), (name, page)


def file_using_object(number):
    """A one-page file whose last update adds an object numbered `number`."""
    base = simple_pdf([PAGE])
    previous = int(base[base.rindex(b"startxref") + 9:].split()[0])
    at = len(base)
    out = base + b"%d 0 obj\n(last)\nendobj\n" % number
    xref = len(out)
    out += (b"xref\n%d 1\n%010d 00000 n \ntrailer\n<< /Size %d /Root 1 0 R /Prev %d >>\n"
            b"startxref\n%d\n%%%%EOF\n" % (number, at, number + 1, previous, xref))
    return out


TEXT_REQUEST = json.dumps({"0": [{"text": "Inserted words", "rect": [72, 200, 400, 240],
                                  "color": [0, 0, 0], "size": 14}]})
RECT_REQUEST = json.dumps({"0": [{"rect": [100, 100, 200, 150], "color": [0, 0, 255]}]})


@pytest.mark.parametrize("method, request_text", [
    ("insert_text_to_pages_json", TEXT_REQUEST),
    ("insert_text_to_pages_fit_spacing_json", TEXT_REQUEST),
    ("insert_rects_to_pages_json", RECT_REQUEST)])
def test_insertion_into_a_file_using_the_highest_object_number_fails_clearly(method,
                                                                             request_text):
    document = Document(file_using_object(2**31 - 1))
    with pytest.raises(OverflowError, match="No object numbers left"):
        getattr(document, method)(request_text)


def test_new_objects_take_the_last_free_numbers():
    # Three numbers are left below the one whose /Size would not fit in 32 bits: enough for a
    # rectangle (save, restore, content), not for text, which also embeds a font.
    document = Document(file_using_object(2**31 - 5))
    out = document.insert_rects_to_pages_json(RECT_REQUEST)
    # qpdf and poppler refuse object numbers this high (in the input too), so the update is read
    # back by the module itself: the page's content array reaches the old and the new streams.
    assert b"\nxref\n4 1\n" in out and b"\n2147483644 3\n" in out
    assert b"/Size 2147483647 " in out
    assert b"/Contents [2147483644 0 R 5 0 R 2147483645 0 R 2147483646 0 R]" in out
    assert Document(out).get_text_plain(0).strip() == "Existing text"
    with pytest.raises(OverflowError, match="No object numbers left"):
        document.insert_text_to_pages_json(TEXT_REQUEST)


SCRIPTS_FONT = pathlib.Path(__file__).resolve().parent.parent / "data" / "fonts" / "scripts.ttf"


@pytest.fixture
def scripts_fonts(tmp_path):
    """A font folder holding only the test font that shapes the Devanagari, Thai and emoji texts
    into clusters of several glyphs and composes e with a combining acute."""
    folder = tmp_path / "fonts"
    folder.mkdir()
    (folder / SCRIPTS_FONT.name).write_bytes(SCRIPTS_FONT.read_bytes())
    return str(folder)


def inserted_text(text, tmp_path, fonts_dir=""):
    """(pdftotext's text, this module's text) of a blank page after inserting `text`."""
    out = Document(simple_pdf([b""])).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": text, "rect": [72, 100, 500, 140], "color": [0, 0, 0]}]}), fonts_dir)
    return checked_text(out, tmp_path).strip("\n\f"), Document(out).get_text_plain(0).strip("\n")


WORDS_AS_WRITTEN = ["Sign off", "Staff", "fi", "e\u0301",
                    "\u0939\u093f\u0928\u094d\u0926\u0940",  # Hindi
                    "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35",  # Thai
                    "\U0001F468\u200d\U0001F469\u200d\U0001F467"]  # a family


# The built-in fonts draw the Latin words with their ligatures and lack the other scripts; the
# test font shapes those into clusters of several glyphs.
@pytest.mark.parametrize("fonts", ["built-in", "scripts"])
@pytest.mark.parametrize("text", WORDS_AS_WRITTEN)
def test_inserted_words_extract_as_written(text, fonts, tmp_path, request):
    fonts_dir = request.getfixturevalue("scripts_fonts") if fonts == "scripts" else ""
    assert inserted_text(text, tmp_path, fonts_dir) == (text, text)


def tounicode_entries(pdf_bytes, tmp_path):
    """Every bfchar line of the file's ToUnicode maps, as qpdf decodes the streams."""
    path = tmp_path / "maps.pdf"
    path.write_bytes(pdf_bytes)
    expanded = tmp_path / "expanded.pdf"
    lines, inside = [], False
    for line in qpdf_uncompressed(path, expanded).split(b"\n"):
        if line.endswith(b"beginbfchar"):
            inside = True
        elif line == b"endbfchar":
            inside = False
        elif inside:
            lines.append(line.decode("latin-1"))
    return lines


def collapsed(text):
    """Runs of one character as one: this module's extraction drops a character repeated at the
    place of the same character (fake bold), as the marks of one long cluster are."""
    return re.sub(r"(.)\1+", r"\1", text)


# A run of marks longer than a shaped piece (with the test font, which has the mark, and with the
# built-in fonts, which lack it), and one glyph (a ligature of 63 men) whose text is too long for
# a ToUnicode entry.
@pytest.mark.parametrize("text, fonts", [("a" + "\u0301" * 300 + " b", "scripts"),
                                         ("a" + "\u0301" * 300 + " b", "built-in"),
                                         ("\U0001F468" * 63 + " b", "scripts")])
def test_long_clusters_keep_the_map_well_formed(text, fonts, tmp_path, request):
    fonts_dir = request.getfixturevalue("scripts_fonts") if fonts == "scripts" else ""
    out = Document(simple_pdf([b""])).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": text, "rect": [72, 100, 500, 140], "color": [0, 0, 0]}]}), fonts_dir)
    entries = tounicode_entries(out, tmp_path)
    assert entries and all(re.fullmatch(r"<[0-9A-F]{4}> <[0-9A-F]+>", e) and len(e) <= 511
                           for e in entries), entries
    assert checked_text(out, tmp_path).strip("\n\f") == text
    assert collapsed(Document(out).get_text_plain(0).strip("\n")) == collapsed(text)


# Page contents that leave their graphics state behind: a scale and a clip before a save never
# restored, a restore of a state the content never saved followed by a scale, several saves left
# open around moves, and a text object and an ActualText span left open.
STRAY_STATE_CONTENTS = {
    "open save after scale and clip":
        b"2 0 0 2 0 0 cm q 0 0 10 10 re W n " + PAGE,
    "extra restore then scale": b"q " + PAGE + b"Q Q 0.2 0 0 0.2 0 0 cm\n",
    "saves left open":
        b"q q 0.5 0 0 0.5 300 300 cm q 1 0 0 1 40 40 cm 0 0 100 100 re W n " + PAGE + b"Q\n",
    "open text object and span":
        b"/Span << /ActualText (zzz) >> BDC BT /F1 12 Tf 72 700 Td (Existing text) Tj\n",
}


@pytest.mark.parametrize("content", STRAY_STATE_CONTENTS.values(), ids=STRAY_STATE_CONTENTS.keys())
def test_inserted_text_starts_from_the_initial_state(content, tmp_path):
    box = [100, 300, 400, 340]
    out = Document(simple_pdf([content])).insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Placed words", "rect": box, "color": [0, 0, 0], "size": 14}]}))
    words = [w for w in word_boxes(out, tmp_path) if w[0] in ("Placed", "words")]
    assert [w[0] for w in words] == ["Placed", "words"]
    for _word, x0, y0, x1, y1 in words:
        assert box[0] - 1 <= x0 < x1 <= box[2] and box[1] <= y0 < y1 <= box[3], words
    assert "Placed words" in Document(out).get_text_plain(0)
    assert not rendered_blank(out, tmp_path, box[0], box[2], box[1], box[3])


@pytest.mark.parametrize("content", STRAY_STATE_CONTENTS.values(), ids=STRAY_STATE_CONTENTS.keys())
def test_inserted_rectangles_start_from_the_initial_state(content, tmp_path):
    out = Document(simple_pdf([content])).insert_rects_to_pages_json(json.dumps(
        {"0": [{"rect": [100, 300, 200, 350], "color": [0, 0, 255], "pad": 0}]}))
    checked_text(out, tmp_path)
    pixel = rendered_page(out, tmp_path)
    assert pixel(102, 302) == pixel(197, 347) == pixel(150, 325) == (0, 0, 255)
    assert pixel(97, 325) != (0, 0, 255) and pixel(203, 325) != (0, 0, 255)


def test_a_failed_font_folder_leaves_the_default_fonts_usable(tmp_path):
    request = json.dumps({"0": [item("Default fonts", 100)]})
    doc = Document(simple_pdf([PAGE]))
    assert "Default fonts" in checked_text(doc.insert_text_to_pages_json(request), tmp_path)
    with pytest.raises(RuntimeError):
        doc.insert_text_to_pages_json(request, "/" + "x" * 8192)
    out = doc.insert_text_to_pages_json(request)
    assert "Default fonts" in checked_text(out, tmp_path)
    assert not rendered_blank(out, tmp_path, 72, 400, 100, 130)
    # A folder holding a link to itself beside a usable font: the font is used.
    folder = tmp_path / "fonts"
    folder.mkdir()
    (folder / SCRIPTS_FONT.name).write_bytes(SCRIPTS_FONT.read_bytes())
    (folder / "loop.ttf").symlink_to(folder / "loop.ttf")
    out = doc.insert_text_to_pages_json(
        json.dumps({"0": [item("\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", 100)]}), str(folder))
    assert "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35" in checked_text(out, tmp_path)


TEXT_FAULTS = [
    ({"rect": [72, 100, 1e39, 140]}, "rect values must be finite numbers"),
    ({"rect": [72, -1e10, 400, 140]}, "rect values must be finite numbers"),
    ({"size": 1e39}, "size must be a finite number"),
    ({"size": -1e7}, "size must be a finite number"),
]
RECT_FAULTS = [
    ({"rect": [100, 100, 1e39, 150]}, "rect values must be finite numbers"),
    ({"rect": [100, 100, 200, 150], "pad": 1e39}, "rect values must be finite numbers"),
    ({"rect": [100, 100, 200, 150], "pad": -3e38}, "rect values must be finite numbers"),
]


@pytest.mark.parametrize("method, fields, message",
                         [("insert_text_to_pages_json", f, m) for f, m in TEXT_FAULTS] +
                         [("insert_text_to_pages_fit_spacing_json", f, m) for f, m in TEXT_FAULTS] +
                         [("insert_rects_to_pages_json", f, m) for f, m in RECT_FAULTS])
def test_values_out_of_range_fail_and_write_nothing(method, fields, message):
    doc = Document(simple_pdf([PAGE]))
    good = {"text": "Fine words", "rect": [72, 100, 400, 140], "color": [0, 0, 0]}
    with pytest.raises(RuntimeError, match=message):
        getattr(doc, method)(json.dumps({"0": [good, dict(good, **fields)]}))


@pytest.mark.parametrize("method", ["insert_text_to_pages_json", "insert_rects_to_pages_json"])
@pytest.mark.parametrize("page", [7, -1, 1])
def test_pages_that_do_not_exist_fail_naming_the_page(method, page):
    doc = Document(simple_pdf([PAGE]))
    items = [{"text": "Fine words", "rect": [72, 100, 400, 140], "color": [0, 0, 0]}]
    with pytest.raises(RuntimeError, match=r"page %d does not exist \(the document has 1 page\)"
                       % page):
        getattr(doc, method)(json.dumps({"0": items, str(page): items}))


ENCRYPTED = simple_pdf([PAGE]).replace(
    b"/Root 1 0 R >>", b"/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 >> >>")


@pytest.mark.parametrize("method", ["insert_text_to_pages_json",
                                    "insert_text_to_pages_fit_spacing_json",
                                    "insert_rects_to_pages_json"])
def test_encrypted_documents_are_refused(method):
    items = [{"text": "Fine words", "rect": [72, 100, 400, 140], "color": [0, 0, 0]}]
    with pytest.raises(RuntimeError, match="^the document is encrypted: insertion cannot write it$"):
        getattr(Document(ENCRYPTED), method)(json.dumps({"0": items}))


def test_rectangles_into_a_file_without_startxref_are_written(tmp_path):
    # Pages found by the recovery scan alone: the file ends without startxref. The update's
    # section lists every object instead of pointing back at a section that cannot be found.
    pdf = simple_pdf([PAGE])
    damaged = pdf[:pdf.rindex(b"startxref")]
    doc = Document(damaged)
    assert doc.page_count() == 1
    out = doc.insert_rects_to_pages_json(json.dumps({"0": [{"rect": [72, 100, 400, 140],
                                                             "color": [0, 0, 0]}]}))
    assert out.startswith(damaged) and b"/Prev" not in out[len(damaged):]
    assert "Existing text" in checked_text(out, tmp_path)
    assert rendered_rgb(out, tmp_path, 300, 120) == (0, 0, 0)


def test_text_colour_components_are_clamped(tmp_path):
    out = Document(simple_pdf([b""])).insert_text_to_pages_json(json.dumps({"0": [
        {"text": "Clamped", "rect": [72, 100, 400, 140], "color": [300, -5, 128]}]}))
    (tmp_path / "in.pdf").write_bytes(out)
    expanded = qpdf_uncompressed(tmp_path / "in.pdf", tmp_path / "expanded.pdf")
    assert b"\n1.000 0.000 0.502 rg\n" in expanded


def form_page_pdf():
    """A page whose earlier inserted text another tool has moved into a form: the font an
    insertion named AHOVCJ+NimbusSans-Regular is now used only in the form's resources."""
    name = b"AHOVCJ+NimbusSans-Regular"
    return write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /XObject << /Fm1 5 0 R >> >> /Contents 4 0 R >>",
        stream_object(b"", b"q /Fm1 Do Q\n"),
        stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R",
                      b"BT /%s 12 Tf 72 700 Td (Moved text) Tj ET\n" % name),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % name,
        b"<< /Font << /%s 6 0 R >> >>" % name,
    ])


def font_names(pdf_bytes, tmp_path):
    path = tmp_path / "fonts.pdf"
    path.write_bytes(pdf_bytes)
    listed = subprocess.run(["pdffonts", str(path)], check=True, capture_output=True,
                            text=True).stdout.splitlines()[2:]
    return [line.split()[0] for line in listed]


@pytest.mark.parametrize("object_streams", [False, True])
def test_subset_names_differ_from_every_font_of_the_document(object_streams, tmp_path):
    pdf = form_page_pdf()
    if object_streams:  # the form's font dictionary inside an object stream
        (tmp_path / "plain.pdf").write_bytes(pdf)
        subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=y",
                        str(tmp_path / "plain.pdf"),
                        str(tmp_path / "packed.pdf")], check=True)
        pdf = (tmp_path / "packed.pdf").read_bytes()
        assert b"AHOVCJ" not in pdf
    out = Document(pdf).insert_text_to_pages_json(json.dumps({"0": [item("New words", 200)]}))
    names = font_names(out, tmp_path)
    assert "AHOVCJ+NimbusSans-Regular" in names and len(names) == 2
    assert len(set(names)) == len(names) and len({n.split("+")[0] for n in names}) == 2
    again = Document(out).insert_text_to_pages_json(json.dumps({"0": [item("More words", 300)]}))
    names = font_names(again, tmp_path)
    assert len(names) == 3 and len({n.split("+")[0] for n in names}) == 3
    text = checked_text(again, tmp_path)
    assert all(words in text for words in ("Moved text", "New words", "More words"))


@pytest.mark.parametrize("name", REAL_FILES)
def test_words_extract_as_written_on_real_producer_pages(name, tmp_path):
    original = (pathlib.Path(__file__).resolve().parent.parent / "data" / name).read_bytes()
    lines = ["Mark%d %s Mark%d" % (k, text, k) for k, text in enumerate(WORDS_AS_WRITTEN)]
    out = Document(original).insert_text_to_pages_json(json.dumps({"0": [
        {"text": line, "rect": [300, 40 + 30 * k, 580, 64 + 30 * k], "color": [0, 0, 0]}
        for k, line in enumerate(lines)]}))
    pdftotext_page = checked_text(out, tmp_path).split("\f")[0]
    own_page = Document(out).get_text_plain(0)
    for line in lines:
        assert line in pdftotext_page, (name, line)
        assert line in own_page, (name, line)
