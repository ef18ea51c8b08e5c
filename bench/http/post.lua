-- wrk script: POSTs the file $TESK_BENCH_BODY with SOAPAction $TESK_BENCH_ACTION
-- and prints one line: RESULT requests seconds non-2xx errors p50-us p99-us
local f = assert(io.open(os.getenv("TESK_BENCH_BODY"), "rb"))
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
wrk.headers["SOAPAction"] = os.getenv("TESK_BENCH_ACTION")

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT %d %.3f %d %d %d %d\n", summary.requests, summary.duration / 1e6,
                         e.status, e.connect + e.read + e.write + e.timeout,
                         latency:percentile(50), latency:percentile(99)))
end
