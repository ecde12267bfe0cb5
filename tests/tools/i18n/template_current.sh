#!/usr/bin/env bash
# Fails while i18n/orvane_en.ts lags behind the sources: lupdate, run as the
# update_translations target runs it, on a copy of the template must leave
# the copy as it is. A warning of lupdate fails too: a tr() it cannot place in
# a class gets a context the program never asks for.
#   template_current.sh LUPDATE SOURCE_ROOT [LUPDATE_OPTION...]
set -euo pipefail
lupdate=$1 root=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/i18n/orvane_en.ts" "$work/orvane_en.ts"
(cd "$root" && "$lupdate" src "$@" -ts "$work/orvane_en.ts" >/dev/null 2>"$work/warnings.log") || {
  cat "$work/warnings.log"
  exit 1
}
if [ -s "$work/warnings.log" ]; then
  cat "$work/warnings.log" >&2
  exit 1
fi
if ! diff -u "$root/i18n/orvane_en.ts" "$work/orvane_en.ts"; then
  echo "i18n/orvane_en.ts is not up to date: cmake --build build --target update_translations" >&2
  exit 1
fi
echo "i18n/orvane_en.ts holds every translatable text of src/"
