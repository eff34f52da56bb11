# The Wine tests' tally: `check WHAT COMMAND...` runs COMMAND and counts it
# as passed or failed under WHAT. Sourced; the caller reports $passed and $failed.
failed=0
passed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FEHLER: $what"
  fi
}
