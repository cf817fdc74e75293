"""Files written the way real writers write them: revisions appended with object streams and
cross-reference streams (one compressed with a sync flush), comments after object headers, a
reference written across lines, and cross-reference offsets all shifted by a header rewrite. The
module reads what pdftotext and qpdf read, and redaction and both insertions keep the newest
revision's text and every annotation."""
import json
import shutil
import subprocess

import pytest

import pellura_core
from fixture_pdf import HEADER, revision, shifted_xref_entries, stream_object, write_pdf

pytestmark = pytest.mark.skipif(
    any(shutil.which(tool) is None for tool in ("qpdf", "pdftotext")),
    reason="qpdf and poppler-utils are needed")

Document = pellura_core.Document
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>"


def page(contents, annots=b"6 0 R"):
    return (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font "
            b"<< /F1 3 0 R >> >> /Contents %s /Annots [%s] >>" % (contents, annots))


def words(text):
    return stream_object(b"", b"BT /F1 20 Tf 20 300 Td (%s) Tj ET" % text)


def note(text):
    return b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (%s) >>" % text


def first_revision(contents=b"5 0 R", header_comment=b""):
    """Catalog 1, pages 2, font 3, page 4 showing content 5, annotation 6."""
    return write_pdf([CATALOG, PAGES, FONT, page(contents), words(b"Old words"),
                      note(b"First note")], header_comment)


def object_stream_over_offset():
    # The page moves into an object stream; its older copy stays at a file offset.
    return revision(first_revision(), direct={7: words(b"New words")},
                    packed={4: page(b"7 0 R")})


def older_object_stream_superseded():
    # The first object stream holds the catalog and the old page; loading it for the catalog
    # must not bring the old page back.
    first = revision(HEADER, direct={5: words(b"Old words")},
                     packed={1: CATALOG, 2: PAGES, 3: FONT, 4: page(b"5 0 R"),
                             6: note(b"First note")})
    return revision(first, direct={8: words(b"New words")}, packed={4: page(b"8 0 R")})


def xref_stream_with_a_sync_flush():
    # The newest cross-reference stream ends without a final block; it adds an annotation.
    return revision(first_revision(), direct={7: words(b"New words")},
                    packed={4: page(b"7 0 R", b"6 0 R 8 0 R"), 8: note(b"Second note")},
                    sync_flush=True)


def comment_after_object_headers():
    return first_revision(header_comment=b" % written by hand")


def reference_across_lines():
    return first_revision(contents=b"5\n0 % generation\nR")


def offsets_shifted_back():
    return shifted_xref_entries(first_revision(), -7)


def offsets_shifted_forward():
    return shifted_xref_entries(first_revision(), 3)


NEW = ("New words", ["First note"])
OLD = ("Old words", ["First note"])
CASES = {
    object_stream_over_offset: NEW,
    older_object_stream_superseded: NEW,
    xref_stream_with_a_sync_flush: ("New words", ["First note", "Second note"]),
    comment_after_object_headers: OLD,
    reference_across_lines: OLD,
    offsets_shifted_back: OLD,
    offsets_shifted_forward: OLD,
}
EDITED = [object_stream_over_offset, older_object_stream_superseded, xref_stream_with_a_sync_flush,
          reference_across_lines]


def run(arguments):
    return subprocess.run(arguments, capture_output=True, text=True)


def pdftotext(path):
    return " ".join(run(["pdftotext", str(path), "-"]).stdout.split())


def page_notes(path):
    """The /Contents of page 1's annotations, as qpdf resolves them."""
    shown = json.loads(run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages",
                            str(path)]).stdout)
    objects = shown["qpdf"][1]

    def value(reference):
        found = objects.get("obj:" + reference, {})
        return found["value"] if "value" in found else found.get("stream", {}).get("dict")

    annots = value(shown["pages"][0]["object"]).get("/Annots", [])
    return sorted(value(reference)["/Contents"].removeprefix("u:") for reference in annots)


def qpdf_warnings(path):
    """qpdf --check's warnings; an error fails the test."""
    checked = run(["qpdf", "--check", str(path)])
    assert checked.returncode in (0, 3), checked.stdout + checked.stderr
    return checked.returncode == 3


@pytest.mark.parametrize("make", CASES, ids=lambda make: make.__name__)
def test_file_reads_as_pdftotext_and_qpdf_read_it(make, tmp_path):
    path = tmp_path / "in.pdf"
    path.write_bytes(make())
    text, notes = CASES[make]
    assert pdftotext(path) == text
    assert page_notes(path) == notes
    assert run(["qpdf", "--show-npages", str(path)]).stdout.strip() == "1"
    for document in (Document(path.read_bytes()), Document(str(path))):
        assert document.page_count() == 1
        assert " ".join(document.get_text_plain(0).split()) == text


EDITS = {
    "redaction": lambda d: d.redact_pages_bytes({0: [[0, 0, 1, 1]]}),
    "text insertion": lambda d: d.insert_text_to_pages_json(json.dumps(
        {"0": [{"text": "Inserted words", "rect": [20, 100, 280, 140], "size": 12,
                "color": [0, 0, 0]}]})),
    "rectangle insertion": lambda d: d.insert_rects_to_pages_json(json.dumps(
        {"0": [{"rect": [200, 20, 220, 40], "color": [0, 0, 255]}]})),
}


@pytest.mark.parametrize("edit", EDITS)
@pytest.mark.parametrize("make", EDITED, ids=lambda make: make.__name__)
def test_edits_keep_the_newest_revision_and_every_annotation(make, edit, tmp_path):
    original = tmp_path / "in.pdf"
    original.write_bytes(make())
    edited = tmp_path / "out.pdf"
    edited.write_bytes(EDITS[edit](Document(original.read_bytes())))
    # Warnings only where the input itself has them (qpdf notes the sync flush).
    assert not qpdf_warnings(edited) or qpdf_warnings(original)
    text, notes = CASES[make]
    expected = text + (" Inserted words" if edit == "text insertion" else "")
    assert pdftotext(edited) == expected
    assert page_notes(edited) == notes
    assert Document(edited.read_bytes()).page_count() == 1
