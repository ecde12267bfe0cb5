#!/bin/sh
# The shipped orvane links neither the sample screens nor the in-memory
# platform (fakes that accept any fingerprint, a key store that forgets):
# they belong to orvane-samples and the tests.
# Usage: app_links_no_samples.sh PROGRAM. Exits 77 (skipped) without nm.
set -eu
program=$1
if ! command -v nm >/dev/null 2>&1; then
  echo "nm is missing; cannot read the symbols of $program"
  exit 77
fi
symbols=$(nm -C "$program" 2>/dev/null || true)
# A program without symbols would pass by saying nothing: make sure they are there.
if ! printf '%s\n' "$symbols" | grep -q 'orvane::OrvaneApp::'; then
  echo "$program has no symbols to check (stripped?)"
  exit 77
fi
found=$(printf '%s\n' "$symbols" |
  grep -E 'orvane::(ScreenSamples|SampleStage|renderScreenshot|MemoryPlatform|MemorySecureStore|MemoryPreferenceStore|FakeLocalAuth|FakeMediaPlayer)\b' |
  head -5 || true)
if [ -n "$found" ]; then
  echo "$program links what it must not:"
  printf '%s\n' "$found"
  exit 1
fi
echo "$program links no samples and no in-memory platform"
