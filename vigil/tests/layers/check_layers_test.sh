#!/usr/bin/env bash
# The include-direction check on a small tree: it names each include of a
# folder listed later, and of one camera family by another, with its file
# and line, and passes a tree without them.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$(dirname "$tree/$1")"; printf '%b' "$2" > "$tree/$1"; }

put CMakeLists.txt 'set(VIGIL_FOLDERS\n  base core\n  IPCamNAS servers daemon)\n'
put base/a.h '#include "base/b.h"\n'
put core/c.cpp '#include <vector>\n#include "base/a.h"\n#include "core/c.h"\n'
put IPCamNAS/Vivo/v.cpp '#include "IPCamNAS/CamKit/k.h"\n#include "IPCamNAS/Vivo/v.h"\n#include "core/c.h"\n'
put servers/s.cpp '#include "servers/s.h"\n#include "IPCamNAS/CamKit/k.h"\n'
put daemon/d.cpp '#include "servers/s.h"\n#include "IPCamNAS/Vivo/v.h"\n'
if ! out=$(bash "$check" "$tree" 2>&1); then
  echo "a clean tree failed:"; echo "$out"; exit 1
fi

put core/c.cpp '#include <vector>\n#include "base/a.h"\n  #  include "servers/s.h"\n'
put IPCamNAS/Vivo/v.cpp '#include "IPCamNAS/CamKit/k.h"\n#include "IPCamNAS/Hunt/h.h"\n'
put base/a.h '#include "daemon/d.h"\n'
if out=$(bash "$check" "$tree" 2>&1); then
  echo "wrong includes passed:"; echo "$out"; exit 1
fi
want='IPCamNAS/Vivo/v.cpp:2: camera family Vivo includes IPCamNAS/Hunt/h.h
base/a.h:1: base includes daemon/d.h, listed after it
core/c.cpp:3: core includes servers/s.h, listed after it'
if [ "$out" != "$want" ]; then
  printf 'got:\n%s\nwanted:\n%s\n' "$out" "$want"; exit 1
fi
echo ok
