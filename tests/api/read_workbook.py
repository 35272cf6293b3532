"""Reads a workbook with openpyxl, a reader that is not ours, and prints it as JSON:
{"sheets": [{"title", "rows": [[value, ...], ...], "types": [[data_type, ...], ...]}],
 "merged": [...]} with every value as text (None as null)."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": [], "active": book.active.title}
for sheet in book.worksheets:
    rows, types = [], []
    for row in sheet.iter_rows():
        rows.append([None if c.value is None else str(c.value) for c in row])
        types.append([c.data_type for c in row])
    out["sheets"].append({"title": sheet.title, "rows": rows, "types": types,
                          "merged": [str(r) for r in sheet.merged_cells.ranges]})
json.dump(out, sys.stdout, ensure_ascii=False)
