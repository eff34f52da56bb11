#!/usr/bin/env bash
# The installer and the installed program under Wine, in a fresh Wine prefix
# of its own: a silent per-user install, the Start-menu and uninstall entries,
# --version and --diagnose of the installed program on the installed sample
# logs (equal to the Linux program's), the window on a virtual display with
# the overview's key figures (title checked, screenshot kept), and a silent
# uninstall that leaves no program file, font cache, entry or shortcut
# behind while the user's state files stay; and the window without a window
# system, which must end with a German reason and status 1.
#
#   tests/windows/installer_test.sh SETUP.EXE LINUX_PROGRAM SCREENSHOT.png
set -uo pipefail
setup=$1
linux_program=$2
screenshot=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
timeout 300 wine wineboot -i >/dev/null 2>&1 || { echo "FEHLER: Wine-Präfix"; exit 1; }

win_to_unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_app_data=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
local_unix=$(win_to_unix "$local_app_data")
app_data_unix=$(win_to_unix "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")
install_win="$local_app_data\\Programs\\LinkwachtVizazerova"
install_unix=$local_unix/Programs/LinkwachtVizazerova
shortcut="$app_data_unix/Microsoft/Windows/Start Menu/Programs/Linkwacht Vizazerova.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\LinkwachtVizazerova'
state_unix=$local_unix/NorvikanSoftware/LinkwachtRidezivaza
exe_win="$install_win\\bin\\LinkwachtRidezivaza.exe"

# [SECTION] a folder of the user's own files is refused and left as it was
foreign_unix=$local_unix/Eigene
mkdir -p "$foreign_unix/bin"
echo "des Benutzers eigene Datei" >"$foreign_unix/bin/eigene.txt"
timeout 300 wine "$setup" /S "/D=$local_app_data\\Eigene" >/dev/null 2>&1
wineserver -w
check "fremder Ordner abgelehnt, eigene Datei unberührt" test -f "$foreign_unix/bin/eigene.txt" -a ! -e "$foreign_unix/bin/LinkwachtRidezivaza.exe"

# [SECTION] silent install (the installer's own default folder)
timeout 300 wine "$setup" /S
wineserver -w
check "installiert nach %LOCALAPPDATA%\\Programs" test -f "$install_unix/bin/LinkwachtRidezivaza.exe"
check "Tcl- und Tk-Bibliothek installiert" test -f "$install_unix/lib/tcl8.6/init.tcl" -a -f "$install_unix/lib/tk8.6/tk.tcl"
check "Lizenzen installiert" test -d "$install_unix/share/licenses/tcl8.6"
check "Startmenü-Eintrag" test -f "$shortcut"
check "Deinstallations-Eintrag unter HKCU" bash -c "wine reg query '$uninstall_key' /v UninstallString 2>/dev/null | grep -q Uninstall.exe"

# [SECTION] the installed program on the installed sample logs
version_linux=$("$linux_program" --version | cut -d' ' -f1-3)
version_wine=$(wine "$exe_win" --version 2>&1 | tr -d '\r' | cut -d' ' -f1-3)
check "--version: $version_wine" test "$version_wine" = "$version_linux"
samples_win="$install_win\\Beispielprotokolle"
"$linux_program" --no-update-check --diagnose --source "$root/examples/Linkwacht-Logs" 2>&1 |
  grep -v '^Quelle:' >"$work/diagnose.linux"
wine "$exe_win" --no-update-check --diagnose --source "$samples_win" >"$work/diagnose.raw" 2>&1
tr -d '\r' <"$work/diagnose.raw" | grep -v '^Quelle:' >"$work/diagnose.wine"
check "--diagnose des installierten Programms wie unter Linux" cmp -s "$work/diagnose.linux" "$work/diagnose.wine"
check "--diagnose nennt die installierten Beispielprotokolle" grep -qF "Quelle: $samples_win" "$work/diagnose.raw"
# Redirected by a Windows console program (cmd's own handles, not Wine's
# Unix ones): the window program's output still reaches the file.
printf '@"%s" --no-update-check --diagnose --source "%s" > C:\\diagnose.txt\r\n' \
  "$exe_win" "$samples_win" >"$WINEPREFIX/drive_c/diagnose.bat"
wine cmd /c 'C:\diagnose.bat' </dev/null >/dev/null 2>&1
tr -d '\r' <"$WINEPREFIX/drive_c/diagnose.txt" 2>/dev/null | grep -v '^Quelle:' >"$work/diagnose.cmd"
check "--diagnose in eine Datei umgeleitet (cmd)" cmp -s "$work/diagnose.linux" "$work/diagnose.cmd"

# [SECTION] the window without a window system: Tk cannot create its
# windows and panics; the program says so in German and ends with status 1
# (Tcl's own panic ended in an illegal instruction, 0xC000001D).
timeout 120 wine "$exe_win" --no-update-check --source "$samples_win" >"$work/no-display.log" 2>&1
status=$?
check "Fenster ohne Anzeige: Status $status (erwartet 1)" test "$status" = 1
check "Fenster ohne Anzeige: Grund auf Deutsch" grep -q \
  "^LinkwachtRidezivaza: Fehler: Das Programmfenster muss beendet werden: Tcl/Tk meldet einen schweren Fehler: " \
  "$work/no-display.log"

# [SECTION] the window on a virtual display
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
  display=90
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  # Wine's desktop process of this prefix began without a display: a new one.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  export DISPLAY=":$display"
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done
  wine "$exe_win" --no-update-check --source "$samples_win" >"$work/window.log" 2>&1 &
  title=
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name '^Linkwacht Vizazerova' 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      title=$(xdotool getwindowname "$id")
      break
    fi
    sleep 0.5
  done
  check "Fenster: Titel \"$title\"" test "$title" = "Linkwacht Vizazerova $(echo "$version_linux" | cut -d' ' -f3)"
  # The overview draws its figures once the logs are read: time to settle.
  sleep 4
  mkdir -p "$(dirname "$screenshot")"
  import -window root "$screenshot" 2>/dev/null
  check "Bildschirmfoto: $screenshot" test -s "$screenshot"
  # The figures' font cache in the program folder, none of fontconfig's own.
  check "Schriften-Zwischenspeicher im Programmordner" \
    bash -c "ls '$install_unix/share/linkwacht-ridezivaza/fontconfig-cache/'*.cache-* >/dev/null 2>&1"
  check "kein Schriften-Zwischenspeicher in %LOCALAPPDATA%\\fontconfig" test ! -e "$local_unix/fontconfig"
  [ -n "${id:-}" ] && xdotool windowclose "$id" 2>/dev/null
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  unset DISPLAY
else
  echo "Fenster-Prüfung übersprungen: Xvfb, xdotool oder ImageMagick fehlen"
fi

# [SECTION] silent uninstall; the user's state files stay, nothing else of ours
mkdir -p "$state_unix"
echo "des Benutzers eigener Zustand" >"$state_unix/eigener-zustand.txt"
# The font cache of a run from a program folder it could not write to.
mkdir -p "$state_unix/fontconfig-cache"
echo "Zwischenspeicher" >"$state_unix/fontconfig-cache/0123-le64.cache-8"
timeout 300 wine "$install_win\\Uninstall.exe" /S
wineserver -w
left=$(find "$install_unix" 2>/dev/null | head -5)
check "deinstalliert: keine Programmdatei übrig${left:+ ($left)}" test -z "$left"
ours=$( (cd "$local_unix" && find NorvikanSoftware fontconfig Programs/LinkwachtVizazerova 2>/dev/null) |
  tr '\n' ' ')
check "nichts von uns übrig außer den Zustandsdateien ($ours)" \
  test "$ours" = "NorvikanSoftware NorvikanSoftware/LinkwachtRidezivaza NorvikanSoftware/LinkwachtRidezivaza/eigener-zustand.txt "
check "Startmenü-Eintrag entfernt" test ! -e "$shortcut"
check "Deinstallations-Eintrag entfernt" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"
check "Zustandsdateien des Benutzers bleiben" test -f "$state_unix/eigener-zustand.txt"

echo "Installationsprogramm unter Wine: $passed passed, $failed failed"
[ "$failed" = 0 ]
