"""Randomised mutations of small documents, read through every page output of the module, and
redacted and written into by the writers.

The seeds are small writer-made documents, the damaged files of test_damaged_files, the files of
real producers and the regression inputs. CI runs a fixed number; PELLURA_FUZZ_ITERATIONS and
PELLURA_FUZZ_SEED run longer locally. The
sanitizer build of the module (make test-python-asan) runs the same cases, so a read past a buffer
anywhere between the bindings and the engine fails here. Inputs that once broke a reader live in
tests/data/pdf/regressions and are replayed too.
"""
import json
import os
import pathlib
import random
import zlib

import pytest

import pellura_core
from fixture_pdf import gray_image, lines_content, pages_pdf, stream_object
from test_damaged_files import CASES as DAMAGED_FILES

DATA = pathlib.Path(__file__).resolve().parents[1] / "data" / "pdf"

TOKENS = [b"<<", b">>", b"[", b"]", b"(", b")", b"<", b">", b"obj", b"endobj", b"stream",
          b"endstream", b"xref", b"trailer", b"startxref", b" R ", b" 0 ", b"-1", b"99999999999",
          b"4294967297", b"/Length", b"/Prev", b"/Kids", b"/Type /Page", b"BT", b"ET", b"Tj",
          b"TJ", b"Tf", b"Do", b"BI", b"ID", b"EI", b"BDC", b"/ActualText", b"cm", b"q", b"Q",
          b"/Filter /FlateDecode", b"/ToUnicode", b"%", b"\\", b"\n", b"\r", b" ", b"1 0 R"]


def seed_documents():
    form = stream_object(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                         b"/Resources << /Font << /F1 3 0 R >> >>",
                         b"BT /F1 9 Tf 1 1 Td (form) Tj ET")
    seeds = [
        pages_pdf([(lines_content([(72, 700, b"Hello world"), (72, 680, b"second line")]), b""),
                   (b"/P << /MCID 0 /ActualText (x) >> BDC BT /F1 12 Tf (y) Tj ET EMC "
                    b"q 2 0 0 2 0 0 cm /Im1 Do Q /Fm1 Do BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI",
                    b"")],
                  xobjects={b"Im1": gray_image(2, 2, b"\x00\x40\x80\xff"), b"Fm1": form}),
        pages_pdf([(zlib.compress(b"BT /F1 10 Tf 50 50 Td [(A) -120 (B)] TJ ET"),
                    b"/Rotate 90 /CropBox [0 0 300 300]")]),
    ]
    seeds += [make() for make in DAMAGED_FILES]
    for path in sorted((DATA / "real").glob("*.pdf")) + sorted((DATA / "regressions").glob("*")):
        seeds.append(path.read_bytes())
    return [seed for seed in seeds if seed]


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(data) + 1)
        kind = rng.randrange(5)
        if kind == 0:
            data[at:at] = rng.choice(TOKENS)
        elif kind == 1:
            del data[at:at + rng.randint(1, 64)]
        elif kind == 2 and at < len(data):
            data[at] = rng.randrange(256)
        elif kind == 3:
            del data[at:]
        else:
            piece_at = rng.randrange(len(data) + 1)
            data[at:at] = data[piece_at:piece_at + rng.randint(1, 200)]
    return bytes(data)


def read_everything(data):
    try:
        document = pellura_core.Document(data)
    except RuntimeError:
        return
    for page in range(min(document.page_count(), 3)):
        document.page_rect(page)
        document.get_text_plain(page)
        document.get_dict(page, sort=True)
        document.get_rawdict(page)
        document.get_blocks(page)
        document.extract_text(page)
        document.get_json(page)
        document.get_images_json(page)
        document.get_images(page)
        document.get_page_font_basenames(page)


def write_everything(data, rng):
    """Redaction and both insertions on the first and last page, at a random box; what they write
    is read back. A call may refuse the document, never fail otherwise."""
    try:
        document = pellura_core.Document(data)
    except RuntimeError:
        return
    if document.page_count() == 0:
        return
    pages = sorted({0, document.page_count() - 1})
    box = {page: [rng.uniform(0, 300), rng.uniform(0, 400), rng.uniform(300, 600),
                  rng.uniform(400, 800)] for page in pages}
    text = json.dumps({str(page): [{"text": "Written words", "rect": rect, "color": [9, 9, 9]}]
                       for page, rect in box.items()})
    rects = json.dumps({str(page): [{"rect": rect, "color": [9, 9, 9]}]
                        for page, rect in box.items()})
    for write in (lambda: document.redact_pages_bytes({page: [rect] for page, rect in box.items()}),
                  lambda: document.insert_text_to_pages_json(text),
                  lambda: document.insert_rects_to_pages_json(rects)):
        try:
            written = write()
        except RuntimeError:
            continue
        try:
            pellura_core.Document(written).get_text_plain(0)
        except RuntimeError:
            pass


def test_mutated_documents_read_without_faults():
    iterations = int(os.environ.get("PELLURA_FUZZ_ITERATIONS", "200"))
    rng = random.Random(int(os.environ.get("PELLURA_FUZZ_SEED", "20261214")))
    seeds = seed_documents()
    for _ in range(iterations):
        read_everything(mutate(rng.choice(seeds), rng))


def test_mutated_documents_write_without_faults():
    iterations = int(os.environ.get("PELLURA_FUZZ_ITERATIONS", "200"))
    rng = random.Random(int(os.environ.get("PELLURA_FUZZ_SEED", "20261214")) + 1)
    seeds = seed_documents()
    for _ in range(iterations):
        write_everything(mutate(rng.choice(seeds), rng), rng)


@pytest.mark.parametrize("path", sorted((DATA / "regressions").glob("*")), ids=lambda p: p.name)
def test_regression_inputs_replay(path):
    read_everything(path.read_bytes())
