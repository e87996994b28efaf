#!/usr/bin/env bash
# Installs the Debian packages the project needs and that are missing.
#   install-deps.sh build   packages to build the recorder
#   install-deps.sh run     those plus what the run command's test camera needs
#   install-deps.sh test    all those plus the tools and peers the tests use
# Package lists live in scripts/deps: build-*.txt, run-*.txt and test-*.txt,
# one name a line.
#
# Another installation (unattended upgrades, a second terminal) may hold the
# package manager's locks: the script then waits for them, saying so, up to
# VIGIL_APT_LOCK_WAIT seconds (default 600), and fails with the lock's name
# when they stay held. VIGIL_APT_LOCKS lists the lock files to wait for.
#
# Daemons installed only as test peers (scripts/deps/peer-services.txt: a
# package, then its services) are not started by their installation and are
# left disabled at boot: the tests start their own instances. The list can
# be another file through VIGIL_PEER_SERVICES; VIGIL_POLICY_RC_D names the
# policy file that holds their start back during the installation.
set -euo pipefail
mode=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
locks=${VIGIL_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}
lock_wait=${VIGIL_APT_LOCK_WAIT:-600}
peer_list=${VIGIL_PEER_SERVICES:-$here/deps/peer-services.txt}
policy=${VIGIL_POLICY_RC_D:-/usr/sbin/policy-rc.d}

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

# The process holding a lock on file (fcntl or flock, as /proc/locks lists
# them by device and inode); nothing when the file is free or missing.
lock_holder() {
  local file=$1 dev ino major minor
  [ -e "$file" ] && [ -r /proc/locks ] || return 0
  read -r dev ino < <(stat -L -c '%d %i' "$file") || return 0
  major=$(((dev >> 8) & 0xfff | ((dev >> 32) & ~0xfff)))
  minor=$(((dev & 0xff) | ((dev >> 12) & ~0xff)))
  awk -v id="$(printf '%02x:%02x:%s' "$major" "$minor" "$ino")" '
    { for (i = 2; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks
}

# Waits until no lock is held; lock_wait seconds at most over all calls.
waited=0
wait_for_locks() {
  local file holder said=""
  while :; do
    holder=""
    for file in $locks; do
      holder=$(lock_holder "$file")
      [ -n "$holder" ] && break
    done
    [ -z "$holder" ] && return 0
    if [ -z "$said" ]; then
      echo "install-deps: another package installation (process $holder) holds $file;" \
        "waiting up to $lock_wait s for it to end" >&2
      said=1
    fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "install-deps: $file is still held by process $holder after $lock_wait s;" \
        "let that installation finish (or end it), then run this again" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

# The services of the test peers about to be installed.
peers=()
if [ -f "$peer_list" ]; then
  for pkg in "${missing[@]}"; do
    while read -r name services; do
      [ "$name" = "$pkg" ] && peers+=($services)
    done < <(sed -e 's/#.*//' "$peer_list")
  done
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

wait_for_locks
$sudo apt-get -o DPkg::Lock::Timeout=$((lock_wait - waited)) update -q
wait_for_locks

# Holds back the start of the peers' services while they are installed; a
# policy file already in place (a container's) is left as it is.
own_policy=""
if [ ${#peers[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  own_policy=$policy
  trap '$sudo rm -f "$own_policy"' EXIT
  trap 'exit 130' INT TERM
  $sudo tee "$policy" >/dev/null <<EOF
#!/bin/sh
# Written by vigil's install-deps.sh for the time of one installation.
while [ \$# -gt 0 ] && [ "\${1#--}" != "\$1" ]; do shift; done
case "\$1" in
  $(IFS='|'; echo "${peers[*]}")) exit 101 ;;
esac
exit 0
EOF
  $sudo chmod 755 "$policy"
fi

$sudo apt-get -o DPkg::Lock::Timeout=$((lock_wait - waited)) install -y -q \
  --no-install-recommends "${missing[@]}"

if [ -n "$own_policy" ]; then
  $sudo rm -f "$own_policy"
  trap - EXIT
fi
if [ ${#peers[@]} -gt 0 ]; then
  for svc in "${peers[@]}"; do
    if [ -d /run/systemd/system ]; then
      $sudo systemctl disable --now "$svc" >/dev/null 2>&1 || true
    else
      # No systemd running (a container, another init): stop what an init
      # script may have started and take it out of the boot sequence.
      if [ -x "/etc/init.d/$svc" ]; then $sudo "/etc/init.d/$svc" stop >/dev/null 2>&1 || true; fi
      if command -v systemctl >/dev/null; then
        $sudo systemctl disable "$svc" >/dev/null 2>&1 || true
      elif command -v update-rc.d >/dev/null; then
        $sudo update-rc.d "$svc" disable >/dev/null 2>&1 || true
      fi
    fi
  done
  echo "install-deps: test peers left off (not running, not started at boot): ${peers[*]}"
fi
