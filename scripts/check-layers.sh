#!/usr/bin/env bash
# The recorder's libraries are used in one direction: a folder of vigil/src
# may include only its own headers and those of folders listed before it in
# VIGIL_FOLDERS (vigil/src/CMakeLists.txt). A camera family may include only
# itself and the shared kit (IPCamNAS/CamKit). Prints every include that
# breaks that, as file:line, and fails when there is one.
#
# Usage: check-layers.sh [SOURCE_DIR]   (default vigil/src of this checkout)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/vigil/src}

folders=$(sed -n '/^set(VIGIL_FOLDERS/,/)/p' "$src/CMakeLists.txt" |
          sed 's/set(VIGIL_FOLDERS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
if [ -z "$folders" ]; then
  echo "check-layers: no VIGIL_FOLDERS in $src/CMakeLists.txt" >&2
  exit 2
fi

cd "$src"
grep -rnE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' . | sort |
awk -v order="$(echo $folders)" '
  BEGIN { n = split(order, f, " "); for (i = 1; i <= n; i++) rank[f[i]] = i }
  {
    # ./<folder>/...:<line>:#include "<target>/..."
    file = $0; sub(/^\.\//, "", file)
    split(file, parts, ":"); path = parts[1]; line = parts[2]
    split(path, p, "/"); from = p[1]
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    split(inc, q, "/"); to = q[1]
    if (!(from in rank)) next  # not a library folder
    if (!(to in rank)) next    # a path inside the folder, not another library
    if (rank[to] > rank[from]) {
      printf "%s:%s: %s includes %s, listed after it\n", path, line, from, inc
      bad = 1
    } else if (from == "IPCamNAS" && to == "IPCamNAS" && q[2] != p[2] && q[2] != "CamKit") {
      printf "%s:%s: camera family %s includes %s\n", path, line, p[2], inc
      bad = 1
    }
  }
  END { exit bad }
'
