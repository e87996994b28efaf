#!/usr/bin/env bash
# Every C and C++ file of the checkout as .clang-format lays it out; prints
# the files that are not and fails. With --fix, formats them in place.
#
# Usage: check-format.sh [--fix]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format-14 is not installed" >&2
  exit 2
fi
files() { git ls-files -z -- '*.c' '*.cpp' '*.h'; }
if [ "${1:-}" = "--fix" ]; then
  files | xargs -0 -r -P "$(nproc)" -n 50 "$format" -i
  exit 0
fi
bad=$(files | xargs -0 -r -P "$(nproc)" -n 50 "$format" --dry-run 2>&1 |
      sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(warning\|error\): code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "check-format: these files differ from .clang-format's layout (scripts/check-format.sh --fix):" >&2
  echo "$bad" >&2
  exit 1
fi
echo "check-format: $(files | tr -cd '\0' | wc -c) files laid out as .clang-format says"
