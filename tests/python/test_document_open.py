import os
import pathlib
import re
import zlib

import pytest

import pellura_core
from child_interpreter import child_result
from fixture_pdf import write_pdf

SAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "sample.pdf"


def pages_pdf(count, extra_trailer=b""):
    kids = b" ".join(b"%d 0 R" % (3 + k) for k in range(count))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % count]
    objects += [b"<< /Type /Page /Parent 2 0 R >>"] * count
    pdf = write_pdf(objects)
    if extra_trailer:
        pdf = pdf.replace(b"/Root 1 0 R", b"/Root 1 0 R " + extra_trailer)
    return pdf


def test_sample_opens_from_path_and_bytes():
    assert pellura_core.Document(str(SAMPLE)).page_count() == 2
    assert pellura_core.Document(SAMPLE.read_bytes()).page_count() == 2


def test_bytearray_is_taken_as_a_path():
    assert pellura_core.Document(bytearray(str(SAMPLE).encode())).page_count() == 2


def test_missing_path_raises_the_fixed_message():
    # The fixed words, then the path and the system's reason.
    with pytest.raises(RuntimeError, match="^Cannot open PDF file or xref not found: "
                       "'/nonexistent/file.pdf': No such file or directory$"):
        pellura_core.Document("/nonexistent/file.pdf")


@pytest.mark.parametrize("argument", [None, 3, memoryview(b"%PDF"), pathlib.Path("x.pdf")])
def test_other_argument_kinds_raise_type_error(argument):
    with pytest.raises(TypeError):
        pellura_core.Document(argument)


# PDF data handed over in a bytearray or another buffer instead of bytes: a TypeError that says
# what the constructor takes, never a path of thousands of escaped bytes.
@pytest.mark.parametrize("kind", [bytearray, memoryview, lambda data: memoryview(bytearray(data))])
@pytest.mark.parametrize("data", [SAMPLE.read_bytes(), pages_pdf(1), b"%PDF-1.7\r%%EOF",
                                  b"no pdf\0but binary"])
def test_data_in_a_buffer_other_than_bytes_raises_type_error(kind, data):
    with pytest.raises(TypeError, match="bytes") as raised:
        pellura_core.Document(kind(data))
    assert len(str(raised.value)) < 400
    assert pellura_core.Document(bytes(kind(data))).page_count() == pellura_core.Document(data).page_count()


def test_no_argument_raises_type_error():
    with pytest.raises(TypeError):
        pellura_core.Document()


def test_empty_bytes_open_with_no_pages():
    doc = pellura_core.Document(b"")
    assert doc.page_count() == 0
    assert doc.is_encrypted() is False


def test_empty_file_opens_with_no_pages(tmp_path):
    path = tmp_path / "empty.pdf"
    path.write_bytes(b"")
    assert pellura_core.Document(str(path)).page_count() == 0


def test_non_ascii_path(tmp_path):
    path = tmp_path / "caf\u00e9 \u4e2d.pdf"
    path.write_bytes(pages_pdf(4))
    assert pellura_core.Document(str(path)).page_count() == 4


def test_encrypted_flag():
    pdf = pages_pdf(1, extra_trailer=b"/Encrypt << /Filter /Standard /V 1 /R 2 >>")
    doc = pellura_core.Document(pdf)
    assert doc.is_encrypted() is True
    assert doc.page_count() == 1


def test_damaged_cross_reference_recovers_pages():
    pdf = pages_pdf(3)
    damaged = pdf[: pdf.rfind(b"xref")]  # cut the table and trailer away
    assert pellura_core.Document(damaged).page_count() == 3


def test_content_streams_stand_in_for_a_missing_page_tree():
    content = b"BT /F1 12 Tf 72 720 Td (Hi) Tj ET"
    pdf = write_pdf([b"<< /Type /Catalog >>",
                     b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
                     b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(zlib.compress(content))
                     + zlib.compress(content) + b"\nendstream"])
    assert pellura_core.Document(pdf).page_count() == 2


def test_method_through_the_class_needs_a_document():
    with pytest.raises(TypeError):
        pellura_core.Document.page_count(None)


def test_init_again_leaves_the_document_unchanged():
    doc = pellura_core.Document(pages_pdf(2))
    assert doc.__init__(pages_pdf(5)) is None
    assert doc.page_count() == 2


def test_path_with_a_nul_is_refused(tmp_path):
    path = tmp_path / "a.pdf"
    path.write_bytes(SAMPLE.read_bytes())
    for argument in (f"{path}\0junk", f"{path}\0", "\0"):
        # The NUL is shown escaped: the message is not cut at it.
        shown = argument.replace("\0", "\\x00")
        with pytest.raises(RuntimeError, match="^Cannot open PDF file or xref not found: " +
                           re.escape(f"'{shown}': Invalid argument") + "$"):
            pellura_core.Document(argument)
    # Output paths too: nothing is written to the file named by the text before the NUL.
    document = pellura_core.Document(str(path))
    out = tmp_path / "out.pdf"
    with pytest.raises(RuntimeError):
        document.redact_pages(f"{out}\0junk", {0: [[0, 0, 10, 10]]})
    assert sorted(os.listdir(tmp_path)) == ["a.pdf"]


TRUNCATED_WHILE_OPEN = """
import json, os, sys
import pellura_core
path = sys.argv[2]
document = pellura_core.Document(path)
text = document.get_text_plain(0)
pixels, drawings = document.render_page(0)["samples"], document.get_drawings(0)
os.truncate(path, 0)
assert document.get_text_plain(1) != "" and document.get_text_plain(0) == text
with open(path, "wb") as rewritten:
    rewritten.write(b"%PDF-1.7\\n" + b"x" * 100)
document.get_dict(1)
document.get_json(0)
# Rendering too works from the bytes read at opening, not from the file as it is now.
with open(sys.argv[1], "w") as result:
    json.dump({"pages": document.page_count(),
               "same pixels": document.render_page(0)["samples"] == pixels,
               "same drawings": document.get_drawings(0) == drawings}, result)
"""


def test_file_truncated_while_open_is_still_read(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(SAMPLE.read_bytes())
    # A fresh interpreter: a read of the changed file could end the process.
    assert child_result(TRUNCATED_WHILE_OPEN, tmp_path, path) == {
        "pages": 2, "same pixels": True, "same drawings": True}
