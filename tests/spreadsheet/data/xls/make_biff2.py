#!/usr/bin/python3
# Writes BIFF2 worksheets record by record (no peer writes BIFF2 any more): biff2.xls in the
# 1900 date system and biff2_1904.xls with a DATEMODE record, both in code page 1251 with
# fonts, number formats, XF records and every cell record (BLANK, INTEGER, NUMBER, LABEL,
# BOOLERR, FORMULA with number, text, boolean and error results, STRING).
import struct
import sys


def rec(rid, body=b""):
    return struct.pack("<HH", rid, len(body)) + body


def attr(xf):
    return bytes([xf & 0x3F, 0, 0])


def cell(rid, row, col, xf, payload):
    return rec(rid, struct.pack("<HH", row, col) + attr(xf) + payload)


def label(row, col, xf, text):
    data = text.encode("cp1251")
    return cell(0x0004, row, col, xf, bytes([len(data)]) + data)


def formula(row, col, xf, result, tokens=b"\x1e\x01\x00"):
    return cell(0x0006, row, col, xf, result + b"\x00" + bytes([len(tokens)]) + tokens)


def special(kind, value=0):
    return bytes([kind, 0, value, 0, 0, 0, 0xFF, 0xFF])


def build(date1904):
    out = rec(0x0009, struct.pack("<HH", 0x0002, 0x0010))
    out += rec(0x0042, struct.pack("<H", 1251))
    if date1904:
        out += rec(0x0022, struct.pack("<H", 1))
    for name, flags in (("Arial", 0), ("Arial", 1), ("Courier", 2)):
        out += rec(0x0031, struct.pack("<HH", 200, flags) + bytes([len(name)]) + name.encode())
    formats = ["General", "0.00", "dd/mm/yyyy", "hh:mm", "#,##0"]
    for f in formats:
        out += rec(0x001E, bytes([len(f)]) + f.encode())
    # XF 0 default, 1 two decimals, 2 date, 3 time, 4 thousands with bold font.
    for font, fmt in ((0, 0), (0, 1), (0, 2), (0, 3), (1, 4)):
        out += rec(0x0043, bytes([font, 0, fmt, 0]))
    out += label(0, 0, 0, "Заголовок")
    out += label(0, 1, 4, "Latin text")
    out += cell(0x0002, 1, 0, 0, struct.pack("<H", 45000))
    out += cell(0x0003, 1, 1, 1, struct.pack("<d", 3.25))
    out += cell(0x0003, 2, 0, 2, struct.pack("<d", 45000.0))
    out += cell(0x0003, 2, 1, 3, struct.pack("<d", 0.75))
    out += cell(0x0003, 3, 0, 4, struct.pack("<d", 1234567.891))
    out += cell(0x0005, 4, 0, 0, b"\x01\x00")
    out += cell(0x0005, 4, 1, 0, b"\x2a\x01")
    out += cell(0x0001, 5, 0, 0, b"")
    out += formula(6, 0, 0, struct.pack("<d", 7.5))
    out += formula(6, 1, 0, special(0))
    out += rec(0x0007, bytes([6]) + "строка".encode("cp1251"))
    out += formula(6, 2, 0, special(1, 1))
    out += formula(6, 3, 0, special(2, 0x07))
    out += formula(6, 4, 2, struct.pack("<d", 40000.5))
    out += rec(0x000A)
    return out


def main(outdir):
    with open(outdir + "/biff2.xls", "wb") as f:
        f.write(build(False))
    with open(outdir + "/biff2_1904.xls", "wb") as f:
        f.write(build(True))


if __name__ == "__main__":
    main(sys.argv[1])
