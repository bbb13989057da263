#!/usr/bin/env bash
# beepline-encode on typical requests against the bare conversion they need:
# one file of 1,000,000 lines of 10 to 30 half-width katakana (most of them
# over the carrier's limit), through beepline-encode, `iconv -f UTF-8 -t
# CP932` and `cat`, side by side, best of ten, on one core. Goal: at most
# 1.5 times the time of iconv. Then the cost per input byte for lines of
# 10 B to 64 KiB (about 16 MB of input each), which must not grow with the
# length: goal, the 64 KiB lines cost at most 1.5 times per byte what the
# cheapest length costs.
#   bench/encoding/measure_encode_typical.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/bench}
exe="$build/beepline-encode"
# The work folder and the configuration whose ports lead nowhere.
source "$(dirname "$0")/worked_examples.sh"

pin=()
command -v taskset > /dev/null && pin=(taskset -c "$(($(nproc) - 1))")

# lines of random half-width katakana: gen COUNT MIN MAX (characters)
gen() {
  awk -v count="$1" -v lo="$2" -v hi="$3" 'BEGIN {
    kana = "ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ"
    n = length(kana) / 3  # bytes under LC_ALL=C: three per character
    srand(13)
    for (i = 0; i < count; ++i) {
      len = lo + int(rand() * (hi - lo + 1))
      line = (i % 2) "\t0\t1\t1\t"
      for (j = 0; j < len; ++j) {
        k = int(rand() * n)
        line = line substr(kana, 3 * k + 1, 3)
      }
      print line
    }
  }'
}

run_tool() { "${pin[@]}" "$exe" < "$1" > /dev/null; }
run_iconv() { "${pin[@]}" iconv -f UTF-8 -t CP932 < "$1" > /dev/null; }
run_cat() { "${pin[@]}" cat < "$1" > /dev/null; }

# best_alternating FILE ROUNDS FUNCTION...: the best wall time in ns of each
# function on the file. Every round runs each function once, one after the
# other, so that a busy moment of the machine falls on all of them alike.
best_alternating() {
  local file=$1 rounds=$2 round i start end t
  shift 2
  local -a best=()
  for ((round = 0; round < rounds; ++round)); do
    i=0
    for function in "$@"; do
      start=$(date +%s%N)
      "$function" "$file"
      end=$(date +%s%N)
      t=$((end - start))
      ((${best[i]:-0} == 0 || t < best[i])) && best[i]=$t
      i=$((i + 1))
    done
  done
  echo "${best[@]}"
}

LC_ALL=C gen 1000000 10 30 > "$work/typical"
lines=$(wc -l < "$work/typical")
bytes=$(wc -c < "$work/typical")
"$exe" < "$work/typical" > "$work/out"
over=$(grep -c '^OVER' "$work/out" || true)
status=0
[ "$(wc -l < "$work/out")" -eq "$lines" ] || { echo "wrong number of result lines"; status=1; }

read -r tool conv plain < <(best_alternating "$work/typical" 10 run_tool run_iconv run_cat)
ratio=$(awk -v a="$tool" -v b="$conv" 'BEGIN { printf "%.2f", a / b }')
ratio_cat=$(awk -v a="$tool" -v b="$plain" 'BEGIN { printf "%.1f", a / b }')
printf 'typical lines: %d lines, %d bytes, %d over the limit\n' "$lines" "$bytes" "$over"
printf '  beepline-encode %8.3f s  %8d lines/s\n' "$(awk -v t="$tool" 'BEGIN { print t / 1e9 }')" \
  "$((lines * 1000000000 / tool))"
printf '  iconv           %8.3f s\n' "$(awk -v t="$conv" 'BEGIN { print t / 1e9 }')"
printf '  cat             %8.3f s\n' "$(awk -v t="$plain" 'BEGIN { print t / 1e9 }')"
verdict=met
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { verdict="NOT met"; status=1; }
printf '  ratio to iconv %s, to cat %s; goal: at most 1.5 times iconv: %s\n' "$ratio" "$ratio_cat" \
  "$verdict"

# Wall times on a shared machine move with its load from run to run; the
# instructions that each program executes on the same 100,000 lines do not.
if command -v valgrind > /dev/null; then
  head -n 100000 "$work/typical" > "$work/sample"
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind" "$@" \
      < "$work/sample" > /dev/null 2> "$work/valgrind.log"
    sed -n 's/^summary: //p' "$work/callgrind"
  }
  own=$(instructions "$exe")
  theirs=$(instructions iconv -f UTF-8 -t CP932)
  printf '  instructions per line: beepline-encode %d, iconv %d, ratio %s\n' \
    "$((own / 100000))" "$((theirs / 100000))" \
    "$(awk -v a="$own" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
fi

# Cost per byte by line length: the text is about LENGTH bytes of UTF-8.
printf 'cost per input byte by line length (ns/B; iconv on the same file beside it)\n'
cheapest=0 longest=0
for length in 10 100 1024 8192 65000; do
  chars=$(((length + 2) / 3))
  count=$((16000000 / (length + 9)))
  LC_ALL=C gen "$count" "$chars" "$chars" > "$work/length"
  size=$(wc -c < "$work/length")
  read -r t c < <(best_alternating "$work/length" 5 run_tool run_iconv)
  per=$(awk -v t="$t" -v s="$size" 'BEGIN { printf "%.2f", t / s }')
  printf '  %6d B lines x %7d: %6s ns/B   iconv %5s ns/B\n' "$length" "$count" "$per" \
    "$(awk -v t="$c" -v s="$size" 'BEGIN { printf "%.2f", t / s }')"
  awk -v p="$per" -v c="$cheapest" 'BEGIN { exit !(c == 0 || p < c) }' && cheapest=$per
  longest=$per
done
verdict=met
awk -v l="$longest" -v c="$cheapest" 'BEGIN { exit !(l <= 1.5 * c) }' || { verdict="NOT met"; status=1; }
printf '  64 KiB lines %s ns/B, cheapest %s ns/B; goal: at most 1.5 times the cheapest: %s\n' \
  "$longest" "$cheapest" "$verdict"
exit $status
