// File: HostTransportTest.cpp
// The request transport (body out in the sizes asked for, request values, the
// session key) and the reply it collects (kept serializer buffers given back
// exactly once, copies of constant pieces), and the session registry.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HostTransport.h"
#include "Metrics.h"
#include "SessionRegistry.h"
#include "WaitFor.h"

using namespace teskhost;

namespace {

// Counts releases by the address passed as id, so a buffer given back twice shows as 2 and one not
// given back has no entry. It sits outside the tests because the release callback is a plain
// function with no argument for a test's own state; a test clears it before counting.
std::map<const void*, int> g_Released;
void recordRelease(const char* text, const void* id) {
  (void)text;
  ++g_Released[id];
}

// getBytes reports STREAM_HAS_DATA while more is to come and STREAM_AT_END once the body is used
// up. The collected pieces must join to the original text whatever room the caller offers.
TEST(HostTransport, BodyGoesOutInTheSizesAsked) {
  // The body is 20 bytes: 3 and 7 do not divide it, so the last piece is a short one, while 64 and
  // 1000 hold it whole.
  for (int capacity : {1, 3, 7, 64, 1000}) {
    SCOPED_TRACE(capacity);
    HostTransport t;
    t.body() = "0123456789abcdefghij";
    std::string got;
    int rc = STREAM_HAS_DATA;
    // The guard ends the loop if the end is not reported; room for one byte needs about 20 calls,
    // well under 100.
    for (int guard = 0; guard < 100 && rc == STREAM_HAS_DATA; ++guard) {
      char buf[1000];
      // len goes in as the room in buf and comes back as the number of bytes written, so it has to
      // be set again before the next call.
      int len = capacity;
      rc = t.getBytes(buf, &len);
      ASSERT_LE(len, capacity);
      got.append(buf, static_cast<std::size_t>(len));
    }
    EXPECT_EQ(rc, STREAM_AT_END);
    EXPECT_EQ(got, "0123456789abcdefghij");
    char buf[4];
    int len = 4;
    EXPECT_EQ(t.getBytes(buf, &len), STREAM_AT_END);  // and stays at the end
    EXPECT_EQ(len, 0);
  }
  // A transport whose body was not set behaves like one already read to its end.
  HostTransport empty;
  char buf[4];
  int len = 4;
  EXPECT_EQ(empty.getBytes(buf, &len), STREAM_AT_END);
  EXPECT_EQ(len, 0);
}

// The operation comes from the header when one was set, otherwise from the first element in the
// Body with its prefix dropped, so m:mul gives mul. Null means there is no such value.
TEST(HostTransport, RequestValues) {
  HostTransport t;
  t.setService("Calculator");
  t.setMethod(TESK_METHOD_POST);
  t.body() = "<e:Envelope><e:Body><m:mul/></e:Body></e:Envelope>";
  EXPECT_STREQ(t.getRequestValue(TESK_REQUEST_SERVICE), "Calculator");
  EXPECT_STREQ(t.getRequestValue(TESK_REQUEST_OPERATION), "mul");  // from the Body
  EXPECT_EQ(t.getRequestValue(99), nullptr);
  EXPECT_EQ(t.getProtocolType(), TESK_PROTOCOL_HTTP);
  EXPECT_EQ(t.getRequestMethod(), TESK_METHOD_POST);

  HostTransport named;
  // Header and Body disagree here on purpose: add must win over mul.
  named.setHeaderOperation("add");
  named.body() = "<e:Envelope><e:Body><m:mul/></e:Body></e:Envelope>";
  EXPECT_STREQ(named.getRequestValue(TESK_REQUEST_OPERATION), "add");

  HostTransport none;
  none.body() = "no envelope";
  EXPECT_EQ(none.getRequestValue(TESK_REQUEST_OPERATION), nullptr);
}

// A key from the cookie is used as it is and does not count as a new session. Without one, the
// first getSessionKey makes a key and later calls return the same one.
TEST(HostTransport, SessionKeyIsMadeOnDemand) {
  HostTransport given;
  given.setSessionCookie("from-cookie");
  EXPECT_STREQ(given.getSessionKey(), "from-cookie");
  EXPECT_FALSE(given.madeNewSession());

  HostTransport a, b;
  // Asked before getSessionKey, since that call is what turns the answer to true.
  EXPECT_FALSE(a.madeNewSession());
  std::string keyA = a.getSessionKey();
  // regex_match has to cover the whole string, so this demands exactly 32 lower-case hex digits.
  EXPECT_TRUE(std::regex_match(keyA, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(keyA, a.getSessionKey()) << "one key per request";
  EXPECT_TRUE(a.madeNewSession());
  EXPECT_NE(keyA, b.getSessionKey());
}

// The return value of sendBytes tells who holds the text afterwards: STREAM_HAS_DATA means the
// buffer was kept and comes back later through the callback, STREAM_AT_END means the caller may
// reuse it at once.
TEST(HostTransport, KeptBuffersAreGivenBackOnceWhenTheReplyGoes) {
  g_Released.clear();
  char buf0[] = "<?xml?><a>";
  char buf1[] = "text</a>";
  // Only the addresses of these variables matter, as keys in g_Released; their values are not
  // looked at.
  int id0 = 0, id1 = 1, id2 = 2;
  {
    // The reply and then the transport are destroyed at the end of this block, so the counts
    // compared after it are final.
    HostTransport t;
    t.setReleaseCallback(&recordRelease);
    EXPECT_EQ(t.sendBytes(buf0, &id0), STREAM_HAS_DATA);  // kept
    EXPECT_EQ(t.sendBytes("-", nullptr), STREAM_AT_END);  // copied
    EXPECT_EQ(t.sendBytes("-", nullptr), STREAM_AT_END);
    EXPECT_EQ(t.sendBytes(buf1, &id1), STREAM_HAS_DATA);
    EXPECT_EQ(t.sendBytes("", &id2), STREAM_AT_END);  // nothing to keep
    t.finishOutput();
    EXPECT_TRUE(t.outputFinished());

    std::unique_ptr<ReplyBody> reply = t.takeReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(t.sendBytes("late", nullptr), STREAM_FAILED) << "the reply is gone";
    // A reference into the reply, usable only while the reply exists. The three pieces are buf0,
    // the joined "--" and buf1: 10 + 2 + 8 = 20 bytes.
    const std::vector<TextPiece>& pieces = reply->pieces();
    ASSERT_EQ(pieces.size(), 3u) << "neighbouring copies share a piece";
    EXPECT_EQ(pieces[0].data, buf0) << "kept, not copied";
    EXPECT_EQ(pieces[2].data, buf1);
    EXPECT_EQ(reply->text(), "<?xml?><a>--text</a>");
    EXPECT_EQ(reply->size(), 20u);
    EXPECT_TRUE(g_Released.empty()) << "nothing is given back before the reply has gone";
  }
  // id2 is absent because its text was empty and the buffer was not kept.
  EXPECT_EQ(g_Released, (std::map<const void*, int>{{&id0, 1}, {&id1, 1}}));

  g_Released.clear();
  {
    HostTransport dropped;  // a reply that is never handed over still gives its buffers back
    dropped.setReleaseCallback(&recordRelease);
    dropped.sendBytes(buf0, &id0);
  }
  EXPECT_EQ(g_Released, (std::map<const void*, int>{{&id0, 1}}));
}

// Once replaced, the reply no longer points into the kept buffer, so the buffer goes back during
// replaceWith and not when the reply is destroyed.
TEST(HostTransport, ReplacingAReplyGivesItsBuffersBackAtOnce) {
  g_Released.clear();
  char buf0[] = "<kept/>";
  int id0 = 0;
  HostTransport t;
  t.setReleaseCallback(&recordRelease);
  // Sent without an id, so this piece is copied and leaves no entry in g_Released.
  t.sendBytes("<a>", nullptr);
  t.sendBytes(buf0, &id0);
  std::unique_ptr<ReplyBody> reply = t.takeReply();
  reply->replaceWith("compressed");
  EXPECT_EQ(g_Released, (std::map<const void*, int>{{&id0, 1}}));
  EXPECT_EQ(reply->text(), "compressed");
  EXPECT_EQ(reply->size(), 10u);
  reply.reset();
  EXPECT_EQ(g_Released, (std::map<const void*, int>{{&id0, 1}})) << "once only";
}

TEST(HostTransport, PropertiesBetweenHostAndEngine) {
  HostTransport t;
  EXPECT_EQ(t.getTransportProperty("tesk.client.address"), nullptr) << "unknown until set";
  t.setClientAddress("192.0.2.7");
  EXPECT_STREQ(t.getTransportProperty("tesk.client.address"), "192.0.2.7");
  EXPECT_EQ(t.getTransportProperty("tesk.other"), nullptr);
  EXPECT_EQ(t.getTransportProperty(nullptr), nullptr);

  // Who the client is: absent until the host knows; roles may be empty.
  EXPECT_EQ(t.getTransportProperty("tesk.user"), nullptr);
  EXPECT_EQ(t.getTransportProperty("tesk.roles"), nullptr);
  // A known user without roles reads as an empty string, which callers can tell from the null of
  // an unknown user.
  t.setUser("CN=alice,O=Example", "");
  EXPECT_STREQ(t.getTransportProperty("tesk.user"), "CN=alice,O=Example");
  EXPECT_STREQ(t.getTransportProperty("tesk.roles"), "");
  t.setUser("bob", "admin,ops");
  EXPECT_STREQ(t.getTransportProperty("tesk.roles"), "admin,ops");
  // An empty user name clears the identity, and the roles passed with it are dropped too.
  t.setUser("", "ignored");
  EXPECT_EQ(t.getTransportProperty("tesk.user"), nullptr);
  EXPECT_EQ(t.getTransportProperty("tesk.roles"), nullptr);

  // Setting returns 0 for a property the transport takes and -1 for an unknown or null name.
  EXPECT_EQ(t.setTransportProperty("tesk.fault.code", "Sender"), 0);
  EXPECT_EQ(t.setTransportProperty("tesk.http.status", "401"), 0);
  EXPECT_EQ(t.setTransportProperty("tesk.unknown", "x"), -1);
  EXPECT_EQ(t.setTransportProperty(nullptr, "x"), -1);
  EXPECT_EQ(t.faultCode(), "Sender");
  EXPECT_EQ(t.httpStatus(), "401");
  std::string value = "Receiver";
  EXPECT_EQ(t.setTransportProperty("tesk.fault.code", value.c_str()), 0);
  value = "changed";  // the transport keeps its own copy
  EXPECT_EQ(t.faultCode(), "Receiver");
  // A null value clears the property, which then reads as empty.
  EXPECT_EQ(t.setTransportProperty("tesk.http.status", nullptr), 0);
  EXPECT_EQ(t.httpStatus(), "");
}

TEST(SessionRegistry, IdleSessionsEndAndTheLimitHolds) {
  // Static, so the hook can reach them without a capture and stays convertible to a plain function
  // pointer.
  static std::vector<std::string> s_Ended;
  static std::mutex s_Mutex;
  s_Ended.clear();
  auto hook = [](const char* key) {
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Ended.push_back(key);
  };
  using namespace std::chrono;
  // The times are computed from this one instant and passed in, so the idle checks need no
  // sleeping and do not depend on the machine's speed.
  const SessionRegistry::Clock::time_point t0 = SessionRegistry::Clock::now();

  // Without a hook the registry is off, and a touch stores nothing.
  SessionRegistry off(nullptr, seconds(1), 10);
  off.touchAt("k", t0);
  EXPECT_FALSE(off.enabled());
  EXPECT_EQ(off.size(), 0u);

  // With a timeout of 10 s, "old" was last used at 0, "new" at 8 and "used-again" at 9. At 11 only
  // "old" has been idle for more than 10 s; at 30 the other two have been idle for 22 s and 21 s.
  SessionRegistry reg(hook, seconds(10), 1000);
  reg.touchAt("old", t0);
  reg.touchAt("used-again", t0);
  reg.touchAt("new", t0 + seconds(8));
  reg.touchAt("used-again", t0 + seconds(9));
  EXPECT_EQ(reg.reapIdle(t0 + seconds(10)), 0u) << "idle exactly the timeout is not yet over it";
  EXPECT_EQ(reg.reapIdle(t0 + seconds(11)), 1u);
  EXPECT_EQ(s_Ended, std::vector<std::string>{"old"});
  EXPECT_EQ(reg.reapIdle(t0 + seconds(30)), 2u);
  EXPECT_EQ(reg.size(), 0u);

  s_Ended.clear();
  SessionRegistry small(hook, seconds(100), 16);  // one per shard
  // The touches span 199 ms against a timeout of 100 s, so a session can end here only because of
  // the limit.
  for (int i = 0; i < 200; ++i) small.touchAt("key" + std::to_string(i), t0 + milliseconds(i));
  EXPECT_LE(small.size(), 16u);
  EXPECT_EQ(s_Ended.size() + small.size(), 200u) << "every session beyond the limit was ended";
}

// The 1 ms timeout lets sessions end and start again while the threads still touch them.
TEST(SessionRegistry, TouchesFromManyThreadsWhileTheReaperRuns) {
  static std::atomic<int> s_iEnded{0};
  s_iEnded = 0;
  SessionRegistry reg([](const char*) { ++s_iEnded; }, std::chrono::milliseconds(1), 100000);
  reg.startReaper();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&reg, t] {
      // Each thread cycles through 50 keys of its own, touching each one 40 times, which makes 400
      // different keys in all.
      for (int i = 0; i < 2000; ++i) reg.touch("t" + std::to_string(t) + "-" + std::to_string(i % 50));
    });
  }
  for (std::thread& th : threads) th.join();
  // The reaper, on its own, ends every session left idle.
  EXPECT_TRUE(tesk_test::waitFor([&] { return reg.size() == 0; }));
  reg.stopReaper();
  // With the reaper stopped, a pass dated one second ahead would end anything still held.
  reg.reapIdle(SessionRegistry::Clock::now() + std::chrono::seconds(1));
  EXPECT_EQ(reg.size(), 0u);
  // At least 400, not exactly: a key that ended during the run and was touched again is counted
  // again.
  EXPECT_GE(s_iEnded.load(), 8 * 50);
}

}  // namespace

// The /metrics text: label values escaped as the format wants, every
// recorded request counted once even from many threads at once, and names
// beyond the series limit folded into "other" rather than kept.
TEST(Metrics, CountsFromManyThreadsEscapedLabelsAndBoundedSeries) {
  Metrics m;
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&m, i] {
      for (int n = 0; n < kEach; ++n) {
        // Odd n records add and even n records div, so each thread adds 2500 of both and four
        // threads make 10000 of each.
        m.record("Calc", n % 2 ? "add" : "div", n % 2 ? 200 : 500, std::chrono::microseconds(300 * (i + 1)), 10, 20);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The name holds a quote, a backslash and a line break, the three characters that need escaping
  // in a label value.
  m.record("a\"b\\c\nd", "", 404, std::chrono::seconds(20), 1, 2);
  std::string text = m.render({});
  EXPECT_NE(text.find("tesk_requests_total{service=\"Calc\",operation=\"add\",status=\"200\"} 10000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("tesk_requests_total{service=\"Calc\",operation=\"div\",status=\"500\"} 10000\n"),
            std::string::npos);
  EXPECT_NE(text.find("tesk_request_duration_seconds_count{service=\"Calc\",operation=\"add\"} 10000\n"),
            std::string::npos);
  // 300 µs per request from the first thread, 600 µs from the second...
  EXPECT_NE(text.find("tesk_request_duration_seconds_bucket{service=\"Calc\",operation=\"add\",le=\"0.000250\"} 0\n"),
            std::string::npos);
  // Buckets are cumulative: only the first thread's 2500 requests of 300 µs fit under 500 µs,
  // while the bucket for 1 s holds all 10000.
  EXPECT_NE(
      text.find("tesk_request_duration_seconds_bucket{service=\"Calc\",operation=\"add\",le=\"0.000500\"} 2500\n"),
      std::string::npos);
  EXPECT_NE(
      text.find("tesk_request_duration_seconds_bucket{service=\"Calc\",operation=\"add\",le=\"1.000000\"} 10000\n"),
      std::string::npos);
  // 2500 × (300 + 600 + 900 + 1200) µs = 7.5 s.
  EXPECT_NE(text.find("tesk_request_duration_seconds_sum{service=\"Calc\",operation=\"add\"} 7.500000\n"),
            std::string::npos);
  // 20000 requests of 10 bytes in and 20 out, plus the 1 and 2 bytes of the single request with
  // the odd name.
  EXPECT_NE(text.find("tesk_received_bytes_total 200001\n"), std::string::npos);
  EXPECT_NE(text.find("tesk_sent_bytes_total 400002\n"), std::string::npos);
  EXPECT_NE(text.find("service=\"a\\\"b\\\\c\\nd\",operation=\"\",status=\"404\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("le=\"10.000000\"} 0\n"), std::string::npos) << "20 s is above every bucket but +Inf";

  // A new service name each time would make a new series each time, 500 more than the limit even
  // without those recorded above.
  for (std::size_t i = 0; i < Metrics::kMaxSeries + 500; ++i) {
    m.record("S" + std::to_string(i), "op", 200, std::chrono::microseconds(1), 0, 0);
  }
  text = m.render({});
  std::size_t series = 0;
  // The leading line break ties the match to the start of a line, so the count is of sample lines
  // and not of other mentions of the name.
  for (std::size_t at = text.find("\ntesk_requests_total{"); at != std::string::npos;
       at = text.find("\ntesk_requests_total{", at + 1)) {
    ++series;
  }
  // The one extra is the "other" series that takes the overflow.
  EXPECT_LE(series, Metrics::kMaxSeries + 1);
  EXPECT_NE(text.find("tesk_requests_total{service=\"other\",operation=\"other\",status=\"200\"} "), std::string::npos);
}
