#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build: bench/run_all.sh BUILD_DIR
set -euo pipefail
build=${1:-build/bench}
status=0
for exe in $(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort); do
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
for script in $(find "$(dirname "$0")" -name 'measure_*.sh' | sort); do
  echo "== $(basename "$script")"
  "$script" "$build" || status=1
done
exit $status
