#!/usr/bin/python3
"""Writes the XLSX reading fixtures with the peer programs and the expected dump of each file
as openpyxl reads it. Run with Debian's python3 (python3-openpyxl, python3-xlsxwriter), soffice
and ssconvert on PATH:  /usr/bin/python3 make_fixtures.py  (in this folder)."""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlsxwriter
from openpyxl.comments import Comment
from openpyxl.styles import Font, PatternFill
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))


def openpyxl_book(name, epoch1904=False):
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = "text"
    ws["B1"] = 42
    ws["C1"] = -1.25
    ws["D1"] = True
    ws["E1"] = False
    ws["A2"] = datetime.datetime(2024, 2, 29, 13, 45, 10)
    ws["A2"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["B2"] = datetime.date(1999, 12, 31)
    ws["B2"].number_format = "d mmm yyyy"
    ws["C2"] = datetime.datetime(1900, 3, 1)
    ws["C2"].number_format = "yyyy-mm-dd"
    ws["D2"] = 1234567.891
    ws["D2"].number_format = "#,##0.00"
    ws["E2"] = 0.125
    ws["E2"].number_format = "0.0%"
    ws["A3"] = "#N/A"
    ws["A3"].data_type = "e"
    ws["B3"] = "#DIV/0!"
    ws["B3"].data_type = "e"
    ws["C3"] = "  spaces kept  "
    ws["D3"] = "line1\nline2"
    ws["E3"] = "ünïcødé €"
    ws["A4"] = "bold red"
    ws["A4"].font = Font(name="Calibri", size=14, bold=True, color="FFFF0000")
    ws["B4"] = "filled"
    ws["B4"].fill = PatternFill("solid", fgColor="FF00FF00")
    ws["C4"] = "merged"
    ws.merge_cells("C4:D5")
    ws["A5"] = "link"
    ws["A5"].hyperlink = "https://example.com/page"
    ws["B5"] = "noted"
    ws["B5"].comment = Comment("a comment", "me")
    ws["A6"] = 1e20
    ws["B6"] = 3.141592653589793
    ws["C6"] = "<&>\"'"
    ws.column_dimensions["A"].width = 30
    hidden = wb.create_sheet("Hidden")
    hidden.sheet_state = "hidden"
    hidden["A1"] = "in hidden sheet"
    hidden["B2"] = 7
    wb.save(name)


def xlsxwriter_book(name, constant_memory=False, date1904=False):
    wb = xlsxwriter.Workbook(name, {"constant_memory": constant_memory,
                                    "date_1904": date1904, "strings_to_numbers": False})
    ws = wb.add_worksheet("Sheet A")
    bold = wb.add_format({"bold": True, "font_color": "blue"})
    datef = wb.add_format({"num_format": "yyyy-mm-dd hh:mm"})
    money = wb.add_format({"num_format": "0.000"})
    fill = wb.add_format({"bg_color": "#FFFF00", "pattern": 1})
    ws.set_column("B:B", 18)
    ws.write_string(0, 0, "header")
    ws.write_number(0, 1, 12.5, money)
    ws.write_boolean(0, 2, True)
    ws.write_datetime(1, 0, datetime.datetime(2023, 7, 4, 8, 30), datef)
    ws.write_string(1, 1, "bold", bold)
    ws.write_string(1, 2, "yellow", fill)
    ws.write_rich_string(2, 0, "plain ", bold, "bold", " end")
    ws.write_url(2, 1, "https://example.org/x", string="a link")
    ws.write_comment(2, 2, "comment text")
    ws.write_formula(3, 0, "=1+2", None, 3)
    ws.write_string(3, 1, "same")
    ws.write_string(4, 1, "same")
    ws.write_number(5, 3, -0.5)
    ws.write(6, 0, "=NA()", None)
    ws.merge_range("D8:E9", "merged", None)
    ws2 = wb.add_worksheet("Second")
    ws2.write_string(0, 0, "second sheet")
    ws2.write_number(1, 1, 99)
    ws2.hide()
    wb.worksheets()[0].activate()
    wb.close()


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def libreoffice_convert(src, dst):
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        run(["soffice", "--headless", "-env:UserInstallation=file://" + profile,
             "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", tmp, src])
        shutil.move(os.path.join(tmp, os.path.splitext(os.path.basename(src))[0] + ".xlsx"), dst)


def ssconvert(src, dst):
    run(["ssconvert", "--export-type=Gnumeric_Excel:xlsx2", src, dst])


def fmt_value(cell, wb):
    v = cell.value
    if isinstance(v, bool):
        return "bool", "1" if v else "0"
    if isinstance(v, (int, float)):
        return "number", "%.15g" % v
    if isinstance(v, datetime.timedelta):
        return "interval", "%.15g" % (v.total_seconds() / 86400.0)
    if isinstance(v, datetime.datetime):
        v = v + datetime.timedelta(microseconds=500000)
        return "date", v.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(v, datetime.date):
        return "date", v.strftime("%Y-%m-%d 00:00:00")
    if isinstance(v, datetime.time):
        return "date", "1899-12-30 " + v.strftime("%H:%M:%S")
    if cell.data_type == "e":
        return "error", str(v)
    return "text", str(v).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def dump(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    lines = []
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None or cell.value == "":
                    continue
                kind, text = fmt_value(cell, wb)
                lines.append("\t".join([ws.title, cell.coordinate, kind, text, cell.number_format]))
    with open(os.path.splitext(path)[0] + ".dump", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.chdir(HERE)
    openpyxl_book("openpyxl_1900.xlsx")
    openpyxl_book("openpyxl_1904.xlsx", epoch1904=True)
    xlsxwriter_book("xlsxwriter.xlsx")
    xlsxwriter_book("xlsxwriter_constmem.xlsx", constant_memory=True, date1904=True)
    libreoffice_convert("openpyxl_1900.xlsx", "libreoffice.xlsx")
    ssconvert("openpyxl_1900.xlsx", "ssconvert.xlsx")
    for name in ["openpyxl_1900.xlsx", "openpyxl_1904.xlsx", "xlsxwriter.xlsx",
                 "xlsxwriter_constmem.xlsx", "libreoffice.xlsx", "ssconvert.xlsx"]:
        dump(name)


if __name__ == "__main__":
    sys.exit(main())
