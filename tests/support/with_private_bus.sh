#!/bin/sh
# Runs a test program on a private D-Bus session of its own, with nothing on
# it (the tests bring their own services, such as a fake Secret Service).
# Without dbus-run-session the program runs as is and skips those tests (it
# sees ORVANE_TEST_PRIVATE_BUS unset).
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1; then
  exec "$@"
fi
exec dbus-run-session -- env ORVANE_TEST_PRIVATE_BUS=1 "$@"
