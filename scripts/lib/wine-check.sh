#!/usr/bin/env bash
# Runs the deployed Windows program under Wine on the caller's X server (DISPLAY set): checks
# its window from outside, takes a screenshot, and has the Windows click counter switch it on
# and off with F6 and count its clicks with a low-level mouse hook.
#   wine-check.sh <deploy folder> <win32-click-counter.exe> <output folder>
set -euo pipefail
deploy=$1
counter=$2
out=$3

fail() { echo "wine-check: $*" >&2; exit 1; }

# A private prefix, without Mono and Gecko, whose installers would ask on screen.
WINEPREFIX=$(mktemp -d)/wine
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$(dirname "$WINEPREFIX")"
}
trap cleanup EXIT
wineboot --init >/dev/null 2>&1

started=$(date +%s.%N)
(cd "$deploy" && exec wine ./velmora-clicks.exe) >"$out/wine-program.log" 2>&1 &
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Auto Clicker$' | head -n 1) ||
    fail "no window titled Auto Clicker (see $out/wine-program.log)"
echo "window shown $(echo "$(date +%s.%N) - $started" | bc) s after the start"
xwininfo -id "$window" | grep -E 'Width|Height|Absolute'
xprop -id "$window" _NET_WM_STATE WM_CLASS
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width/ {w=$2} /Height/ {h=$2} END {print w "x" h "+" x "+" y}')
# Wine maps the window before Qt's first paint: wait until the face is on the screen.
for _ in $(seq 100); do
    colours=$(import -window root -crop "$geometry" +repage -format '%k' info: 2>/dev/null || true)
    [ "${colours:-0}" -gt 50 ] && break
    sleep 0.1
done
import -window root "$out/wine-desktop.png"
import -window root -crop "$geometry" +repage "$out/wine-face.png"
echo "screenshots: $out/wine-desktop.png, $out/wine-face.png ($geometry)"

wine "$counter" | tee "$out/wine-clicks.txt"
