#!/usr/bin/env python3
"""Writes the PDFs of tests/data/pdf/text that make_text_fixtures.sh does not make with pdfTeX.

The font programs are made with fontTools; the PDFs around them with the small fixture writer of
the Python tests (numbered objects, computed offsets and lengths).

- identity_h_truetype.pdf: Type0 font under Identity-H, TrueType descendant with a /CIDToGIDMap
  stream and no ToUnicode; the program's Unicode cmap (no glyph names) says what each glyph is.
- identity_h_cff_names.pdf: the same with a bare CFF descendant whose glyph names ("f_f" among
  them) are all there is.
- rksj_h.pdf, rksj_v.pdf: Shift-JIS text under the predefined 90ms-RKSJ-H and -V CMaps with a
  non-embedded Adobe-Japan1 font; rksj_h_widths.pdf: the same font with /W widths for the CIDs
  shown; embedded_cmap_wmode.pdf: an embedded code->CID CMap with
  /WMode 1.
- glyph_names.pdf: /Differences with ligature and suffixed glyph names.
- tounicode_count.pdf: "1 beginbfchar" followed by many pairs.
- inline_font.pdf: a font dictionary written inline in the /Font dictionary.
"""
import io
import os
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from fixture_pdf import stream_object, write_pdf  # noqa: E402
from make_font_fixtures import TIMESTAMP, bare_cff_program, box_glyph  # noqa: E402



def truetype_program(order, cmap, keep_names):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf({name: (TTGlyphPen(None).glyph() if name == ".notdef"
                         else box_glyph(TTGlyphPen, 50, 0, 550, 700, glyphSet=None).glyph()) for name in order})
    fb.setupHorizontalMetrics({name: (600, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "PelText", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=keep_names)
    fb.font["head"].created = fb.font["head"].modified = TIMESTAMP
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


def bare_cff_names_program(order):
    """A bare CFF program whose glyph names are all it says of its glyphs."""
    glyphs = {name: (600, None if name == ".notdef" else (50, 0, 550, 700)) for name in order}
    return bare_cff_program("PelTextCFF", glyphs, {})


def flate_stream(entries, data):
    return stream_object(b"/Filter /FlateDecode " + entries, zlib.compress(data, 9))


def one_page(content, font_objects, font_names=(b"F1",), font_numbers=None):
    """Catalog 1, pages 2, page 3, content 4, then the font objects from 5 on. font_names name the
    objects given by font_numbers (default: the first font object) on the page."""
    numbers = font_numbers or [5]
    fonts = b" ".join(b"/%s %d 0 R" % (name, number) for name, number in zip(font_names, numbers))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << %s >> >> "
        b"/Contents 4 0 R >>" % fonts,
        stream_object(b"", content),
    ]
    return write_pdf(objects + list(font_objects))


def type0_document(content, subtype, program, file_key, program_entries, cid_to_gid=None):
    # 5 font, 6 descendant, 7 descriptor, 8 program, 9 CIDToGIDMap
    descendant = (b"<< /Type /Font /Subtype /%s /BaseFont /ABCDEF+PelText /CIDSystemInfo "
                  b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R "
                  b"/DW 600" % subtype)
    descendant += b" /CIDToGIDMap 9 0 R >>" if cid_to_gid is not None else b" >>"
    objects = [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+PelText /Encoding /Identity-H "
        b"/DescendantFonts [6 0 R] >>",
        descendant,
        b"<< /Type /FontDescriptor /FontName /ABCDEF+PelText /Flags 4 /FontBBox [0 -200 1000 800] "
        b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /%s 8 0 R >>" % file_key,
        flate_stream(program_entries, program),
    ]
    if cid_to_gid is not None:
        objects.append(flate_stream(b"", b"".join(gid.to_bytes(2, "big") for gid in cid_to_gid)))
    return one_page(content, objects)


def japanese_type0(encoding, content, widths=b""):
    return one_page(content, [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-%s /Encoding /%s "
        b"/DescendantFonts [6 0 R] >>" % (encoding, encoding),
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo "
        b"<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000%s >>"
        % widths,
        b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
        b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
    ])


def main(out):
    def save(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    # CIDs 1, 2, 3 draw glyphs 3, 1, 2: A, B, C.
    ttf = truetype_program([".notdef", "B", "C", "A"], {0x41: "A", 0x42: "B", 0x43: "C"}, keep_names=False)
    save("identity_h_truetype.pdf", type0_document(
        b"BT /F1 24 Tf 20 100 Td <000100020003> Tj ET\n", b"CIDFontType2", ttf, b"FontFile2",
        b"/Length1 %d" % len(ttf), cid_to_gid=[0, 3, 1, 2]))

    cff = bare_cff_names_program([".notdef", "o", "f_f", "i", "c", "e"])
    save("identity_h_cff_names.pdf", type0_document(
        b"BT /F1 24 Tf 20 100 Td <00010002000300040005> Tj ET\n", b"CIDFontType0", cff, b"FontFile3",
        b"/Subtype /CIDFontType0C"))

    # "A" then hiragana a, i, u in Shift-JIS.
    save("rksj_h.pdf", japanese_type0(b"90ms-RKSJ-H", b"BT /F1 24 Tf 20 100 Td <4182A082A282A4> Tj ET\n"))
    # "A" (CID 264), hiragana a (843) and i (845) with /W widths far from /DW: side by side, and
    # again kerned apart so that every glyph is a word of its own.
    save("rksj_h_widths.pdf", japanese_type0(
        b"90ms-RKSJ-H", b"BT /F1 24 Tf 20 150 Td <4182A082A2> Tj 0 -80 Td [<41> -1500 <82A0> -1500 <82A2>] TJ ET\n",
        b" /W [264 [500] 843 [300] 845 [800]]"))
    save("rksj_v.pdf", japanese_type0(b"90ms-RKSJ-V", b"BT /F1 24 Tf 200 180 Td <82A082A282A4> Tj ET\n"))

    # One-byte codes A, B, C to the CIDs of hiragana a, i, u, written vertically.
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
            b"/CMapName /PelText-V def /WMode 1 def\n"
            b"1 begincodespacerange <00> <FF> endcodespacerange\n"
            b"3 begincidchar <41> 843 <42> 845 <43> 847 endcidchar\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    save("embedded_cmap_wmode.pdf", one_page(b"BT /F1 24 Tf 200 180 Td (ABC) Tj ET\n", [
        b"<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular-PelText-V /Encoding 8 0 R "
        b"/DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo "
        b"<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /FontDescriptor 7 0 R /DW 1000 >>",
        b"<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 /FontBBox [0 -120 1000 880] "
        b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
        stream_object(b"/Type /CMap /CMapName /PelText-V /WMode 1 /CIDSystemInfo << /Registry (Adobe) "
                      b"/Ordering (Japan1) /Supplement 6 >>", cmap),
    ]))

    save("glyph_names.pdf", one_page(
        b"BT /F1 24 Tf 20 100 Td (\\024e o\\025ice \\026nd) Tj ET\n",
        [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
         b"/Differences [20 /T_h /f_f /a.sc] >> >>"]))

    pairs = b"".join(b"<%02X> <%04X>\n" % (0x21 + i, ord(c)) for i, c in enumerate("Counted entries"))
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"1 begincodespacerange <00> <FF> endcodespacerange\n"
            b"1 beginbfchar\n" + pairs + b"endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n")
    codes = b"".join(b"%02X" % (0x21 + i) for i in range(len("Counted entries")))
    save("tounicode_count.pdf", one_page(
        b"BT /F1 24 Tf 20 100 Td <" + codes + b"> Tj ET\n",
        [b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 33 /LastChar 47 "
         b"/Widths [722 556 556 556 278 556 556 278 556 556 278 556 556 278 500] /ToUnicode 6 0 R >>",
         stream_object(b"", cmap)]))

    inline_cmap = (b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                   b"2 beginbfrange <01> <05> <0048> <06> <06> <0021> endbfrange\n")
    save("inline_font.pdf", write_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 << /Type /Font "
        b"/Subtype /TrueType /BaseFont /Arial /FirstChar 1 /LastChar 6 /Widths [722 278 556 556 556 278] "
        b"/ToUnicode 5 0 R >> >> >> /Contents 4 0 R >>",
        stream_object(b"", b"BT /F1 24 Tf 20 100 Td <0102050506> Tj ET\n"),
        stream_object(b"", inline_cmap),
    ]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data/pdf/text")
