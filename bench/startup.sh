#!/usr/bin/env bash
# Start-up benchmark of the app: wall time from exec to the first drawn frame
# of the login screen, and resident memory after sitting idle on it; then the
# same for a bare Qt Quick window with four stock controls (bench/bare_window),
# and the ratio of the two, which says what the app adds to Qt Quick itself.
#   bench/startup.sh [RUNS]          (default 7 runs of each)
# Each app run uses a fresh, empty profile (first start: the sign-up form).
# The first run is the coldest (libraries and fonts may not be in the page
# cache yet); the summary gives it apart from the median of all runs. Without
# a display the runs go to a virtual X server (xvfb-run), whose OpenGL is
# Mesa's llvmpipe: both programs then pick Qt Quick's software renderer. The
# environment is passed on, so QT_QUICK_BACKEND=software or
# QSG_RHI_BACKEND=opengl force one renderer for both.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-7}"
idle_ms="${ORVANE_STARTUP_IDLE_MS:-3000}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target orvane bare_window >/dev/null
app="$PWD/build/src/app/orvane"
bare="$PWD/build/bench/bare_window"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

launch() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# One run inside the display: the launch time, then the program's own report.
cat >"$work/one-run" <<'RUN'
#!/usr/bin/env bash
report="$1"
shift
echo "start_epoch_ms=$(date +%s%3N)" >>"$report"
ORVANE_STARTUP_REPORT="$report" ORVANE_STARTUP_IDLE_MS="$IDLE_MS" "$@" >/dev/null 2>&1 || true
RUN
chmod +x "$work/one-run"
export IDLE_MS="$idle_ms"

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "?"}'; }

# measure NAME COMMAND...: runs it $runs times; leaves the medians in
# median_ms and median_rss. "@PROFILE@" in the command becomes a fresh
# profile directory for each run.
measure() {
  local name="$1"
  shift
  local starts=() rss=() i report first start idle args
  for i in $(seq 1 "$runs"); do
    report="$work/$name-report-$i"
    : >"$report"
    args=()
    for a in "$@"; do args+=("${a//@PROFILE@/$work/$name-profile-$i}"); done
    launch "$work/one-run" "$report" "${args[@]}"
    first=$(sed -n 's/^first_frame_epoch_ms=\([0-9]*\)$/\1/p' "$report" | head -n1)
    start=$(sed -n 's/^start_epoch_ms=\([0-9]*\)$/\1/p' "$report" | head -n1)
    idle=$(sed -n 's/^idle_rss_kib=\([0-9]*\).*/\1/p' "$report" | head -n1)
    if [ -z "$first" ] || [ -z "$start" ] || [ -z "$idle" ]; then
      echo "$name run $i: no report (see $report)" >&2
      cat "$report" >&2
      exit 1
    fi
    starts+=("$((first - start))")
    rss+=("$idle")
    printf '%s run %d: first frame after %d ms, idle RSS %s MiB\n' "$name" "$i" "$((first - start))" "$(mib "$idle")"
  done
  median_ms=$(median "${starts[@]}")
  median_rss=$(median "${rss[@]}")
  printf '%s: first run %d ms, median %d ms over %d runs; idle RSS median %s MiB\n' \
    "$name" "${starts[0]}" "$median_ms" "$runs" "$(mib "$median_rss")"
}

measure orvane "$app" --profile @PROFILE@
app_ms=$median_ms app_rss=$median_rss
measure bare "$bare"
bare_ms=$median_ms bare_rss=$median_rss

printf 'startup: orvane %d ms, bare Qt Quick %d ms: ratio %s\n' "$app_ms" "$bare_ms" "$(ratio "$app_ms" "$bare_ms")"
printf 'memory:  orvane %s MiB, bare Qt Quick %s MiB: ratio %s\n' "$(mib "$app_rss")" "$(mib "$bare_rss")" \
  "$(ratio "$app_rss" "$bare_rss")"
