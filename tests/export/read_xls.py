"""Reads a workbook with xlrd and prints what it holds as JSON: the BIFF
version, the code page, the sheets, and every cell with its type, value and
(for dates) its number format. With --stream NAME it instead prints the
length and SHA-256 of one stream of a compound file."""
import hashlib
import json
import sys

import xlrd
from xlrd import compdoc


def cell_json(book, sheet, r, c):
    cell = sheet.cell(r, c)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return {"t": "empty"}
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return {"t": "text", "v": cell.value}
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return {"t": "number", "v": repr(cell.value)}
    if cell.ctype == xlrd.XL_CELL_DATE:
        y, m, d, hh, mi, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
        text = "%04d.%02d.%02d" % (y, m, d)
        if cell.value != int(cell.value):
            text += " %02d:%02d:%02d" % (hh, mi, ss)
        xf = book.xf_list[cell.xf_index]
        return {"t": "date", "v": text, "f": book.format_map[xf.format_key].format_str}
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return {"t": "bool", "v": bool(cell.value)}
    return {"t": "other", "v": repr(cell.value)}


def main():
    if len(sys.argv) == 4 and sys.argv[2] == "--stream":
        with open(sys.argv[1], "rb") as f:
            doc = compdoc.CompDoc(f.read())
        data = doc.get_named_stream(sys.argv[3])
        print(json.dumps({"length": len(data), "sha256": hashlib.sha256(data).hexdigest()}))
        return
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    out = {
        "biff_version": book.biff_version,
        "codepage": book.codepage,
        "encoding": book.encoding,
        "sheets": book.sheet_names(),
        "rows": [],
    }
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        out["rows"].append([cell_json(book, sheet, r, c) for c in range(sheet.ncols)])
    print(json.dumps(out))


main()
