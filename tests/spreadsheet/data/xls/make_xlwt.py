#!/usr/bin/python3
# Writes xlwt_biff8.xls (1900 date system) and xlwt_biff8_1904.xls with python3-xlwt: RK and
# float numbers, texts with formatting runs, booleans, error cells, dates, merged cells and a
# custom number format.
import datetime
import sys

import xlwt


def fill(wb):
    ws = wb.add_sheet("Data")
    bold = xlwt.easyxf("font: bold on")
    plain = xlwt.Font()
    plain.name = "Arial"
    red_bold = xlwt.Font()
    red_bold.name = "Courier New"
    red_bold.bold = True
    red_bold.colour_index = 2
    ws.write(0, 0, "Header", bold)
    ws.write(1, 0, 1)          # RK integer
    ws.write(2, 0, -123456)    # RK integer
    ws.write(3, 0, 0.25)       # RK float
    ws.write(4, 0, 1.23)       # RK x100
    ws.write(5, 0, 3.141592653589793)
    ws.write(6, 0, True)
    ws.write(7, 0, False)
    ws.row(8).set_cell_error(0, "#DIV/0!")
    ws.row(9).set_cell_error(0, 0x2A)
    ws.write(10, 0, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
    ws.write(11, 0, datetime.datetime(1999, 12, 31, 23, 59, 59),
             xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss"))
    ws.write(12, 0, 1234.5, xlwt.easyxf(num_format_str="#,##0.00 \"units\""))
    ws.write_rich_text(0, 1, [("plain ", plain), ("bold red", red_bold), (" tail", plain)])
    ws.write_rich_text(1, 1, ["start ", ("Ünïcødé", red_bold)])
    ws.write_merge(3, 4, 2, 3, "merged area")
    ws.write(5, 2, "Текст по-русски")
    ws2 = wb.add_sheet("Second")
    for r in range(200):
        ws2.write(r, 0, r * 3)
        ws2.write(r, 1, "row %d" % r)


def main(outdir):
    wb = xlwt.Workbook(encoding="utf-8")
    fill(wb)
    wb.save(outdir + "/xlwt_biff8.xls")
    wb = xlwt.Workbook(encoding="utf-8")
    wb.dates_1904 = True
    fill(wb)
    wb.save(outdir + "/xlwt_biff8_1904.xls")


if __name__ == "__main__":
    main(sys.argv[1])
