#!/usr/bin/env bash
# Installs the Debian packages the project needs and that are missing.
#   install-deps.sh build   packages to build the recorder
#   install-deps.sh run     those plus what the run command's test camera needs
#   install-deps.sh test    all those plus the tools and peers the tests use
# Package lists live in scripts/deps: build-*.txt, run-*.txt and test-*.txt,
# one name a line.
set -euo pipefail
mode=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)

lists=("$here"/deps/build-*.txt)
if [ "$mode" = run ] || [ "$mode" = test ]; then
  lists+=("$here"/deps/run-*.txt)
fi
if [ "$mode" = test ]; then
  lists+=("$here"/deps/test-*.txt)
fi

wanted=$(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$pkg") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
