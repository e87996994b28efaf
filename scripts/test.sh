#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, which compiles it in little more than
# half GCC's time) and runs every test, then builds the same suite with
# ThreadSanitizer (clang too) in a build of its own and runs it again. Any report
# fails the run; vigil/tests/tsan.supp lists the few reports accepted (of
# test code, or of a library's own waits it cannot see), each with its reason.
#
# Every test runs once under each: under AddressSanitizer each test program
# runs whole, all its tests in one process as a developer runs it (so a test
# that leaves state behind for the next fails there; the few longest run in
# two or three such processes of whole suites, cmake/WholeRunCosts.cmake),
# with the tests that are not test programs; under ThreadSanitizer each test
# runs alone, as ctest runs it.
#
# Arguments go to both ctest runs (e.g. -R MessageQueue); with arguments each
# chosen test runs alone under both. VIGIL_JOBS sets how many compiles run
# at once (default: every core). VIGIL_TEST_TSAN=0
# skips the ThreadSanitizer run. VIGIL_TEST_PRUNE=1 removes each build folder
# once its tests have passed (CI: two sanitizer builds of some 13 GB each
# need not lie on the disk at once). A test that fails is run once more before it
# counts, on its own (a whole program's failed tests one by one, not the
# program again): some tests bound real time, and CI shares its cores; the
# output still shows the first failure, and each pass ends by naming every
# test that passed only on its repeat (also kept in build/retries.txt, which
# .ci/run prints again last). Such a test is a fault to mend, not noise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh test
# The libraries are used in one direction only; a wrong include fails here,
# before anything is built.
bash scripts/check-layers.sh
# The layout .clang-format gives; scripts/check-format.sh --fix applies it.
bash scripts/check-format.sh

# Compiles at a time: every core unless VIGIL_JOBS says how many.
jobs=${VIGIL_JOBS:-$(nproc)}
# Most tests spend their time waiting on peers and clocks: on a small machine
# eight at a time finish sooner than one per core, and still pass.
test_jobs=${VIGIL_TEST_JOBS:-$(( jobs < 8 ? 8 : jobs ))}
# Object files are shared by every checkout of the project on this machine
# (paths taken relative to the checkout); debug info then names no folder.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# Ninja for a new build folder (an existing one keeps its generator); line
# tables are all the sanitizers' stack traces need, and much less to compile
# and link than full debug information.
generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    echo "-GNinja"
  fi
}
debug_flags=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
# clang for a new sanitizer build folder (an existing one keeps its
# compiler).
clang_compiler() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v clang++-14 >/dev/null; then
    echo "-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14"
  fi
}
# stamp WHAT: the time of day a step starts or ends, for where a run's
# minutes went.
stamp() {
  echo "test.sh: $(date -u +%T) $*"
}
build=${VIGIL_TEST_BUILD_DIR:-build/test}
stamp "ASan+UBSan build"
cmake $(generator "$build") $(clang_compiler "$build") -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" \
  -DVIGIL_SANITIZE=ON -DVIGIL_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The retries of each pass, kept outside the build folders (pruned).
retries=${VIGIL_TEST_RETRIES:-$top/build/retries.txt}
mkdir -p "$(dirname "$retries")"
: >"$retries"
# run_pass NAME FOLDER CTEST-ARGS...: ctest, then one repeat of each test
# that failed: a whole program's failed tests are repeated one by one, not
# the whole program (one that ended before its report is repeated whole).
# The tests that failed first and passed on their repeat, and the pass's
# counts, are appended to $retries and printed.
run_pass() {
  local name=$1 dir=$2 first again status
  shift 2
  first=$(mktemp)
  again=$(mktemp)
  rm -rf "$dir/whole"
  set +e
  (cd "$dir" && ctest --output-on-failure -j "$test_jobs" "$@") 2>&1 | tee "$first"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    local pattern
    pattern=$(repeat_pattern "$dir/whole" "$first")
    if [ -n "$pattern" ]; then
      echo "$name: repeating what failed: $pattern"
      set +e
      (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$test_jobs" -R "$pattern") 2>&1 | tee "$again"
      status=${PIPESTATUS[0]}
      set -e
    fi
  fi
  # The count decides too: a test that failed and was not repeated fails the pass.
  set +e
  pass_summary "$name" "$dir/whole" "$first" "$again" | tee -a "$retries"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  set -e
  rm -f "$first" "$again"
  return "$status"
}

# repeat_pattern FOLDER LOG: the ctest names to repeat, as one anchored
# pattern: each failed test, a whole program's failed tests by their own
# names (from its report), a whole program without a report whole.
repeat_pattern() {
  python3 - "$@" <<'PY'
import json, pathlib, re, sys
folder, log = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
text = log.read_text(errors="replace")
closing = text.split("The following tests FAILED:")[-1] if "The following tests FAILED:" in text else ""
names = []
for entry in re.findall(r"^\s+\d+ - (\S+) \(", closing, re.M):
    report = folder / (entry[:-len("_whole")] + ".json") if entry.endswith("_whole") else None
    if report is None or not report.exists():
        names.append(entry)
        continue
    data = json.loads(report.read_text())
    failed = [f"{suite['name']}.{test['name']}"
              for suite in data.get("testsuites", []) for test in suite.get("testsuite", [])
              if test.get("failures")]
    # A report that names no failed test (the program failed after its
    # tests, a leak for one): the program again, whole.
    names.extend(failed or [entry])
# A parameterised test's ctest name goes on with "  # GetParam() = ...".
if names:
    print("^(" + "|".join(re.escape(n) for n in names) + ")( |$)")
PY
}

# pass_summary NAME FOLDER FIRST AGAIN: the tests that passed only on their
# repeat, and the count: whole programs counted by their tests (gtest's
# reports), each repeated test by its repeat; the tests that failed in a try
# of a whole program.
pass_summary() {
  python3 - "$@" <<'PY'
import json, pathlib, re, sys
name, folder = sys.argv[1], pathlib.Path(sys.argv[2])
first = pathlib.Path(sys.argv[3]).read_text(errors="replace")
again = pathlib.Path(sys.argv[4]).read_text(errors="replace")
count = re.compile(r"^\d+% tests passed, (\d+) tests failed out of (\d+)", re.M)
def failed_entries(text):
    closing = text.split("The following tests FAILED:")[-1] if "The following tests FAILED:" in text else ""
    return set(re.findall(r"^\s+\d+ - (\S+) \(", closing, re.M))
def ran(text):
    return set(re.findall(r"Test +#\d+: (\S+) ", text))
repeated = ran(again)
still = failed_entries(again)
if repeated:
    print(f"{name}: passed only on their repeat:")
    for n in sorted(repeated - still) or ["(none)"]:
        print(f"  {n}")
else:
    print(f"{name}: no test needed its repeat")
m = count.findall(first)
entries = int(m[-1][1]) if m else 0
wholes = set(n for n in ran(first) if n.endswith("_whole"))
def failed_at_last(test):
    # A failed test counts unless its repeat passed.
    return test not in repeated or test in still
tests = entries - len(wholes)
failed = sum(failed_at_last(n) for n in failed_entries(first) - wholes)
reports = sorted(folder.glob("*.json")) if folder.is_dir() else []
for report in reports:
    data = json.loads(report.read_text())
    tests += data.get("tests", 0) - data.get("disabled", 0)
    program = report.stem + "_whole"
    if program in repeated:
        # Repeated whole: the report is the repeat's.
        failed += (data.get("failures", 0) + data.get("errors", 0)) or int(program in still)
        continue
    for suite in data.get("testsuites", []):
        for test in suite.get("testsuite", []):
            if test.get("failures"):
                failed += failed_at_last(f"{suite['name']}.{test['name']}")
# A program without a report (it ended before writing it): one test, failed
# unless its repeat passed.
for program in wholes & failed_entries(first):
    if not (folder / f"{program[:-len('_whole')]}.json").exists():
        tests += 1
        failed += failed_at_last(program)
if wholes:
    passed = 100 * (tests - failed) // tests if tests else 0
    print(f"{name}: {passed}% tests passed, {failed} tests failed out of {tests} "
          f"(the tests of {len(reports)} programs run whole counted one by one)")
else:
    passed = 100 * (entries - failed) // entries if entries else 0
    print(f"{name}: {passed}% tests passed, {failed} tests failed out of {entries}")
names = sorted(set(re.findall(r"^\[  FAILED  \] ([A-Za-z_][^ ,\n]*)", first + again, re.M)))
if names:
    print(f"{name}: failed in a try of a whole program:" if wholes else f"{name}: failed in their first try:")
    for n in names:
        print(f"  {n}")
sys.exit(1 if failed else 0)
PY
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Without arguments: the whole programs (named ..._whole) and the tests that
# are not test programs, the names without a dot; a test program's own
# tests are named Suite.Test.
headers=
# finish_headers: waits for the header check and prints its verdict (every
# failure whole); then the AddressSanitizer build may go.
finish_headers() {
  [ -n "$headers" ] || return 0
  local status=0
  if wait "$headers"; then
    tail -n 1 "$headers_log"
  else
    cat "$headers_log"
    status=1
  fi
  rm -f "$headers_log"
  headers=
  prune "$build"
  return "$status"
}
# prune FOLDER: with VIGIL_TEST_PRUNE=1 the folder goes once its tests have
# passed; while the header check still reads the AddressSanitizer build's
# commands and generated headers, only its objects, archives, precompiled
# headers and programs go (nearly all of its size).
prune() {
  [ "${VIGIL_TEST_PRUNE:-0}" = "1" ] || return 0
  if [ "$1" = "$build" ] && [ -n "$headers" ]; then
    find "$1" -type f \( -name '*.o' -o -name '*.a' -o -name '*.pch' -o -name '*.gch' \) -delete
    find "$1" -type f -perm -u+x -print0 |
      xargs -0 -r python3 -c 'import os, sys
for f in sys.argv[1:]:
    with open(f, "rb") as h:
        if h.read(4) == b"\x7fELF":
            os.remove(f)'
  else
    rm -rf "$1"
  fi
}
# The ThreadSanitizer build goes beside the AddressSanitizer pass at a low
# priority: it takes what the pass's tests leave of the cores (most at the
# pass's end, as its last programs wait on their clocks and peers) instead
# of starting after them, and the header check and the fuzz build, below it,
# move on into the second pass's idle time. Its output is printed after the
# pass.
tsan=${VIGIL_TEST_TSAN_BUILD_DIR:-build/tsan}
tsan_build=
tsan_log=
start_tsan_build() {
  [ "${VIGIL_TEST_TSAN:-1}" != "0" ] || return 0
  tsan_log=$(mktemp)
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    cmake $(generator "$tsan") $(clang_compiler "$tsan") -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" \
      -DVIGIL_SANITIZE=thread -DVIGIL_TESTS=ON -DVIGIL_BENCH=OFF >/dev/null
    cmake --build "$tsan" -j "$jobs"
    stamp "ThreadSanitizer build done"
  ) >"$tsan_log" 2>&1 &
  tsan_build=$!
}
# finish_tsan_build: waits for the ThreadSanitizer build and prints its output.
finish_tsan_build() {
  [ -n "$tsan_build" ] || return 0
  local status=0
  wait "$tsan_build" || status=$?
  cat "$tsan_log"
  rm -f "$tsan_log"
  tsan_build=
  return "$status"
}
if [ $# -eq 0 ]; then
  # Each product header compiled alone (the batched build hides a missing
  # include), beside the passes and the ThreadSanitizer build below even its
  # priority (an idle-class process), which it never holds up: the tests
  # mostly wait, and it takes the time they and the build leave. Its verdict
  # comes last.
  headers_log=$(mktemp)
  idle=()
  command -v chrt >/dev/null && idle=(chrt --idle 0)
  ("${idle[@]}" nice -n 19 bash scripts/check-headers.sh "$build" "$jobs" >"$headers_log" 2>&1) &
  headers=$!
fi
start_tsan_build
stamp "ASan+UBSan pass"
asan_status=0
if [ $# -eq 0 ]; then
  run_pass "ASan+UBSan" "$build" -E '[.]' || asan_status=$?
else
  run_pass "ASan+UBSan" "$build" -LE whole "$@" || asan_status=$?
fi
if [ "$asan_status" -ne 0 ]; then
  finish_tsan_build || true
  finish_headers || true
  exit "$asan_status"
fi
prune "$build"

if [ "${VIGIL_TEST_TSAN:-1}" = "0" ]; then
  finish_headers
  exit 0
fi
finish_tsan_build
stamp "ThreadSanitizer pass"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/vigil/tests/tsan.supp}
# The longest tests first (ctest's cost data, unless this folder has its own
# from an earlier pass).
costs=$tsan/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  { sed -n '/^[^#]/s/^\(.*\) \([0-9]*\)$/\1 1 \2/p' cmake/AloneRunCosts.txt; echo "---"; } >"$costs"
fi
tsan_status=0
run_pass "ThreadSanitizer" "$tsan" -LE whole "$@" || tsan_status=$?
headers_status=0
finish_headers || headers_status=$?
[ "$tsan_status" -eq 0 ] || exit "$tsan_status"
[ "$headers_status" -eq 0 ] || exit "$headers_status"
prune "$tsan"
