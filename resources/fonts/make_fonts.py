#!/usr/bin/python3
"""Builds the three embedded fonts of the program from the Debian font packages.

Run once with Debian's python3 and python3-fontforge (fonts-dseg, fonts-osifont installed):

    /usr/bin/python3 resources/fonts/make_fonts.py

and commit the TTF files it writes beside itself. The program never runs this script.

- KorvalisSeg7.ttf, KorvalisSeg7Italic.ttf: the seven-segment faces (fonts-dseg, OFL-1.1),
  renamed because the licence reserves the original family name for unmodified copies and
  because an embedded face whose family equals an installed one loses to the installed one.
- KorvalisGOST.ttf: the GOST 2.304-81 type B drafting face (fonts-osifont, GPL-3 with font
  exception). The packaged copy draws the Cyrillic letters U+0401, U+0451, U+042D and U+044D
  as solid boxes; they are rebuilt here from E/e with a diaeresis and a mirrored C/c with a
  middle bar.
"""
import os
import sys

import fontforge
import psMat

HERE = os.path.dirname(os.path.abspath(__file__))
DSEG = "/usr/share/fonts/truetype/dseg/"
OSIFONT = "/usr/share/fonts/truetype/osifont/osifont.ttf"


def rename(font, family, postscript, subfamily):
    font.familyname = family
    font.fontname = postscript
    font.fullname = family
    lang = "English (US)"
    font.appendSFNTName(lang, "Family", family)
    font.appendSFNTName(lang, "SubFamily", subfamily)
    font.appendSFNTName(lang, "Fullname", family)
    font.appendSFNTName(lang, "PostScriptName", postscript)
    font.appendSFNTName(lang, "UniqueID", postscript + " (Korvalis build)")
    # Preferred family names would let a matcher fold the faces back under another name.
    for name in ("Preferred Family", "Preferred Styles", "WWS Family", "WWS Subfamily"):
        font.appendSFNTName(lang, name, "")


def make_seg7(source, target, family, postscript, subfamily):
    font = fontforge.open(DSEG + source)
    rename(font, family, postscript, subfamily)
    font.generate(os.path.join(HERE, target))
    font.close()


def compose_with_diaeresis(font, target, base, raise_by):
    """target := base + the combining diaeresis, centred over base and moved up by raise_by."""
    base_glyph = font[base]
    mark = font[0x0308]
    bx0, _, bx1, _ = base_glyph.boundingBox()
    mx0, _, mx1, _ = mark.boundingBox()
    shift_x = (bx0 + bx1) / 2 - (mx0 + mx1) / 2
    glyph = font[target]
    glyph.clear()
    glyph.addReference(base_glyph.glyphname)
    glyph.addReference(mark.glyphname, psMat.translate(shift_x, raise_by))
    glyph.width = base_glyph.width
    glyph.unlinkRef()
    glyph.removeOverlap()
    glyph.correctDirection()


def mirror_with_bar(font, target, source, bar_bottom, bar_top, bar_left):
    """target := source mirrored left to right plus a horizontal bar reaching its right stroke."""
    src = font[source]
    glyph = font[target]
    glyph.clear()
    layer = src.foreground.dup()
    width = src.width
    layer.transform(psMat.compose(psMat.scale(-1, 1), psMat.translate(width, 0)))
    _, _, x1, _ = layer.boundingBox()
    bar = fontforge.contour()
    right = x1 - 40  # ends inside the right stroke so the outlines merge
    for x, y in ((bar_left, bar_bottom), (right, bar_bottom), (right, bar_top), (bar_left, bar_top)):
        bar.lineTo(x, y) if len(bar) else bar.moveTo(x, y)
    bar.closed = True
    bar.is_quadratic = layer.is_quadratic
    extra = fontforge.layer()
    extra.is_quadratic = layer.is_quadratic
    extra += bar
    layer += extra
    glyph.foreground = layer
    glyph.width = width
    glyph.removeOverlap()
    glyph.correctDirection()


def make_gost():
    font = fontforge.open(OSIFONT)
    # Cap height 1511, x-height 1062, strokes about 144 units thick.
    compose_with_diaeresis(font, 0x0401, 0x0415, 263)   # Ё over Е, as high as the breve of Й
    compose_with_diaeresis(font, 0x0451, 0x0435, -242)  # ё over е, as high as the breve of й
    mirror_with_bar(font, 0x042D, 0x0421, 759, 899, 330)  # Э from С
    mirror_with_bar(font, 0x044D, 0x0441, 462, 600, 250)  # э from с
    rename(font, "Korvalis GOST", "KorvalisGOST", "Regular")
    font.generate(os.path.join(HERE, "KorvalisGOST.ttf"))
    font.close()


def main():
    make_seg7("DSEG7Classic-Regular.ttf", "KorvalisSeg7.ttf", "Korvalis Seg7", "KorvalisSeg7",
              "Regular")
    make_seg7("DSEG7Classic-Italic.ttf", "KorvalisSeg7Italic.ttf", "Korvalis Seg7 Italic",
              "KorvalisSeg7Italic", "Italic")
    make_gost()
    return 0


if __name__ == "__main__":
    sys.exit(main())
