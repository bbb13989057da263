#!/usr/bin/env bash
# Every check that no compiler makes, each reported as OK or FAIL.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
report() { if [ "$2" = 0 ]; then echo "OK   $1"; else echo "FAIL $1"; status=1; fi; }

# 1. Formatting (fenced tables excepted by clang-format itself).
files=$(git ls-files '*.h' '*.cpp')
clang-format --dry-run -Werror $files >/tmp/beepline-format.log 2>&1
report "clang-format" $?
[ $status = 0 ] || head -20 /tmp/beepline-format.log

# 2. Every test source is built by some CMakeLists.txt.
missing=0
for test in $(git ls-files 'tests/*_test.cpp'); do
  dir=$(dirname "$test"); name=$(basename "$test")
  grep -q "$name" "$dir/CMakeLists.txt" 2>/dev/null || { echo "  not built: $test"; missing=1; }
done
report "test registration" $missing
exit $status
