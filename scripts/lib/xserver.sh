# Sourced by the scripts: starts a private X server with the openbox window manager so that
# nothing depends on a display that happens to exist. Sets DISPLAY; stops both on exit.

# The first display number with neither a lock file nor a socket.
free_display_number() {
    local n
    for n in $(seq 91 140); do
        [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
    done
    echo "$n"
}

# Waits until the server on DISPLAY answers, then starts openbox and waits until it has taken
# over (it publishes its supporting-WM window then).
await_server_and_start_wm() {
    local tries=0
    until xdpyinfo >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then echo "the X server did not start on ${DISPLAY}" >&2; return 1; fi
        sleep 0.1
    done
    [ -z "${1:-}" ] || "$@" || return 1
    openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then echo "openbox did not start" >&2; return 1; fi
        sleep 0.1
    done
    # Qt wants a private runtime folder; a fresh one keeps runs apart.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
}

start_private_x() {
    local n
    n=$(free_display_number)
    Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":${n}"
    trap stop_private_x EXIT
    await_server_and_start_wm
}

# Two monitors side by side on one 2560x1024 screen, "left" and "right", 1280x1024 each, for
# running a program at a different scale factor on each (QT_SCREEN_SCALE_FACTORS="left=1;right=2").
# Xvfb's RandR monitors are not reported to Qt as screens; Xorg's dummy driver's are. The one
# output's mode spans both monitors: the server keeps the pointer inside the outputs' modes, and
# the driver's usual 1024x768 would stop it short of the right monitor. Xorg opens a virtual
# terminal when run by root; -sharevts and -novtswitch leave the console as it is.
start_private_xorg_two_monitors() {
    local dir tries=0
    dir=$(mktemp -d)
    XORG_DIR="$dir"
    # No input devices of the host: XTest's virtual ones are all the tests use.
    cat >"$dir/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 15.0-100.0
    VertRefresh 15.0-100.0
    # Slow enough for the driver's highest clock (65 MHz); nothing is shown on it anyway.
    Modeline "2560x1024" 64.8 2560 2568 2580 2600 1024 1027 1030 1040
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2560 1024
        Modes "2560x1024"
    EndSubSection
EndSection
CONF
    # A folder of its own instead of the host's xorg.conf.d; Xorg ignores an empty one and
    # would then read the host's.
    mkdir "$dir/conf.d"
    echo "# nothing but the configuration beside this folder" >"$dir/conf.d/00-none.conf"
    # Relative paths: Xorg refuses absolute ones from a user other than root. It picks a free
    # display number itself and writes it once it takes connections: no other server can take
    # the number between a look for a free one and the start.
    (cd "$dir" && exec Xorg -displayfd 3 -config xorg.conf -configdir conf.d \
        -logfile "$dir/xorg.log" -noreset -nolisten tcp -sharevts -novtswitch \
        3>"$dir/display" >/dev/null 2>&1) &
    XORG_PID=$!
    trap stop_private_x EXIT
    until [ -s "$dir/display" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! still_running "$XORG_PID"; then
            echo "Xorg did not start:" >&2
            tail -n 20 "$dir/xorg.log" >&2 2>/dev/null
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -1 "$dir/display")"
    await_server_and_start_wm set_two_monitors
}

# Whether the process is there and not merely waiting to be reaped.
still_running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    case "$state" in *Z*) return 1 ;; esac
}

set_two_monitors() {
    xrandr --setmonitor left 1280/340x1024/270+0+0 DUMMY0 >/dev/null &&
        xrandr --setmonitor right 1280/340x1024/270+1280+0 none >/dev/null &&
        [ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ]
}

stop_private_x() {
    [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    [ -n "${XORG_PID:-}" ] && kill "$XORG_PID" 2>/dev/null
    wait 2>/dev/null
    [ -n "${XORG_DIR:-}" ] && rm -rf "$XORG_DIR"
    return 0
}
