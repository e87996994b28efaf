#!/usr/bin/env bash
# Installs what is missing, builds the recorder and runs it on a sandbox root
# (run/root under the checkout), so a first run needs no root account and
# never touches the real system. Stop it with Ctrl-C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh build

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIGIL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vigil vigilctl

root="$top/run/root"
if [ ! -d "$root" ]; then
  mkdir -p "$root"
  cp -a "$top/sandbox/." "$root/"
fi
export VIGIL_ROOT="$root"
export VIGIL_IPC_KEY_BASE=${VIGIL_IPC_KEY_BASE:-4040}
echo "vigil: root $VIGIL_ROOT, queue keys from $VIGIL_IPC_KEY_BASE"
exec "$build/vigil/src/vigil" "$@"
