"""Small TrueType programs made with fontTools for the tests, each glyph a box (or nothing), with
the cmap subtables and post-table names a test asks for: the shapes real fonts come in, among
them the ones whose glyph names and cmap disagree."""
import io

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UNITS_PER_EM = 1000


def draw_box(pen, box):
    """One filled box (x0, y0, x1, y1) in font units drawn with a fontTools pen; None, nothing."""
    if box is not None:
        x0, y0, x1, y1 = box
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()


def box_glyph(box):
    """A TrueType glyph drawn as one filled box; None draws nothing."""
    pen = TTGlyphPen(None)
    draw_box(pen, box)
    return pen.glyph()


def truetype_font(glyphs, cmaps, advance=600, family="PelTest", side_bearings=False,
                  ascent=800, descent=-200):
    """A TrueType program. `glyphs`: [(post-table name, box or None)], glyph 1 on (glyph 0 is an
    empty .notdef); `cmaps`: {(platform, encoding): {code: glyph index}}. The names are only what
    the post table says: a test makes them disagree with the glyphs the cmap picks. Each glyph's
    left side bearing is 0 (FreeType then draws the box from the pen), or with `side_bearings`
    its box's left edge, where the outline stands. `ascent` and `descent` go into hhea and OS/2."""
    order = [".notdef"] + [name for name, _ in glyphs]
    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({})
    builder.setupGlyf({".notdef": box_glyph(None),
                       **{name: box_glyph(box) for name, box in glyphs}})
    boxes = dict(glyphs)
    builder.setupHorizontalMetrics({
        name: (advance, boxes[name][0] if side_bearings and boxes.get(name) else 0)
        for name in order})
    builder.setupHorizontalHeader(ascent=ascent, descent=descent)
    builder.setupNameTable({"familyName": family, "styleName": "Regular", "psName": family})
    builder.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=ascent,
                     usWinDescent=-descent)
    builder.setupPost()
    tables = []
    for (platform, encoding), mapping in cmaps.items():
        table = cmap_format_4(4)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = {code: order[index] for code, index in mapping.items()}
        tables.append(table)
    builder.font["cmap"].tables = tables
    out = io.BytesIO()
    builder.font.save(out)
    return out.getvalue()


def tounicode(characters):
    """A ToUnicode CMap stream body mapping one-byte codes to characters: {code: character}."""
    entries = b"".join(b"<%02X> <%04X>\n" % (code, ord(text))
                       for code, text in sorted(characters.items()))
    return (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Pel def "
            b"1 begincodespacerange <00> <FF> endcodespacerange %d beginbfchar\n%sendbfchar "
            b"endcmap CMapName currentdict /CMap defineresource pop end end"
            % (len(characters), entries))


def bare_cff_font(glyphs, builtin_encoding, advance=600, name="PelCff"):
    """A bare CFF program (FontFile3 /Type1C). `glyphs`: [(name, box or None)] after .notdef;
    `builtin_encoding`: {code: glyph name}, the program's own encoding."""
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.ttLib import TTFont

    def charstring(box):
        pen = T2CharStringPen(advance, None)
        draw_box(pen, box)
        return pen.getCharString()

    order = [".notdef"] + [glyph for glyph, _ in glyphs]
    builder = FontBuilder(UNITS_PER_EM, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({})
    builder.setupCFF(name, {"FullName": name},
                     {".notdef": charstring(None), **{g: charstring(b) for g, b in glyphs}}, {})
    builder.setupHorizontalMetrics({glyph: (advance, 0) for glyph in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": name, "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    encoding = [".notdef"] * 256
    for code, glyph in builtin_encoding.items():
        encoding[code] = glyph
    builder.font["CFF "].cff.topDictIndex[0].Encoding = encoding
    wrapped = io.BytesIO()
    builder.font.save(wrapped)
    wrapped.seek(0)
    font = TTFont(wrapped)
    out = io.BytesIO()
    font["CFF "].cff.compile(out, font)
    return out.getvalue()
