#!/usr/bin/env bash
# The workbook unloads in bounded memory at the sizes of their issue: CI runs them with a run that
# may use 64 MiB above its start and tables sized to that (1.1 million rows to XLSX, 300,000 to
# XLS, two tables of 250,000 added to a workbook), which shows the bound as well; this runs them
# again at larger scales (2 by default: 128 MiB, and 2.2 million, 600,000 and 2 x 500,000 rows)
# and prints each test's seconds per scale.
#
#   bench/xlsx_unload_memory_tests.sh BUILD_DIR [SCALE...]
#
# The tests start their own stand-in database (the CTest fixture).
set -euo pipefail

BUILD=${1:?usage: xlsx_unload_memory_tests.sh BUILD_DIR [SCALE...]}
BUILD=$(cd "$BUILD" && pwd)
shift
SCALES=("$@")
[[ ${#SCALES[@]} -gt 0 ]] || SCALES=(2)

for scale in "${SCALES[@]}"; do
  echo "== scale $scale: a run may use $((64 * scale)) MiB above its start"
  KESTROVA_UNLOAD_MEMORY_SCALE=$scale ctest --test-dir "$BUILD" -R 'XlsxUnloadMemoryTest' -j 2 \
    --timeout 3600 --output-on-failure | grep -E 'Test +#|tests passed|Total Test time' || true
done
