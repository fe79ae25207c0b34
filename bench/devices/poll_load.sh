#!/bin/sh
# Whole-process polling load: korvalis-sim plays LOGGERS loggers on consecutive loopback
# ports, devices_poll_load polls each every PERIOD ms for SECONDS and reports its own CPU
# time per logger-poll and missed polls. Usage: poll_load.sh BUILD_DIR [LOGGERS PERIOD SECONDS]
# The ports lie below the system's ephemeral range, so that connections of an earlier run
# waiting out TIME_WAIT never hold one of them.
# With BARE=1 the poller is devices_bare_poll instead: a thread per logger with blocking
# send/receive and nothing else; with BARE=epoll one thread serving every socket through epoll,
# the floor of the links' shared event loop.
set -eu
build=${1:?build directory}
loggers=${2:-32}
period=${3:-100}
seconds=${4:-60}
port=${POLL_LOAD_PORT:-27100}
"$build/tools/sim/korvalis-sim" --loggers "$loggers" --port "$port" >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
sleep 1
kill -0 $sim 2>/dev/null || { echo "poll_load.sh: korvalis-sim did not start" >&2; exit 1; }
case "${BARE:-0}" in
  1) "$build/bench/devices/devices_bare_poll" "$port" "$loggers" "$period" "$seconds" ;;
  epoll) "$build/bench/devices/devices_bare_poll" "$port" "$loggers" "$period" "$seconds" epoll ;;
  *) "$build/bench/devices/devices_poll_load" "$port" "$loggers" "$period" "$seconds" ;;
esac
