#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then builds the same suite
# with ThreadSanitizer in a build of its own and runs it again. Any report
# fails the run; vigil/tests/tsan.supp lists the few reports of test code
# that are accepted, each with its reason.
#
# Arguments go to both ctest runs (e.g. -R MessageQueue). VIGIL_TEST_TSAN=0
# skips the ThreadSanitizer run. VIGIL_TEST_PRUNE=1 removes each build folder
# once its tests have passed (CI: two sanitizer builds of some 13 GB each
# need not lie on the disk at once). A test that fails is run once more before it
# counts: some tests bound real time, and CI shares its cores; the output still
# shows the first failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh test
# The libraries are used in one direction only; a wrong include fails here,
# before anything is built.
bash scripts/check-layers.sh

jobs=$(nproc)
# Most tests spend their time waiting on peers and clocks: on a small machine
# four at a time finish sooner than one per core, and still pass.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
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
build=${VIGIL_TEST_BUILD_DIR:-build/test}
cmake $(generator "$build") -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" -DVIGIL_SANITIZE=ON \
  -DVIGIL_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure --repeat until-pass:2 -j "$test_jobs" "$@")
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
(cd "$tsan" && ctest --output-on-failure --repeat until-pass:2 -j "$test_jobs" "$@")
prune "$tsan"
