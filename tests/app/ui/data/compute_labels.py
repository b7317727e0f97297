#!/usr/bin/python3
"""Writes location_labels.tsv: the text each location label shows for a few long locations,
computed without the project's code. Widths are those of LiberationSans-Bold.ttf at 11 px (the
main window's font, 8.25 pt at 96 dpi), in two independent ways that must agree:
  1. Pillow (python3-pil), basic layout, mode "L": the sum of ImageFont.getlength of each
     character alone (no kerning pair can enter);
  2. fontTools (python3-fonttools): the hmtx advance widths scaled to 11 px in 1/64 pixel,
     rounded, then rounded to whole pixels.
A text fits the 2712-twip label when its width in pixels times 15 is at most 2712.
Usage: compute_labels.py [FONT_DIR] > location_labels.tsv
"""
import sys

from fontTools.ttLib import TTFont
from PIL import ImageFont

FONT_DIR = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/liberation2"
FONT_FILE = FONT_DIR + "/LiberationSans-Bold.ttf"
PIXELS = 11
TWIPS_PER_PIXEL = 15
LABEL_TWIPS = 2712
DELETE_TYPE = 2

# (location, location type)
LOCATIONS = [
    ("c:\\conv\\in", 0),
    ("c:\\aaaa\\bbbb\\cccc\\dddd\\eeee", 0),
    ("c:\\Programme\\Nimbrel\\Eingang\\Abteilung Buchhaltung\\1999", 0),
    ("c:\\conv\\Incoming Documents\\From the Scanner\\Batch 12\\Monday", 0),
    ("c:\\aaaa\\bbbb\\cccc\\dddd\\eeee\\ffff\\gggg\\hhhh\\iiii\\jjjj\\kkkk", 0),
    ("c:\\Programme\\Nimbrel\\Eingang\\Abteilung Buchhaltung\\Jahresabschluss 1999", 0),
    ("d:\\Konvertierung\\Originale\\Gr\u00f6\u00dfere Dokumente\\\u00dcbersicht\\fertig", 1),
    ("e:\\Departments\\Accounting\\Quarterly Reports\\Archive\\", 3),
    ("c:\\Documents\\Veltrex\\Converted\\Originals\\AVeryLongLastFolderNameThatNeverFits", 0),
    ("http://server.example/conv/in/", 0),
    ("http://documents.server.example/departments/accounting/reports/1999/", 0),
    ("HTTP://documents.server.example/departments/accounting/reports/q4.vx", 0),
    ("http://a-very-long-host-name-that-alone-fills-the-label.example.com/x/y", 0),
    ("c:\\Departments\\Accounting\\Quarterly Reports\\Archive\\Failed", DELETE_TYPE),
]


def round_half_up(numerator, denominator):
    return (2 * numerator + denominator) // (2 * denominator)


def table_width(font, text):
    cmap, hmtx = font.getBestCmap(), font["hmtx"]
    upem = font["head"].unitsPerEm
    total = 0
    for ch in text:
        advance = hmtx[cmap.get(ord(ch), ".notdef")][0]
        total += (round_half_up(advance * PIXELS * 64, upem) + 32) // 64
    return total


def pillow_width(face, text):
    return sum(int(face.getlength(ch, mode="L")) for ch in text)


def separator_of(location):
    head, colon, _ = location.partition(":")
    if not colon:
        return "", 0
    if head.lower() == "http":
        return "/", 3
    if len(head) == 1:
        return "\\", 2
    return "", 0


def shorten(location, loc_type, width):
    """The label's text: positions count from 1, 0 is "not found", as the window's routine."""
    text = "(Delete)" if loc_type == DELETE_TYPE else location
    sep, occurrence = separator_of(location)
    if not sep:
        return text

    def find(start, s):  # 1-based position of sep in s at or after start, 0 when none
        at = s.find(sep, start - 1)
        return at + 1

    cut = 0
    for _ in range(occurrence):
        cut = find(cut + 1, text)
        if cut == 0:
            return text
    prefix = text[:cut] + "..."
    start = cut + 1
    while cut > 0 and width(text) * TWIPS_PER_PIXEL > LABEL_TWIPS:
        cut = find(start, text)
        if cut == 0 or cut + len(sep) >= len(text):
            break
        text = prefix + text[cut - 1:]
        start = len(prefix) + 2
    return text


def main():
    table = TTFont(FONT_FILE)
    face = ImageFont.truetype(FONT_FILE, PIXELS, layout_engine=ImageFont.Layout.BASIC)

    def width(text):
        figure = pillow_width(face, text)
        if figure != table_width(table, text):
            sys.exit(f"{text!r}: the two ways disagree")
        return figure

    print("# type\twidth of the location in pixels\twidth of the label text in pixels"
          "\tlocation as code page 1252 bytes, hex\tlabel text, hex")
    for location, loc_type in LOCATIONS:
        shown = shorten(location, loc_type, width)
        print(f"{loc_type}\t{width(location)}\t{width(shown)}\t"
              f"{location.encode('cp1252').hex()}\t{shown.encode('cp1252').hex()}")


main()
