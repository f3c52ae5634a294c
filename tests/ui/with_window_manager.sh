#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# with_window_manager.sh PROGRAM [ARGS...]: runs PROGRAM on the X display $DISPLAY (an xvfb-run
# server) under the openbox window manager, which frames and places its windows as a desktop
# does, and stops openbox afterwards. The program's exit code is this script's.
set -u
openbox --sm-disable > /dev/null 2>&1 &
manager=$!
# The manager is up once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
"$@"
code=$?
kill "$manager" 2> /dev/null
wait "$manager" 2> /dev/null
exit $code
