#!/usr/bin/env bash
# Every product header compiles alone: a file that includes only it builds,
# with the flags of the library it belongs to, so each header includes what
# it uses (the batched build would hide a missing include behind the file
# batched before it). Syntax only, several at a time. Prints each header
# that fails with the compiler's first lines, and fails when there is one.
#
# Usage: check-headers.sh BUILD_DIR [JOBS]
#   BUILD_DIR: a configured folder (its compile_commands.json is read; Qt's
#   generated files are used where a header includes them)
#   JOBS: headers at a time (default the machine's cores)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-headers.sh BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
cd "$top"
python3 - "$top" "$build" "$jobs" <<'PY'
import concurrent.futures, json, os, pathlib, re, shlex, subprocess, sys
top, build, jobs = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), int(sys.argv[3])
listed = subprocess.run(["git", "ls-files", "*.h"], cwd=top, capture_output=True, text=True)
# Outside a git checkout (an unpacked copy): the headers of the tree, build folders left out.
names = listed.stdout.split() if listed.returncode == 0 else [
    str(p.relative_to(top)) for p in top.rglob("*.h") if not re.match(r"(build|run)/", str(p.relative_to(top)))]
headers = sorted(h for h in names if not re.search(r"(^|/)(tests|bench|fuzz|sandbox)/", h))

# Each source file's compile command; a batch's sources share the batch's.
commands = {}
for entry in json.loads((build / "compile_commands.json").read_text()):
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    source = pathlib.Path(entry["file"])
    sources = [source]
    if "/Unity/unity_" in str(source):
        sources = [pathlib.Path(p) for p in re.findall(r'^#include "([^"]+)"', source.read_text(), re.M)]
    for s in sources:
        commands.setdefault(s.resolve(), (entry["directory"], args))

by_folder = {}
for s, command in sorted(commands.items()):
    by_folder.setdefault(s.parent, command)

def flags(args):
    # The compiler and its options, without the source, the output and the
    # precompiled header (which would include what a header forgot).
    out, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a == "-include" or a == "-Xclang":
            nxt = args[i + 1] if i + 1 < len(args) else ""
            if a == "-include" or nxt in ("-include-pch", "-include") or "cmake_pch" in nxt:
                skip = True
                continue
        if "cmake_pch" in a or a in ("-MD", "-MMD", "-Winvalid-pch") or a.startswith("-fpch"):
            continue
        out.append(a)
    return out

def command_for(header):
    path = (top / header).resolve()
    own = path.with_suffix(".cpp")
    if own in commands:
        return commands[own]
    folder = path.parent
    while folder != top and folder != folder.parent:
        if folder in by_folder:
            return by_folder[folder]
        folder = folder.parent
    return None

def check(header):
    found = command_for(header)
    if found is None:
        return header, "no compile command of its folder or above"
    directory, args = found
    cmd = flags(args) + ["-fsyntax-only", "-w", "-x", "c++", "-"]
    r = subprocess.run(cmd, cwd=directory, input=f'#include "{(top / header).resolve()}"\n',
                       capture_output=True, text=True)
    return header, None if r.returncode == 0 else "\n".join(r.stderr.splitlines()[:8])

failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for header, error in pool.map(check, headers):
        if error:
            failed += 1
            print(f"{header}: does not compile alone\n{error}\n")
print(f"check-headers: {len(headers)} headers, {failed} failed")
sys.exit(1 if failed else 0)
PY
