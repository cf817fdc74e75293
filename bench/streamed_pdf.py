"""A PDF written object by object as it is made: the generated documents of many pages need no
copy of themselves in memory."""
import contextlib


@contextlib.contextmanager
def streamed_pdf(path):
    """Yields obj(body), which writes the next object (numbered from 1) and returns its number;
    the cross-reference table and trailer (/Root 1 0 R) follow when the block ends."""
    with open(path, "wb") as out:
        offsets = []

        def obj(body):
            offsets.append(out.tell())
            out.write(b"%d 0 obj\n%s\nendobj\n" % (len(offsets), body))
            return len(offsets)

        out.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        yield obj
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        out.write(b"".join(b"%010d 00000 n \n" % offset for offset in offsets))
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                  % (len(offsets) + 1, xref))
