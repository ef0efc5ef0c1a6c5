#!/bin/sh
# Makes the workbooks the spreadsheet task tests load, each by a real peer: staff_openpyxl.xlsx
# (openpyxl), staff_xlwt.xls (xlwt), and LibreOffice's own saves of them, staff_lo.xls and
# staff_lo.xlsx. Every file holds the same sheet "Staff": a header row, then numbers, dates with a
# yyyy-mm-dd format, texts and empty cells. expected.txt is what the tests expect in the table.
# Run from this folder: sh make_fixtures.sh
set -e
/usr/bin/python3 - <<'PY'
import datetime
import openpyxl
import xlwt

header = ["ID", "NAME", "HIRED", "AMOUNT", "NOTE"]
rows = [
    [1, "Ann \u0141\u00f3d\u017a", datetime.date(2020, 1, 15), 10.5, "first"],
    [2, "Bob", datetime.date(1999, 12, 31), -2, None],
    [3, "Cy", None, None, "no date, no amount"],
]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Staff"
sheet.append(header)
for row in rows:
    sheet.append(row)
for cell in sheet["C"][1:]:
    cell.number_format = "yyyy-mm-dd"
book.save("staff_openpyxl.xlsx")

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Staff")
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
for col, name in enumerate(header):
    sheet.write(0, col, name)
for r, row in enumerate(rows, start=1):
    for col, value in enumerate(row):
        if value is None:
            continue
        if isinstance(value, datetime.date):
            sheet.write(r, col, value, date_style)
        else:
            sheet.write(r, col, value)
book.save("staff_xlwt.xls")
PY
profile=$(mktemp -d)
soffice --headless -env:UserInstallation=file://$profile --convert-to xls:"MS Excel 97" \
    --outdir lo staff_openpyxl.xlsx >/dev/null 2>&1
soffice --headless -env:UserInstallation=file://$profile --convert-to xlsx:"Calc MS Excel 2007 XML" \
    --outdir lo staff_xlwt.xls >/dev/null 2>&1
mv lo/staff_openpyxl.xls staff_lo.xls
mv lo/staff_xlwt.xlsx staff_lo.xlsx
rmdir lo
rm -rf "$profile"
printf '%s\n' "1|Ann Łódź|2020-01-15|10.5|first" "2|Bob|1999-12-31|-2|<null>" \
    "3|Cy|<null>|<null>|no date, no amount" > expected.txt
