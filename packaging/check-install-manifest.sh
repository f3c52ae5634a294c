#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-install-manifest.sh BUILD-DIR: installs the build into a temporary prefix and checks that
# install_manifest.txt names every file and link the install wrote (the databases that
# update-mime-database and update-desktop-database rebuild in the prefix aside), so that
# `xargs rm < install_manifest.txt` takes all of it away; then links libtolvex-sim.so in place
# of libtolvex.so, installs again and checks that the real library is back; last, removes what
# the manifest names, as README's uninstall does, and checks that nothing else is left.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
manifest=$build/install_manifest.txt
[ -f "$manifest" ] || fail "no install_manifest.txt"
# The rebuilt databases: share/mime/* except the package itself, and mimeinfo.cache.
written=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' |
  grep -Ev '^share/mime/[^p]|^share/mime/packages/.+[^l]$|^share/applications/mimeinfo\.cache$' |
  sort)
recorded=$(sed "s|^$prefix/||" "$manifest" | sort)
missing=$(comm -23 <(echo "$written") <(echo "$recorded"))
[ -z "$missing" ] || fail "written but not in install_manifest.txt: $missing"
extra=$(comm -13 <(echo "$written") <(echo "$recorded"))
[ -z "$extra" ] || fail "in install_manifest.txt but not written: $extra"
grep -qx 'lib/systemd/user/orvane-download.service' <<< "$recorded" ||
  fail "the service is not in install_manifest.txt"

program=$prefix/lib/orvane
ln -sf libtolvex-sim.so "$program/libtolvex.so"
cmake --install "$build" --prefix "$prefix" > /dev/null
[ ! -L "$program/libtolvex.so" ] || fail "the link in place of libtolvex.so was kept"
cmp -s "$program/libtolvex.so" "$program/libtolvex-sim.so" &&
  fail "libtolvex.so is the simulated library"
# README's uninstall: what is left are folders and the rebuilt databases.
xargs rm < "$manifest"
left=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' |
  grep -Ev '^share/mime/[^p]|^share/applications/mimeinfo\.cache$' || true)
[ -z "$left" ] || fail "xargs rm < install_manifest.txt leaves $left"
echo "install manifest: ok"
