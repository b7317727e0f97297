#!/usr/bin/python3
"""Writes reference_metrics.tsv: widths and heights of a few texts in the Liberation fonts,
computed without the project's code, in two independent ways that must agree:
  1. Pillow (python3-pil), basic layout, mode "L": the sum of ImageFont.getlength of each
     character alone (so no kerning pair can enter), and getmetrics() for ascent + descent;
  2. fontTools (python3-fonttools): the advance widths of the font's hmtx table, scaled to the
     pixel size in 1/64 pixel and rounded, then rounded to whole pixels; the hhea ascender
     and descender scaled in 1/64 pixel, rounded outwards to whole pixels.
Usage: compute_reference.py [FONT_DIR] > reference_metrics.tsv
"""
import sys

from fontTools.ttLib import TTFont
from PIL import ImageFont

FONT_DIR = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/liberation2"
FILES = ["LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
         "LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf"]
PIXELS = [11, 12, 13, 16, 27, 40]
TEXTS = [
    "c:\\Programme\\Nimbrel\\Eingang\\Abteilung Buchhaltung\\1999".encode("cp1252"),
    b"http://server.example/conv/in/",
    b"Veltrex Duvivez Log",
    b"Page 18",
    b"12/31/99 11:59 PM",
    b"Subdirectories",
    b"WAVE Tomato fiji AV Ty",
    "Gr\u00f6\u00dfe \u2013 \u00dcbersicht \u20ac \u201cquoted\u201d \u2026 \u0152uvre".encode("cp1252"),
    # Bytes that code page 1252 leaves undefined: the font's missing glyph.
    b"[\x81\x8d\x8f\x90\x9d]",
]
# Stands for an undefined byte: a character no Liberation font has, so both ways below take the
# missing glyph (.notdef).
NO_CHARACTER = "\uffff"


def characters(text_bytes):
    return [NO_CHARACTER if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252")
            for b in text_bytes]


def round_half_up(numerator, denominator):
    return (2 * numerator + denominator) // (2 * denominator)


def scaled_64ths(units, pixels, units_per_em):
    # FreeType scales font units to 1/64 pixel, rounding half away from zero.
    sign = -1 if units < 0 else 1
    return sign * round_half_up(abs(units) * pixels * 64, units_per_em)


def table_width(font, pixels, text):
    cmap, hmtx = font.getBestCmap(), font["hmtx"]
    upem = font["head"].unitsPerEm
    total = 0
    for ch in text:
        advance = hmtx[cmap.get(ord(ch), ".notdef")][0]
        total += (scaled_64ths(advance, pixels, upem) + 32) // 64
    return total


def table_height(font, pixels):
    upem = font["head"].unitsPerEm
    ascender = -(-scaled_64ths(font["hhea"].ascent, pixels, upem) // 64)   # up
    descender = scaled_64ths(font["hhea"].descent, pixels, upem) // 64     # down
    return ascender - descender


def pillow_width(face, text):
    return sum(int(face.getlength(ch, mode="L")) for ch in text)


def main():
    print("# font file\tpixels\tkind\tvalue in pixels\ttext as code page 1252 bytes, hex")
    for name in FILES:
        path = FONT_DIR + "/" + name
        table = TTFont(path)
        for pixels in PIXELS:
            face = ImageFont.truetype(path, pixels, layout_engine=ImageFont.Layout.BASIC)
            ascent, descent = face.getmetrics()
            height = table_height(table, pixels)
            if ascent + descent != height:
                sys.exit(f"{name} {pixels}px: Pillow height {ascent + descent}, table {height}")
            print(f"{name}\t{pixels}\theight\t{height}\t-")
            for text in TEXTS:
                width = pillow_width(face, characters(text))
                if width != table_width(table, pixels, characters(text)):
                    sys.exit(f"{name} {pixels}px {text!r}: the two ways disagree")
                print(f"{name}\t{pixels}\twidth\t{width}\t{text.hex()}")


main()
