#!/bin/sh
# Runs a command on a virtual X display of its own: Xvfb takes the first free display number
# itself (-displayfd), where xvfb-run -a can pick the same number as another test starting at
# the same time. The screen is 1280x1024x24 unless XVFB_SCREEN says otherwise.
set -u
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
server=$!
tries=0
while [ ! -s "$display_file" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 200 ]; then
    echo "with-xvfb: the virtual display did not start" >&2
    kill "$server" 2>/dev/null
    rm -f "$display_file"
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY
rm -f "$display_file"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
