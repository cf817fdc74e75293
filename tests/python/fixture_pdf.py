"""A small writer of fixture PDFs: numbered objects, computed offsets, xref table, /Length."""
import re
import zlib


def stream_object(dict_entries, data):
    return b"<< /Length %d %s >>\nstream\n%s\nendstream" % (len(data), dict_entries, data)


def header_and_objects(objects, header_comment=b""):
    """The file's header and its objects numbered from 1 in the order given, with their offsets.
    A `header_comment` ends every object's header line ("5 0 obj % ...")."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj%s\n%s\nendobj\n" % (number, header_comment, body)
    return out, offsets


def write_pdf(objects, header_comment=b""):
    """Objects are numbered from 1 in the order given; object 1 is the catalog."""
    out, offsets = header_and_objects(objects, header_comment)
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


def pages_pdf(pages, fonts=None, xobjects=None, extra_objects=()):
    """A document whose pages share one resources dictionary.

    pages: list of (content bytes, extra page dictionary entries bytes).
    fonts, xobjects: {resource name bytes: object body bytes}; each becomes its own object.
    extra_objects: further bodies numbered after those (for objects the bodies refer to by number,
    use first_extra_object(fonts, xobjects) + k).
    """
    fonts = fonts or {b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    xobjects = xobjects or {}
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    font_refs = b""
    for name, body in fonts.items():
        objects.append(body)
        font_refs += b"/%s %d 0 R " % (name, len(objects))
    xobject_refs = b""
    for name, body in xobjects.items():
        objects.append(body)
        xobject_refs += b"/%s %d 0 R " % (name, len(objects))
    objects.extend(extra_objects)
    resources = b"<< /Font << %s>> /XObject << %s>> >>" % (font_refs, xobject_refs)
    kids = []
    for content, extra in pages:
        page_number = len(objects) + 1
        kids.append(b"%d 0 R" % page_number)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s "
                       b"/Contents %d 0 R %s >>" % (resources, page_number + 1, extra))
        objects.append(stream_object(b"", content))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(pages))
    return write_pdf(objects)


def first_extra_object(fonts=None, xobjects=None):
    return 3 + len(fonts or {b"F1": b""}) + len(xobjects or {})


def gray_image(width, height, samples, extra=b""):
    """An 8-bit DeviceGray image XObject."""
    return stream_object(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                         b"/ColorSpace /DeviceGray /BitsPerComponent 8 %s" % (width, height, extra),
                         samples)


def lines_content(lines, font=b"F1", size=12):
    """Text lines (bytes) at (x, y) positions: [(x, y, text), ...]."""
    return b"".join(b"BT /%s %d Tf %d %d Td (%s) Tj ET\n" % (font, size, x, y, text)
                    for x, y, text in lines)


HEADER = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"


def revision(previous, direct=None, packed=None, free=(), sync_flush=False, size=None,
             hybrid=False, root=1):
    """A file section written the way form fillers and office suites write their revisions:
    `direct` bodies ({number: bytes}) at file offsets, `packed` bodies in one new object stream,
    numbers in `free` marked free, then a cross-reference stream (Flate, rows of widths 1 4 2) whose /Prev names the previous section when `previous` has one. `previous` is the
    file so far (HEADER alone starts a new file). A sync flush ends the compressed rows without
    a final block; `size` raises the /Size the stream states. A `hybrid` section is a classic
    table of the objects stored directly whose trailer names the stream by /XRefStm, as office
    suites write for readers that know no streams. `root` is the catalog's number."""
    direct = direct or {}
    packed = packed or {}
    out = bytearray(previous)
    if not out.endswith(b"\n"):
        out += b"\n"
    places = {}
    for number, body in direct.items():
        places[number] = (1, len(out), 0)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    top = max(list(direct) + list(packed) + list(free) + [0])
    if packed:
        top += 1
        header = b""
        bodies = b""
        for index, (number, body) in enumerate(packed.items()):
            header += b"%d %d " % (number, len(bodies))
            bodies += body + b"\n"
            places[number] = (2, top, index)
        data = zlib.compress(header + bodies)
        places[top] = (1, len(out), 0)
        out += b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\n" \
               b"stream\n%s\nendstream\nendobj\n" % (top, len(packed), len(header), len(data), data)
    for number in free:
        places[number] = (0, 0, 1)
    own = top + 1
    places[own] = (1, len(out), 0)
    rows = b""
    index = []
    for number in sorted(places):
        kind, field2, field3 = places[number]
        rows += bytes([kind]) + field2.to_bytes(4, "big") + field3.to_bytes(2, "big")
        index += [number, 1]
    if sync_flush:
        packer = zlib.compressobj()
        data = packer.compress(rows) + packer.flush(zlib.Z_SYNC_FLUSH)
    else:
        data = zlib.compress(rows)
    at = len(out)
    prev = b""
    if b"startxref" in previous:
        prev = b" /Prev %d" % int(previous[previous.rindex(b"startxref") + 9:].split()[0])
    out += b"%d 0 obj\n<< /Type /XRef /Size %d /Index [%s] /W [1 4 2] /Root %d 0 R%s " \
           b"/Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
               own, max(own + 1, size or 0), b" ".join(b"%d" % v for v in index), root, prev,
               len(data), data)
    if hybrid:
        table = len(out)
        out += b"xref\n0 1\n0000000000 65535 f \n"
        for number in sorted(n for n, (kind, _, _) in places.items() if kind == 1):
            out += b"%d 1\n%010d 00000 n \n" % (number, places[number][1])
        out += b"trailer\n<< /Size %d /Root %d 0 R /XRefStm %d%s >>\n" % (
            max(own + 1, size or 0), root, at, prev)
        at = table
    out += b"startxref\n%d\n%%%%EOF\n" % at
    return bytes(out)


def shifted_xref_entries(pdf, shift):
    """The file with every in-use entry of its last classic table moved by `shift` bytes, as a
    header rewrite leaves it; "startxref" still finds the table."""
    table = pdf.rindex(b"\nxref\n") + 1  # the table, not the "xref" of "startxref"
    entries = re.sub(rb"(\d{10}) (\d{5}) n",
                     lambda m: b"%010d %s n" % (int(m.group(1)) + shift, m.group(2)), pdf[table:])
    return pdf[:table] + entries


def with_page_content(pdf, page, stream):
    """The file with an update that gives `page` (number, generation) the content `stream`."""
    number, generation = page
    body = re.search(rb"\n%d %d obj\n(.*?)\nendobj" % (number, generation), pdf, re.S).group(1)
    body = re.sub(rb"/Contents\s*(\[[^\]]*\]|\d+\s+\d+\s+R)", b"/Contents %d 0 R" % stream, body,
                  count=1)
    previous = int(pdf[pdf.rindex(b"startxref") + 9:].split()[0])
    size = int(re.search(rb"/Size (\d+)", pdf[pdf.rindex(b"trailer"):]).group(1))
    root = re.search(rb"/Root (\d+ \d+ R)", pdf[pdf.rindex(b"trailer"):]).group(1)
    at = len(pdf)
    update = b"%d %d obj\n%s\nendobj\n" % (number, generation, body)
    xref = at + len(update)
    update += b"xref\n%d 1\n%010d %05d n \ntrailer\n<< /Size %d /Root %s /Prev %d >>\n" % (
        number, at, generation, size, root, previous)
    return pdf + update + b"startxref\n%d\n%%%%EOF\n" % xref
