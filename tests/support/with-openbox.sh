#!/bin/sh
# Runs a command under openbox on the current X display (from with-xvfb.sh), a window manager
# that honours maximising and iconifying and keeps WM_STATE as desktops do, then stops it.
set -u
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
tries=0
# The window manager is up once it names itself on the root window.
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  if ! kill -0 "$manager" 2>/dev/null || [ "$tries" -ge 200 ]; then
    echo "with-openbox: the window manager did not start" >&2
    kill "$manager" 2>/dev/null
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit "$status"
