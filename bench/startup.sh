#!/usr/bin/env bash
# Start-up benchmark of the app: wall time from exec to the first drawn frame
# of the login screen, and resident memory after sitting idle on it.
#   bench/startup.sh [RUNS]          (default 7 runs)
# Each run uses a fresh, empty profile (first start: the sign-up form). The
# first run is the coldest (libraries and fonts may not be in the page cache
# yet); the summary gives it apart from the median of all runs. Without a
# display the runs go to a virtual X server (xvfb-run). The environment is
# passed on, so QT_QUICK_BACKEND=software or QT_QPA_PLATFORM=offscreen compare
# renderers (on a box without a GPU, Xvfb's default is Mesa's llvmpipe).
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-7}"
idle_ms="${ORVANE_STARTUP_IDLE_MS:-3000}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target orvane >/dev/null
app="$PWD/build/src/app/orvane"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

launch() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# One run inside the display: the launch time, then the app's own report.
cat >"$work/one-run" <<'EOF'
#!/usr/bin/env bash
report="$1" profile="$2"
echo "start_epoch_ms=$(date +%s%3N)" >>"$report"
ORVANE_STARTUP_REPORT="$report" ORVANE_STARTUP_IDLE_MS="$IDLE_MS" "$APP" --profile "$profile" >/dev/null 2>&1 || true
EOF
chmod +x "$work/one-run"
export APP="$app" IDLE_MS="$idle_ms"

mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

starts=()
rss=()
for i in $(seq 1 "$runs"); do
  report="$work/report-$i"
  : >"$report"
  launch "$work/one-run" "$report" "$work/profile-$i"
  first=$(sed -n 's/^first_frame_epoch_ms=//p' "$report")
  start=$(sed -n 's/^start_epoch_ms=//p' "$report")
  idle=$(sed -n 's/^idle_rss_kib=\([0-9]*\).*/\1/p' "$report")
  if [ -z "$first" ] || [ -z "$start" ] || [ -z "$idle" ]; then
    echo "run $i: the app did not report (see $report)" >&2
    cat "$report" >&2
    exit 1
  fi
  ms=$((first - start))
  starts+=("$ms")
  rss+=("$idle")
  printf 'run %d: first frame after %d ms, idle RSS %s MiB\n' "$i" "$ms" "$(mib "$idle")"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
printf 'startup: first run %d ms, median %d ms over %d runs\n' "${starts[0]}" "$(median "${starts[@]}")" "$runs"
printf 'startup: idle RSS median %s MiB\n' "$(mib "$(median "${rss[@]}")")"
