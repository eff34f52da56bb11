#!/usr/bin/env bash
# The ten-year --export-summary of the Windows program under Wine beside the
# Linux build's, in the same run: best of three each, and their ratio.
#
#   bench/wine_export_summary.sh LINUX_PROGRAM WINDOWS_PROGRAM.exe [CORPUS]
#
# CORPUS defaults to a ten-year corpus (written by tools/generate-corpus
# when missing). Wine's prefix and WINEPATH come from the
# caller (scripts/test-windows sets them).
set -euo pipefail
linux=$1
windows=$2
corpus=${3:-${TMPDIR:-/tmp}/linkwacht-wine-bench-corpus}
if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
  generator=$(dirname "$linux")/tools/generate-corpus
  [ -x "$generator" ] || { echo "Korpus $corpus fehlt und $generator auch" >&2; exit 2; }
  "$generator" "$corpus" 3650 >/dev/null
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wcorpus="Z:${corpus//\//\\}"
wout="Z:${out//\//\\}"

best() { # command...
  local best_s="" s
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "fehlgeschlagen: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best_s" ] || awk -v x="$s" -v y="$best_s" 'BEGIN { exit !(x < y) }'; then best_s=$s; fi
  done
  echo "$best_s"
}

files=$(find "$corpus" -maxdepth 1 -name 'Linkwacht Log*.txt' | wc -l)
linux_s=$(best "$linux" --no-update-check --export-summary "$out/linux.json" --source "$corpus")
wine_s=$(best wine "$windows" --no-update-check --export-summary "$wout\\wine.json" --source "$wcorpus")
same=nein
[ -f "$out/wine.json" ] || echo "Die Windows-Fassung hat keine Kennzahlen geschrieben" >&2
[ -f "$out/wine.json" ] && python3 - "$out/linux.json" "$out/wine.json" <<'PY' && same=ja
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
def strip(d):
    # The folder ("quelle") is spelt differently on each system.
    return {k: v for k, v in d.items() if k != "quelle"} if isinstance(d, dict) else d
sys.exit(0 if strip(a) == strip(b) else 1)
PY
echo "--export-summary, $files Protokolldateien: Linux $linux_s s, Windows unter Wine $wine_s s," \
  "Verhältnis $(awk -v w="$wine_s" -v l="$linux_s" 'BEGIN { printf "%.2f", w / l }'), Kennzahlen gleich: $same"
