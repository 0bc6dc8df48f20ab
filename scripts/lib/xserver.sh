# Sourced by the scripts: starts a private Xvfb with the openbox window manager so that nothing
# depends on a display that happens to exist. Sets DISPLAY; stops both on exit.

start_private_x() {
    local n
    for n in $(seq 91 140); do
        [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
    done
    Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":${n}"
    local tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then echo "Xvfb did not start on :${n}" >&2; return 1; fi
        sleep 0.1
    done
    openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    # The window manager has taken over once it publishes its supporting-WM window.
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then echo "openbox did not start" >&2; return 1; fi
        sleep 0.1
    done
    trap stop_private_x EXIT
    # Qt wants a private runtime folder; a fresh one keeps runs apart.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
}

stop_private_x() {
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    return 0
}
