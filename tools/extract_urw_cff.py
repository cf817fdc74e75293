#!/usr/bin/env python3
"""Writes the bare CFF programs of the standard-14 substitute fonts into an output folder.

Each file is the 'CFF ' table of a fonts-urw-base35 OpenType font, named as the substitute-font
lookup expects (D050000L becomes Dingbats).
Usage: extract_urw_cff.py OUTPUT_DIR [SOURCE_DIR]   (SOURCE_DIR defaults to Debian's folder)
"""
import os
import sys

from fontTools.ttLib import TTFont

SOURCE_DIR = "/usr/share/fonts/opentype/urw-base35"
# output name -> OpenType file
FONTS = {
    "StandardSymbolsPS": "StandardSymbolsPS",
    "Dingbats": "D050000L",
    "NimbusMonoPS-Regular": "NimbusMonoPS-Regular",
    "NimbusMonoPS-Bold": "NimbusMonoPS-Bold",
    "NimbusMonoPS-Italic": "NimbusMonoPS-Italic",
    "NimbusMonoPS-BoldItalic": "NimbusMonoPS-BoldItalic",
    "NimbusRoman-Regular": "NimbusRoman-Regular",
    "NimbusRoman-Bold": "NimbusRoman-Bold",
    "NimbusRoman-Italic": "NimbusRoman-Italic",
    "NimbusRoman-BoldItalic": "NimbusRoman-BoldItalic",
    "NimbusSans-Regular": "NimbusSans-Regular",
    "NimbusSans-Bold": "NimbusSans-Bold",
    "NimbusSans-Italic": "NimbusSans-Italic",
    "NimbusSans-BoldItalic": "NimbusSans-BoldItalic",
}


def main(output_dir, source_dir=SOURCE_DIR):
    os.makedirs(output_dir, exist_ok=True)
    for name, source in FONTS.items():
        font = TTFont(os.path.join(source_dir, source + ".otf"), lazy=True)
        data = font.reader["CFF "]
        target = os.path.join(output_dir, name + ".cff")
        # Written beside the target and renamed, so a parallel reader never sees half a file.
        partial = target + ".part"
        with open(partial, "wb") as f:
            f.write(data)
        os.replace(partial, target)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: extract_urw_cff.py OUTPUT_DIR [SOURCE_DIR]")
    main(*sys.argv[1:])
