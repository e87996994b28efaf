#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz), and fuzzes each for a fixed time.
#
#   bash scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [-b] [TARGET...]
#
# -b builds the targets and stops. VIGIL_FUZZ_SKIP_DEPS=1: the packages are
# known to be there (no package manager run).
#
# TARGET is a name like "rtp" (vigil/fuzz/rtp_fuzz.cpp); none means all.
# Seeds are read from vigil/fuzz/corpus/<target> and never written; the inputs
# a run adds collect in build/fuzz/work/<target> (kept for the next run), and
# findings (crash-, leak-, timeout-, oom- files) in build/fuzz/findings/<target>:
# fix the cause, then put the file into vigil/fuzz/regress/<target> so the
# ordinary test run replays it. One line per target goes to
# build/fuzz/fuzz-stats.txt (executions, libFuzzer's cov and ft, findings,
# peak memory at the first, middle and last sample and at the end); the
# samples, every VIGIL_FUZZ_RSS_EVERY seconds (60), are in
# build/fuzz/logs/<target>.rss. A run longer than VIGIL_FUZZ_RESTART seconds
# (1800) is made of fuzzing processes of at most that long, on one corpus.
# Exits 1 when any target found something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=60
parallel=2
build_only=0
while getopts "t:j:b" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build_only=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

[ "${VIGIL_FUZZ_SKIP_DEPS:-0}" = 1 ] || bash scripts/install-deps.sh test
build=${VIGIL_FUZZ_BUILD_DIR:-build/fuzz}
# -O1 with line tables: quick to build, fast enough, and stack traces that
# name the lines.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DVIGIL_SANITIZE=ON -DVIGIL_FUZZ=ON -DVIGIL_TESTS=OFF >/dev/null
# VIGIL_FUZZ_BUILD_JOBS: fewer build jobs on a shared machine.
cmake --build "$build" -j "${VIGIL_FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_targets >/dev/null
[ "$build_only" = 1 ] && exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in vigil/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" _fuzz.cpp)
    targets+=("$name")
  done
fi

mkdir -p "$build/logs"
run_one() {
  local name=$1 seconds=$2 build=$3
  local bin="$build/vigil/fuzz/${name}_fuzz" work="$build/work/$name" findings="$build/findings/$name"
  local log="$build/logs/$name.log"
  mkdir -p "$work" "$findings"
  local dict=()
  [ -f "vigil/fuzz/dict/$name.dict" ] && dict=(-dict="vigil/fuzz/dict/$name.dict")
  local rss="$build/logs/$name.rss" every=${VIGIL_FUZZ_RSS_EVERY:-60} restart=${VIGIL_FUZZ_RESTART:-1800}
  local left=$seconds waited=0 part pid before started
  before=$(find "$findings" -type f | wc -l)
  # The process's resident size now and at its peak, its open files and
  # threads, each interval: a harness that keeps something per run grows
  # steadily until the -rss_limit_mb finding, long after CI's few seconds.
  echo "seconds rss_kb peak_kb fds threads" >"$rss"
  : >"$log"
  # A long run is fuzzing processes of at most VIGIL_FUZZ_RESTART seconds,
  # one after the other on the same corpus: AddressSanitizer keeps a record
  # of every thread a process ever started (some 200 bytes each, never given
  # back), and the receivers and servers start one per connection. A finding
  # ends the run early; the rest of the time is not used.
  while [ "$left" -gt 0 ] && [ "$(find "$findings" -type f | wc -l)" -eq "$before" ]; do
    part=$((left < restart ? left : restart))
    left=$((left - part))
    "$bin" "$work" "vigil/fuzz/corpus/$name" "${dict[@]}" -max_total_time="$part" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >>"$log" 2>&1 &
    pid=$!
    started=$waited
    while kill -0 "$pid" 2>/dev/null; do
      # Not in a process's first seconds, while it is still starting.
      if [ $((waited - started)) -ge 5 ] && [ $((waited % every)) -eq 0 ]; then
        { awk '/^VmRSS/{r=$2} /^VmHWM/{h=$2} /^Threads/{t=$2} END{if (r) printf "%s %s %s ", r, h, t}' \
            "/proc/$pid/status" && ls "/proc/$pid/fd" | wc -l; } 2>/dev/null |
          awk -v t="$waited" 'NF == 4 {print t, $1, $2, $4, $3}' >>"$rss" || true
      fi
      sleep 1
      waited=$((waited + 1))
    done
    wait "$pid" || true
  done
  local execs cov ft found peaks final
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | awk '{n += $1} END {print n + 0}')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$findings" -type f | wc -l)
  # Peak resident MB at the first, middle and last sample, then the highest
  # a process ended with.
  peaks=$(awk 'NR > 1 {p[n++] = int($3 / 1024)} END {if (n) printf "%d/%d/%d/", p[0], p[int((n - 1) / 2)], p[n - 1]}' "$rss")
  final=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | sort -n | tail -1)
  printf '%s %-18s seconds=%s execs=%s cov=%s ft=%s findings=%s peak_mb=%s%s\n' "$(date -u +%FT%TZ)" "$name" \
    "$seconds" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found" "$peaks" "${final:-?}" | tee -a "$build/fuzz-stats.txt"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"

status=0
for name in "${targets[@]}"; do
  if [ -n "$(find "$build/findings/$name" -type f 2>/dev/null)" ]; then
    echo "FINDINGS in $name: $(find "$build/findings/$name" -type f | tr '\n' ' ') (log: $build/logs/$name.log)"
    status=1
  fi
done
exit $status
