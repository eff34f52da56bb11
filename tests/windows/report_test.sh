#!/usr/bin/env bash
# The PDF report of the Windows program under Wine against the Linux
# program's, on the same folders: the same text page by page (pdftotext
# -layout, its form feeds are the page breaks), the same number of pages
# (pdfinfo), and every font embedded (pdffonts): the shipped DejaVu Sans from
# the program folder, measured as on Linux, and, for characters it lacks, a
# font of Windows' own fonts folder.
#
# Folders: the sample logs; a generated year of logs (tools/generate-corpus),
# hundreds of pages of tables; and a folder whose log file names are written
# in other scripts (Cyrillic, Greek, Arabic, Hebrew, Georgian, and
# mathematical italics from outside the BMP, which DejaVu Sans lacks). For
# those, the fresh Wine prefix gets DejaVu Serif in C:\windows\Fonts, standing
# in for a font of Windows (Wine's own prefix brings none here).
#
# Masked before comparing, and nothing else: the folder's spelling (Z:\... on
# Windows for /... on Linux, replaced wherever it appears), the value of the
# line "Erstellt am" (the moment each report was written), and the width of
# the gaps between columns (pdftotext's layout grid moves with the width of
# the folder's line).
#
# The program folder is also run from a copy whose path lies outside the ANSI
# code page, which fontconfig and FreeType read their file names in, with
# its font cache checked to lie inside the program folder; from a copy it
# cannot write to; and the program straight from the build folder.
#
#   tests/windows/report_test.sh PROGRAM_FOLDER LINUX_PROGRAM
set -uo pipefail
app=$1
linux_program=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
generator=$(dirname "$linux_program")/tools/generate-corpus

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
timeout 300 wine wineboot -i >/dev/null 2>&1 || { echo "FEHLER: Wine-Präfix"; exit 1; }
fonts_dir=$(find "$WINEPREFIX/drive_c/windows" -maxdepth 1 -iname fonts | head -1)
[ -n "$fonts_dir" ] || fonts_dir=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts_dir"
cp /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "$fonts_dir/"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# [SECTION] the folders
mkdir -p "$work/Testprotokolle" "$work/Schriften"
"$generator" "$work/Testprotokolle/Jahr" 365 >/dev/null || { echo "FEHLER: $generator"; exit 1; }
names=("Кириллица Ελληνικά" "العربية עברית" "𝐴𝐵𝐶 ქართული")
i=0
for f in "$root/examples/Linkwacht-Logs"/*.txt; do
  [ $i -lt ${#names[@]} ] || break
  base=$(basename "$f" .txt)
  cp -p "$f" "$work/Schriften/$base ${names[$i]}.txt"
  i=$((i + 1))
done

# report NAME FOLDER EXE: both programs' reports of FOLDER, as text with the
# masks applied, and their page counts and fonts.
compare_report() {
  local name=$1 folder=$2 exe=$3 wfolder
  wfolder=$(winpath "$folder")
  # (the Linux program's data folder as empty as the fresh Wine prefix's: no
  # stored fault reports of the build machine's user in its report)
  LOCALAPPDATA=$work/linux-app-data "$linux_program" --no-update-check --report "$work/$name.linux.pdf" \
    --source "$folder" >/dev/null 2>&1
  timeout 600 wine "$exe" --no-update-check --report "$(winpath "$work/$name.wine.pdf")" \
    --source "$wfolder" >"$work/$name.wine.log" 2>&1
  check "$name: Bericht unter Wine geschrieben" test -s "$work/$name.wine.pdf"
  [ -s "$work/$name.wine.pdf" ] || return 0
  check "$name: keine Warnungen von Pango, GLib oder fontconfig" \
    bash -c "! grep -Ei 'critical|warning|fontconfig|pango' '$work/$name.wine.log'"
  local pages_linux pages_wine
  pages_linux=$(pdfinfo "$work/$name.linux.pdf" | sed -n 's/^Pages: *//p')
  pages_wine=$(pdfinfo "$work/$name.wine.pdf" | sed -n 's/^Pages: *//p')
  check "$name: $pages_wine Seiten unter Wine, $pages_linux unter Linux" test "$pages_wine" = "$pages_linux"
  for system in linux wine; do
    pdftotext -layout "$work/$name.$system.pdf" - |
      python3 -c '
import re, sys
folder, wfolder = sys.argv[1:]
text = sys.stdin.read().replace(wfolder, folder)
text = re.sub(r"^(\s*Erstellt am\s+).*$", r"\1<Zeitpunkt>", text, flags=re.M)
# pdftotext lays a page out on a grid of its own, which the width of the
# folder line moves (Z:\... is wider than /...): columns count, not their
# exact distance.
sys.stdout.write(re.sub(r" {2,}", "  ", text))
' "$folder" "$wfolder" >"$work/$name.$system.txt"
  done
  check "$name: derselbe Text Seite für Seite" cmp -s "$work/$name.linux.txt" "$work/$name.wine.txt"
  cmp -s "$work/$name.linux.txt" "$work/$name.wine.txt" ||
    diff "$work/$name.linux.txt" "$work/$name.wine.txt" | head -20
  pdffonts "$work/$name.wine.pdf" | tail -n +3 >"$work/$name.fonts"
  check "$name: jede Schrift eingebettet" \
    bash -c "[ -s '$work/$name.fonts' ] && ! awk '{ if (\$(NF-4) != \"yes\") bad = 1 } END { exit !bad }' '$work/$name.fonts'"
  check "$name: DejaVu Sans aus dem Programmordner" grep -q '+DejaVuSans ' "$work/$name.fonts"
}

exe=$(winpath "$app/bin/LinkwachtRidezivaza.exe")
compare_report Beispielprotokolle "$root/examples/Linkwacht-Logs" "$exe"
compare_report Jahr "$work/Testprotokolle/Jahr" "$exe"
compare_report Schriften "$work/Schriften" "$exe"
check "Schriften: fehlende Zeichen aus dem Schriftenordner von Windows (DejaVu Serif)" \
  grep -q '+DejaVuSerif ' "$work/Schriften.fonts"

# [SECTION] the program folder under a path outside the ANSI code page,
# its font cache made inside it (which uninstalling removes), none of
# fontconfig's own in %LOCALAPPDATA%\fontconfig
local_unix=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null | tr -d '\r')
odd="$work/Programme Łódź 日本"
mkdir -p "$odd"
cp -r "$app" "$odd/"
odd_app="$odd/$(basename "$app")"
rm -rf "$odd_app/share/linkwacht-ridezivaza/fontconfig-cache"
compare_report Ordnername "$root/examples/Linkwacht-Logs" "$(winpath "$odd_app/bin/LinkwachtRidezivaza.exe")"
check "Ordnername: Schriften-Zwischenspeicher im Programmordner" \
  bash -c "ls '$odd_app/share/linkwacht-ridezivaza/fontconfig-cache/'*.cache-* >/dev/null 2>&1"
check "kein Schriften-Zwischenspeicher in %LOCALAPPDATA%\\fontconfig" test ! -e "$local_unix/fontconfig"

# [SECTION] a program folder the program cannot write to (its cache's name
# taken by a file, as root under Wine writes everywhere): the cache goes to
# the user's files of the program
locked="$work/Gesperrt"
mkdir -p "$locked"
cp -r "$app" "$locked/"
locked_app="$locked/$(basename "$app")"
rm -rf "$locked_app/share/linkwacht-ridezivaza/fontconfig-cache"
echo "kein Ordner" >"$locked_app/share/linkwacht-ridezivaza/fontconfig-cache"
compare_report Gesperrt "$root/examples/Linkwacht-Logs" "$(winpath "$locked_app/bin/LinkwachtRidezivaza.exe")"
check "Gesperrt: Schriften-Zwischenspeicher bei den Dateien des Benutzers" \
  bash -c "ls '$local_unix/NorvikanSoftware/LinkwachtRidezivaza/fontconfig-cache/'*.cache-* >/dev/null 2>&1"
check "kein Schriften-Zwischenspeicher in %LOCALAPPDATA%\\fontconfig" test ! -e "$local_unix/fontconfig"

# [SECTION] the program run straight from its build folder, outside any
# program folder: the fonts the build tree carries (windows/program.cmake),
# its libraries from the prefix it was built against
build_exe=$root/build-mingw/LinkwachtRidezivaza.exe
deps_prefix=$(sed -n 's/^CMAKE_FIND_ROOT_PATH:[A-Z]*=//p' "$root/build-mingw/CMakeCache.txt" 2>/dev/null)
if [ -f "$build_exe" ] && [ -d "$deps_prefix/bin" ]; then
  (
    export WINEPATH="$(winpath "$deps_prefix/bin")"
    unset LINKWACHT_RESOURCE_ROOT
    compare_report Bauordner "$root/examples/Linkwacht-Logs" "$(winpath "$build_exe")"
    echo "$passed $failed" >"$work/build-tree.tally"
  )
  read -r passed failed <"$work/build-tree.tally"
else
  check "Programm im Bauordner vorhanden ($build_exe)" false
fi

echo "Bericht unter Wine: $passed passed, $failed failed"
[ "$failed" = 0 ]
