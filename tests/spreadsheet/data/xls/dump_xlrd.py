#!/usr/bin/python3
# The oracle's view of an XLS file, in the form the reader tests print the workbook model:
#   cell <sheet> <row> <col> <type> <value> <format>    (tab-separated)
#   merge <sheet> <row1> <col1> <row2> <col2>
#   runs <sheet> <row> <col> <pos:font name:bold>...
# Types: n number, s text, d date (value: days since 30 December 1899), b boolean, e error.
# Empty and blank cells are not listed. Run with Debian's python3 (xlrd).
import sys
import unicodedata

import xlrd
import xlrd.book

# gnumeric writes the name of an Excel 95 EXTERNSHEET entry with its count of characters where
# the record counts bytes, so a name in a double-byte code page ends inside a character; the
# peer would refuse the whole file for a record that holds no cell.
xlrd.book.unicode = lambda data, encoding: data.decode(encoding, "replace")


def esc(text):
    # Composed letters: a code page of combining accents (1258) decodes to either form.
    text = unicodedata.normalize("NFC", text)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def fmt_number(value):
    return "%.15g" % value


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    for si in range(book.nsheets):
        sheet = book.sheet_by_index(si)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str
                if fmt.lower() == "general":
                    fmt = ""
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    kind, value = "n", fmt_number(cell.value)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    kind, value = "s", esc(cell.value)
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    # A serial below 1 is a time of day in either date system.
                    shift = 1462 if book.datemode and cell.value >= 1 else 0
                    kind, value = "d", fmt_number(cell.value + shift)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    kind, value = "b", str(int(cell.value))
                else:
                    kind, value = "e", xlrd.error_text_from_code[cell.value]
                out.append("cell\t%d\t%d\t%d\t%s\t%s\t%s" % (si, r, c, kind, value, esc(fmt)))
                runs = sheet.rich_text_runlist_map.get((r, c))
                if runs:
                    parts = []
                    for pos, fi in runs:
                        font = book.font_list[fi]
                        parts.append("%d:%s:%d" % (pos, font.name, 1 if font.bold else 0))
                    out.append("runs\t%d\t%d\t%d\t%s" % (si, r, c, " ".join(parts)))
        for rlo, rhi, clo, chi in sorted(sheet.merged_cells, key=lambda m: (m[0], m[2])):
            out.append("merge\t%d\t%d\t%d\t%d\t%d" % (si, rlo, clo, rhi - 1, chi - 1))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
