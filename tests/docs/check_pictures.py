#!/usr/bin/env python3
"""Checks the README's screen pictures: each parses as XML, is an SVG of 80 x 25 cells of 9 x 16
pixels, every text stands on a cell and spans as many cells as it has glyphs, and the rows the
texts make hold what the programs show there (the bulletin's title line, tallyset's banner).

    check_pictures.py BULLETIN.svg TALLYSET.svg
"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
CELL_WIDTH, CELL_HEIGHT, BASELINE = 9, 16, 12


def rows_of(path):
    root = ET.parse(path).getroot()
    assert root.tag == SVG + "svg", f"{path}: the root is {root.tag}, not svg"
    assert (root.get("width"), root.get("height")) == ("720", "400"), f"{path}: not 720 x 400"
    rows = [[" "] * 80 for _ in range(25)]
    for text in root.iter(SVG + "text"):
        places, y = [int(x) for x in text.get("x").split()], int(text.get("y"))
        glyphs = text.text or ""
        x = places[0]
        assert x % CELL_WIDTH == 0 and (y - BASELINE) % CELL_HEIGHT == 0, f"{path}: text off the cells"
        # Each glyph has its own place, one cell after the one before.
        assert places == [x + CELL_WIDTH * i for i in range(len(glyphs))], f"{path}: {glyphs!r} spans"
        row, column = (y - BASELINE) // CELL_HEIGHT, x // CELL_WIDTH
        assert column + len(glyphs) <= 80, f"{path}: {glyphs!r} runs past column 80"
        rows[row][column:column + len(glyphs)] = list(glyphs)
    return ["".join(row) for row in rows]


def expect_row(path, rows, words):
    if not any(words in row for row in rows):
        sys.exit(f"{path}: no row shows {words!r}; the rows:\n" + "\n".join(rows))


def main():
    bulletin, tallyset = sys.argv[1:3]
    rows = rows_of(bulletin)
    expect_row(bulletin, rows, "The Average user on the Harbour Lights BBS......")
    expect_row(bulletin, rows, "Created by TALLYMON - by Varnholt")
    rows = rows_of(tallyset)
    expect_row(tallyset, rows, "TALLYSET - by Varnholt")
    expect_row(tallyset, rows, "Enter Your BBS Name : Harbour Lights BBS")


if __name__ == "__main__":
    main()
