# Sourced by scripts/debian13-root and the tests of today's desktops: a Debian 13 root made
# with debootstrap from this machine's own mirror, kept as a compressed tarball in the user's
# cache folder and unpacked afresh for each use.
#
#   d13_tarball            prints the tarball this recipe keys on (made or not)
#   d13_make               makes the tarball unless it is there (one maker per recipe)
#   d13_unpack DIR         unpacks the tarball into DIR (emptied first)
#   d13_mount DIR          mounts what a run inside needs; d13_umount DIR undoes it
#   d13_run DIR CMD...     runs CMD as root inside DIR with the caller's environment
#
# The host's /tmp is the root's /tmp: a session's runtime folder, its buses and the X sockets
# are then the same paths on both sides, so a client on the host (the tests' witness and
# harness) meets a compositor inside.

D13_SELF=${BASH_SOURCE[0]}

# Everything installed into the root. Build: what the program's Debian package needs, and the
# fonts it recommends (the face's layout, which the tests read, is drawn with them). Desktops:
# KWin (kwin-common holds the screencast plugin without which the KDE portal's RemoteDesktop
# fails, plasma-workspace the QML of its consent dialog), gnome-shell (not plain mutter: it holds
# the global shortcuts) with gnome-control-center (the shortcut provider and its dialog), sway.
# at-spi2-core, python3-gi and gir1.2-atspi-2.0 answer the dialogs as a person would.
d13_packages() {
    cat <<'LIST'
build-essential cmake ninja-build pkg-config dpkg-dev file
qt6-base-dev qt6-qpa-plugins libgl-dev
libx11-dev libxtst-dev libxi-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xkb-dev
libsystemd-dev libwayland-dev
fonts-noto-core fonts-dejavu-core fontconfig
dbus dbus-daemon libglib2.0-bin xwayland qt6-wayland
kwin-wayland kwin-common xdg-desktop-portal xdg-desktop-portal-kde plasma-workspace
gnome-shell xdg-desktop-portal-gnome gnome-control-center
dconf-service dconf-gsettings-backend dconf-cli
at-spi2-core python3-gi gir1.2-atspi-2.0
sway grim wayland-utils
LIST
}

# The host's Debian mirror, from its apt sources.
d13_mirror() {
    local mirror
    # (Some of these files may be missing: a failed read is no error here.)
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        sed -n 's|^URIs: *\(http[^ ]*/debian\)/*$|\1|p' | head -n1 || true)
    [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -n 's|^deb \(http[^ ]*/debian\)/* .*|\1|p' | head -n1 || true)
    echo "${mirror:-http://deb.debian.org/debian}"
}

# Everything that shapes the root: the list, the mirror and this file's make steps.
d13_recipe() {
    d13_packages
    d13_mirror
    sed -n '/^d13_build_steps()/,/^}/p' "$D13_SELF"
}

d13_cache() { echo "${XDG_CACHE_HOME:-$HOME/.cache}/velmora-clicks"; }

d13_tarball() {
    echo "$(d13_cache)/debian13-$(d13_recipe | sha256sum | cut -c1-12).tar.zst"
}

# /dev/shm is a mount of its own on the host: without it, a user other than root inside cannot
# make shared memory (sway's buffers and keymaps: "Failed to allocate shm file").
d13_mount() {
    local dir=$1 m
    for m in proc sys dev dev/pts dev/shm tmp; do
        mkdir -p "$dir/$m"
        mountpoint -q "$dir/$m" && continue
        case $m in
        proc) mount -t proc proc "$dir/proc" ;;
        *) mount --bind "/$m" "$dir/$m" ;;
        esac
    done
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

# Deepest first; lazily, so that a process still holding a file cannot keep a mount behind.
# Whoever removes a root after this does so with --one-file-system all the same: the host's
# /tmp and /dev are bound into it while it runs.
d13_umount() {
    local dir=$1 m
    for m in tmp dev/shm dev/pts dev sys proc; do
        mountpoint -q "$dir/$m" && umount -l "$dir/$m"
    done
    return 0
}

d13_run() {
    local dir=$1
    shift
    chroot "$dir" "$@"
}

# Makes the root in `dir`, each step checked (errexit does not hold in a function whose caller
# tests its status). The mounts are torn down by the caller's trap.
d13_build_steps() {
    local dir=$1 mirror
    mirror=$(d13_mirror)
    debootstrap --variant=minbase trixie "$dir" "$mirror" || return 1
    # Services never start in the root: packages that would start one are told no.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d" && chmod 755 "$dir/usr/sbin/policy-rc.d" ||
        return 1
    d13_mount "$dir" || return 1
    mapfile -t -d ' ' pkgs < <(d13_packages | tr '\n' ' ')
    DEBIAN_FRONTEND=noninteractive d13_run "$dir" apt-get update -q || return 1
    DEBIAN_FRONTEND=noninteractive d13_run "$dir" apt-get install -y -q --no-install-recommends \
        "${pkgs[@]}" || return 1
    d13_run "$dir" apt-get clean || return 1
    d13_umount "$dir"
}

d13_make() {
    local tarball started
    tarball=$(d13_tarball)
    [ -f "$tarball" ] && return 0
    for cmd in debootstrap zstd chroot; do
        command -v "$cmd" >/dev/null || { echo "missing: $cmd (scripts/install-deps --test)" >&2; return 1; }
    done
    mkdir -p "$(d13_cache)"
    # One maker per recipe: a second clone waits here and then finds the tarball in place.
    exec 8>"$tarball.lock"
    flock 8
    [ -f "$tarball" ] && return 0
    # Made in a folder of its own and renamed into place only once packed, so that an
    # interrupted make is never taken for a root.
    # (Not local: the trap runs after this function has returned.)
    D13_MAKING=$tarball.making
    local tmp=$D13_MAKING
    umount_tmp() { d13_umount "$D13_MAKING/root"; }
    d13_umount "$tmp/root"
    rm -rf --one-file-system "$tmp"
    mkdir -p "$tmp/root"
    trap umount_tmp EXIT
    started=$(date +%s)
    echo "Making the Debian 13 root into $tarball (log: $tmp/make.log)"
    if ! d13_build_steps "$tmp/root" >>"$tmp/make.log" 2>&1; then
        d13_umount "$tmp/root"
        echo "the Debian 13 root failed: see $tmp/make.log" >&2
        tail -n 30 "$tmp/make.log" >&2
        return 1
    fi
    d13_recipe >"$tmp/root/velmora-recipe.txt"
    tar -C "$tmp/root" --numeric-owner -cf - . | zstd -q -3 -T0 -o "$tmp/root.tar.zst" || return 1
    mv "$tmp/root.tar.zst" "$tarball"
    d13_umount "$tmp/root"
    rm -rf --one-file-system "$tmp"
    trap - EXIT
    echo "Debian 13 root made in $(( $(date +%s) - started )) s: $tarball ($(du -h "$tarball" | cut -f1))"
}

d13_unpack() {
    local dir=$1 tarball
    tarball=$(d13_tarball)
    [ -f "$tarball" ] || { echo "no Debian 13 root at $tarball: run scripts/debian13-root make" >&2; return 1; }
    d13_umount "$dir"
    rm -rf --one-file-system "$dir"
    mkdir -p "$dir"
    zstd -q -d -c "$tarball" | tar -C "$dir" --numeric-owner -xf -
}
