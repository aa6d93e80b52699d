#!/bin/sh
# Runs a command inside a D-Bus session of its own in which gnome-keyring serves the
# Secret Service with an unlocked login keyring. HOME and the XDG folders point into a
# throw-away folder, so the user's own keyring is never touched.
#   with-secret-service.sh COMMAND [ARGUMENTS...]
set -eu

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' INT TERM

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# An empty password would leave the keyring asking a prompter, and writes would fail.
# --start puts the unlocked daemon on the bus; it is ended by its process id when the
# command is done, since a daemon that missed its bus would outlive the session.
dbus-run-session -- sh -c '
    printf testpass | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || exit 1
    keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "/uint32/ { print \$2 }")
    status=0
    "$@" || status=$?
    [ -n "$keyring" ] && kill "$keyring"
    exit "$status"' sh "$@"
