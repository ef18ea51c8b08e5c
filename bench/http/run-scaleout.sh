#!/usr/bin/env bash
# Requests per second and p99 of Calculator add and InteropBase echoString
# (40 characters) at 64 connections, in one run, on the same cores:
#   1. one tesk-server
#   2. nginx (deploy/nginx/tesk.conf, cut to two nodes) in front of two
#      tesk-server nodes
#   3. one tesk-server over https (--tls-cert, a certificate made here)
#
#   bench/http/run-scaleout.sh [--build DIR] [--duration 10s] [--cores 8-11]
#                              [--server FILE] [--single]
#
# --server  another tesk-server binary (an older build, to compare), run
#           with DIR's engine and home; --single: the first setup only.
# Everything (servers, nginx, wrk) runs under taskset -c CORES. Each node
# has --threads 4 --io-threads 1 --queue 256 (64 connections never fill
# it); nginx has two worker processes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=build
duration=10s
cores=8-11
server=
single=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --single) single=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "run-scaleout.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "run-scaleout.sh: wrk is not installed" >&2; exit 1; }
engine=()
if [ -n "$server" ]; then engine=(--engine "$build/lib/libserver_engine.so.0"); else server=$build/bin/tesk-server; fi
[ -x "$server" ] || { echo "run-scaleout.sh: $server is not built" >&2; exit 1; }
[ -f "$build/home/tesk.conf" ] || { echo "run-scaleout.sh: $build/home is missing" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# Starts a tesk-server; sets $url to what it listens on.
start_node() {
  local name=$1; shift
  mkfifo "$work/$name.out"
  taskset -c "$cores" "$server" --home "$build/home" --port 0 --threads 4 --io-threads 1 --queue 256 "${engine[@]}" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  pids+=($!)
  exec 3< "$work/$name.out"
  read -r -t 20 line <&3 || { echo "tesk-server did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
  exec 3<&-
  url=${line#listening on }
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cases=("Calculator http://tesk.example.org/Calculator#add add.xml"
       "InteropBase http://soapinterop.org/#echoString echoString.xml")
measure() {
  local setup=$1 base=$2
  for c in "${cases[@]}"; do
    read -r service action body <<< "$c"
    result=$(TESK_BENCH_BODY="$here/$body" TESK_BENCH_ACTION="$action" \
             taskset -c "$cores" wrk -t 4 -c 64 -d "$duration" -s "$here/post.lua" "${base}tesk/$service" \
             | grep '^RESULT')
    read -r _ requests seconds status errors p50 p99 <<< "$result"
    rps=$(awk -v r="$requests" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
    printf '%-26s %-11s %10s %8d %8d %7d\n' "$setup" "${action##*#}" "$rps" "$p50" "$p99" $(( status + errors ))
  done
}

printf '%-26s %-11s %10s %8s %8s %7s\n' setup operation requests/s p50-us p99-us non-2xx

start_node single
measure "tesk-server" "$url"
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true; pids=()
[ "$single" = 1 ] && exit 0

start_node n1 --node-id n1 --trusted-proxies 127.0.0.1; url1=$url
start_node n2 --node-id n2 --trusted-proxies 127.0.0.1; url2=$url
port=$(free_port)
hp1=${url1#http://}; hp1=${hp1%/}
hp2=${url2#http://}; hp2=${hp2%/}
# The shipped file without its third node.
grep -v -E '(^[^#]*n3|# n3$)' "$src/deploy/nginx/tesk.conf" | sed -e 's/ server 10\.0\.0\.13:8080 backup;//' \
  -e "s/10\.0\.0\.11:8080/$hp1/g" -e "s/10\.0\.0\.12:8080/$hp2/g" -e "s/listen 80;/listen 127.0.0.1:$port;/" \
  > "$work/tesk.conf"
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 1024; }
http {
  access_log ${ACCESS_LOG:-off};
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  include $work/tesk.conf;
}
CONF
taskset -c "$cores" /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.05; done
measure "nginx + 2 tesk-server" "http://127.0.0.1:$port/"
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
pids=()

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
start_node tls --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
measure "tesk-server, https" "$url"
