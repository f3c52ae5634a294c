#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-desktop-integration.sh BUILD-DIR: installs the desktop part of a build into a temporary
# prefix and checks that the menu entry is valid, that .phd and .ped files are known as orvane's
# history types, and that both open in orvane with the file as its argument.
set -euo pipefail
build=$1
for tool in desktop-file-validate update-desktop-database update-mime-database; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/install-deps.sh tests" >&2; exit 1; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
share=$prefix/share
# The prefix is where the desktop looks, as /usr or /usr/local would be.
export XDG_DATA_DIRS=$share
cmake --install "$build" --prefix "$prefix" --component desktop > /dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for file in applications/orvane.desktop mime/packages/orvane-mime.xml \
            icons/hicolor/scalable/apps/orvane.svg; do
  [ -f "$share/$file" ] || fail "$file is not installed"
done

desktop-file-validate "$share/applications/orvane.desktop"
grep -qx 'Exec=orvane %f' "$share/applications/orvane.desktop" || fail "Exec does not pass the file"

# The database built from the package alone: no complaints, and each glob names its type.
messages=$(update-mime-database "$share/mime" 2>&1)
[ -z "$messages" ] || fail "update-mime-database: $messages"
grep -Fqx 'application/x-orvane-data-samples:*.phd' "$share/mime/globs" || fail "*.phd unknown"
grep -Fqx 'application/x-orvane-energy-records:*.ped' "$share/mime/globs" || fail "*.ped unknown"

# The install refreshed the prefix's desktop database: both types open in orvane.
for type in application/x-orvane-data-samples application/x-orvane-energy-records; do
  grep -Fqx "$type=orvane.desktop;" "$share/applications/mimeinfo.cache" ||
    fail "$type does not open in orvane"
done
echo "desktop integration: ok"
