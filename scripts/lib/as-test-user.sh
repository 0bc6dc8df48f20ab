#!/bin/sh
# Runs a command as an unprivileged user of its own when started as root, as itself otherwise:
# sway refuses to run as root ("Unable to drop root"), and the test command runs as root in
# CI. The environment is kept; XDG_RUNTIME_DIR is root's, so it goes (the session makes one).
#
#   as-test-user.sh COMMAND [ARG...]
set -e
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
user=velmora-test
if ! id -u "$user" >/dev/null 2>&1; then
    # Two tests may race to make it; the loser finds it made.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$user" 2>/dev/null || id -u "$user" >/dev/null
fi
unset XDG_RUNTIME_DIR
# A checkout in a folder only root may enter (/root, say) cannot be run from as another user.
if ! setpriv --reuid="$user" --regid="$user" --init-groups -- test -x "$1"; then
    echo "as-test-user.sh: $user cannot run $1: every folder above it must be open to others" >&2
    exit 1
fi
exec setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
