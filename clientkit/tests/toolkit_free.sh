#!/usr/bin/env bash
# The engine folders of the clients include no toolkit: no Qt header and no
# SDL header. The wave-out layer's SDL back-end is the one file allowed.
# Usage: toolkit_free.sh <checkout>
set -euo pipefail
cd "$1"
folders=(clientkit/platform clientkit/net clientkit/codec Vistel/live Vistel/model Replon/net Replon/engine)
allowed='^clientkit/platform/WaveOutSdl\.cpp:'
existing=()
for f in "${folders[@]}"; do [ -d "$f" ] && existing+=("$f"); done
hits=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"](Q[A-Z]|SDL|qt)' "${existing[@]}" --include='*.h' --include='*.cpp' | grep -vE "$allowed" || true)
if [ -n "$hits" ]; then
  echo "toolkit includes in engine folders:"
  echo "$hits"
  exit 1
fi
