#!/usr/bin/env bash
# The family and OS-header rules of the layer check on a small checkout:
# only daemon includes or links a camera family, only the platform layers
# include the OS headers they wrap; each break named with its file and line,
# a tree without them passes.
set -euo pipefail
check=$1
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
put() { mkdir -p "$(dirname "$repo/$1")"; printf '%b' "$2" > "$repo/$1"; }

put vigil/src/CMakeLists.txt 'set(VIGIL_FOLDERS\n  base core IPCamNAS cgi daemon)\n'
put vigil/src/IPCamNAS/CamKit/k.h ''
put vigil/src/IPCamNAS/Vivo/v.h '#include "IPCamNAS/CamKit/k.h"\n'
put vigil/src/IPCamNAS/Hunt/h.h ''
put vigil/src/cgi/c.cpp '#include "IPCamNAS/CamKit/k.h"\n#include "core/lookup.h"\n#include <unistd.h>\n'
put vigil/src/cgi/CMakeLists.txt 'vigil_library(cgi core base)  # no Vivo here\n'
put vigil/src/daemon/d.cpp '#include "IPCamNAS/Vivo/v.h"\n#include "cgi/c.h"\n'
put vigil/src/daemon/CMakeLists.txt 'vigil_library(daemon cgi Vivo Hunt core base)\n'
put vigil/src/base/Sync.cpp '#include <pthread.h>\n#include <sys/epoll.h>\n'
put clientkit/platform/Wake.cpp '#include <fcntl.h>\n#include <poll.h>\n'
put clientkit/tests/net/Peer.h '#include <sys/socket.h>\n'
put Vistel/bench/rig.cpp '#include <poll.h>\n'
put mfgsvr/mfg_net.cpp '#include <sys/socket.h>\n'
if ! out=$(bash "$check" "$repo/vigil/src" "$repo" 2>&1); then
  echo "a clean tree failed:"; echo "$out"; exit 1
fi

put vigil/src/cgi/c.cpp '#include "IPCamNAS/CamKit/k.h"\n#include "IPCamNAS/Vivo/v.h"\n'
put vigil/src/cgi/CMakeLists.txt 'vigil_library(cgi core\n  Hunt base)\ntarget_link_libraries(cgi PUBLIC Vivo)\n'
put vigil/src/cgi/Wait.cpp '#include <string>\n  #  include <sys/poll.h>\n'
put clientkit/platformx/Alarm.cpp '#include <pthread.h>\n'
put Replon/net/Peer.cpp '#include <fcntl.h>\n#include <sys/socket.h>\n'
if out=$(bash "$check" "$repo/vigil/src" "$repo" 2>&1); then
  echo "wrong includes passed:"; echo "$out"; exit 1
fi
want='cgi/c.cpp:2: cgi names camera family Vivo (include IPCamNAS/Vivo/v.h)
cgi/CMakeLists.txt:2: cgi links camera family Hunt
cgi/CMakeLists.txt:3: cgi links camera family Vivo
Replon/net/Peer.cpp:1: includes <fcntl.h>, which only the platform layer may
Replon/net/Peer.cpp:2: includes <sys/socket.h>, which only the platform layer may
clientkit/platformx/Alarm.cpp:1: includes <pthread.h>, which only the platform layer may
vigil/src/cgi/Wait.cpp:2: includes <sys/poll.h>, which only the platform layer may'
if [ "$out" != "$want" ]; then
  printf 'got:\n%s\nwanted:\n%s\n' "$out" "$want"; exit 1
fi

# Without a checkout to read, a source tree alone gets the include rules only.
if out=$(bash "$check" "$repo/vigil/src" 2>&1); then
  echo "wrong family includes passed:"; echo "$out"; exit 1
fi
case $out in *"platform layer"*) echo "the OS-header rule read no checkout:"; echo "$out"; exit 1 ;; esac
echo ok
