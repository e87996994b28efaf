#!/usr/bin/env bash
# Pictures of the viewing clients for a human to look at: both hosts run
# under a virtual X server (Xvfb) against the sandbox recorder and their
# screen is captured with ImageMagick's import into PNG files:
#   live-3x3.png          vistel-host, Connect All, the 3x3 view
#   playback-grid.png     replon-host, recorded files in the 2x2 grid, OSD on
#   date-time-search.png  the date and time search of "openrecord"
#   export-dialog.png     the export dialog of "saveavi"
#   backup-progress.png   the backup of "backup" under way
#   pos-settings.png      vistel-host --control pos, the POS settings dialog
#                         (with VIGIL_WEB_PORT: the recorder's web front end)
# A window a command word does not open yet is left out, saying so.
#
#   bash scripts/screenshots.sh [folder]      (default: run/screenshots)
#
# By default the recorder is the run command's: this script starts
# scripts/run.sh (which installs, builds and records the bundled test
# camera), gives the sandbox the README's viewer account when it has none,
# lets it record for a while and stops it at the end. With VIGIL_LIVE_PORT,
# VIGIL_PLAYBACK_PORT and VIGIL_STORE set, a recorder already running is
# used instead; VIGIL_VISTEL_HOST and VIGIL_REPLON_HOST name the hosts
# (default: build/release, built here).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=$(mkdir -p "${1:-run/screenshots}" && cd "${1:-run/screenshots}" && pwd)
work=$(mktemp -d /tmp/vigil-shots-XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb import identify; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (bash scripts/install-deps.sh test)" >&2; exit 1; }
done

if [ -z "${VIGIL_PLAYBACK_PORT:-}" ]; then
  root="$top/run/root"
  if [ ! -d "$root" ]; then
    mkdir -p "$root" && cp -an sandbox/. "$root/"
  fi
  if ! grep -q '^viewer;' "$root/etc/nvr/access" 2>/dev/null; then
    printf 'viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n' >>"$root/etc/nvr/access"
    printf 'viewer:%s:19000:0:99999:7:::\n' "$(openssl passwd -6 secret)" >>"$root/etc/shadow"
  fi
  setsid bash scripts/run.sh >"$work/run.log" 2>&1 &
  pids+=($!)
  for ((i = 0; i < 3000; i++)); do
    grep -q '^vigil: root' "$work/run.log" && break
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/run.log" >&2; exit 1; }
    sleep 0.2
  done
  cmake --build build/release --target vistel-host replon-host >/dev/null
  echo "screenshots: recording for 20 s"
  sleep 20
  VIGIL_LIVE_PORT=5150
  VIGIL_PLAYBACK_PORT=5160
  VIGIL_STORE="$root/mnt/HD/HD_a2/VIDEODATA"
fi
vistel=${VIGIL_VISTEL_HOST:-$top/build/release/Vistel/vistel-host}
replon=${VIGIL_REPLON_HOST:-$top/build/release/Replon/replon-host}

# A display of its own, and folders of their own for the hosts. Xvfb picks
# a free number itself: a number guessed here could be another run's, whose
# server then went away under these hosts. -noreset: the server would reset
# when its last client leaves, dropping a host that connects just then (the
# playback host starts as the live one leaves).
Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=($xvfb)
for ((i = 0; i < 300; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "screenshots: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
display=:$(tr -d '[:space:]' <"$work/display")
export DISPLAY=$display
unset QT_QPA_PLATFORM
# A sanitizer build's hosts draw the same. The X libraries' caches at exit
# and xkbcommon's strndup over a keymap name that is not NUL-terminated
# (legal for strndup) are no finding of these pictures.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:strict_string_checks=0"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" VIGIL_CLIENT_OPENER=true
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# start NAME PROGRAM ARGS...: the host on fifos; its input on fd IN_<NAME>.
start_host() {
  local name=$1
  shift
  mkfifo "$work/$name.in"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  eval "exec {fd_$name}>\"$work/$name.in\""
}
send() {
  local fd="fd_$1"
  printf '%s\n' "$2" >&"${!fd}"
}
# wait_line NAME TEXT SECONDS: true once the host's output holds TEXT.
wait_line() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qF -- "$2" "$work/$1.out" && return 0
    sleep 0.1
  done
  return 1
}
# ask NAME ID JSON-BODY: the request, then its reply line.
ask() {
  send "$1" "{\"id\":$2,$3}"
  wait_line "$1" "{\"id\":$2," 60 || return 1
  grep -F "{\"id\":$2," "$work/$1.out" | tail -1
}
shot() {
  sleep "${2:-2}"
  import -display "$display" -window root "$out/$1.png"
  echo "screenshots: $out/$1.png"
}
skipped() { echo "screenshots: $1.png left out: $2"; }
# dialog_shot HOST ID PICTURE WHY: the host's open dialog shot and closed
# (ids ID and ID+1), or the picture left out for WHY.
dialog_shot() {
  if ask "$1" "$2" '"dialog":"show"' | grep -q '"ok":true'; then
    shot "$3"
    ask "$1" $(($2 + 1)) '"dialog":"reject"' >/dev/null
  else
    skipped "$3" "$4"
  fi
}
# complain NAME TEXT: what went wrong, with the end of the host's errors.
complain() {
  echo "screenshots: $2" >&2
  grep -A30 -m1 "ERROR" "$work/$1.err" >&2 || tail -n 20 "$work/$1.err" >&2 || true
  # A host that could not reach the display: whether the server is still
  # there and its socket with it.
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "screenshots: Xvfb $display has ended: $(cat "$work/xvfb.log")" >&2
  else
    echo "screenshots: Xvfb $display runs; $(ls -l "/tmp/.X11-unix/X${display#:}" 2>&1)" >&2
  fi
}

# The live view: every camera connected, the 3x3 layout.
start_host live "$vistel" --param IP=127.0.0.1 --param "Port=$VIGIL_LIVE_PORT" --param UserName=viewer \
  --param Password=secret --param ConnAllFromParam=1 --size 1200x760
wait_line live '"CameraPlay"' 60 || complain live "no live picture came"
ask live 1 '"member":"SendWebCmd","args":["view3x3"]' >/dev/null
shot live-3x3 3
send live '{"id":2,"member":"LeavePage"}'

# Playback: the recorder's files in the 2x2 grid.
start_host play "$replon" --param IP=127.0.0.1 --param "Port=$VIGIL_PLAYBACK_PORT" --param UserName=viewer \
  --param Password=secret --size 1200x760
wait_line play '"LoginUserAccount"' 60 || complain play "replon-host did not log in"
id=10
send play "{\"id\":$id,\"member\":\"SendWebCmd\",\"args\":[\"openrecord\"]}"
if ask play 11 '"dialog":"show"' | grep -q '"ok":true'; then
  shot date-time-search
  # Today's recordings of every camera opened, for the backup below: the
  # range typed in (a box that corrects it answered OK), every camera
  # chosen with the timeline's "*" button, then OK.
  today=$(date +%Y-%m-%d)
  n=100
  for set in "1019:$today" "1021:00:00:00" "1020:$today" "1022:23:59:59"; do
    ask play "$n" "\"dialog\":\"set\",\"control\":\"${set%%:*}\",\"value\":\"${set#*:}\"" >/dev/null
    n=$((n + 1))
    if ask play "$n" '"dialog":"show"' | grep -q 'QMessageBox'; then
      ask play $((n + 1)) '"dialog":"accept"' >/dev/null
      n=$((n + 1))
    fi
    n=$((n + 1))
  done
  ask play "$n" '"dialog":"press","control":"RecordDiagram","value":[8,10]' >/dev/null
  ask play $((n + 1)) '"dialog":"release","control":"RecordDiagram","value":[8,10]' >/dev/null
  ask play $((n + 2)) '"dialog":"accept"' >/dev/null
  if ask play $((n + 3)) '"dialog":"show"' | grep -q '"ok":true'; then
    # Refused (its box, then the dialog): nothing is opened.
    ask play $((n + 4)) '"dialog":"accept"' >/dev/null || true
    ask play $((n + 5)) '"dialog":"reject"' >/dev/null || true
  fi
else
  skipped date-time-search '"openrecord" opens no date and time search in this build'
fi
mapfile -t files < <(find -L "$VIGIL_STORE" -name '*.dat' -size +1k 2>/dev/null | sort | head -4)
if [ "${#files[@]}" -gt 0 ]; then
  while [ "${#files[@]}" -lt 4 ]; do files+=("${files[0]}"); done
  send play '{"id":20,"verb":"BUTTON_OPENFILE"}'
  n=21
  for f in "${files[@]}"; do
    ask play "$n" "\"dialog\":\"accept\",\"value\":\"$f\"" >/dev/null
    n=$((n + 1))
  done
  ask play "$n" '"dialog":"reject"' >/dev/null
  wait_line play '{"id":20,' 30
  ask play 30 '"member":"SendWebCmd","args":["cuein"]' >/dev/null
  ask play 31 '"member":"SendWebCmd","args":["play"]' >/dev/null
  sleep 3
  ask play 32 '"member":"SendWebCmd","args":["pause"]' >/dev/null
  ask play 33 '"member":"SendWebCmd","args":["cueout"]' >/dev/null
  shot playback-grid 1
  send play '{"id":34,"member":"SendWebCmd","args":["saveavi"]}'
  dialog_shot play 35 export-dialog '"saveavi" opened no dialog'
else
  skipped playback-grid "no record file under $VIGIL_STORE"
  skipped export-dialog "nothing to export"
fi
send play '{"id":40,"member":"SendWebCmd","args":["backup"]}'
if ask play 41 '"dialog":"show"' | grep -q '"ok":true'; then
  # Today's recordings of every camera to a folder of the run's own; the
  # backup dialog's OK button takes the choice and starts the copy, and its
  # progress window stays open until it is closed.
  mkdir -p "$work/backup"
  today=$(date +%Y-%m-%d)
  ask play 42 '"dialog":"click","control":"hardDisk"' >/dev/null
  ask play 43 "\"dialog\":\"set\",\"control\":\"folder\",\"value\":\"$work/backup\"" >/dev/null
  ask play 44 "\"dialog\":\"set\",\"control\":\"startDate\",\"value\":\"$today\"" >/dev/null
  ask play 45 '"dialog":"set","control":"startTime","value":"00:00:00"' >/dev/null
  ask play 46 "\"dialog\":\"set\",\"control\":\"endDate\",\"value\":\"$today\"" >/dev/null
  ask play 47 '"dialog":"set","control":"endTime","value":"23:59:59"' >/dev/null
  ask play 48 '"dialog":"click","control":"selectAll"' >/dev/null
  ask play 49 '"dialog":"click","control":"ok"' >/dev/null
  if ask play 50 '"dialog":"show"' | grep -qF '"QDialog|Backup"'; then
    shot backup-progress 3
    ask play 51 '"dialog":"reject"' >/dev/null || true
  else
    skipped backup-progress "the backup did not start (see the host's errors)"
    complain play "the backup did not start"
  fi
else
  skipped backup-progress '"backup" opens no backup dialog in this build'
fi
send play '{"id":60,"member":"LeavePage"}'

# The POS settings page: the recorder's web front end (VIGIL_WEB_PORT)
# serves its rule files; the run command starts none.
if [ -n "${VIGIL_WEB_PORT:-}" ]; then
  start_host pos "$vistel" --control pos --page "http://127.0.0.1:$VIGIL_WEB_PORT/pos.htm" \
    --param "Port=$VIGIL_LIVE_PORT" --param UserName=viewer --param Password=secret
  send pos '{"id":1,"member":"LoadPosSettingPage"}'
  dialog_shot pos 2 pos-settings "the POS settings page opened no dialog (see its errors)"
  send pos '{"id":4,"member":"LeavePage"}'
else
  skipped pos-settings "no web front end of the recorder (VIGIL_WEB_PORT) to fetch the POS rules from"
fi
