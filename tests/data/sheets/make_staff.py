#!/usr/bin/python3
# Writes staff.xlsx (openpyxl) and staff.xls (xlwt): the same three sheets in each.
#   Staff        EMP_ID, EMP_NAME, CITY and 25 rows (names ending in ID/NAME turn the header on)
#   Contractors  the same header and 4 rows
#   Codes        3 rows of codes, no header
# Run with Debian's python3: /usr/bin/python3 make_staff.py
import openpyxl
import xlwt

CITIES = ["Oslo", "Lyon", "Porto", "Graz", "Turku"]
SHEETS = [
    ("Staff", [["EMP_ID", "EMP_NAME", "CITY"]] +
     [[n, "person %d" % n, CITIES[n % 5]] for n in range(1, 26)]),
    ("Contractors", [["EMP_ID", "EMP_NAME", "CITY"]] +
     [[100 + n, "contractor %d" % n, CITIES[n % 5]] for n in range(1, 5)]),
    ("Codes", [["A", "alpha", "first"], ["B", "beta", "second"], ["C", "gamma", "third"]]),
]

book = openpyxl.Workbook()
book.remove(book.active)
for name, rows in SHEETS:
    sheet = book.create_sheet(name)
    for row in rows:
        sheet.append(row)
book.save("staff.xlsx")

old = xlwt.Workbook()
for name, rows in SHEETS:
    sheet = old.add_sheet(name)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
old.save("staff.xls")
