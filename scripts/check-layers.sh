#!/usr/bin/env bash
# The recorder's libraries are used in one direction: a folder of vigil/src
# may include only its own headers and those of folders listed before it in
# VIGIL_FOLDERS (vigil/src/CMakeLists.txt). A camera family may include only
# itself and the shared kit (IPCamNAS/CamKit); only daemon names a family
# (includes its headers or links its library). Only the platform layers
# (vigil/src/base, clientkit/platform) include the OS headers they wrap.
# The viewing clients (see "Client folders" below) are checked too. Prints
# every include or link that breaks that, as file:line, and fails when there
# is one.
#
# Usage: check-layers.sh [SOURCE_DIR [REPO_DIR]]
#   SOURCE_DIR: the recorder's sources (default vigil/src of this checkout)
#   REPO_DIR: the checkout whose product folders the OS-header and client
#   rules read (default this checkout when no SOURCE_DIR is given; none
#   otherwise)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/vigil/src}
if [ $# -eq 0 ]; then repo=$top; else repo=${2:-}; fi

folders=$(sed -n '/^set(VIGIL_FOLDERS/,/)/p' "$src/CMakeLists.txt" |
          sed 's/set(VIGIL_FOLDERS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
if [ -z "$folders" ]; then
  echo "check-layers: no VIGIL_FOLDERS in $src/CMakeLists.txt" >&2
  exit 2
fi

status=0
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
' || status=1

# ---- Camera families: only daemon names one -------------------------------
# The web commands and the camera search reach a family through the
# registry's lookup (core/IPCamFamilyLookup.h); daemon includes and links the
# families and installs their rows. The families themselves and their kit
# are IPCamNAS's own business (the rule above).
check_family_names() {
  local families
  families=$(cd "$src" && find IPCamNAS -mindepth 1 -maxdepth 1 -type d ! -name CamKit -printf '%f\n' 2>/dev/null | sort)
  [ -n "$families" ] || return 0
  local bad=0
  # Includes of a family's headers.
  (grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"IPCamNAS/[A-Za-z0-9_]+/' . || true) | sort |
    awk '
      {
        file = $0; sub(/^\.\//, "", file)
        split(file, parts, ":"); path = parts[1]; line = parts[2]
        split(path, p, "/"); from = p[1]
        inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
        split(inc, q, "/")
        if (from == "daemon" || from == "IPCamNAS" || q[2] == "CamKit") next
        printf "%s:%s: %s names camera family %s (include %s)\n", path, line, from, q[2], inc
        bad = 1
      }
      END { exit bad }
    ' || bad=1
  # Links of a family's library, in a folder's CMakeLists.txt.
  local cm
  for cm in */CMakeLists.txt; do
    [ -f "$cm" ] || continue
    case $cm in daemon/* | IPCamNAS/*) continue ;; esac
    awk -v families="$(echo $families)" -v path="$cm" '
      BEGIN { n = split(families, f, " "); for (i = 1; i <= n; i++) family[f[i]] = 1 }
      {
        text = $0; sub(/#.*/, "", text)
        if (text ~ /(vigil_library|target_link_libraries)[[:space:]]*\(/) { inlink = 1; sub(/^[^(]*\(/, "", text) }
        if (!inlink) next
        done = text ~ /\)/
        sub(/\).*/, "", text)
        m = split(text, w, /[[:space:]]+/)
        for (i = 1; i <= m; i++) {
          if (w[i] in family) {
            printf "%s:%d: %s links camera family %s\n", path, FNR, substr(path, 1, index(path, "/") - 1), w[i]
            bad = 1
          }
        }
        if (done) inlink = 0
      }
      END { exit bad }
    ' "$cm" || bad=1
  done
  return $bad
}
check_family_names || status=1

# ---- OS headers: only in the platform layers -------------------------------
# The headers vigil/src/base and clientkit/platform wrap (threads, sockets,
# polling, file control). The product folders are the recorder's sources and
# the clients'; their tests and benchmarks drive real peers with the calls
# themselves, and mfgsvr is a program of its own that keeps to the C
# library on its board.
os_headers='pthread\.h|sys/socket\.h|poll\.h|sys/poll\.h|fcntl\.h|sys/epoll\.h'
platform_layers='vigil/src/base clientkit/platform'
product_folders='vigil/src Vistel Replon Chimer clientkit'
check_os_headers() {
  [ -n "$repo" ] || return 0
  local dirs=() d
  for d in $product_folders; do [ -d "$repo/$d" ] && dirs+=("$d"); done
  [ ${#dirs[@]} -gt 0 ] || return 0
  (cd "$repo" && grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($os_headers)>" "${dirs[@]}" || true) | sort |
    awk -v layers="$platform_layers" '
      BEGIN { n = split(layers, l, " ") }
      {
        split($0, parts, ":"); path = parts[1]; line = parts[2]
        for (i = 1; i <= n; i++) if (index(path, l[i] "/") == 1) next
        if (path ~ /(^|\/)(tests|bench)\//) next
        inc = $0; sub(/^[^<]*</, "", inc); sub(/>.*$/, "", inc)
        printf "%s:%s: includes <%s>, which only the platform layer may\n", path, line, inc
        bad = 1
      }
      END { exit bad }
    '
}
check_os_headers || status=1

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
  [ -f "$dir/clientkit/ClientBuild.cmake" ] || return 0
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
if [ -n "$repo" ]; then
  folders_recorder=$folders
  check_client_layers "$repo" || status=1
fi

exit $status
