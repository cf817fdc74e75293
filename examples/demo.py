"""Shows what pellura_core does, as far as it is built:

    python3 examples/demo.py [FILE.pdf [PAGE.png]]

FILE.pdf defaults to the sample beside this script; the first page is rendered to PAGE.png
(pellura-demo-page1.png in the current folder by default), whose full path is printed.
"""
import os
import struct
import sys
import zlib

import pellura_core


def write_png(path, bitmap):
    """Writes the RGBA samples of a rendered page as a PNG file."""
    width, height, stride = bitmap["width"], bitmap["height"], bitmap["stride"]
    samples = bitmap["samples"]
    raw = b"".join(b"\x00" + samples[y * stride:y * stride + width * 4] for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def main(path, png_path="pellura-demo-page1.png"):
    print(pellura_core.__doc__)
    print(f"{path}: {os.path.getsize(path)} bytes")
    doc = pellura_core.Document(path)
    print(f"pages: {doc.page_count()}")

    print("page 1 text:")
    print(doc.get_text_plain(0))
    page = doc.get_dict(0)
    print(f"page 1 dictionary: {page['width']:.0f} x {page['height']:.0f}, {len(page['blocks'])} blocks")
    spans = [span for block in page["blocks"] for line in block["lines"] for span in line["spans"]]
    # "size" is the glyph height on the page, not the font size the content asked for.
    for span in spans[:3]:
        x0, y0, x1, y1 = span["bbox"]
        print(f"  span {span['text']!r}: {span['font']}, glyph height {span['size']:.1f} pt, "
              f"color #{span['color']:06x}, box ({x0:.1f}, {y0:.1f}, {x1:.1f}, {y1:.1f})")

    bitmap = doc.render_page(0, 1.0)
    write_png(png_path, bitmap)
    print(f"page 1 rendered at {bitmap['width']}x{bitmap['height']} "
          f"to {os.path.abspath(png_path)}")
    drawings = doc.get_drawings(0)
    print(f"page 1 vector paths: {[d['type'] for d in drawings]}")

    # Redaction: the words under the rectangle (display space, y down) are removed.
    redacted = doc.redact_pages_bytes({0: [[100, 88, 162, 106]]})
    print(f"after redaction, page 1 text: {pellura_core.Document(redacted).get_text_plain(0)!r}")
    request = '{"0": [{"text": "Inserted by pellura_core", "rect": [72, 140, 400, 170], "color": [200, 0, 0]}]}'
    inserted = pellura_core.Document(doc.insert_text_to_pages_json(request))
    print(f"after insertion, page 1 text: {inserted.get_text_plain(0)!r}")

    editor = pellura_core.PdfiumEditorDoc(path)
    copy = pellura_core.PdfiumEditorDoc()
    copy.import_pages(editor, "1")
    copy.import_pages(editor, "")  # every page, in front of the page imported before
    saved = copy.save()
    pages = pellura_core.Document(saved)
    firsts = [pages.get_text_plain(i).split("\n")[0] for i in range(pages.page_count())]
    print(f"PdfiumEditorDoc: page 1 imported, then every page in front of it: "
          f"{len(firsts)} pages {firsts}, saved as {len(saved)} bytes")
    editor.close()
    copy.close()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "sample.pdf"),
         *sys.argv[2:3])
