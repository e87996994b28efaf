#!/usr/bin/env python3
"""Changes one request text of a family driver at a time, rebuilds the
family tests and runs them: each change must make them fail. The source is
restored after each row, also when interrupted.

Rows of requests.txt: family | path | source file (under vigil/src/IPCamNAS)
| text as in the source | changed text | test filter (gtest). Prints a table
of the rows and the outcome; exits 1 when a change passed the tests.

Usage: run-request-mutations.py <build folder> [family ...]
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "..", "..", "src", "IPCamNAS"))
TARGET = "IPCamNAS_tests"
ENV = dict(os.environ,
           ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1",
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
           VIGIL_ASSERT_RATE_MS="0")
CPUS = ["taskset", "-c", "2-14"]


def rows(only):
    with open(os.path.join(HERE, "requests.txt")) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cells = [c.strip() for c in line.split("|")]
            if len(cells) != 6:
                sys.exit("bad row: " + line)
            if not only or cells[0] in only:
                yield cells


def build(build_dir):
    return subprocess.run(CPUS + ["ninja", "-C", build_dir, "-j4", TARGET], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def tests_fail(build_dir, test_filter):
    program = os.path.join(build_dir, "vigil", "tests", TARGET)
    r = subprocess.run(CPUS + [program, "--gtest_filter=" + test_filter], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV, timeout=900)
    return r.returncode != 0


def main():
    # Anything but a build folder would change every row's source only to
    # report each build failed.
    if len(sys.argv) < 2 or not os.path.isfile(os.path.join(sys.argv[1], "build.ninja")):
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    table = []
    caught_all = True
    for family, path, source, text, changed, test_filter in rows(set(sys.argv[2:])):
        file_name = os.path.join(SRC, source)
        with open(file_name) as f:
            original = f.read()
        if original.count(text) != 1 or len(text) != len(changed) or \
                sum(a != b for a, b in zip(text, changed)) != 1:
            table.append((family, path, changed, "row error: text not once in the source or not one character"))
            caught_all = False
            continue
        try:
            with open(file_name, "w") as f:
                f.write(original.replace(text, changed))
            if not build(build_dir):
                outcome = "build failed"
                caught_all = False
            else:
                failed = tests_fail(build_dir, test_filter)
                outcome = "yes" if failed else "NO"
                caught_all = caught_all and failed
        finally:
            with open(file_name, "w") as f:
                f.write(original)
        table.append((family, path, changed, outcome))
        print("%s | %s | %s | %s" % table[-1], flush=True)
    build(build_dir)
    print("\n| family | path | mutated text | tests failed |\n|---|---|---|---|")
    for row in table:
        print("| %s | %s | `%s` | %s |" % row)
    return 0 if caught_all else 1


if __name__ == "__main__":
    sys.exit(main())
