#!/usr/bin/env bash
# Copies the icons named in tools/icons/icons.txt from a pinned release of the
# Material Symbols SVG package (outlined style, weight 400) into assets/icons/,
# with the package's licence. The SVGs are committed: the build downloads
# nothing. Run by hand after changing icons.txt:
#   tools/icons/fetch-icons.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

version="0.48.2"
# The registry's checksums of that release (dist.integrity and dist.shasum of
# https://registry.npmjs.org/@material-symbols/svg-400/0.48.2). A tarball that
# matches neither is not used.
integrity="sha512-JJXRvRoHhMbrSFQIkiUwjFkCnurH0Yg+cGMCn9xS0PRtLXovIAQCz7NltNn/teQ9VRYmbzZB75Uw6Hx0umu5Bg=="
shasum="0cd2955f3f8130733a9c21cbe48d03e44248eada"
url="https://registry.npmjs.org/@material-symbols/svg-400/-/svg-400-${version}.tgz"

list="tools/icons/icons.txt"
dest="assets/icons"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

curl -fsSL --max-time 300 --max-filesize 50000000 -o "$work/pkg.tgz" "$url"

got_sha512="sha512-$(openssl dgst -sha512 -binary "$work/pkg.tgz" | base64 -w0)"
got_sha1="$(sha1sum "$work/pkg.tgz" | cut -d' ' -f1)"
if [ "$got_sha512" != "$integrity" ] || [ "$got_sha1" != "$shasum" ]; then
  echo "fetch-icons: checksum mismatch for $url" >&2
  echo "  sha512: got $got_sha512" >&2
  echo "  sha1:   got $got_sha1" >&2
  exit 1
fi

tar -xzf "$work/pkg.tgz" -C "$work" package/LICENSE package/outlined

# Names are checked before they become paths: lower-case words, digits and
# underscores, with an optional "-fill".
names=()
while IFS= read -r line || [ -n "$line" ]; do
  name="${line%%#*}"
  name="$(echo "$name" | tr -d '[:space:]')"
  [ -z "$name" ] && continue
  if ! [[ "$name" =~ ^[a-z0-9_]+(-fill)?$ ]]; then
    echo "fetch-icons: bad icon name \"$name\" in $list" >&2
    exit 1
  fi
  if [ ! -f "$work/package/outlined/$name.svg" ]; then
    echo "fetch-icons: no icon \"$name\" in release $version" >&2
    exit 1
  fi
  names+=("$name")
done <"$list"

mkdir -p "$dest"
find "$dest" -maxdepth 1 -name '*.svg' -delete
for name in "${names[@]}"; do
  cp "$work/package/outlined/$name.svg" "$dest/$name.svg"
done
cp "$work/package/LICENSE" "$dest/LICENSE"
echo "fetch-icons: ${#names[@]} icons from @material-symbols/svg-400 $version into $dest"
