#!/bin/sh
# Runs a program with a private PulseAudio daemon whose only output is a null
# sink: audio really plays (the backend's clock runs, positions advance, the
# end comes) on machines without a sound card, and never out of a speaker.
# The daemon's socket, cookie and state live in a throw-away home. As root,
# PulseAudio warns that it is meant for a user session; a private per-run
# daemon like this one is what it is fine for.
set -eu
if ! command -v pulseaudio >/dev/null 2>&1; then
  echo "with_null_audio: pulseaudio is missing (scripts/setup installs it)" >&2
  exit 1
fi
home=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT INT TERM
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
mkdir -p "$XDG_RUNTIME_DIR/pulse" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/pulse"
socket="$XDG_RUNTIME_DIR/pulse/native"
# No D-Bus (it would reach for a session bus), no autospawned helpers.
DBUS_SESSION_BUS_ADDRESS=disabled: pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disable-shm=yes --log-target=file:"$home/pulse.log" \
  -L "module-null-sink sink_name=orvane_null sink_properties=device.description=Null" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" &
pid=$!
export PULSE_SERVER="unix:$socket"
i=0
until pactl info >/dev/null 2>&1; do
  i=$((i + 1))
  if [ "$i" -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "with_null_audio: the PulseAudio daemon did not come up; its log:" >&2
    cat "$home/pulse.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
# Under AddressSanitizer, libspeechd's reply reading calls strstr on its
# whole buffer in a loop; the checked strstr makes listing speech-dispatcher's
# ~1,800 voices take minutes. The plain one is kept for it (the option means
# nothing to a build without the sanitizer).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strstr=0"
ORVANE_TEST_AUDIO_SINK=1 "$@"
