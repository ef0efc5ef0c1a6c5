#!/usr/bin/env bash
# Remakes the Excel 5/95 fixtures in the code pages of other languages: gnumeric writes a BIFF5
# file in the code page of its locale (CODEPAGE record and byte strings), so each language's
# workbook of make_codepage_sources.py is converted under that locale (built with localedef into
# a temporary folder). Also writes dual_stream.xls, which holds an Excel 95 "Book" stream and an
# Excel 97 "Workbook" stream (gnumeric excel_dsf, C locale: the older stream holds "?" for every
# non-Latin letter and cuts texts at 255 characters), and unwritable_sheet_name.xls, whose
# Russian sheet name gnumeric writes as "?" marks. Each file is dumped with python3-xlrd (dump_xlrd.py) as the expected text.
# Needs ssconvert, localedef and Debian's python3 with openpyxl and xlrd.
set -euo pipefail
cd "$(dirname "$0")"
PY=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/loc"
$PY make_codepage_sources.py "$work"
for pair in ja_JP:932 zh_CN:936 ko_KR:949 zh_TW:950 th_TH:874 pl_PL:1250 ru_RU:1251 \
  el_GR:1253 tr_TR:1254 he_IL:1255 ar_SA:1256 lt_LT:1257 vi_VN:1258; do
  loc=${pair%%:*}
  cp=${pair##*:}
  localedef -i "$loc" -f UTF-8 "$work/loc/$loc.UTF-8" >/dev/null 2>&1 || true
  LOCPATH="$work/loc" LANG="$loc.UTF-8" LC_ALL="$loc.UTF-8" \
    ssconvert -T Gnumeric_Excel:excel_biff7 "$work/$loc.xlsx" "codepage_$cp.xls" 2>/dev/null
done
LANG=C LC_ALL=C ssconvert -T Gnumeric_Excel:excel_dsf "$work/dual.xlsx" dual_stream.xls 2>/dev/null
# The Russian workbook in the C locale: a sheet name the code page cannot hold is written "???????".
LANG=C LC_ALL=C ssconvert -T Gnumeric_Excel:excel_biff7 "$work/ru_RU.xlsx" unwritable_sheet_name.xls 2>/dev/null
for f in codepage_*.xls dual_stream.xls unwritable_sheet_name.xls; do
  $PY dump_xlrd.py "$f" > "${f%.xls}.xlrd.txt"
done
