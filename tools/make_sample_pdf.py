#!/usr/bin/env python3
"""Writes the small sample PDF the demo opens: two pages of Helvetica text."""
import sys


def build_pdf(objects):
    """objects: list of byte strings, object i+1 each; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main(path):
    page1 = (b"BT /F1 24 Tf 72 720 Td (Pellura sample document) Tj ET\n"
             b"BT /F1 12 Tf 72 690 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n"
             b"0.2 0.4 0.8 rg 72 600 200 50 re f\n")
    page2 = b"BT /F1 12 Tf 72 720 Td (Second page.) Tj ET\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 7 0 R >> >> /Contents 4 0 R >>",
        stream(page1),
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R >>",
        stream(page2),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    with open(path, "wb") as f:
        f.write(build_pdf(objects))


if __name__ == "__main__":
    main(sys.argv[1])
