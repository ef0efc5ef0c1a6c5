#!/usr/bin/env bash
# `cleanup POOL`: stops the X servers that the real-window tests keep in the folder POOL for one
# another (tests/window/RealWindow.h) and removes it. A process is stopped only while it is still
# such a server (an Xvfb that ends by itself after its last client).
set -euo pipefail
[[ $# -eq 2 && $1 == cleanup ]] || {
  echo "usage: $0 cleanup POOL" >&2
  exit 2
}
POOL=$2
[[ -d $POOL ]] || exit 0
for server in "$POOL"/slot-*.server; do
  [[ -f $server ]] || continue
  read -r display pid <"$server" || continue
  [[ $display =~ ^[0-9]+$ && $pid =~ ^[1-9][0-9]*$ ]] || continue
  command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" || true)
  if [[ $command == "Xvfb -displayfd 3 "*" -terminate "* ]]; then
    # Its socket lies outside the pool and -displayfd never takes a display in use: nothing
    # here waits for it to be gone.
    kill "$pid" 2>/dev/null || true
  fi
done
rm -rf "$POOL"
