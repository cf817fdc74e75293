#!/usr/bin/env python3
"""Writes the tiny font programs the font measurement tests embed (tests/data/fonts/).

- two_cmaps.ttf: TrueType, 1000 units per em, a Unicode cmap (A, B, tall, deep) and a Macintosh
  cmap that alone maps code 200 to the glyph "mac"; hhea ascender 900, descender -250, one glyph
  reaching 1100 and one reaching -300.
- upem2048.ttf: TrueType, 2048 units per em, hhea ascender 0 and a positive descender 410, with a
  Unicode cmap only.
- renamed_glyphs.ttf: TrueType whose post-table names disagree with its cmaps: the glyph named
  "A" is a low bar, while the Unicode cmap (3,1) maps U+0041 to the tall glyph named "B", the
  symbol cmap (3,0) maps 0xF041 to the high glyph "D" and the Mac cmap (1,0) maps code 65 to the
  deep glyph "C".
- bare.cff: a bare CFF program (no OpenType wrapper), 1000 units per em.
- scripts.ttf: TrueType "PelScripts", a box for printable ASCII, e acute and a combining acute,
  the Devanagari and Thai letters of two words, three emoji people and the zero width joiner,
  with one ligature of 63 men (a glyph whose text is too long for one ToUnicode entry); the
  shaper itself makes the multi-glyph clusters of the Indic and Thai words.
"""
import io
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

OUTPUT_DIR = "tests/data/fonts"
# Fixed so that regenerating gives the same bytes.
TIMESTAMP = 0x7C259DC0


def box_glyph(pen_class, x0, y0, x1, y1, **pen_args):
    pen = pen_class(**pen_args)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen


def truetype(path, upem, glyphs, cmap, mac_cmap, ascent, descent, symbol_cmap=None):
    """glyphs: name -> (advance, (x0, y0, x1, y1) or None)."""
    order = list(glyphs)
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    outlines = {}
    for name, (_, box) in glyphs.items():
        if box is None:
            outlines[name] = TTGlyphPen(None).glyph()
        else:
            outlines[name] = box_glyph(TTGlyphPen, *box, glyphSet=None).glyph()
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({name: (adv, 0) for name, (adv, _) in glyphs.items()})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent)
    fb.setupNameTable({"familyName": "PelTest", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, usWinAscent=max(ascent, 0),
                usWinDescent=abs(descent))
    fb.setupPost()
    font = fb.font
    if mac_cmap:
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_6
        sub = cmap_format_6(6)
        sub.platformID, sub.platEncID, sub.language = 1, 0, 0
        sub.cmap = mac_cmap
        font["cmap"].tables.append(sub)
    if symbol_cmap:
        from fontTools.ttLib.tables._c_m_a_p import cmap_format_4
        sub = cmap_format_4(4)
        sub.platformID, sub.platEncID, sub.language = 3, 0, 0
        sub.cmap = symbol_cmap
        font["cmap"].tables.append(sub)
    font["head"].created = font["head"].modified = TIMESTAMP
    font.save(path)


def bare_cff_program(font_name, glyphs, cmap):
    """A bare CFF program: glyphs maps each name to (advance, box or None), cmap code points to
    names (the wrapper's cmap, which the bare program drops)."""
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap(cmap)
    charstrings = {}
    for name, (adv, box) in glyphs.items():
        if box is None:
            pen = T2CharStringPen(adv, None)
        else:
            pen = box_glyph(T2CharStringPen, *box, width=adv, glyphSet=None)
        charstrings[name] = pen.getCharString()
    fb.setupCFF(font_name, {"FullName": font_name}, charstrings, {})
    fb.setupHorizontalMetrics({name: (adv, 0) for name, (adv, _) in glyphs.items()})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": font_name, "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.font["head"].created = fb.font["head"].modified = TIMESTAMP
    buffer = io.BytesIO()
    fb.font.save(buffer)
    buffer.seek(0)
    return TTFont(buffer).reader["CFF "]


def bare_cff(path):
    glyphs = {".notdef": (500, None), "A": (600, (50, 0, 550, 700)), "B": (650, (50, -150, 600, 720))}
    with open(path, "wb") as f:
        f.write(bare_cff_program("PelTestCFF", glyphs, {0x41: "A", 0x42: "B"}))


SCRIPT_LETTERS = [0x939, 0x93F, 0x928, 0x94D, 0x926, 0x940,  # Devanagari
                  0xE2A, 0xE27, 0xE31, 0xE14, 0xE35,  # Thai
                  0x1F468, 0x1F469, 0x1F467]  # emoji people
ZERO_WIDTH = [0x301, 0x200D, 0x94D, 0xE31, 0xE35]  # non-spacing marks
LONG_LIGATURE_PARTS = 63


def scripts_font(path):
    cmap = {c: "u%04X" % c for c in range(0x20, 0x7F)}
    cmap[0xE9] = "eacute"
    cmap.update({c: "u%04X" % c for c in [0x301, 0x200D] + SCRIPT_LETTERS})
    glyphs = {".notdef": (500, None)}
    for c, name in sorted(cmap.items()):
        if c == 0x20:
            glyphs[name] = (300, None)
        elif c in ZERO_WIDTH:
            glyphs[name] = (0, (-200, 600, -50, 700))
        else:
            glyphs[name] = (500, (50, 0, 450, 700))
    glyphs["manyMen"] = (900, (50, 0, 850, 700))
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap(cmap)
    outlines = {}
    for name, (_, box) in glyphs.items():
        outlines[name] = (TTGlyphPen(None).glyph() if box is None
                          else box_glyph(TTGlyphPen, *box, glyphSet=None).glyph())
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({name: (adv, 0) for name, (adv, _) in glyphs.items()})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "PelScripts", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.addOpenTypeFeatures("languagesystem DFLT dflt;\nfeature liga { sub %s by manyMen; } liga;\n"
                           % " ".join(["u1F468"] * LONG_LIGATURE_PARTS))
    fb.font["head"].created = fb.font["head"].modified = TIMESTAMP
    fb.font.save(path)


def main():
    os.makedirs(OUTPUT_DIR, exist_ok=True)
    truetype(os.path.join(OUTPUT_DIR, "two_cmaps.ttf"), 1000,
             {".notdef": (500, None), "A": (600, (50, 0, 550, 700)), "B": (700, (50, 0, 650, 700)),
              "tall": (400, (50, 0, 350, 1100)), "deep": (450, (50, -300, 400, 500)),
              "mac": (800, (50, 0, 750, 600))},
             {0x41: "A", 0x42: "B", 0x54: "tall", 0x44: "deep"}, {200: "mac"}, 900, -250)
    truetype(os.path.join(OUTPUT_DIR, "upem2048.ttf"), 2048,
             {".notdef": (1024, None), "A": (1229, (100, 0, 1100, 1000)),
              "B": (1434, (100, -100, 1300, 1024))},
             {0x41: "A", 0x42: "B"}, None, 0, 410)
    truetype(os.path.join(OUTPUT_DIR, "renamed_glyphs.ttf"), 1000,
             {".notdef": (500, None), "A": (600, (50, 0, 550, 100)), "B": (600, (100, 0, 500, 700)),
              "C": (600, (100, -300, 500, 0)), "D": (600, (100, 500, 500, 900))},
             {0x41: "B"}, {65: "C"}, 800, -200, symbol_cmap={0xF041: "D"})
    bare_cff(os.path.join(OUTPUT_DIR, "bare.cff"))
    scripts_font(os.path.join(OUTPUT_DIR, "scripts.ttf"))


if __name__ == "__main__":
    main()
