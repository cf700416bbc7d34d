#!/usr/bin/env python3
"""Reads a workbook file with openpyxl and prints, as JSON, what the spreadsheet tests
check: sheet names, the cells of the first sheet with their values and formats, row
heights and the page setup."""
import json
import sys

import openpyxl


def rgb(font):
    color = font.color
    return color.rgb if color is not None and color.type == "rgb" else None


def main(path):
    # A file object, because openpyxl refuses a name that does not end in .xlsx.
    with open(path, "rb") as f:
        book = openpyxl.load_workbook(f)
    sheet = book.worksheets[0]
    cells = {}
    values = []
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=min(sheet.max_column, 30)):
        texts = [c.value if c.value is not None else "" for c in row]
        while texts and texts[-1] == "":
            texts.pop()
        values.append(texts)
        for c in row:
            if c.value is None and not c.has_style:
                continue
            cells[c.coordinate] = {
                "value": c.value,
                "type": c.data_type,
                "font": c.font.name,
                "size": c.font.sz,
                "bold": bool(c.font.b),
                "color": rgb(c.font),
                "horizontal": c.alignment.horizontal,
                "vertical": c.alignment.vertical,
            }
    heights = {str(r): d.height for r, d in sheet.row_dimensions.items() if d.height is not None}
    margins = sheet.page_margins
    result = {
        "sheets": book.sheetnames,
        "maxRow": sheet.max_row,
        "values": values,
        "cells": cells,
        "rowHeights": heights,
        "defaultRowHeight": sheet.sheet_format.defaultRowHeight,
        "footer": {
            "left": sheet.oddFooter.left.text,
            "center": sheet.oddFooter.center.text,
            "right": sheet.oddFooter.right.text,
        },
        "margins": {
            "left": margins.left, "right": margins.right, "top": margins.top,
            "bottom": margins.bottom, "header": margins.header, "footer": margins.footer,
        },
        "orientation": sheet.page_setup.orientation,
        "paperSize": int(sheet.page_setup.paperSize) if sheet.page_setup.paperSize else None,
        "horizontalCentered": bool(sheet.print_options.horizontalCentered),
    }
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
