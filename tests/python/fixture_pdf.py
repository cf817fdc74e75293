"""A small writer of fixture PDFs: numbered objects, computed offsets, xref table, /Length."""


def stream_object(dict_entries, data):
    return b"<< /Length %d %s >>\nstream\n%s\nendstream" % (len(data), dict_entries, data)


def write_pdf(objects):
    """Objects are numbered from 1 in the order given; object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def simple_pdf(page_contents, width=612, height=792):
    """One page per content stream; every page can use the font /F1 (Helvetica)."""
    first_page = 4
    kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(len(page_contents)))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_contents)),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    for i, content in enumerate(page_contents):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % (width, height, first_page + 2 * i + 1))
        objects.append(stream_object(b"", content))
    return write_pdf(objects)


def text_page(text):
    return b"BT /F1 24 Tf 72 700 Td (%s) Tj ET\n" % text
