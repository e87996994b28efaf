#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, which compiles it in little more than
# half GCC's time) and runs every test, then builds the same suite with
# ThreadSanitizer (GCC) in a build of its own and runs it again. Any report
# fails the run; vigil/tests/tsan.supp lists the few reports of test code
# that are accepted, each with its reason.
#
# Every test runs once under each: under AddressSanitizer each test program
# runs whole, all its tests in one process as a developer runs it (so a test
# that leaves state behind for the next fails there), with the tests that are
# not test programs; under ThreadSanitizer each test runs alone, as ctest
# runs it.
#
# Arguments go to both ctest runs (e.g. -R MessageQueue); with arguments each
# chosen test runs alone under both. VIGIL_TEST_TSAN=0
# skips the ThreadSanitizer run. VIGIL_TEST_PRUNE=1 removes each build folder
# once its tests have passed (CI: two sanitizer builds of some 13 GB each
# need not lie on the disk at once). A test that fails is run once more before it
# counts: some tests bound real time, and CI shares its cores; the output still
# shows the first failure, and each pass ends by naming every test that
# passed only on its repeat (also kept in build/retries.txt, which .ci/run
# prints again last). Such a test is a fault to mend, not noise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh test
# The libraries are used in one direction only; a wrong include fails here,
# before anything is built.
bash scripts/check-layers.sh

jobs=$(nproc)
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
# clang for a new AddressSanitizer build folder (an existing one keeps its
# compiler).
asan_compiler() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v clang++-14 >/dev/null; then
    echo "-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14"
  fi
}
build=${VIGIL_TEST_BUILD_DIR:-build/test}
cmake $(generator "$build") $(asan_compiler "$build") -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" \
  -DVIGIL_SANITIZE=ON -DVIGIL_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The retries of each pass, kept outside the build folders (pruned).
retries=${VIGIL_TEST_RETRIES:-$top/build/retries.txt}
mkdir -p "$(dirname "$retries")"
: >"$retries"
# run_pass NAME FOLDER CTEST-ARGS...: ctest with one repeat of a failure;
# then the tests that failed first and passed on their repeat, and the pass's
# counts, are appended to $retries and printed.
run_pass() {
  local name=$1 dir=$2 log status
  shift 2
  log=$(mktemp)
  rm -rf "$dir/whole"
  set +e
  (cd "$dir" && ctest --output-on-failure --repeat until-pass:2 -j "$test_jobs" "$@") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  # "Test #12: Name ....***Failed" for a try that failed, "   Passed" for one
  # that passed; a name with both passed on its repeat.
  local repeated
  repeated=$(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) [ .]*(\*\*\*|Passed)(.*)$/\1 \2/p' "$log" |
    awk '$2 == "***" { failed[$1] = 1; next } $1 in failed && !($1 in shown) { print $1; shown[$1] = 1 }')
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  {
    if [ -n "$repeated" ]; then
      echo "$name: passed only on their repeat:"
      sed 's/^/  /' <<<"$repeated"
    else
      echo "$name: no test needed its repeat"
    fi
    if [ -d "$dir/whole" ]; then
      whole_count "$name" "$dir/whole" "$log"
    elif [ -n "$summary" ]; then
      echo "$name: $summary"
    fi
  } | tee -a "$retries"
  rm -f "$log"
  return "$status"
}

# whole_count NAME FOLDER LOG: ctest's count line with the whole programs
# counted by their tests (gtest's reports, of each program's last try), and
# the tests that failed in a try of a whole program (from the log).
whole_count() {
  python3 - "$@" <<'PY'
import json, pathlib, re, sys
name, folder, log = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
text = log.read_text(errors="replace")
entries = failed_entries = 0
m = re.findall(r"^\d+% tests passed, (\d+) tests failed out of (\d+)", text, re.M)
if m:
    failed_entries, entries = map(int, m[-1])
# ctest's closing list: "  123 - Name (Failed)"; the whole programs' own
# tests are counted from their reports instead.
closing = text.split("The following tests FAILED:")[-1] if "The following tests FAILED:" in text else ""
failed_wholes = set(re.findall(r"^\s+\d+ - (\S+)_whole ", closing, re.M))
wholes = set(re.findall(r"Test +#\d+: (\S+)_whole ", text))
tests = entries - len(wholes)
failed = failed_entries - len(failed_wholes)
programs = 0
for report in sorted(folder.glob("*.json")):
    data = json.loads(report.read_text())
    programs += 1
    tests += data.get("tests", 0) - data.get("disabled", 0)
    failed += data.get("failures", 0) + data.get("errors", 0)
# A program that ended before its report: one failure at least.
for program in failed_wholes:
    if not (folder / f"{program}.json").exists():
        tests += 1
        failed += 1
passed = 100 * (tests - failed) // tests if tests else 0
print(f"{name}: {passed}% tests passed, {failed} tests failed out of {tests} "
      f"(the tests of {programs} programs run whole counted one by one)")
names = sorted(set(n for n in re.findall(r"^\[  FAILED  \] ([A-Za-z_][^ ,\n]*)", text, re.M)))
if names:
    print(f"{name}: failed in a try of a whole program:")
    for n in names:
        print(f"  {n}")
PY
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Without arguments: the whole programs (named ..._whole) and the tests that
# are not test programs, the names without a dot; a test program's own
# tests are named Suite.Test.
if [ $# -eq 0 ]; then
  run_pass "ASan+UBSan" "$build" -E '[.]'
else
  run_pass "ASan+UBSan" "$build" -LE whole "$@"
fi
prune() {
  if [ "${VIGIL_TEST_PRUNE:-0}" = "1" ]; then
    rm -rf "$1"
  fi
}
prune "$build"

if [ "${VIGIL_TEST_TSAN:-1}" = "0" ]; then
  exit 0
fi
tsan=${VIGIL_TEST_TSAN_BUILD_DIR:-build/tsan}
cmake $(generator "$tsan") -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" -DVIGIL_SANITIZE=thread \
  -DVIGIL_TESTS=ON -DVIGIL_BENCH=OFF >/dev/null
cmake --build "$tsan" -j "$jobs"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/vigil/tests/tsan.supp}
run_pass "ThreadSanitizer" "$tsan" -LE whole "$@"
prune "$tsan"
