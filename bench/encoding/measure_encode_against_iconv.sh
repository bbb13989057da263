#!/usr/bin/env bash
# beepline-encode beside the bare conversion its input needs, `iconv -f
# UTF-8 -t CP932`, on three mixes of 1,000,000 lines: random typical lines
# (10 to 30 half-width katakana, as measure_encode_typical.sh makes them), the
# worked examples over and over, and the two requests of the man page's
# examples (ｱｲ to NTT DoCoMo, ｷﾝｷｭｳ to Tele Message) in turn, where the
# cost of a line itself counts most. Each round runs every program once on the
# file, one after the other on one core, so that a busy moment of the machine
# falls on all of them alike; the ratio of a round is its encoder time over
# its iconv time, and the report gives the median ratio of the rounds.
# Further encoders (an older build, say) run in the same rounds beside it.
# Goal: at most GOAL times iconv (1.0 unless given: the Release build that
# `make bench` makes; 1.25 suits the RelWithDebInfo build of `make build`).
#   bench/encoding/measure_encode_against_iconv.sh [BUILD_DIR] [GOAL] [OTHER_ENCODER...]
set -euo pipefail
build=${1:-build/bench}
goal=${2:-1.0}
shift $(($# < 2 ? $# : 2))
encoders=("$build/beepline-encode" "$@")
rounds=7
lines=1000000
source "$(dirname "$0")/worked_examples.sh"

pin=()
command -v taskset > /dev/null && pin=(taskset -c "$(($(nproc) - 1))")

# The typical lines: the generator of measure_encode_typical.sh.
LC_ALL=C awk -v count="$lines" 'BEGIN {
  kana = "ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ"
  n = length(kana) / 3
  srand(13)
  for (i = 0; i < count; ++i) {
    len = 10 + int(rand() * 21)
    line = (i % 2) "\t0\t1\t1\t"
    for (j = 0; j < len; ++j) line = line substr(kana, 3 * int(rand() * n) + 1, 3)
    print line
  }
}' > "$work/typical"
write_examples "$work/examples"
yes $'0\t0\t1\t1\tｱｲ\n1\t0\t1\t1\tｷﾝｷｭｳ' | head -n "$lines" > "$work/manpage" || true

# Every encoder must give the same answers, one line for each request.
status=0
for file in typical examples manpage; do
  "${encoders[0]}" < "$work/$file" > "$work/expected"
  [ "$(wc -l < "$work/expected")" -eq "$lines" ] || { echo "$file: wrong number of result lines"; status=1; }
  for exe in "${encoders[@]:1}"; do
    "$exe" < "$work/$file" | cmp -s - "$work/expected" || { echo "$file: $exe answers otherwise"; status=1; }
  done
done

# ns FILE COMMAND...: the wall time in ns of one run of COMMAND on FILE.
ns() {
  local file=$1 start end
  shift
  start=$(date +%s%N)
  "$@" < "$file" > /dev/null
  end=$(date +%s%N)
  echo $((end - start))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%d alternating rounds of %d lines, on one core; ratio to iconv, median of the rounds\n' \
  "$rounds" "$lines"
for file in typical examples manpage; do
  declare -a ratios=()
  iconv_times=()
  for ((round = 0; round < rounds; ++round)); do
    c=$(ns "$work/$file" "${pin[@]}" iconv -f UTF-8 -t CP932)
    iconv_times+=("$c")
    for ((k = 0; k < ${#encoders[@]}; ++k)); do
      t=$(ns "$work/$file" "${pin[@]}" "${encoders[k]}")
      ratios[k]+="$(awk -v a="$t" -v b="$c" 'BEGIN { printf "%.4f", a / b }') "
    done
  done
  printf '%s lines: iconv median %.3f s\n' "$file" \
    "$(printf '%s\n' "${iconv_times[@]}" | median | awk '{ print $1 / 1e9 }')"
  for ((k = 0; k < ${#encoders[@]}; ++k)); do
    ratio=$(printf '%s\n' ${ratios[k]} | median)
    verdict=""
    if ((k == 0)); then
      verdict=met
      awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r <= g) }' || { verdict="NOT met"; status=1; }
      verdict="goal at most $goal: $verdict"
    fi
    printf '  %-48s %5.2fx iconv  (rounds: %s) %s\n' "${encoders[k]}" "$ratio" "${ratios[k]% }" \
      "$verdict"
  done
done
exit $status
