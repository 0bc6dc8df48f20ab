#!/usr/bin/env bash
# Saves a screenshot of the unpinned face, its two arc sliders showing, from the program run
# on the private X server that the caller started.
set -euo pipefail
exe=$1
shot=${2:-face-unpinned.png}

"$exe" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --name '^Auto Clicker$' | head -n 1)
xdotool windowmove --sync "$window" 490 362
# The pin glyph sits at (110, 245) in the face; press it, then take the pointer off the face
# so that no control shows its hover look.
xdotool mousemove --sync 600 607 click 1
xdotool mousemove 80 80
# The opacity slider's fill, at (273, 150) in the face, shows once the sliders are drawn.
for _ in $(seq 50); do
    colour=$(import -window root -crop 1x1+763+512 -depth 8 txt:- | tail -n 1)
    case $colour in *'#FF4D00'*) break ;; esac
    sleep 0.1
done
import -window root -crop 300x300+490+362 +repage "$shot"
echo "Screenshot of the unpinned face: $shot"
