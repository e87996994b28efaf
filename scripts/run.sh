#!/usr/bin/env bash
# Installs what is missing, builds the recorder and runs it on a sandbox root
# (run/root under the checkout), so a first run needs no root account and
# never touches the real system. Stop it with Ctrl-C.
#
# When no camera of the sandbox's camera.ini names a host, channel 1 records
# the bundled test camera: a fake Vivotek camera (vivofake) whose RTSP side
# is the GStreamer test server, both on 127.0.0.1, started here and stopped
# with the recorder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh run

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIGIL_TESTS=OFF >/dev/null
# The viewing clients' hosts too, so both can be started against this
# recorder (README, "A first live view and playback"). Every core unless
# VIGIL_JOBS says how many compiles at a time.
cmake --build "$build" -j "${VIGIL_JOBS:-$(nproc)}" --target vigil vigilctl recordcheck vivofake vistel-host replon-host vistel-stampcheck

root="$top/run/root"
if [ ! -d "$root" ]; then
  mkdir -p "$root"
  cp -a "$top/sandbox/." "$root/"
fi
# The recorder's default e-map pictures also reach a root made before the
# sandbox held them; files already there are kept.
mkdir -p "$root/mnt/HD/HD_a2/EMap"
cp -an "$top/sandbox/mnt/HD/HD_a2/EMap/." "$root/mnt/HD/HD_a2/EMap/"
export VIGIL_ROOT="$root"
export VIGIL_IPC_KEY_BASE=${VIGIL_IPC_KEY_BASE:-4040}
# The store records only on a volume that is a disk of its own, never on a
# volume folder left on the system's file system. The sandbox's volume folder
# lies on the checkout's disk like the rest of its root, so the sandbox names
# a file system that none of its folders lie on as the system's; an appliance
# leaves VIGIL_SYSTEM_FS unset and so compares with its "/".
export VIGIL_SYSTEM_FS=${VIGIL_SYSTEM_FS:-/proc}

ini="$root/etc/nvr/camera.ini"
marker="Bundled test camera"
# Debian's own Python, which has the GStreamer bindings (not one earlier on PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
camera_user=root
camera_password=vigil-test

# True when a camera section names a host other than the bundled camera's.
has_real_camera() {
  [ -f "$ini" ] || return 1
  tr -d '\r' <"$ini" | awk -v marker="$marker" '
    function close_section() { if (host != "" && name != marker) found = 1 }
    /^\[/ { close_section(); host = ""; name = ""; next }
    /^HostIP=/ { host = substr($0, 8) }
    /^CameraName=/ { name = substr($0, 12) }
    END { close_section(); exit found ? 0 : 1 }'
}

# Sets the keys of section [Camera01] (added when missing), the others kept.
point_channel_1() {
  local port=$1 tmp="$ini.new"
  touch "$ini"
  tr -d '\r' <"$ini" | awk -v port="$port" -v user="$camera_user" -v pass="$camera_password" -v marker="$marker" '
    BEGIN {
      n = split("CameraName HostIP Port UserName Password Channel Brand Manufacturer ModelName Protocol", keys, " ")
      want["CameraName"] = marker; want["HostIP"] = "127.0.0.1"; want["Port"] = port
      want["UserName"] = user; want["Password"] = pass; want["Channel"] = 1
      want["Brand"] = 4; want["Manufacturer"] = 4; want["ModelName"] = "IP8161"; want["Protocol"] = 1
    }
    function flush() {
      for (i = 1; i <= n; i++) if (!(keys[i] in seen)) print keys[i] "=" want[keys[i]]
      inside = 0; done = 1
    }
    /^\[/ { if (inside) flush(); if ($0 == "[Camera01]") inside = 1; print; next }
    inside {
      key = substr($0, 1, index($0, "=") - 1)
      if (key in want) { print key "=" want[key]; seen[key] = 1; next }
    }
    { print }
    END { if (inside) flush(); else if (!done) { print "[Camera01]"; flush() } }' >"$tmp"
  mv "$tmp" "$ini"
}

# Waits up to 20 s for a "READY <port>" line in file; prints the port.
wait_ready() {
  local file=$1 pid=$2 i
  for ((i = 0; i < 200; i++)); do
    if grep -q '^READY ' "$file" 2>/dev/null; then
      awk '/^READY /{print $2; exit}' "$file"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "vigil: the test camera did not start; see $file" >&2
  return 1
}

server_pid=""
camera_pid=""
stop_test_camera() {
  [ -n "$camera_pid" ] && kill -TERM "$camera_pid" 2>/dev/null && wait "$camera_pid" 2>/dev/null
  exec 3>&- 2>/dev/null || true  # the server ends when its input closes
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  return 0
}
trap stop_test_camera EXIT

if ! has_real_camera; then
  work="$top/run/test-camera"
  mkdir -p "$work"
  rm -f "$work/server.in" "$work/server.log" "$work/camera.log"
  mkfifo "$work/server.in"
  rtsp_port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$python" "$top/vigil/tests/RTSPClient/tools/rtsp_test_server.py" --port "$rtsp_port" --auth basic \
    --user "$camera_user" --password "$camera_password" --mounts /h264 --timeout 60 \
    <"$work/server.in" >"$work/server.log" 2>&1 &
  server_pid=$!
  exec 3>"$work/server.in"
  wait_ready "$work/server.log" "$server_pid" >/dev/null
  "$build/vigil/tools/vivofake" --rtsp-port "$rtsp_port" --access h264 \
    --user "$camera_user" --password "$camera_password" >"$work/camera.log" 2>&1 &
  camera_pid=$!
  camera_port=$(wait_ready "$work/camera.log" "$camera_pid")
  point_channel_1 "$camera_port"
  echo "vigil: channel 1 records the bundled test camera (http://127.0.0.1:$camera_port," \
    "RTSP on port $rtsp_port; logs in $work)"
fi

echo "vigil: root $VIGIL_ROOT, queue keys from $VIGIL_IPC_KEY_BASE"
echo "vigil: record files under $VIGIL_ROOT/mnt/HD/HD_a2/VIDEODATA"
echo "vigil: viewing clients $top/$build/Vistel/vistel-host and $top/$build/Replon/replon-host"
status=0
# The recorder's current folder lies on the recording disk, as on an
# appliance: it keeps folders of its own there.
cd "$root/mnt/HD/HD_a2"
"$top/$build/vigil/src/vigil" "$@" || status=$?
exit "$status"
