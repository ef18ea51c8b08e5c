#!/usr/bin/env bash
# HTTP benchmark of tesk-server with wrk: Calculator add and InteropBase
# echoString (40 characters), each at 1 and at 64 connections, printing
# requests per second and the 50th and 99th percentile latency.
#
#   bench/http/run-wrk.sh [--build DIR] [--duration 10s] [--threads N] [--fake]
#
# --build     the build folder (default build): DIR/bin/tesk-server, DIR/home
# --duration  how long each case runs (default 10s)
# --threads   tesk-server worker threads (default: its own, the number of cores)
# --fake      run against the stand-in engine of the tests (DIR/tests/
#             libtesk_fake_engine.so): the cost of the HTTP side alone
#
# wrk and the server share the machine; the figures are for comparing
# changes on one machine, not across machines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build
duration=10s
threads=
fake=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --fake) fake=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "run-wrk.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "run-wrk.sh: wrk is not installed (Debian package wrk)" >&2; exit 1; }
server=$build/bin/tesk-server
[ -x "$server" ] || { echo "run-wrk.sh: $server is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
args=(--port 0)
[ -n "$threads" ] && args+=(--threads "$threads")
if [ "$fake" = 1 ]; then
  engine=$build/tests/libtesk_fake_engine.so
  [ -f "$engine" ] || { echo "run-wrk.sh: $engine is not built" >&2; exit 1; }
  mkdir -p "$work/home/logs"
  printf 'WSDDFilePath:%s\nLogPath:%s\nXMLParser:%s\nTransport_http:%s\n' \
    "$work/home/server.wsdd" "$work/home/logs/tesk.log" "$engine" "$engine" > "$work/home/tesk.conf"
  echo '<deployment/>' > "$work/home/server.wsdd"
  args+=(--home "$work/home" --engine "$engine")
  cases=("Echo add add.xml" "Echo echoString echoString.xml")
else
  [ -f "$build/home/tesk.conf" ] || { echo "run-wrk.sh: $build/home is missing" >&2; exit 1; }
  args+=(--home "$build/home")
  cases=("Calculator http://tesk.example.org/Calculator#add add.xml"
         "InteropBase http://soapinterop.org/#echoString echoString.xml")
fi

mkfifo "$work/out"
"$server" "${args[@]}" > "$work/out" 2> "$work/err" &
pid=$!
exec 3< "$work/out"
read -r -t 20 line <&3 || { echo "run-wrk.sh: tesk-server did not start:" >&2; cat "$work/err" >&2; exit 1; }
url=${line#listening on }

printf '%-12s %-12s %6s %12s %10s %10s %8s\n' service operation conns requests/s p50-us p99-us non-2xx
for c in "${cases[@]}"; do
  read -r service action body <<< "$c"
  for conns in 1 64; do
    wt=$(( conns < 4 ? conns : 4 ))
    result=$(TESK_BENCH_BODY="$here/$body" TESK_BENCH_ACTION="$action" \
             wrk -t "$wt" -c "$conns" -d "$duration" -s "$here/post.lua" "${url}tesk/$service" \
             | grep '^RESULT')
    read -r _ requests seconds status errors p50 p99 <<< "$result"
    rps=$(awk -v r="$requests" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
    printf '%-12s %-12s %6d %12s %10d %10d %8d\n' "$service" "${action##*#}" "$conns" "$rps" "$p50" "$p99" \
           $(( status + errors ))
  done
done
