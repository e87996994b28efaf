#!/usr/bin/env bash
# The clients' include-direction check on a small tree: it names, with file
# and line, each include of a recorder folder other than base and formats,
# of a client listed later and of a later folder of the same client, and
# passes a tree without them (tests and benchmarks may include anything).
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() { mkdir -p "$(dirname "$tree/$1")"; printf '%b' "$2" > "$tree/$1"; }

put vigil/src/CMakeLists.txt 'set(VIGIL_FOLDERS\n  base formats core\n  servers daemon)\n'
put vigil/src/servers/s.cpp '#include "formats/DataSource.h"\n'
put clientkit/ClientBuild.cmake 'set(VIGIL_CLIENT_FOLDERS clientkit Chimer\n  Replon)\n'
put clientkit/CMakeLists.txt 'set(CLIENT_FOLDERS platform net)\n'
# A list on one line, then a line naming folders in parentheses: not part of it.
put Replon/CMakeLists.txt 'set(CLIENT_FOLDERS net app control)\nclient_library(replon_net net LINKS app)\n'
put clientkit/platform/p.cpp '#include <vector>\n#include "base/Types.h"\n#include "QtCore/QString"\n'
put clientkit/net/n.cpp '#include "clientkit/platform/p.h"\n#include "formats/ZyloHeader.h"\n#include "clientkit/net/n.h"\n'
put Chimer/s.cpp '#include "clientkit/platform/p.h"\n#include "Chimer/s.h"\n'
put Replon/net/n.cpp '#include "clientkit/net/n.h"\n#include "formats/DataSource.h"\n'
put Replon/app/a.cpp '#include "Replon/net/n.h"\n#include "Chimer/s.h"\n'
put Replon/control/c.cpp '#include "Replon/app/a.h"\n#include "Replon/net/n.h"\n'
put Replon/tests/net/t_test.cpp '#include "servers/QVPPServer.h"\n#include "Replon/control/c.h"\n'
put Replon/bench/b.cpp '#include "core/IPCamConstLite.h"\n'
if ! out=$(bash "$check" "$tree/vigil/src" "$tree" 2>&1); then
  echo "a clean tree failed:"; echo "$out"; exit 1
fi

put clientkit/platform/p.cpp '#include <vector>\n#include "Chimer/s.h"\n'
put Chimer/s.cpp '#include "clientkit/platform/p.h"\n#include "Replon/net/n.h"\n'
put Replon/net/n.cpp '#include "clientkit/net/n.h"\n#include "servers/DataSource.h"\n  #  include "core/ZyloHeader.h"\n'
put Replon/app/a.cpp '#include "Replon/net/n.h"\n#include "Replon/control/c.h"\n'
if out=$(bash "$check" "$tree/vigil/src" "$tree" 2>&1); then
  echo "wrong includes passed:"; echo "$out"; exit 1
fi
want='Chimer/s.cpp:2: Chimer includes Replon/net/n.h, listed after it
Replon/app/a.cpp:2: Replon/app includes Replon/control/c.h, listed after it
Replon/net/n.cpp:2: client Replon includes recorder folder servers/DataSource.h
Replon/net/n.cpp:3: client Replon includes recorder folder core/ZyloHeader.h
clientkit/platform/p.cpp:2: clientkit/platform includes Chimer/s.h, listed after it'
if [ "$out" != "$want" ]; then
  printf 'got:\n%s\nwanted:\n%s\n' "$out" "$want"; exit 1
fi
# Without a client directory only the recorder is checked.
if ! bash "$check" "$tree/vigil/src" >/dev/null 2>&1; then
  echo "the recorder check alone failed on a clean recorder tree"; exit 1
fi
echo ok
