#!/usr/bin/python3
# Writes one workbook per language for make_codepage_fixtures.sh: a sheet named in the language,
# a second sheet with a Latin name, texts in the language (short and longer, with Latin letters
# and digits among them) and a number, so that every byte string of the Excel 95 file (sheet
# names, labels) is in the language's code page; and dual.xlsx for the file with two streams.
import sys

import openpyxl

TEXTS = {
    "ja_JP": ("売上表", ["日本語のテキスト", "カタカナとひらがな", "東京 2024年", "ＡＢＣ全角"]),
    "zh_CN": ("销售表", ["简体中文文本", "北京市 2024年", "数据与表格"]),
    "ko_KR": ("매출표", ["한국어 텍스트", "서울 2024년", "데이터와 표"]),
    "zh_TW": ("銷售表", ["繁體中文文字", "臺北市 2024年", "資料與表格"]),
    "th_TH": ("ยอดขาย", ["ภาษาไทย", "กรุงเทพ 2024", "ข้อมูลและตาราง"]),
    "pl_PL": ("Sprzedaż", ["Zażółć gęślą jaźń", "Łódź 2024", "ŚĆŹŻ"]),
    "ru_RU": ("Продажи", ["Русский текст", "Москва 2024", "Ёлка и ёж"]),
    "el_GR": ("Πωλήσεις", ["Ελληνικό κείμενο", "Αθήνα 2024", "ΩΨΧ"]),
    "tr_TR": ("Satışlar", ["Türkçe metin", "İstanbul 2024", "ĞÜŞİÖÇ ğüşıöç"]),
    "he_IL": ("מכירות", ["טקסט בעברית", "תל אביב 2024"]),
    "ar_SA": ("المبيعات", ["نص عربي", "الرياض 2024"]),
    "lt_LT": ("Pardavimai", ["Lietuviškas tekstas", "Vilnius ąčęėįšųūž"]),
    "vi_VN": ("Doanh thu", ["Tiếng Việt", "Hà Nội 2024", "Đường phố"]),
}


def main(folder):
    for locale, (sheet_name, texts) in TEXTS.items():
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = sheet_name
        for row, text in enumerate(texts, start=1):
            ws.cell(row=row, column=1, value=text)
            ws.cell(row=row, column=2, value=row * 1.5)
        other = wb.create_sheet("Latin")
        other["A1"] = "plain"
        other["B1"] = texts[0]
        wb.save("%s/%s.xlsx" % (folder, locale))
    # For the file with both streams: Latin sheet names (valid in either stream), Japanese texts
    # and a text longer than the 255 characters an Excel 95 label holds.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws["A1"] = TEXTS["ja_JP"][1][0]
    ws["A2"] = "long " + "0123456789" * 30
    ws["B1"] = 2.5
    wb.save("%s/dual.xlsx" % folder)


if __name__ == "__main__":
    main(sys.argv[1])
