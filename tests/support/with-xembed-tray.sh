#!/bin/sh
# Runs a command beside an XEmbed tray on the current X display (from with-xvfb.sh), then stops
# the tray. The command waits for the tray itself.
NO_AT_BRIDGE=1 trayer --edge top --align right --widthtype request --height 32 --SetDockType false \
  --SetPartialStrut false --expand false >/dev/null 2>&1 &
tray=$!
"$@"
status=$?
kill "$tray" 2>/dev/null
wait "$tray" 2>/dev/null
exit "$status"
