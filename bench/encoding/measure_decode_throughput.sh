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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No run of a program of ours without ports that lead nowhere.
mkdir -p "$work/config/beepline"
printf '[Ports]\nCOM1=/nonexistent/1\nCOM2=/nonexistent/2\nCOM3=/nonexistent/3\nCOM4=/nonexistent/4\n' \
  > "$work/config/beepline/BEEPLINE.INI"
export XDG_CONFIG_HOME="$work/config"

examples=(
  $'0\t0\t1\t1\tｱｲ'            $'0\t0\t1\t1\tTELｸﾀﾞｻｲ'    $'0\t0\t1\t1\tｶｲｼｬﾆｲｸ'
  $'0\t0\t1\t1\tｱｲｼﾃﾙ'         $'0\t0\t2\t1\tｱｲｼﾃﾙ'       $'0\t0\t4\t1\tｻｷﾆｲｸ'
  $'0\t0\t1\t1\tｷｬｯﾁ'          $'0\t1\t1\t1\t03-1234'     $'1\t0\t1\t1\tｱｲ'
  $'1\t0\t1\t1\tｷﾝｷｭｳ'         $'1\t0\t1\t1\tｷﾝｷｭｳｱｲ'     $'1\t0\t1\t1\tﾃﾞﾝﾜ;0123'
  $'1\t0\t1\t1\tｷﾃﾈ?'          $'1\t0\t1\t1\tｼﾞｻｸ31'      $'1\t0\t1\t2\tｼﾞｻｸ31'
  $'1\t1\t1\t1\t03-1234'       $'1\t0\t1\t1\tｷﾝｷｭｳｼﾞｻｸ31ｱﾘｶﾞﾄｳTELｾﾖﾖﾔｸOKｱｲｳ'
  $'0\t0\t1\t1\tｼﾞﾀｸﾆTELｸﾀﾞｻｲ!ｺﾞﾒﾝﾅｻｲﾏｯﾃﾃ!ﾊﾔ'
)
for ((i = 0; i < lines; ++i)); do
  printf '%s\n' "${examples[i % ${#examples[@]}]}"
done > "$work/encode-in"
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
