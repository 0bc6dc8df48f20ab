#!/usr/bin/env bash
# Shows the main job on a headless box: runs the program on the private X server that the
# caller started, switches it on with F6 for two seconds at the default delay, counts its clicks
# from outside and saves a screenshot of the face.
set -euo pipefail
exe=$1
witness=$2
shot=${VELMORA_SCREENSHOT:-auto-clicker.png}

"$exe" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --name '^Auto Clicker$' | head -n 1)
xdotool windowmove --sync "$window" 490 362
# Its clicks land where the pointer is: keep the pointer on the bare desktop, off the face.
xdotool mousemove 80 80

"$witness" --seconds 2.5 --count-button 1 >/tmp/velmora-demo-count.$$ &
witness_pid=$!
sleep 0.2
xdotool key F6
sleep 2
xdotool key F6
wait "$witness_pid"
clicks=$(cat /tmp/velmora-demo-count.$$)
rm -f /tmp/velmora-demo-count.$$

import -window root -crop 300x300+490+362 +repage "$shot"
echo "Clicks seen from outside in two seconds at the default delay of 0.1 s: $clicks"
echo "Screenshot of the face: $shot"
