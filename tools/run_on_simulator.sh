#!/usr/bin/env bash
# make run: Beepline sending to a simulated paging line.
#   tools/run_on_simulator.sh [BUILD_DIR]
# Starts beepline-pager with a link build/run/modem to its line, then
# build/beepline with its configuration under build/run/config. The
# BEEPLINE.INI there is made once, with COM1 on the simulator and COM2 to
# COM4 on paths that do not exist (never the machine's /dev/ttyS*, which may
# be its console); after that it is the user's file like any other. When one
# of the two programs ends, the other is ended too, also on Ctrl+C.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
run="$build/run"
mkdir -p "$run/config/beepline"
ini="$run/config/beepline/BEEPLINE.INI"
link="$run/modem"
pager_exe="$build/beepline-pager"
beepline_exe="$build/beepline"

if [ ! -e "$ini" ]; then
  printf '[Ports]\r\nCOM1=%s\r\nCOM2=%s\r\nCOM3=%s\r\nCOM4=%s\r\n' \
    "$link" "$run/no-COM2" "$run/no-COM3" "$run/no-COM4" > "$ini"
fi
# A file kept from earlier runs must still keep every port away from the
# machine's serial devices.
for n in 1 2 3 4; do
  if ! grep -q "^COM$n=" "$ini" || grep -q "^COM$n=/dev/ttyS" "$ini"; then
    echo "make run: $ini must map COM$n in [Ports] to the simulator or a missing path;" >&2
    echo "          remove the file to have it made again." >&2
    exit 1
  fi
done

pager=""
beepline=""
stop() {
  trap - INT TERM HUP EXIT
  [ -n "$beepline" ] && kill -TERM "$beepline" 2>/dev/null
  [ -n "$pager" ] && kill -TERM "$pager" 2>/dev/null
  wait 2>/dev/null
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM HUP
trap stop EXIT

"$pager_exe" --link "$link" --ini "$ini" &
pager=$!
for _ in $(seq 50); do
  [ -L "$link" ] && break
  kill -0 "$pager" 2>/dev/null || { echo "make run: beepline-pager did not start" >&2; exit 1; }
  sleep 0.1
done
[ -L "$link" ] || { echo "make run: beepline-pager made no line at $link" >&2; exit 1; }

# bell.log is written in the folder the program starts in.
(cd "$run" && XDG_CONFIG_HOME="$run/config" exec "$beepline_exe") &
beepline=$!
wait -n "$pager" "$beepline"
status=$?
exit $status
