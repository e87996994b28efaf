#!/usr/bin/env bash
# The recorder's libraries are used in one direction: a folder of vigil/src
# may include only its own headers and those of folders listed before it in
# VIGIL_FOLDERS (vigil/src/CMakeLists.txt). A camera family may include only
# itself and the shared kit (IPCamNAS/CamKit). Prints every include that
# breaks that, as file:line, and fails when there is one.
#
# The viewing clients (see "Client folders" below) are checked too.
#
# Usage: check-layers.sh [SOURCE_DIR [CLIENT_DIR]]
#   SOURCE_DIR  default vigil/src of this checkout
#   CLIENT_DIR  the folder holding clientkit, Chimer, Vistel and Replon;
#               default this checkout when SOURCE_DIR is not given, else
#               no client check
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/vigil/src}
if [ $# -eq 0 ]; then clients=$top; else clients=${2:-}; fi

folders=$(sed -n '/^set(VIGIL_FOLDERS/,/)/p' "$src/CMakeLists.txt" |
          sed 's/set(VIGIL_FOLDERS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
if [ -z "$folders" ]; then
  echo "check-layers: no VIGIL_FOLDERS in $src/CMakeLists.txt" >&2
  exit 2
fi

# ---- Client folders ------------------------------------------------------
# The clients are used in one direction as well: the order of the clients is
# VIGIL_CLIENT_FOLDERS (clientkit/ClientBuild.cmake) and each client's own
# folders are CLIENT_FOLDERS of its CMakeLists.txt. A client file may include
# its own folder, folders listed before it (in its client or in a client
# listed before it) and, of the recorder's folders, base and formats alone.
# Tests and benchmarks (tests/, bench/) drive the recorder itself and are
# not checked.
# The words of set(NAME ...) in a CMake file, one a line (the list may end
# on its first line).
cmake_list() {
  [ -f "$2" ] || return 0
  awk -v name="$1" '
    !on && index($0, "set(" name) == 1 { on = 1; sub("^set\\(" name, "") }
    on { done = sub(/\).*/, ""); n = split($0, w, /[ \t]+/); for (i = 1; i <= n; i++) if (w[i] != "") print w[i]; if (done) exit }
  ' "$2"
}
check_client_layers() {
  local dir=$1 order client folders
  order=$(cmake_list VIGIL_CLIENT_FOLDERS "$dir/clientkit/ClientBuild.cmake")
  if [ -z "$order" ]; then
    echo "check-layers: no VIGIL_CLIENT_FOLDERS in $dir/clientkit/ClientBuild.cmake" >&2
    return 2
  fi
  # One "client folder rank" line per folder: ranks grow down the order.
  local ranks="" rank=0
  for client in $order; do
    rank=$((rank + 1))
    ranks+="$client - $rank"$'\n'
    folders=$(cmake_list CLIENT_FOLDERS "$dir/$client/CMakeLists.txt")
    for f in $folders; do
      rank=$((rank + 1))
      ranks+="$client $f $rank"$'\n'
    done
  done
  (cd "$dir" && for client in $order; do
     [ -d "$client" ] || continue
     grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
       '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$client" || true
   done) | { grep -vE '^[^/:]+/([^:]*/)?(tests|bench)/' || true; } | sort |
  awk -v ranks="$ranks" -v recorder="$(echo $folders_recorder)" '
    BEGIN {
      n = split(ranks, r, "\n")
      for (i = 1; i <= n; i++) {
        if (split(r[i], w, " ") != 3) continue
        rank[w[1] "/" w[2]] = w[3]; top[w[1]] = 1
      }
      m = split(recorder, v, " ")
      for (i = 1; i <= m; i++) lib[v[i]] = 1
    }
    # The rank of a path: its client folder, or the client itself for a file
    # directly in it (Chimer) or in a folder of no list.
    function rank_of(c, f) { return ((c "/" f) in rank) ? rank[c "/" f] : rank[c "/-"] }
    {
      # <client>/<folder>/...:<line>:#include "<target>/..."
      file = $0; split(file, parts, ":"); path = parts[1]; line = parts[2]
      split(path, p, "/"); from = p[1]; sub_from = p[2]
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
      split(inc, q, "/"); to = q[1]
      if (to in lib) {
        if (to != "base" && to != "formats") {
          printf "%s:%s: client %s includes recorder folder %s\n", path, line, from, inc
          bad = 1
        }
        next
      }
      if (!(to in top)) next
      if (rank_of(to, q[2]) > rank_of(from, sub_from)) {
        label = ((from "/" sub_from) in rank) ? from "/" sub_from : from
        printf "%s:%s: %s includes %s, listed after it\n", path, line, label, inc
        bad = 1
      }
    }
    END { exit bad }
  '
}
if [ -n "$clients" ]; then
  folders_recorder=$folders
  client_failed=0
  check_client_layers "$clients" || client_failed=1
  # The recorder check below ends the script; a client failure fails it too.
  trap 'rc=$?; if [ $rc -eq 0 ] && [ $client_failed -ne 0 ]; then rc=1; fi; exit $rc' EXIT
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
