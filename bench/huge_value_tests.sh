#!/usr/bin/env bash
# The huge-value tests at the sizes of their issues: CI runs them with values of 40 MiB (the unload),
# 32 MiB (the loads; 48 MiB a sheet read row by row; the delimited-text reader alone, within four
# times the value) and 112 MiB (a CSV value no column holds, refused within 2.5 times its size;
# its issue's figure was 200 MiB within 512 MiB), which show the bound of three times the value as
# well (one copy more passes it); this runs them again with larger values (100 and 300 MiB by default) and prints each
# test's seconds per size. (The reader's cases "from a file copied into memory" are streamed past
# 100 MiB, as a user's file is.)
#
#   bench/huge_value_tests.sh BUILD_DIR [MIB...]
#
# The tests start their own stand-in database (the CTest fixture). Run it on a quiet machine: a
# 300 MiB value takes a gigabyte and more in the program, the server and the readers of the files.
set -euo pipefail

BUILD=${1:?usage: huge_value_tests.sh BUILD_DIR [MIB...]}
BUILD=$(cd "$BUILD" && pwd)
shift
SIZES=("$@")
[[ ${#SIZES[@]} -gt 0 ]] || SIZES=(100 300)
TESTS='OversizedUnload|HugeValueDbTest|TxtHugeValueRefusal|TxtReaderHugeValue'

for mib in "${SIZES[@]}"; do
  echo "== a value of $mib MiB"
  KESTROVA_HUGE_VALUE_MIB=$mib ctest --test-dir "$BUILD" -R "$TESTS" -j 2 --timeout 3600 \
    --output-on-failure | grep -E 'Test +#|tests passed|Total Test time' || true
done

# The JSON member no selected column reads: 384 MiB in CI, within 128 MiB; here 2 GiB.
echo "== a JSON member of 2048 MiB that no column reads"
KESTROVA_HUGE_MEMBER_MIB=2048 ctest --test-dir "$BUILD" -R 'JsonMemberLoadTest.AHugeMember' \
  --timeout 3600 --output-on-failure | grep -E 'Test +#|tests passed|Total Test time' || true
