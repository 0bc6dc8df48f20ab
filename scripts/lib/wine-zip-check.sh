#!/usr/bin/env bash
# Proves the release zip complete: unpacks it into an empty folder, makes a new Wine prefix
# (nothing installed by an earlier run can help), and runs the F6 check on the unpacked program.
#   wine-zip-check.sh <zip> <wine_e2e_tests>
set -euo pipefail
zip=$1
tests=$2
[ -f "$zip" ] || { echo "no $zip (scripts/windows-build zip)" >&2; exit 1; }
dir=$(mktemp -d)
cleanup() {
    WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/unpacked"
python3 -m zipfile -e "$zip" "$dir/unpacked"
program=$(dirname "$(find "$dir/unpacked" -name velmora-clicks.exe | head -n 1)")
[ -f "$program/velmora-clicks.exe" ] || { echo "no velmora-clicks.exe in $zip" >&2; exit 1; }
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
VELMORA_WINE_PROGRAM_DIR=$program VELMORA_REQUIRE_WINE=1 \
    "$tests" --gtest_filter='WineClicking.F6ClicksAtTheDelayAndASecondF6Stops'
