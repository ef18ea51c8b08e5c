#!/usr/bin/env bash
# Requests per second and p99 of Calculator add and InteropBase echoString
# (40 characters) at 64 connections through the three ways of hosting the
# engine, in one run, servers on the same cores and wrk on others:
#   1. mod_tesk in Debian's apache2 (event MPM)
#   2. one tesk-server
#   3. nginx (deploy/nginx/tesk.conf, cut to two nodes) in front of two
#      tesk-server nodes
#
#   bench/http/run-hosts.sh [--build DIR] [--duration 10s] [--cores 0-3]
#                           [--wrk-cores 4-7] [--rounds N]
#                           [--children N] [--threads N]
#
# --cores      taskset core list of every server process (httpd, tesk-server
#              nodes, nginx); --wrk-cores: wrk's.
# --rounds     how many times the three set-ups are measured, one after the
#              other (default 1); every line carries the load average.
# --children, --threads  httpd's children and ThreadsPerChild (default
#              8 x 16: more workers than connections, or the event MPM closes
#              idle keep-alive connections).
# Each tesk-server has --threads 4 --io-threads 1 --queue 256; nginx has two
# worker processes. One set-up runs at a time: it is started, measured and
# stopped (by pid) before the next one starts.
# Run it as root (httpd's children then run as www-data) or as the owner of
# the build: the children write the home's trace log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$src/build
duration=10s
cores=0-3
wrkcores=4-7
rounds=1
children=8
threads=16
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --wrk-cores) wrkcores=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --children) children=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "run-hosts.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "run-hosts.sh: wrk is not installed" >&2; exit 1; }
command -v apache2 >/dev/null || { echo "run-hosts.sh: apache2 is not installed" >&2; exit 1; }
server=$build/bin/tesk-server
[ -x "$server" ] || { echo "run-hosts.sh: $server is not built" >&2; exit 1; }
[ -f "$build/lib/mod_tesk.so" ] || { echo "run-hosts.sh: $build/lib/mod_tesk.so is not built" >&2; exit 1; }
[ -f "$build/home/tesk.conf" ] || { echo "run-hosts.sh: $build/home is missing" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
cleanup() {
  stop_all
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts a tesk-server on the server cores; sets $url to what it listens on.
start_node() {
  local name=$1; shift
  rm -f "$work/$name.out"
  mkfifo "$work/$name.out"
  taskset -c "$cores" "$server" --home "$build/home" --port 0 --threads 4 --io-threads 1 --queue 256 "$@" \
    > "$work/$name.out" 2> "$work/$name.err" &
  pids+=($!)
  exec 3< "$work/$name.out"
  read -r -t 20 line <&3 || { echo "tesk-server did not start:" >&2; cat "$work/$name.err" >&2; exit 1; }
  exec 3<&-
  url=${line#listening on }
}

# nginx with the shipped file cut to two nodes; sets $url.
start_nginx() {
  local hp1=${1#http://} hp2=${2#http://} port
  hp1=${hp1%/}; hp2=${hp2%/}
  port=$(free_port)
  grep -v -E '(^[^#]*n3|# n3$)' "$src/deploy/nginx/tesk.conf" | sed -e 's/ server 10\.0\.0\.13:8080 backup;//' \
    -e "s/10\.0\.0\.11:8080/$hp1/g" -e "s/10\.0\.0\.12:8080/$hp2/g" -e "s/listen 80;/listen 127.0.0.1:$port;/" \
    > "$work/tesk.conf"
  cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body; proxy_temp_path $work/proxy; fastcgi_temp_path $work/fcgi;
  uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;
  include $work/tesk.conf;
}
CONF
  taskset -c "$cores" /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" &
  pids+=($!)
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.05; done
  url="http://127.0.0.1:$port/"
}

# Debian's apache2 (event MPM) with the built mod_tesk on a copy of the
# build's home (its own trace log); sets $url.
modules=$(apxs -q LIBEXECDIR 2>/dev/null || echo /usr/lib/apache2/modules)
start_apache() {
  local dir=$work/httpd port user=
  rm -rf "$dir"; mkdir -p "$dir/home/logs"; chmod 755 "$dir"
  sed "s#^LogPath:.*#LogPath:$dir/home/logs/tesk.log#" "$build/home/tesk.conf" > "$dir/home/tesk.conf"
  ln -s "$build/home/wsdls" "$dir/home/wsdls"
  if [ "$(id -u)" = 0 ]; then
    chown www-data "$dir/home/logs"
    user=$'User www-data\nGroup www-data'
  fi
  port=$(free_port)
  cat > "$dir/httpd.conf" <<CONF
ServerRoot $dir
Listen 127.0.0.1:$port
ServerName 127.0.0.1
PidFile $dir/httpd.pid
DefaultRuntimeDir $dir
ErrorLog $dir/error.log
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
TeskHome $dir/home
<Location /tesk>
  SetHandler tesk
  Require all granted
</Location>
CONF
  setsid taskset -c "$cores" apache2 -d "$dir" -f "$dir/httpd.conf" -DFOREGROUND &
  pids+=($!)
  for _ in $(seq 100); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/tesk" && break
    sleep 0.1
  done
  curl -sf -o /dev/null "http://127.0.0.1:$port/tesk" \
    || { echo "run-hosts.sh: httpd did not start" >&2; cat "$dir/error.log" >&2; exit 1; }
  url="http://127.0.0.1:$port/"
}

check_apache() {
  if grep -q "exit signal\|tesk:error" "$work/httpd/error.log"; then
    echo "run-hosts.sh: httpd's error log reports failures:" >&2
    grep "exit signal\|tesk:error" "$work/httpd/error.log" >&2
    exit 1
  fi
}

cases=("Calculator http://tesk.example.org/Calculator#add add.xml"
       "InteropBase http://soapinterop.org/#echoString echoString.xml")
measure() {
  local setup=$1 base=$2 result requests seconds status errors p50 p99 rps load
  for c in "${cases[@]}"; do
    read -r service action body <<< "$c"
    result=$(TESK_BENCH_BODY="$here/$body" TESK_BENCH_ACTION="$action" \
             taskset -c "$wrkcores" wrk -t 4 -c 64 -d "$duration" -s "$here/post.lua" "${base}tesk/$service" \
             | grep '^RESULT')
    load=$(cut -d' ' -f1 /proc/loadavg)
    read -r _ requests seconds status errors p50 p99 <<< "$result"
    rps=$(awk -v r="$requests" -v s="$seconds" 'BEGIN { printf "%.0f", r / s }')
    printf '%-22s %-11s %10s %8d %8d %7d %6s\n' "$setup" "${action##*#}" "$rps" "$p50" "$p99" \
           $(( status + errors )) "$load"
  done
}

echo "date $(date -u '+%Y-%m-%d %H:%M UTC')  commit $(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "servers on cores $cores, wrk on cores $wrkcores, 64 connections, 4 wrk threads, $duration per case"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %-11s %10s %8s %8s %7s %6s\n' setup operation requests/s p50-us p99-us non-2xx load1
for _ in $(seq "$rounds"); do
  start_apache
  measure "mod_tesk (event MPM)" "$url"
  stop_all
  check_apache

  start_node single
  measure "tesk-server" "$url"
  stop_all

  start_node n1 --node-id n1 --trusted-proxies 127.0.0.1; url1=$url
  start_node n2 --node-id n2 --trusted-proxies 127.0.0.1; url2=$url
  start_nginx "$url1" "$url2"
  measure "nginx + 2 tesk-server" "$url"
  stop_all
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
