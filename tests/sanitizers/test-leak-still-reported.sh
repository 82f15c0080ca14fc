#!/usr/bin/env bash
# The leak suppressions in force must still report a GStreamer message that our code leaks, under
# the function that leaked it.
set -uo pipefail
program="$1"
source "$(dirname "$0")/environment"
output="$("$program" 2>&1)"
status=$?
if ((status == 0)); then
  echo "The leaked message went unreported:" >&2
  echo "$output" >&2
  exit 1
fi
if ! grep -q "LeakSanitizer: detected memory leaks" <<<"$output" || ! grep -q " in leakABusMessage" <<<"$output"; then
  echo "No leak report names leakABusMessage:" >&2
  echo "$output" >&2
  exit 1
fi
