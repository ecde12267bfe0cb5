#!/bin/sh
# orvane-cli runs the storage peer on machines without a display, so it must
# not load the GUI, Quick or media libraries: they drag in X11/Wayland and
# GStreamer and refuse to start or waste memory on a headless server.
# Usage: no_gui_libraries.sh PROGRAM. Exits 77 (skipped) without ldd.
set -eu
program=$1
if ! command -v ldd >/dev/null 2>&1; then
  echo "ldd is missing; cannot check the libraries of $program"
  exit 77
fi
libraries=$(ldd "$program")
found=$(printf '%s\n' "$libraries" | grep -Ei 'libQt6(Gui|Widgets|Quick|Multimedia|OpenGL)' || true)
if [ -n "$found" ]; then
  echo "$program loads libraries it must not load:"
  printf '%s\n' "$found"
  exit 1
fi
echo "$program loads no GUI libraries"
