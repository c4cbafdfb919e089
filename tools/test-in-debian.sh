#!/usr/bin/env bash
# Runs the README's test command, tools/install-deps.sh --test && tools/test.sh,
# in a minimal tree of a Debian release, as a new user of that release would
# (run as root):
#   tools/test-in-debian.sh [--keep] [RELEASE [COMMAND...]]
# RELEASE is trixie by default (or bookworm, ...); COMMAND, run from the
# checkout's copy, is the test command by default.
#
# The release's minimal tree (debootstrap's minbase) is made once and kept in
# /var/cache/orvane/debian-RELEASE/base; each run works on a fresh copy of it,
# so each starts from a system that has nothing installed, and removes the
# copy afterwards (--keep leaves it, for a look inside, until removed by
# hand). The packages downloaded by a run are kept beside the base for the
# next. The copy gets the checkout's tracked files as they are in the working
# tree. Prints the test command's counts and exits with the command's status.
set -euo pipefail

keep=0
if [ "${1:-}" = --keep ]; then keep=1; shift; fi
release=${1:-trixie}
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=/var/cache/orvane/debian-$release
command=(bash -c 'tools/install-deps.sh --test && tools/test.sh')
[ "$#" -le 1 ] || command=("${@:2}")

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot and mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (tools/install-deps.sh --test)" >&2; exit 2; }

# The Debian archive and security archive this machine's apt uses, so that the
# tree reaches Debian through the same mirror; Debian's own hosts otherwise.
host_archive() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  apt-get indextargets --format '$(ORIGIN)|$(CODENAME)|$(RELEASE)|$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
    awk -F'|' -v suite="$codename$1" '$1 == "Debian" && ($2 == suite || $3 == suite) { print $4; exit }'
}
archive=$(host_archive '')
archive=${archive:-http://deb.debian.org/debian/}
security=$(host_archive -security)
security=${security:-http://deb.debian.org/debian-security/}

mkdir -p "$cache/archives"
exec 9>"$cache/lock"
flock 9  # one run at a time makes the base or moves packages in and out of the cache
if [ ! -x "$cache/base/bin/sh" ]; then
  echo "== making a minimal Debian $release tree from $archive"
  rm -rf --one-file-system "$cache/base.partial"
  debootstrap --variant=minbase "$release" "$cache/base.partial" "$archive"
  rm -f "$cache/base.partial"/var/cache/apt/archives/*.deb
  mv "$cache/base.partial" "$cache/base"
fi
# A run that was killed leaves its tree (named after its process): removed
# here unless it was kept on purpose.
for old in "$cache"/run.*; do
  if [ -d "$old" ] && [ ! -e "$old/.kept" ] && ! kill -0 "${old##*.}" 2>/dev/null; then
    rm -rf --one-file-system "$old"
  fi
done
tree=$cache/run.$$
mkdir "$tree"
cleanup() {
  if [ "$keep" -eq 1 ]; then touch "$tree/.kept"; echo "tree kept: $tree"; else rm -rf --one-file-system "$tree"; fi
}
trap cleanup EXIT
cp -a --reflink=auto "$cache/base/." "$tree/"
chmod 755 "$tree"
find "$cache/archives" -name '*.deb' -exec cp -l -f -t "$tree/var/cache/apt/archives/" {} +
flock -u 9

# The same Debian archive as the host's, with the release's updates and
# security fixes, as a new installation has them.
rm -f "$tree/etc/apt/sources.list"
cat >"$tree/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $archive
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
# Clients in the tree resolve names and trust certificates as the host's do:
# the certificates this machine adds to the system's are also kept when the
# tree's ca-certificates package rebuilds its bundle (npm failed with
# SELF_SIGNED_CERT_IN_CHAIN without them).
cp -L /etc/resolv.conf "$tree/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$tree/etc/hosts"
mkdir -p "$tree/etc/ssl/certs" "$tree/usr/local/share/ca-certificates"
cp -L /etc/ssl/certs/ca-certificates.crt "$tree/etc/ssl/certs/"
if [ -d /usr/local/share/ca-certificates ]; then
  cp -rL /usr/local/share/ca-certificates/. "$tree/usr/local/share/ca-certificates/"
fi
# Packages installed in the tree start no services: nothing would stop them.
printf '#!/bin/sh\nexit 101\n' >"$tree/usr/sbin/policy-rc.d"
chmod 755 "$tree/usr/sbin/policy-rc.d"

checkout=/srv/orvane-system
mkdir -p "$tree$checkout"
git -C "$repo" ls-files -z | tar -C "$repo" --null -T - --ignore-failed-read -cf - | tar -C "$tree$checkout" -xf -
echo "== Debian $release: $(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD || echo ' with local changes'), in $tree"

# WebKit's sandbox (bubblewrap) fails in a plain chroot ("bwrap: Failed to make
# / slave: Invalid argument"): it needs the root to be a mount point. The tree
# is entered through private mount and process namespaces, so its mounts go
# with the last process in it and no process of the run outlives it. apt's
# autoclean then drops the packages that the archive no longer has.
log=$(mktemp)
start=$(date +%s)
status=0
unshare --mount --pid --fork --propagation private bash -euc '
  tree=$1 checkout=$2; shift 2
  mount --bind "$tree" "$tree"
  mount -t proc proc "$tree/proc"
  mount --rbind /sys "$tree/sys"
  mount --rbind /dev "$tree/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$tree/dev/shm"
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$tree/run"
  mkdir -p "$tree/run/lock" "$tree/run/user"
  status=0
  chroot "$tree" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd \"\$0\" && exec \"\$@\"" "$checkout" "$@" || status=$?
  chroot "$tree" apt-get autoclean -qq >/dev/null 2>&1 || true
  exit "$status"
' enter "$tree" "$checkout" "${command[@]}" 2>&1 | tee "$log" || status=$?
seconds=$(( $(date +%s) - start ))

# Keeps the packages of this run for the next.
flock 9
find "$cache/archives" -name '*.deb' -delete
find "$tree/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -l -t "$cache/archives/" {} +
flock -u 9

version=$(cat "$tree/etc/debian_version")
echo "== Debian $release ($version): the command exited with $status after $(( seconds / 60 )) min $(( seconds % 60 )) s"
sed -n '/^== summary/,$p' "$log" | tail -n +2 | sed "s/^all: /$release: /"
rm -f "$log"
exit "$status"
