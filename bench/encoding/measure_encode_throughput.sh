#!/usr/bin/env bash
# Lines per second of beepline-encode over 100,000 request lines (the worked
# examples over and over), in both forms, on one core.
#   bench/encoding/measure_encode_throughput.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/bench}
exe="$build/beepline-encode"
lines=100000
source "$(dirname "$0")/worked_examples.sh"
write_examples "$work/in"

pin=()
command -v taskset > /dev/null && pin=(taskset -c 0)

status=0
for form in "" "--full"; do
  best=0
  for run in 1 2 3; do
    start=$(date +%s%N)
    "${pin[@]}" "$exe" $form < "$work/in" > "$work/out"
    end=$(date +%s%N)
    rate=$(( lines * 1000000000 / (end - start) ))
    (( rate > best )) && best=$rate
  done
  [ "$(wc -l < "$work/out")" -eq "$lines" ] || { echo "wrong number of result lines"; status=1; }
  grep -qv '^OK' "$work/out" && { echo "a request did not encode"; status=1; }
  verdict=ok
  (( best >= 1000000 )) || verdict="BELOW GOAL (1,000,000 lines/s)"
  printf 'beepline-encode %-6s %d lines: %d lines/s  %s\n' "${form:-body}" "$lines" "$best" "$verdict"
done
exit $status
