#!/usr/bin/env bash
# HTTP benchmark of mod_tesk with wrk: Debian's httpd (event MPM) with the
# built module on the build's default home, Calculator add and InteropBase
# echoString (40 characters) at 1 and 64 connections, the same cases, bodies
# and wrk script as bench/http/run-wrk.sh (tesk-server). Prints requests per
# second, the 50th and 99th percentile latency in microseconds and the number
# of replies that were not 2xx (or failed).
#
#   tests/apache/bench/run-wrk.sh [--build DIR] [--duration 10s] [--children N]
#                                 [--threads N] [--cpus LIST] [--wrk-cpus LIST]
#
# --children, --threads   httpd's children and ThreadsPerChild (default 8 x 16: more workers than
#                         connections, or the event MPM closes idle keep-alive ones)
# --cpus, --wrk-cpus      taskset core lists for httpd and for wrk (default: none)
#
# Run it as root (httpd's children then run as www-data) or as the owner of
# the build: the children write the home's trace log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
build=$src/build
duration=10s
children=8
threads=16
cpus=
wrkcpus=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --children) children=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --wrk-cpus) wrkcpus=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "run-wrk.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "run-wrk.sh: wrk is not installed (Debian package wrk)" >&2; exit 1; }
[ -f "$build/lib/mod_tesk.so" ] || { echo "run-wrk.sh: $build/lib/mod_tesk.so is not built" >&2; exit 1; }
modules=$(apxs -q LIBEXECDIR)

work=$(mktemp -d)
chmod 755 "$work"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$pid" ] && wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home/logs"
sed "s#^LogPath:.*#LogPath:$work/home/logs/tesk.log#" "$build/home/tesk.conf" > "$work/home/tesk.conf"
ln -s "$build/home/wsdls" "$work/home/wsdls"
user=
if [ "$(id -u)" = 0 ]; then
  chown www-data "$work/home/logs"
  user=$'User www-data\nGroup www-data'
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/httpd.conf" <<CONF
ServerRoot $work
Listen 127.0.0.1:$port
ServerName 127.0.0.1
PidFile $work/httpd.pid
DefaultRuntimeDir $work
ErrorLog $work/error.log
LogLevel warn
$user
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule tesk_module $build/lib/mod_tesk.so
StartServers $children
ServerLimit $children
ThreadsPerChild $threads
MaxRequestWorkers $(( children * threads ))
MinSpareThreads $threads
MaxSpareThreads $(( children * threads ))
KeepAlive On
MaxKeepAliveRequests 0
TeskHome $work/home
<Location /tesk>
  SetHandler tesk
  Require all granted
</Location>
CONF
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
wpin=()
[ -n "$wrkcpus" ] && wpin=(taskset -c "$wrkcpus")
setsid "${pin[@]}" apache2 -d "$work" -f "$work/httpd.conf" -DFOREGROUND &
pid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/tesk" && break
  sleep 0.1
done
curl -sf -o /dev/null "http://127.0.0.1:$port/tesk" || { echo "run-wrk.sh: httpd did not start" >&2; cat "$work/error.log" >&2; exit 1; }

printf '%-12s %-12s %6s %12s %10s %10s %8s\n' service operation conns requests/s p50-us p99-us non-2xx
for c in "Calculator http://tesk.example.org/Calculator#add add.xml" \
         "InteropBase http://soapinterop.org/#echoString echoString.xml"; do
  read -r service action body <<< "$c"
  for conns in 1 64; do
    wt=$(( conns < 4 ? conns : 4 ))
    result=$(TESK_BENCH_BODY="$src/bench/http/$body" TESK_BENCH_ACTION="$action" \
             "${wpin[@]}" wrk -t "$wt" -c "$conns" -d "$duration" -s "$src/bench/http/post.lua" \
             "http://127.0.0.1:$port/tesk/$service" | grep '^RESULT')
    read -r _ requests seconds status errors p50 p99 <<< "$result"
    rps=$(awk -v r="$requests" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
    printf '%-12s %-12s %6d %12s %10d %10d %8d\n' "$service" "${action##*#}" "$conns" "$rps" "$p50" "$p99" \
           $(( status + errors ))
  done
done
if grep -q "exit signal\|tesk:error" "$work/error.log"; then
  echo "run-wrk.sh: httpd's error log reports failures:" >&2
  grep "exit signal\|tesk:error" "$work/error.log" >&2
  exit 1
fi
