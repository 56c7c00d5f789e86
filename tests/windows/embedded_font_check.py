#!/usr/bin/python3
"""Checks the face the Windows program embeds against the whole face it is cut from: every
character it must draw is there, and each kept character is drawn as by the whole face (the
same outline and hinting program, the same advance and side bearing), under the same font-wide
hinting, metrics and names. Exits non-zero and says what differs.

Usage: embedded_font_check.py WHOLE.ttf EMBEDDED.ttf
"""
import sys

from fontTools.ttLib import TTFont

# The characters the window's texts need at least: Basic Latin, Latin-1 Supplement (its
# letters), Latin Extended-A, the ellipsis and dashes of General Punctuation, the euro sign
# and the arrows.
REQUIRED = [*range(0x20, 0x7F), *range(0xA0, 0x100), *range(0x100, 0x180),
            0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC,
            *range(0x2190, 0x2194)]
# Font-wide tables that hinting and placement read, compared byte for byte.
SAME_TABLES = ["fpgm", "prep", "cvt ", "gasp"]


def names(font):
    """The name records (by which GDI finds the face), as text."""
    return sorted((n.nameID, n.platformID, n.platEncID, n.langID, n.toUnicode())
                  for n in font["name"].names)


def outline(font, glyph_name):
    """The points, contour ends and on-curve flags of a glyph, its components resolved."""
    glyf = font["glyf"]
    coordinates, ends, flags = glyf[glyph_name].getCoordinates(glyf)
    return list(coordinates), list(ends), [flag & 1 for flag in flags]


def program(font, glyph_name):
    glyph = font["glyf"][glyph_name]
    return glyph.program.getBytecode() if hasattr(glyph, "program") else b""


def main(whole_path, embedded_path):
    whole, embedded = TTFont(whole_path), TTFont(embedded_path)
    problems = []
    whole_map, embedded_map = whole.getBestCmap(), embedded.getBestCmap()
    missing = [c for c in REQUIRED if c in whole_map and c not in embedded_map]
    if missing:
        problems.append("missing characters: " + " ".join("U+%04X" % c for c in missing))
    if len(embedded_map) >= len(whole_map):
        problems.append("nothing was left out (%d characters)" % len(embedded_map))
    for tag in SAME_TABLES:
        if (tag in whole) != (tag in embedded) or (
                tag in whole and whole.getTableData(tag) != embedded.getTableData(tag)):
            problems.append("table %r differs" % tag)
    if names(whole) != names(embedded):
        problems.append("the names differ")
    for table, fields in [("head", ["unitsPerEm", "flags", "macStyle", "lowestRecPPEM"]),
                          ("hhea", ["ascent", "descent", "lineGap"]),
                          ("OS/2", ["sTypoAscender", "sTypoDescender", "sTypoLineGap",
                                    "usWinAscent", "usWinDescent", "usWeightClass",
                                    "ulUnicodeRange1", "ulUnicodeRange2",
                                    "ulCodePageRange1", "ulCodePageRange2", "fsSelection"])]:
        for field in fields:
            if getattr(whole[table], field) != getattr(embedded[table], field):
                problems.append("%s.%s differs" % (table, field))
    for code, name in sorted(embedded_map.items()):
        original = whole_map.get(code)
        if original is None:
            problems.append("U+%04X is not in the whole face" % code)
            continue
        if whole["hmtx"][original] != embedded["hmtx"][name]:
            problems.append("U+%04X: advance or side bearing differs" % code)
        if outline(whole, original) != outline(embedded, name):
            problems.append("U+%04X: outline differs" % code)
        if program(whole, original) != program(embedded, name):
            problems.append("U+%04X: hinting program differs" % code)
    for problem in problems[:40]:
        print(problem)
    if problems:
        return 1
    print("%d characters of %d kept, each as in the whole face" %
          (len(embedded_map), len(whole_map)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
