#!/usr/bin/env bash
# Soak of tesk-server: Calculator add, InteropBase echoString (40 characters),
# echoString (64 KiB) and a session-scope Counter call, in turn, for a given
# time, with the server's resident memory sampled after each 10-second run.
# Each Counter call starts a session (wrk keeps no cookie); sessions end after
# 30 idle seconds, so their memory comes back within the soak. Prints
# the samples and one closing line:
#   RSS start=<KiB after the first round> end=<KiB> max=<KiB> growth=<end-start KiB>
#
#   bench/http/soak.sh [--build DIR] [--minutes 10] [--cores LIST]
#                      [--wrk-cores LIST] [--conns 16] [--threads 2]
#                      [--no-sessions]
#
# --no-sessions  leave the Counter call out (no sessions are made).
# --cores, --wrk-cores  taskset core lists of the server and of wrk (default:
#                       no pinning). Both run at nice 19, so a soak can share
#                       a busy machine without moving its figures much.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build
minutes=10
cores=
wrkcores=
conns=16
threads=2
sessions=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --wrk-cores) wrkcores=$2; shift 2 ;;
    --conns) conns=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --no-sessions) sessions=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "soak.sh: wrk is not installed (Debian package wrk)" >&2; exit 1; }
server=$build/bin/tesk-server
[ -x "$server" ] || { echo "soak.sh: $server is not built" >&2; exit 1; }
[ -f "$build/home/tesk.conf" ] || { echo "soak.sh: $build/home is missing" >&2; exit 1; }

pin() { if [ -n "$1" ]; then echo taskset -c "$1"; fi; }
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# The 64 KiB echo and the Counter call are written here from the small echo.
python3 - "$here/echoString.xml" "$work" <<'PY'
import sys
small = open(sys.argv[1]).read()
text = "The quick brown fox jumps over a lazy do"
big = ("0123456789abcdef" * 4096)
open(sys.argv[2] + "/echoString64k.xml", "w").write(small.replace(text, big))
open(sys.argv[2] + "/count.xml", "w").write(
    '<?xml version="1.0" encoding="utf-8"?><SOAP-ENV:Envelope '
    'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body>'
    '<ns1:increment xmlns:ns1="http://tesk.example.org/Counter"/></SOAP-ENV:Body></SOAP-ENV:Envelope>')
PY

mkfifo "$work/out"
nice -n 19 $(pin "$cores") "$server" --home "$build/home" --port 0 --threads "$threads" \
  --session-timeout 30 > "$work/out" 2> "$work/err" &
pid=$!
exec 3< "$work/out"
read -r -t 20 line <&3 || { echo "soak.sh: tesk-server did not start:" >&2; cat "$work/err" >&2; exit 1; }
url=${line#listening on }

cases=("Calculator http://tesk.example.org/Calculator#add $here/add.xml"
       "InteropBase http://soapinterop.org/#echoString $here/echoString.xml"
       "InteropBase http://soapinterop.org/#echoString $work/echoString64k.xml"
       "Counter increment $work/count.xml")
[ "$sessions" = 1 ] || unset 'cases[3]'
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
end=$(( SECONDS + minutes * 60 ))
start=
max=0
printf '%8s %10s %s\n' seconds rss-KiB "last case (requests/s, non-2xx)"
while [ $SECONDS -lt $end ]; do
  for c in "${cases[@]}"; do
    read -r service action body <<< "$c"
    result=$(TESK_BENCH_BODY="$body" TESK_BENCH_ACTION="$action" nice -n 19 $(pin "$wrkcores") \
             wrk -t 2 -c "$conns" -d 10s -s "$here/post.lua" "${url}tesk/$service" | grep '^RESULT')
    read -r _ requests seconds status errors _ _ <<< "$result"
    now=$(rss)
    [ "$now" -gt "$max" ] && max=$now
    printf '%8d %10d %s %s %.0f/s %d\n' "$SECONDS" "$now" "$service" "$(basename "$body" .xml)" \
           "$(awk -v r="$requests" -v s="$seconds" 'BEGIN { print r / s }')" $(( status + errors ))
  done
  [ -n "$start" ] || start=$now
done
echo "RSS start=$start end=$now max=$max growth=$(( now - start ))"
