// File: Metrics.h
// What tesk-server counts for /metrics, and the Prometheus text it answers
// with.
//
// Every answered request is recorded once, on the thread that finishes it
// (an I/O thread or an engine worker), into the series of its service,
// operation and HTTP status: a count, the latency histogram and the bytes in
// and out, all relaxed atomics. A thread finds its series in a table of its
// own, so a request takes no lock; only the first request of a series on a
// thread takes the registry's lock to find or make it. The registry holds at
// most kMaxSeries series: requests beyond fold into the series whose service
// and operation are "other" (the names come from clients and must not grow
// memory without bound).
//
// The gauges (requests in flight, queue length, connections, sessions) are
// read when /metrics is asked for.
#ifndef TESK_HOST_METRICS_H
#define TESK_HOST_METRICS_H

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace teskhost {

class Metrics {
 public:
  // Upper bounds of the latency histogram's buckets, in microseconds (+Inf after).
  static constexpr std::array<std::uint64_t, 14> kBucketsMicros = {
      250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000, 2500000, 10000000};
  static constexpr std::size_t kMaxSeries = 2000;

  struct Series {
    Series(std::string s, std::string o, int st) : service(std::move(s)), operation(std::move(o)), status(st) {}
    const std::string service;
    const std::string operation;
    const int status;
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> micros{0};                                         // latency sum
    std::array<std::atomic<std::uint64_t>, kBucketsMicros.size() + 1> buckets{};  // not cumulative
    std::atomic<std::uint64_t> bytesIn{0};
    std::atomic<std::uint64_t> bytesOut{0};
  };

  Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // One answered request. service and operation may be empty (a request that
  // named none, or was refused before either was known).
  void record(std::string_view service, std::string_view operation, int status,
              std::chrono::steady_clock::duration latency, std::uint64_t bytesIn, std::uint64_t bytesOut);

  struct Gauges {
    long inFlight = 0;
    std::size_t queued = 0;
    std::size_t connections = 0;
    std::size_t sessions = 0;
  };
  // The whole /metrics text.
  std::string render(const Gauges& gauges);

 private:
  Series* find(std::string_view service, std::string_view operation, int status);

  std::mutex m_Mutex;           // the registry: taken once per series and thread, and by render
  std::deque<Series> m_Series;  // never shrinks while the server lives: threads keep pointers
  // Tells this registry from one made later at the same address, for the
  // threads' caches.
  const std::uint64_t m_iId;
};

}  // namespace teskhost

#endif
