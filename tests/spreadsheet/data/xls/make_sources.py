#!/usr/bin/python3
# Writes the source workbooks that make_fixtures.sh turns into XLS files with the peers:
# source.xlsx (1900 date system) and source1904.xlsx (1904 date system), both with numbers
# (small integers stored as RK, fractions, large values), texts (many distinct ones and one
# longer than a BIFF record, so the shared strings run over CONTINUE records), non-Latin texts,
# booleans, error values from formulas, dates and times, merged cells and formulas.
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904


def fill(wb):
    ws = wb.active
    ws.title = "Values"
    ws["A1"] = "Number"
    ws["B1"] = "Text"
    ws["C1"] = "Flag"
    ws["D1"] = "Date"
    ws["E1"] = "Formula"
    values = [0, 1, -1, 42, 1000000, 3.14159265358979, -0.001, 1.5e300, 123456789012, 0.1]
    for i, v in enumerate(values, start=2):
        ws.cell(row=i, column=1, value=v)
        ws.cell(row=i, column=2, value="text %d" % i)
        ws.cell(row=i, column=3, value=(i % 2 == 0))
        ws.cell(row=i, column=5, value="=A%d*2" % i)
    ws["D2"] = datetime.date(2023, 3, 15)
    ws["D2"].number_format = "yyyy-mm-dd"
    ws["D3"] = datetime.datetime(2020, 2, 29, 13, 45, 30)
    ws["D3"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["D4"] = datetime.time(18, 0)
    ws["D4"].number_format = "hh:mm"
    ws["D5"] = 0.75
    ws["D5"].number_format = "0.00%"
    ws["F2"] = "=1/0"
    ws["F3"] = '=CONCATENATE("ab","cd")'
    ws["F4"] = "=A3>0"
    ws["F5"] = '=NA()'
    ws["G2"] = "Кириллица и ελληνικά"
    ws["G3"] = "日本語のテキスト"
    ws["G4"] = "Größe € £"
    ws["H2"] = "merged"
    ws.merge_cells("H2:J3")
    ws["A14"] = 12.5
    ws["A14"].number_format = "#,##0.00"

    big = wb.create_sheet("Strings")
    for i in range(600):
        big.cell(row=i + 1, column=1, value="string number %05d" % i)
    big.cell(row=1, column=2, value="".join(chr(ord("a") + (i % 26)) for i in range(9000)))
    big.cell(row=2, column=2, value="Ü" + "".join(chr(0x410 + (i % 32)) for i in range(5000)))

    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = "not shown"
    hidden.sheet_state = "hidden"


def main(outdir):
    wb = openpyxl.Workbook()
    fill(wb)
    wb.save(outdir + "/source.xlsx")
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    fill(wb)
    wb.save(outdir + "/source1904.xlsx")


if __name__ == "__main__":
    main(sys.argv[1])
