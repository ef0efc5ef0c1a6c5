#!/usr/bin/env bash
# Remakes the XLS fixtures of the BIFF reader tests with the peers and dumps each with
# python3-xlrd (dump_xlrd.py) as the expected text: LibreOffice ("MS Excel 97") and gnumeric
# (excel_biff8, excel_biff7) from the openpyxl sources of make_sources.py, python3-xlwt files
# (make_xlwt.py) and the BIFF2 files of make_biff2.py. Run from anywhere; needs soffice,
# ssconvert and Debian's python3 with openpyxl, xlwt and xlrd.
set -euo pipefail
cd "$(dirname "$0")"
PY=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$PY make_sources.py "$work"
for src in source source1904; do
  suffix=${src#source}
  suffix=${suffix:+_$suffix}
  ssconvert -T Gnumeric_Excel:excel_biff8 "$work/$src.xlsx" "gnumeric_biff8$suffix.xls" 2>/dev/null
  ssconvert -T Gnumeric_Excel:excel_biff7 "$work/$src.xlsx" "gnumeric_biff5$suffix.xls" 2>/dev/null
  soffice --headless -env:UserInstallation=file://$work/lo_profile --convert-to 'xls:MS Excel 97' \
    --outdir "$work/lo" "$work/$src.xlsx" >/dev/null 2>&1
  cp "$work/lo/$src.xls" "libreoffice_biff8$suffix.xls"
done
$PY make_xlwt.py .
$PY make_biff2.py .
for f in *.xls; do
  $PY dump_xlrd.py "$f" > "${f%.xls}.xlrd.txt"
done
