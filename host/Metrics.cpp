// File: Metrics.cpp
#include "Metrics.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace teskhost {
namespace {

// Ids start at 1, so the 0 in a fresh ThreadCache matches no registry and the first find on a
// thread always takes the id over. Relaxed order is enough: fetch_add alone makes the ids
// distinct, and no other data is published through it.
std::atomic<std::uint64_t> g_NextRegistry{1};

// A thread's own way to its series: hash of the key to the series (the key
// is compared on the series itself). Emptied when the thread meets another
// registry than the one it cached for.
struct ThreadCache {
  std::uint64_t registry = 0;
  // A multimap, because different keys may share a hash. The pointers lead into the deque of the
  // registry named above and must not be followed once that id differs.
  std::unordered_multimap<std::size_t, Metrics::Series*> series;
};
thread_local ThreadCache t_Cache;

// Equal keys give equal hashes; unequal ones may collide, which find settles by comparing the
// fields. The products wrap around, as unsigned arithmetic allows.
std::size_t keyHash(std::string_view service, std::string_view operation, int status) {
  std::size_t h = std::hash<std::string_view>()(service);
  h = h * 1000003u ^ std::hash<std::string_view>()(operation);
  return h * 1000003u ^ static_cast<std::size_t>(status);
}

// A label value as the text format wants it: backslash, quote and line feed escaped.
void appendLabel(std::string* out, std::string_view value) {
  for (char c : value) {
    if (c == '\\' || c == '"') {
      *out += '\\';
      *out += c;
    } else if (c == '\n') {
      *out += "\\n";
    } else {
      *out += c;
    }
  }
}

void appendNumber(std::string* out, std::uint64_t n) { *out += std::to_string(n); }

// Integer arithmetic keeps the value exact and the decimal point independent of the locale: 2500
// becomes "0.002500", 10000000 becomes "10.000000". The longest result has 14 + 1 + 6 characters,
// so buf cannot overflow.
void appendSeconds(std::string* out, std::uint64_t micros) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%llu.%06llu", static_cast<unsigned long long>(micros / 1000000),
                static_cast<unsigned long long>(micros % 1000000));
  *out += buf;
}

}  // namespace

// Since C++17 the constexpr member in the class is already its own definition; this line only
// repeats it.
constexpr std::array<std::uint64_t, 14> Metrics::kBucketsMicros;

Metrics::Metrics() : m_iId(g_NextRegistry.fetch_add(1, std::memory_order_relaxed)) {}

// Looks in the thread's cache first, then in the registry under the lock, and makes the series if
// neither has it. The pointer stays good after the lock is released, because growing a deque at
// its end moves no element and nothing here removes one.
Metrics::Series* Metrics::find(std::string_view service, std::string_view operation, int status) {
  ThreadCache& cache = t_Cache;
  // Pointers cached for another registry may dangle, so they go before the lookup.
  if (cache.registry != m_iId) {
    cache.series.clear();
    cache.registry = m_iId;
  }
  const std::size_t h = keyHash(service, operation, status);
  auto range = cache.series.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    Series* s = it->second;
    // Reading the key without the lock is sound since its three fields are const.
    if (s->status == status && s->service == service && s->operation == operation) return s;
  }
  // Held to the end of the function, so that search and insertion are one step: two threads that
  // miss the same key at once cannot both add it.
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (Series& s : m_Series) {
    if (s.status == status && s.service == service && s.operation == operation) {
      cache.series.emplace(h, &s);
      return &s;
    }
  }
  if (m_Series.size() < kMaxSeries) {
    m_Series.emplace_back(std::string(service), std::string(operation), status);
    cache.series.emplace(h, &m_Series.back());
    return &m_Series.back();
  }
  // Full: the request counts under "other", and its names are not cached
  // (they would grow every thread's table instead).
  for (Series& s : m_Series) {
    if (s.status == status && s.service == "other" && s.operation == "other") return &s;
  }
  // Made past the kMaxSeries limit, once per status, so folded requests still keep their status
  // apart.
  m_Series.emplace_back("other", "other", status);
  return &m_Series.back();
}

void Metrics::record(std::string_view service, std::string_view operation, int status,
                     std::chrono::steady_clock::duration latency, std::uint64_t bytesIn, std::uint64_t bytesOut) {
  Series* s = find(service, operation, status);
  // A negative duration cast to unsigned would become a huge number and spoil the latency sum,
  // hence the floor of 0.
  const auto micros = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(latency).count()));
  // Bounds are inclusive, as "le" means: 250 goes to bucket 0, 251 to bucket 1. Above 10000000 the
  // loop ends at index 14, the extra +Inf slot.
  std::size_t bucket = 0;
  while (bucket < kBucketsMicros.size() && micros > kBucketsMicros[bucket]) ++bucket;
  // The five additions are separate, so a render running meanwhile may see some of them and not
  // yet the others.
  s->count.fetch_add(1, std::memory_order_relaxed);
  s->micros.fetch_add(micros, std::memory_order_relaxed);
  s->buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  s->bytesIn.fetch_add(bytesIn, std::memory_order_relaxed);
  s->bytesOut.fetch_add(bytesOut, std::memory_order_relaxed);
}

std::string Metrics::render(const Gauges& g) {
  struct Histogram {
    std::uint64_t count = 0, micros = 0;
    std::array<std::uint64_t, kBucketsMicros.size() + 1> buckets{};
  };
  std::string out;
  out.reserve(4096);
  // Filled in the first pass and printed in a second one, since the text format wants all lines of
  // one metric together. The map also sorts them by service and operation.
  std::map<std::pair<std::string, std::string>, Histogram> histograms;
  std::uint64_t bytesIn = 0, bytesOut = 0;

  out +=
      "# HELP tesk_requests_total Requests answered, by service, operation and HTTP status.\n"
      "# TYPE tesk_requests_total counter\n";
  {
    // Keeps the deque from growing during the walk. Threads that have their series cached go on
    // counting; the rest of the text comes from local copies, without the lock.
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<const Series*> sorted;
    for (const Series& s : m_Series) sorted.push_back(&s);
    std::sort(sorted.begin(), sorted.end(), [](const Series* a, const Series* b) {
      return std::tie(a->service, a->operation, a->status) < std::tie(b->service, b->operation, b->status);
    });
    for (const Series* s : sorted) {
      // Loaded once, so that the counter line and the histogram's count use the same number.
      const std::uint64_t n = s->count.load(std::memory_order_relaxed);
      out += "tesk_requests_total{service=\"";
      appendLabel(&out, s->service);
      out += "\",operation=\"";
      appendLabel(&out, s->operation);
      out += "\",status=\"";
      out += std::to_string(s->status);
      out += "\"} ";
      appendNumber(&out, n);
      out += '\n';
      // Statuses are summed here: 7 requests with 200 and 2 with 500 give one histogram with count
      // 9.
      Histogram& h = histograms[{s->service, s->operation}];
      h.count += n;
      h.micros += s->micros.load(std::memory_order_relaxed);
      for (std::size_t i = 0; i < h.buckets.size(); ++i) h.buckets[i] += s->buckets[i].load(std::memory_order_relaxed);
      bytesIn += s->bytesIn.load(std::memory_order_relaxed);
      bytesOut += s->bytesOut.load(std::memory_order_relaxed);
    }
  }

  out +=
      "# HELP tesk_request_duration_seconds Time from a request's first byte to its reply written, by service "
      "and operation.\n"
      "# TYPE tesk_request_duration_seconds histogram\n";
  for (const auto& [key, h] : histograms) {
    std::string labels = "service=\"";
    appendLabel(&labels, key.first);
    labels += "\",operation=\"";
    appendLabel(&labels, key.second);
    labels += '"';
    // The series store each bucket by itself, while the format wants running totals: 3, 2, 0 is
    // written as 3, 5, 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < h.buckets.size(); ++i) {
      cumulative += h.buckets[i];
      out += "tesk_request_duration_seconds_bucket{" + labels + ",le=\"";
      if (i < kBucketsMicros.size()) {
        appendSeconds(&out, kBucketsMicros[i]);
      } else {
        out += "+Inf";
      }
      out += "\"} ";
      appendNumber(&out, cumulative);
      out += '\n';
    }
    out += "tesk_request_duration_seconds_sum{" + labels + "} ";
    appendSeconds(&out, h.micros);
    out += "\ntesk_request_duration_seconds_count{" + labels + "} ";
    appendNumber(&out, h.count);
    out += '\n';
  }

  out +=
      "# HELP tesk_received_bytes_total Bytes of the requests counted above, heads and bodies as received.\n"
      "# TYPE tesk_received_bytes_total counter\ntesk_received_bytes_total ";
  appendNumber(&out, bytesIn);
  out +=
      "\n# HELP tesk_sent_bytes_total Bytes of their replies, heads and bodies as sent.\n"
      "# TYPE tesk_sent_bytes_total counter\ntesk_sent_bytes_total ";
  appendNumber(&out, bytesOut);
  out +=
      "\n# HELP tesk_requests_in_flight Requests read whole whose reply is not yet written.\n"
      "# TYPE tesk_requests_in_flight gauge\ntesk_requests_in_flight ";
  // A negative gauge is shown as 0.
  out += std::to_string(std::max(0L, g.inFlight));
  out +=
      "\n# HELP tesk_queue_length Requests waiting for an engine worker.\n"
      "# TYPE tesk_queue_length gauge\ntesk_queue_length ";
  appendNumber(&out, g.queued);
  out +=
      "\n# HELP tesk_connections_open Client connections held.\n"
      "# TYPE tesk_connections_open gauge\ntesk_connections_open ";
  appendNumber(&out, g.connections);
  out +=
      "\n# HELP tesk_sessions Sessions the server keeps for the engine.\n"
      "# TYPE tesk_sessions gauge\ntesk_sessions ";
  appendNumber(&out, g.sessions);
  // The format requires a line feed after the last line too.
  out += '\n';
  return out;
}

}  // namespace teskhost
