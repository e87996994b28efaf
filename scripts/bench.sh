#!/usr/bin/env bash
# Builds the benchmarks without sanitizers (Release, build/bench), runs one
# and prints its table, as the README shows it.
#
#   bash scripts/bench.sh NAME [options of the program...]
#
# NAME         program               what it measures, against what
# recorder     recorder_bench        the daemon recording nine RTSP cameras, against ffmpeg
# rtsp         rtsp_source_bench     the RTSP stream sources, against ffmpeg
# floor        rtsp_source_bench     a receiver that only waits and reads, against ffmpeg
# live         live_fanout_bench     live server fan-out, against the GStreamer RTSP server
# playback     qvpp_playback_bench   QVPP playback, against a sequential read (dd)
# store        record_store_bench    the record store, against dd and ffmpeg's segment muxer
# callback     frame_callback_bench  the frame callback alone (Google Benchmark)
# vivotek      vivotek_bench         Vivotek drivers (MJPEG, RTSP), against ffmpeg
# orvel        orvel_mjpeg_bench     the Orvel MJPEG receiver, against a plain read loop
# soak         hardening_soak_bench  the recorder under misbehaving clients, against a quiet run
# clients      clients_e2e_bench     vistel-host (9 live) and replon-host (4 playing) beside the
#                                    recording daemon, against ffmpeg decoding each pane; as
#                                    windows on Xvfb, also against GStreamer's ximagesink with
#                                    its default decoder threads and max-threads=1 (--x11 0: not);
#                                    replon-host against GStreamer playing the same H.264 from its
#                                    file at 1x (both forms)
# hold         clients_hold_bench    each picture's time on the screen (Xvfb, photographed every
#                                    5 ms): vistel-host live and replon-host at 1x, against
#                                    GStreamer showing the same camera and the same pictures
#                                    (--peer-cores 9,10,11: the camera, the daemon, Xvfb and the
#                                    photographer on cores of their own)
# stall        live_stall_bench      vistel-host on Xvfb under Connect All and a stopped
#                                    recorder: frozen pictures, channel reply delays
# slowdisk     slow_disk_bench       the daemon recording onto a throttled loop volume (root): what
#                                    a slow disk loses and says, memory, recovery, a cut at 8 MiB/s
#
# The runs are short (a few seconds of warm-up, a window of 15-20 s) so the
# whole set fits in a coffee break; options given after NAME replace the
# defaults (for example `bash scripts/bench.sh rtsp --window 60`). Clips and
# work files stay in build/bench/work and are reused; NAME.log there keeps
# the whole output, traces of the recorder's libraries included. Installs
# what is missing first (the test list: ffmpeg, GStreamer, mpv, Google Benchmark).
# Latency and system-call columns need root (packet taps, perf tracing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
name=$1
shift

case "$name" in
  recorder) program=recorder_bench; defaults=(--warmup 5 --window 15) ;;
  rtsp) program=rtsp_source_bench; defaults=(--warmup 5 --window 15) ;;
  floor) program=rtsp_source_bench; defaults=(--warmup 5 --window 15 --floor 1) ;;
  live) program=live_fanout_bench; defaults=(--warmup 5 --window 15) ;;
  playback) program=qvpp_playback_bench; defaults=() ;;
  store) program=record_store_bench; defaults=() ;;
  callback) program=frame_callback_bench; defaults=(--benchmark_min_time=0.2) ;;
  vivotek) program=vivotek_bench; defaults=(--warmup 4 --window 10) ;;
  orvel) program=orvel_mjpeg_bench; defaults=() ;;
  soak) program=hardening_soak_bench; defaults=(--window 60) ;;
  clients) program=clients_e2e_bench; defaults=(--warmup 10 --window 20 --x11 1) ;;
  hold) program=clients_hold_bench; defaults=(--warmup 6 --window 20 --runs 5) ;;
  stall) program=live_stall_bench; defaults=() ;;
  slowdisk) program=slow_disk_bench; defaults=() ;;
  *) usage ;;
esac

bash scripts/install-deps.sh test

build=${VIGIL_BENCH_BUILD_DIR:-build/bench}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVIGIL_SANITIZE=OFF -DVIGIL_TESTS=OFF -DVIGIL_CLIENT_BENCH=ON >/dev/null
cmake --build "$build" -j "${VIGIL_BENCH_BUILD_JOBS:-$(nproc)}" --target "$program" >/dev/null

work="$top/$build/work"
mkdir -p "$work"
bin="$top/$build/vigil/bench/$program"
case "$name" in clients | hold | stall) bin="$top/$build/Vistel/$program" ;; esac

# A name given twice takes the later value, so the user's options win.
args=("${defaults[@]}" "$@")
case "$name" in
  recorder | rtsp | floor | live | vivotek | clients | hold | stall | slowdisk) args=(--work "$work" "${args[@]}") ;;
esac
log="$work/$name.log"
# The recorder's libraries trace to standard output (RTSP set-up, requests
# served); the terminal gets the benchmark's own lines, the log everything.
show() { grep --line-buffered -v -E '^(#|Created receiver| pid=)' || true; }
set +e
{
  echo "bench: $program ${args[*]} ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
  case "$name" in
    playback) "$bin" "${1:-$work/playback}" "${2:-20}" ;;
    store) "$bin" "${1:-$work/store}" "${2:-10}" ;;
    orvel) "$bin" "${1:-5}" "${2:-30000}" ;;
    *) cd "$work" && "$bin" "${args[@]}" ;;
  esac
} 2>&1 | tee "$log" | show
status=${PIPESTATUS[0]}
set -e
echo "bench: the whole output is in $log"
exit "$status"
