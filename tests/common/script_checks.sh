# Sourced by the shell tests: check WHAT CMD... runs CMD and counts it passed or failed (naming
# WHAT on failure); checks_summary prints the counts and fails when any check failed.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}

checks_summary() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
}
