#!/usr/bin/env bash
# scripts/sanitized-ctest against a small CTest project of real tests: only a test whose output
# shows LeakSanitizer's tracer crash runs again, and any other failure fails the run at once.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each test notes its run; "tracer_once" crashes like the tracer on its first run only, and
# "tracer_in_command" fails plainly with the tracer's words only in its command line.
cat >"$work/behave.sh" <<'SH'
#!/bin/sh
echo "$1" >>"$(dirname "$0")/runs"
tracerCrash() {
  echo "Tracer caught signal 11: addr=0x0 pc=0x0 sp=0x0" >&2
  echo "==1==LeakSanitizer has encountered a fatal error." >&2
  exit 1
}
case "$1" in
passes) exit 0 ;;
tracer_once) [ -e "$(dirname "$0")/crashed" ] && exit 0; touch "$(dirname "$0")/crashed"; tracerCrash ;;
tracer_always) tracerCrash ;;
plain) echo "FAIL!  : a real finding"; exit 1 ;;
*) exit 1 ;;
esac
SH
cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(sanitizedctest NONE)
enable_testing()
foreach(name passes tracer_once tracer_always plain)
  add_test(NAME \${name} COMMAND sh $work/behave.sh \${name})
endforeach()
add_test(NAME tracer_in_command COMMAND sh $work/behave.sh tracer_in_command "Tracer caught signal")
CMAKE
cmake -S "$work" -B "$work/build" -G Ninja >/dev/null

failures=0
# case: tests to run, the status expected (pass or fail), then the runs expected in order
check() {
  local tests="$1" expected="$2" runs="$3" status=pass
  rm -f "$work/runs" "$work/crashed"
  (cd "$work/build" && "$script" -R "^($tests)\$" >"$work/output" 2>&1) || status=fail
  local seen
  seen="$(sort "$work/runs" | tr '\n' ' ')"
  if [[ "$status" != "$expected" || "$seen" != "$runs" ]]; then
    echo "FAIL: $tests: $status with runs '$seen', expected $expected with runs '$runs'"
    cat "$work/output"
    failures=$((failures + 1))
  else
    echo "PASS: $tests: $status with runs '$seen'"
  fi
}

check 'passes|tracer_once' pass 'passes tracer_once tracer_once '
check 'tracer_always' fail 'tracer_always tracer_always '
check 'tracer_once|plain' fail 'plain tracer_once '
check 'plain' fail 'plain '
check 'tracer_in_command' fail 'tracer_in_command '
((failures == 0))
