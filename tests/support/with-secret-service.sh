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
dbus-run-session -- sh -c '
    printf testpass | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
    exec "$@"' sh "$@"
