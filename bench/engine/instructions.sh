#!/usr/bin/env bash
# Instructions per request of engine_bench cases on one thread, counted by
# valgrind's callgrind, which does not depend on the machine's load.
#   bench/engine/instructions.sh [engine_bench] [filter]
# Each case runs twice for a different number of requests; the difference of
# the instructions inside process_request, divided by the difference of the
# requests, leaves out the first request (which loads the libraries).
set -euo pipefail
bench=${1:-build/bench/engine_bench}
filter=${2:-'BM_(CalculatorAdd|EchoString40)/real_time/threads:1$'}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for case in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  pairs=()
  for t in 0.02 0.2; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bench" --benchmark_filter="^${case}\$" \
      --benchmark_min_time=$t >/dev/null 2>&1
    # The caller line just above process_request's own line: inclusive
    # instructions and the number of calls (callgrind writes 1,046x for a
    # thousand and more).
    line=$(callgrind_annotate --inclusive=yes --tree=caller "$out/cg" 2>/dev/null |
           grep -B1 -E '\*  .*:process_request\(SOAPTransport\*\)' | grep 'runRequests' | head -1)
    pairs+=("$(echo "$line" | awk '{gsub(",","",$1); print $1}') $(echo "$line" | sed -E 's/.*\(([0-9,]+)x\).*/\1/' | tr -d ,)")
  done
  echo "${pairs[@]}" | awk -v c="$case" '{printf "%s: %.0f instructions/request\n", c, ($3-$1)/($4-$2)}'
done
