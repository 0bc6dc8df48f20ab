# Sourced by the scripts and tests: starts a headless Wayland session of its own, as a desktop
# would set one up, and stops everything it started on exit.
#
#   start_wayland_session kwin|mutter|gnome-shell|sway [PORTAL_FILE]
#
# With WL_ROOT naming a Debian 13 root (scripts/lib/debian13-root.sh), the compositor, the
# portals and the desktop's own services run inside that root, which is mounted for the session
# and shares the host's /tmp (so the session's folder, buses and sockets are the same paths on
# both sides). gnome-shell is only offered there: it is GNOME 48's, which holds the global
# shortcuts; its session has a system bus of its own.
#
# The session gets its own D-Bus session bus, XDG_RUNTIME_DIR (mode 700), HOME and XDG_*_HOME,
# XDG_SESSION_TYPE=wayland and XDG_CURRENT_DESKTOP (KDE or GNOME), and XWayland on an X display
# nobody else uses. PORTAL_FILE is the one *.portal file that xdg-desktop-portal may see (by
# default the compositor's own: kde.portal or gnome.portal, whose backend is started here; sway
# has none), or "none" for no portal at all. Exports WAYLAND_DISPLAY, DISPLAY, XAUTHORITY,
# DBUS_SESSION_BUS_ADDRESS and the XDG variables; WL_DIR is the session's folder, WL_PORTAL_PID
# and WL_BACKEND_PID the portal's processes (restart_portal starts them again after a test has
# killed them). Unlike X programs, the compositors pick no display from the environment, so
# each run is kept apart by its folder and bus, never by a shared name.

WL_DIR=""
WL_PIDS=()
WL_X_NUMBER=""
WL_X_NUMBERS=()
WL_PORTAL_PID=""
WL_BACKEND_PID=""
WL_BACKEND=()
WL_ROOT=${WL_ROOT:-}
WL_ROOT_MOUNTED=""
WL_USER=""

# Runs a command of the session: inside the root when there is one.
wl_in() {
    if [ -n "$WL_ROOT" ]; then
        chroot "$WL_ROOT" "$@"
    else
        "$@"
    fi
}

# The same for a command started in the background (`wl_exec CMD... &`): the background
# subshell becomes the command by exec (and chroot becomes it in turn), so that $! is the
# command's own process and stopping the session ends it, not a shell that would leave it behind.
wl_exec() {
    if [ -n "$WL_ROOT" ]; then
        exec chroot "$WL_ROOT" "$@"
    fi
    exec "$@"
}

# wl_exec with chroot's options first (--userspec=UID:GID) when there is a root.
wl_exec_as() {
    local opts=()
    while [ "${1:-}" != "${1#--}" ]; do
        opts+=("$1")
        shift
    done
    if [ -n "$WL_ROOT" ]; then
        exec chroot "${opts[@]}" "$WL_ROOT" "$@"
    fi
    exec "$@"
}

# Sway in the root runs as a user of the root's own (it refuses root), made there on first use
# (the root is a fresh copy, never the kept tarball). The session's folder becomes that user's:
# sway, XWayland and the program need their runtime folder and HOME to be their own. Sets
# WL_USER to UID:GID for `chroot --userspec`.
wl_root_user() {
    local name=velmora-test
    chroot "$WL_ROOT" id -u "$name" >/dev/null 2>&1 ||
        chroot "$WL_ROOT" useradd --system --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$name" 2>/dev/null ||
        chroot "$WL_ROOT" id -u "$name" >/dev/null || return 1
    WL_USER="$(chroot "$WL_ROOT" id -u "$name"):$(chroot "$WL_ROOT" id -g "$name")"
    chown -R "$WL_USER" "$WL_DIR" || return 1
    export WL_USER
}

# Polls `condition...` every 50 ms until it holds; fails with `what` after `tries` polls.
wl_await() {
    local what=$1 tries=$2
    shift 2
    until "$@"; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            echo "wayland session: $what did not happen in time" >&2
            return 1
        fi
        sleep 0.05
    done
}

wl_alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    case "$state" in *Z*) return 1 ;; esac
}

wl_name_owned() {
    [ "$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}

wl_x_answers() {
    xdpyinfo >/dev/null 2>&1
}

# The bus answers only what the session starts by hand: no service directories, so a portal
# that a test has killed stays dead until the test starts it again, and nothing of the host's
# desktop is started behind the test's back.
wl_start_bus() {
    cat >"$WL_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <!-- Programs run as the root's own user (sway's session) reach it too: the socket's
         folder is open to its owner alone all the same. -->
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$WL_DIR/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
    WL_PIDS+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    wl_await "the session bus" 100 wl_name_owned org.freedesktop.DBus
}

# KWin takes the lowest free X display and cannot be told to avoid other servers' numbers
# by itself; so the display is claimed here the way an X server claims it (the lock file made
# with O_EXCL first, then both listening sockets) and handed to KWin, which passes the sockets
# on to XWayland. The lock names KWin's process, which this one becomes by exec.
# /usr/bin/kwin_wayland carries a file capability that a container cannot grant: exec of it
# fails with EPERM, a plain copy runs.
wl_start_kwin() {
    cp "$WL_ROOT/usr/bin/kwin_wayland" "$WL_DIR/kwin_wayland"
    wl_exec python3 - "$WL_DIR" "$WL_DIR/kwin_wayland" >"$WL_DIR/kwin.log" 2>&1 <<'PY' &
import os, socket, sys
folder, kwin = sys.argv[1], sys.argv[2]
for n in range(150, 400):
    lock = f"/tmp/.X{n}-lock"
    path = f"/tmp/.X11-unix/X{n}"
    if os.path.exists(path):
        continue
    try:
        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except FileExistsError:
        continue
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    try:
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        unix = socket.socket(socket.AF_UNIX)
        unix.bind(path)
        unix.listen(64)
        abstract = socket.socket(socket.AF_UNIX)
        abstract.bind("\0" + path)
        abstract.listen(64)
    except OSError:
        os.unlink(lock)
        continue
    unix.set_inheritable(True)
    abstract.set_inheritable(True)
    with open(os.path.join(folder, "x-number"), "w") as f:
        f.write(f"{n}\n")
    os.execv(kwin, [kwin, "--virtual", "--width", "1280", "--height", "800",
                    "--no-lockscreen", "--socket", "wayland-0",
                    "--xwayland", "--xwayland-fd", str(unix.fileno()),
                    "--xwayland-fd", str(abstract.fileno()), "--xwayland-display", f":{n}"])
sys.exit("no free X display number")
PY
    WL_PIDS+=($!)
    WL_COMPOSITOR_PID=$!
    wl_await "KWin's display claim" 100 test -s "$WL_DIR/x-number" || return 1
    WL_X_NUMBER=$(cat "$WL_DIR/x-number")
    WL_X_NUMBERS=("$WL_X_NUMBER")
    export DISPLAY=":$WL_X_NUMBER"
}

# Mutter starts XWayland on the lowest free display number, and takes the next free one for
# its own services; it writes both lock files with its process id, and names the public one in
# its log.
wl_mutter_display() {
    local lock number
    WL_X_NUMBER=$(sed -n 's/.*Using public X11 display :\([0-9]*\).*/\1/p' "$WL_DIR/mutter.log")
    [ -n "$WL_X_NUMBER" ] || return 1
    for lock in /tmp/.X*-lock; do
        [ -e "$lock" ] || continue
        if [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$WL_COMPOSITOR_PID" ]; then
            number=${lock#/tmp/.X}
            WL_X_NUMBERS+=("${number%-lock}")
        fi
    done
}

wl_start_mutter() {
    mutter --headless --wayland --virtual-monitor 1280x800 \
        --wayland-display wayland-0 >"$WL_DIR/mutter.log" 2>&1 &
    WL_PIDS+=($!)
    WL_COMPOSITOR_PID=$!
}

# GNOME 48's shell with a system bus of its own (without service activation, so nothing of the
# host's answers on it): it wants one, and no logind seats, which the root has none of.
wl_start_gnome_shell() {
    sed -e 's|<type>session</type>|<type>system</type>|' \
        -e "s|unix:path=$XDG_RUNTIME_DIR/bus|unix:path=$WL_DIR/system-bus|" \
        "$WL_DIR/bus.conf" >"$WL_DIR/system-bus.conf"
    dbus-daemon --config-file="$WL_DIR/system-bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
    WL_PIDS+=($!)
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WL_DIR/system-bus"
    wl_await "the system bus" 100 test -S "$WL_DIR/system-bus" || return 1
    # The user's settings, which the shell reads at its start: the tests' harness moves the
    # pointer by way of the top-left corner, which would open the overview.
    wl_start_service ca.desrt.dconf /usr/libexec/dconf-service || return 1
    wl_in gsettings set org.gnome.desktop.interface enable-hot-corners false || return 1
    # Its XWayland gives up without the X socket folder (the root's /tmp is the host's).
    mkdir -p -m 1777 /tmp/.X11-unix
    wl_exec gnome-shell --headless --wayland --virtual-monitor 1280x800 \
        --wayland-display wayland-0 >"$WL_DIR/mutter.log" 2>&1 &
    WL_PIDS+=($!)
    WL_COMPOSITOR_PID=$!
}

# Starts a service of the root's desktop by hand, as the bus would on its first call, and waits
# until it owns `name`.
wl_start_service() {
    local name=$1
    shift
    wl_exec "$@" >>"$WL_DIR/services.log" 2>&1 &
    WL_PIDS+=($!)
    wl_await "$name" 200 wl_name_owned "$name"
}

wl_exports() {
    [ "$(gdbus introspect --session --dest "$1" --object-path /org/freedesktop/portal/desktop \
        2>/dev/null | grep -c "interface $2 ")" -gt 0 ]
}

wl_started() {
    grep -q "$2" "$WL_DIR/$1" 2>/dev/null
}

# Sway refuses to run as root: on the host the caller runs this as a user of its own
# (scripts/lib/as-test-user.sh); in a root the caller is root and sway runs there as the root's
# own user (wl_root_user). Its config hands back what it sets in its children's environment
# (WAYLAND_DISPLAY, DISPLAY, SWAYSOCK); on the host XWayland starts with the first X client.
wl_start_sway() {
    # In the root XWayland starts with sway and stays (force): a lazy one ends 10 s after its
    # last client, and the grant below with it.
    local xwayland=enable
    [ -z "$WL_ROOT" ] || xwayland=force
    cat >"$WL_DIR/sway.conf" <<CONF
output HEADLESS-1 mode 1280x800 position 0 0
xwayland $xwayland
exec env >"$WL_DIR/sway-env.new" && mv "$WL_DIR/sway-env.new" "$WL_DIR/sway-env"
CONF
    unset WAYLAND_DISPLAY
    local as=()
    if [ -n "$WL_ROOT" ]; then
        wl_root_user || return 1
        as=(--userspec="$WL_USER")
    fi
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
        wl_exec_as "${as[@]}" sway -c "$WL_DIR/sway.conf" >"$WL_DIR/sway.log" 2>&1 &
    WL_PIDS+=($!)
    WL_COMPOSITOR_PID=$!
    wl_await "sway's environment" 300 test -s "$WL_DIR/sway-env" || return 1
    local name
    for name in WAYLAND_DISPLAY DISPLAY SWAYSOCK; do
        export "$name=$(sed -n "s/^$name=//p" "$WL_DIR/sway-env")"
    done
    WL_X_NUMBER=${DISPLAY#:}
    WL_X_NUMBERS=("$WL_X_NUMBER")
    if [ -n "$WL_ROOT" ]; then
        wl_await "XWayland's grant to $(id -un)" 300 wl_grant_x || return 1
    fi
}

# XWayland started by sway 1.10 has no authority file: it admits local clients of its own user
# alone, and refuses the rest with "Authorization required". The witness, the harness and X
# tools run as the caller (root in the test command), so the session's user grants that one
# local user, by name, and access control stays on.
wl_grant_x() {
    setpriv --reuid="${WL_USER%:*}" --regid="${WL_USER#*:}" --clear-groups \
        xhost "+si:localuser:$(id -un)" >/dev/null 2>&1
}

wl_start_portal() {
    local portal_file=$1 backend_name
    mkdir -p "$WL_DIR/portals"
    [ "$portal_file" = none ] && return 0
    cp "$WL_ROOT$portal_file" "$WL_DIR/portals/"
    export XDG_DESKTOP_PORTAL_DIR="$WL_DIR/portals"
    backend_name=$(sed -n 's/^DBusName=//p' "$WL_ROOT$portal_file")
    # A backend of the system is started the way the bus would start it; the tests' own one
    # is named by the caller in WL_PORTAL_BACKEND (an array).
    local service="$WL_ROOT/usr/share/dbus-1/services/$backend_name.service"
    if [ -e "$service" ]; then
        WL_BACKEND=(wl_exec "$(sed -n 's/^Exec=//p' "$service")")
    else
        WL_BACKEND=("${WL_PORTAL_BACKEND[@]}")
    fi
    WL_BACKEND_NAME=$backend_name
    restart_portal
}

# Starts the portal backend and xdg-desktop-portal (again, after a test killed them) and waits
# until both own their names on the bus.
restart_portal() {
    if [ -z "$WL_BACKEND_PID" ] || ! wl_alive "$WL_BACKEND_PID"; then
        "${WL_BACKEND[@]}" >>"$WL_DIR/backend.log" 2>&1 &
        WL_BACKEND_PID=$!
        WL_PIDS+=($!)
        wl_await "the portal backend $WL_BACKEND_NAME" 200 wl_name_owned "$WL_BACKEND_NAME" ||
            return 1
    fi
    if [ -z "$WL_PORTAL_PID" ] || ! wl_alive "$WL_PORTAL_PID"; then
        wl_exec /usr/libexec/xdg-desktop-portal -r >>"$WL_DIR/portal.log" 2>&1 &
        WL_PORTAL_PID=$!
        WL_PIDS+=($!)
        wl_await "xdg-desktop-portal" 200 wl_name_owned org.freedesktop.portal.Desktop || return 1
    fi
    export WL_PORTAL_PID WL_BACKEND_PID
}

start_wayland_session() {
    local compositor=$1 portal_file=${2:-}
    WL_DIR=$(mktemp -d /tmp/velmora-wayland.XXXXXX)
    export WL_DIR
    trap stop_wayland_session EXIT
    if [ -n "$WL_ROOT" ]; then
        source "$(dirname "${BASH_SOURCE[0]}")/debian13-root.sh"
        d13_mount "$WL_ROOT" || return 1
        WL_ROOT_MOUNTED=1
    elif [ "$compositor" = gnome-shell ]; then
        echo "start_wayland_session: gnome-shell runs in a Debian 13 root (WL_ROOT)" >&2
        return 1
    fi
    mkdir -m 700 "$WL_DIR/runtime"
    mkdir -p "$WL_DIR/home/.config" "$WL_DIR/home/.local/share" "$WL_DIR/home/.cache" \
        "$WL_DIR/home/.local/state"
    export XDG_RUNTIME_DIR="$WL_DIR/runtime" HOME="$WL_DIR/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0
    # Whatever the caller's shell had chosen for Qt or X must not leak into the session.
    unset QT_QPA_PLATFORM DISPLAY XAUTHORITY SESSION_MANAGER
    wl_start_bus || return 1
    case "$compositor" in
    kwin)
        export XDG_CURRENT_DESKTOP=KDE
        # KWin 6 crashes at start with both set and no plasma-integration.
        unset KDE_FULL_SESSION KDE_SESSION_VERSION
        # The fake-input protocol and the screenshots are offered only to authorised clients;
        # the test harness presses keys through the one and judges the output by the other.
        KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 wl_start_kwin ||
            return 1
        [ -n "$portal_file" ] || portal_file=/usr/share/xdg-desktop-portal/portals/kde.portal
        ;;
    sway)
        export XDG_CURRENT_DESKTOP=sway
        wl_start_sway || return 1
        # No wlroots desktop has a RemoteDesktop or GlobalShortcuts portal.
        [ -n "$portal_file" ] || portal_file=none
        ;;
    mutter)
        export XDG_CURRENT_DESKTOP=GNOME
        wl_start_mutter
        [ -n "$portal_file" ] || portal_file=/usr/share/xdg-desktop-portal/portals/gnome.portal
        ;;
    gnome-shell)
        export XDG_CURRENT_DESKTOP=GNOME
        wl_start_gnome_shell || return 1
        [ -n "$portal_file" ] || portal_file=/usr/share/xdg-desktop-portal/portals/gnome.portal
        ;;
    *)
        echo "start_wayland_session: kwin, mutter, gnome-shell or sway, not '$compositor'" >&2
        return 1
        ;;
    esac
    wl_await "the Wayland socket" 300 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || return 1
    if [ "$compositor" = mutter ] || [ "$compositor" = gnome-shell ]; then
        wl_await "mutter's XWayland display" 300 wl_mutter_display || return 1
        export DISPLAY=":$WL_X_NUMBER"
        local auth
        for auth in "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*; do
            [ -e "$auth" ] && export XAUTHORITY="$auth"
        done
    fi
    wl_await "XWayland on $DISPLAY" 300 wl_x_answers || return 1
    [ -z "$WL_ROOT" ] || wl_start_desktop_services "$compositor" || return 1
    wl_start_portal "$portal_file" || return 1
    if [ "$compositor" = gnome-shell ]; then
        wl_await "the GNOME portal's RemoteDesktop" 200 \
            wl_exports org.freedesktop.impl.portal.desktop.gnome org.freedesktop.impl.portal.RemoteDesktop ||
            return 1
    fi
}

# What a desktop session of the root has running before any program asks a portal: the
# permission store (where the portals keep a user's answers), the accessibility bus (through
# which the tests answer the dialogs as a person would), and on GNOME the shortcut provider,
# which shows the shortcut dialog and keeps its grants in dconf (started with the shell). Qt
# programs (the KDE portal's dialogs, and the program, whose status texts the tests read) expose
# themselves to accessibility only when asked to.
wl_start_desktop_services() {
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    wl_start_service org.freedesktop.impl.portal.PermissionStore /usr/libexec/xdg-permission-store ||
        return 1
    wl_start_service org.a11y.Bus /usr/libexec/at-spi-bus-launcher || return 1
    if [ "$1" = gnome-shell ]; then
        wl_await "GNOME Shell's start" 600 wl_started mutter.log "GNOME Shell started" || return 1
        wl_start_service org.gnome.Settings.GlobalShortcutsProvider \
            /usr/libexec/gnome-control-center-global-shortcuts-provider || return 1
    fi
}

# Safe under `set -e`: a process that is gone already, or that ends with a status of its own
# (KWin's is 15 after SIGTERM), must not cut the clean-up short.
stop_wayland_session() {
    local i
    for ((i = ${#WL_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${WL_PIDS[i]}" 2>/dev/null || true
    done
    for i in "${WL_PIDS[@]}"; do
        wait "$i" 2>/dev/null || true
    done
    WL_PIDS=()
    # A compositor that was killed leaves its displays' lock files and sockets behind; those
    # of this session's displays only, now that nothing holds them.
    for i in "${WL_X_NUMBERS[@]}"; do
        rm -f "/tmp/.X${i}-lock" "/tmp/.X11-unix/X${i}"
    done
    WL_X_NUMBERS=()
    WL_X_NUMBER=""
    if [ -n "$WL_ROOT_MOUNTED" ]; then
        d13_umount "$WL_ROOT"
        WL_ROOT_MOUNTED=""
    fi
    [ -z "$WL_DIR" ] || rm -rf "$WL_DIR"
    WL_DIR=""
    return 0
}
