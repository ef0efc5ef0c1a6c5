#!/usr/bin/env bash
# A build-step launcher that records each compile's and link's CPU seconds: runs the step (a
# compile through ccache when KESTROVA_STEP_CCACHE names it) and appends "wall user system output"
# to $KESTROVA_STEP_LOG. bench/ci_time.sh --steps configures a build with it; bench/build_steps.py
# sums the log.
out=?
prev=
compile=0
for arg in "$@"; do
  [[ $prev == -o ]] && out=$arg
  [[ $arg == -c ]] && compile=1
  prev=$arg
done
cmd=("$@")
if ((compile)) && [[ -n ${KESTROVA_STEP_CCACHE:-} ]]; then
  cmd=("$KESTROVA_STEP_CCACHE" "$@")
fi
times=$(mktemp)
/usr/bin/time -f '%e %U %S' -o "$times" "${cmd[@]}"
status=$?
read -r wall user system < <(tail -1 "$times")
rm -f "$times"
printf '%s\t%s\t%s\t%s\n' "$wall" "$user" "$system" "$out" >>"${KESTROVA_STEP_LOG:-/dev/null}"
exit $status
