#!/bin/sh
# Checks the storage peer's user unit with systemd's own parser, pointed at
# the orvane-cli just built (the unit names the packaged /usr/bin/orvane-cli,
# which a build machine need not have, and verify insists that ExecStart can
# be run). Any complaint counts, warnings included: systemd only warns about a
# misspelt key and then runs the service without that setting, hardening
# lines included.
# Usage: verify_unit.sh UNIT ORVANE_CLI. Exits 77 (skipped) without systemd-analyze.
set -eu
unit=$1
cli=$2
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is missing; the unit is not checked"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
name=$(basename "$unit")
placeholder='^ExecStart=/usr/bin/orvane-cli '
if ! grep -q "$placeholder" "$unit"; then
  echo "$unit: ExecStart does not start with /usr/bin/orvane-cli"
  exit 1
fi
sed "s|$placeholder|ExecStart=$cli |" "$unit" >"$work/$name"
# A user manager of our own: a throw-away home (%h) and runtime directory.
if ! output=$(cd "$work" && HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    systemd-analyze --user verify "./$name" 2>&1); then
  printf '%s\n' "$output"
  echo "systemd-analyze rejects $unit"
  exit 1
fi
if [ -n "$output" ]; then
  printf '%s\n' "$output"
  echo "systemd-analyze has complaints about $unit"
  exit 1
fi
echo "$unit verifies"
