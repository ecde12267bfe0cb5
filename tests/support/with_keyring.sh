#!/bin/sh
# Runs a test program against a real Secret Service: a private D-Bus session
# with its own GNOME Keyring daemon, unlocked with an empty password, whose
# keyring files live in a throw-away home (never the user's own keyrings).
# Without dbus-run-session or gnome-keyring-daemon the program runs as is and
# skips its keyring tests (it sees ORVANE_TEST_KEYRING unset).
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  exec "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77
  ORVANE_TEST_KEYRING=1 "$@"
' sh "$@"
