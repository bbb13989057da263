#!/usr/bin/env bash
# Lines per second of beepline-encode --decode against the encoder itself,
# side by side in one run on the same typical mix: 100,000 lines of the
# worked examples over and over, encoded with --full, and their code
# strings decoded again. Best of five each, alternating, on one core.
# Goal: decoding at least as fast as encoding (ratio >= 1).
#   bench/encoding/measure_decode_throughput.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/bench}
exe="$build/beepline-encode"
lines=100000
source "$(dirname "$0")/worked_examples.sh"
write_examples "$work/encode-in"
"$exe" --full < "$work/encode-in" > "$work/encoded"
# CARRIER<TAB>CODE of every encoded request.
paste <(cut -f1 "$work/encode-in") <(cut -f3 "$work/encoded") > "$work/decode-in"

pin=()
command -v taskset > /dev/null && pin=(taskset -c 0)
now() { date +%s%N; }
encode_best=0 decode_best=0
for run in 1 2 3 4 5; do
  start=$(now); "${pin[@]}" "$exe" --full < "$work/encode-in" > /dev/null; end=$(now)
  t=$((end - start)); ((encode_best == 0 || t < encode_best)) && encode_best=$t
  start=$(now); "${pin[@]}" "$exe" --decode < "$work/decode-in" > "$work/decoded"; end=$(now)
  t=$((end - start)); ((decode_best == 0 || t < decode_best)) && decode_best=$t
done

status=0
[ "$(wc -l < "$work/decoded")" -eq "$lines" ] || { echo "wrong number of result lines"; status=1; }
grep -qv '^OK' "$work/decoded" && { echo "a code string did not decode"; status=1; }
encode_rate=$((lines * 1000000000 / encode_best))
decode_rate=$((lines * 1000000000 / decode_best))
ratio=$(awk -v d="$decode_rate" -v e="$encode_rate" 'BEGIN { printf "%.2f", d / e }')
verdict=ok
awk -v r="$ratio" 'BEGIN { exit !(r >= 1) }' || verdict="BELOW GOAL (decode at least as fast as encode)"
printf 'beepline-encode --full   %d lines: %d lines/s\n' "$lines" "$encode_rate"
printf 'beepline-encode --decode %d lines: %d lines/s\n' "$lines" "$decode_rate"
printf 'decode / encode: %s  %s\n' "$ratio" "$verdict"
exit $status
