// File: LoadTest.cpp
// tesk-server under load and abuse, with the stand-in engine of
// FakeEngine.cpp: a short request is not held up by another connection's long
// one, a full queue and a long wait are answered 503, slow and idle clients
// are cut while others are served at once, and the descriptors of clients
// that vanish come back.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;
using std::chrono::milliseconds;

namespace {

const std::string kServer = TESK_SERVER_BIN;
const std::string kFakeEngine = FAKE_ENGINE_LIB;

struct FakeHome {
  TempHome home;
  FakeHome() {
    home.writeConf(kFakeEngine, kFakeEngine);
    home.writeWsdd("<deployment/>");
  }
  std::string log() const { return home.path("fake.log"); }
};

class LoadServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;  // room for a few thousand client sockets
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
  void startServer(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--home",   m_Home.home.dir(), "--port",     "0",
                                     "--engine", kFakeEngine,       "--max-body", "65536"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_Server.start(kServer, args, {{"FAKE_ENGINE_INIT", "\x01"}, {"FAKE_ENGINE_LOG", m_Home.log()}}))
        << m_Server.stderrText();
  }
  void TearDown() override {
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  int port() const { return m_Server.port(); }
  // True once the stand-in engine's log holds the text count times.
  bool logged(const std::string& text, std::size_t count = 1) const {
    return waitFor(
        [&] {
          const std::string log = readFile(m_Home.log());
          std::size_t n = 0;
          for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
          return n >= count;
        },
        std::chrono::seconds(20));
  }
  // A gauge of /metrics (answered by the server itself, while the workers are
  // busy); -1 when it is not there.
  double gauge(const std::string& name) const {
    const std::string text = exchange(port(), request("GET", "/metrics")).body;
    const std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + name.size() + 2);
  }
  int descriptors() const {
    int n = 0;
    DIR* d = ::opendir(("/proc/" + std::to_string(m_Server.pid()) + "/fd").c_str());
    if (d == nullptr) return -1;
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
  }
  // The time of one echo on a kept-alive connection.
  static long echoMillis(HttpConnection& c, const std::string& tag) {
    const Clock::time_point t0 = Clock::now();
    HttpResponse r;
    if (!c.send(request("POST", "/tesk/Echo", {"SOAPAction: e"}, tag)) || !c.readResponse(&r) || r.status != 200 ||
        element(r.body, "body") != tag) {
      return 1000000;
    }
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count());
  }

  FakeHome m_Home;
  ServerProcess m_Server;
};

TEST_F(LoadServer, ShortRequestsAreNotHeldUpByAnotherConnectionsLongOne) {
  // One I/O thread: every connection shares it.
  startServer({"--threads", "2", "--io-threads", "1"});
  HttpConnection quick;
  ASSERT_TRUE(quick.connect(port()));
  ASSERT_LT(echoMillis(quick, "warm"), 1000);

  // A request that keeps a worker for 1.5 s, and a 3 MB reply nobody reads.
  HttpConnection slow, unread;
  ASSERT_TRUE(slow.connect(port()));
  ASSERT_TRUE(unread.connect(port()));
  ASSERT_TRUE(slow.send(request("POST", "/tesk/Slow", {"SOAPAction: s"}, "long one")));
  ASSERT_TRUE(unread.send(request("POST", "/tesk/Big", {"SOAPAction: b"}, "3000000")));
  ASSERT_TRUE(logged("slow begins long one"));
  ASSERT_TRUE(unread.readable(20000));

  long worst = 0;
  int count = 0;
  const Clock::time_point end = Clock::now() + milliseconds(1000);
  while (Clock::now() < end) worst = std::max(worst, echoMillis(quick, "q" + std::to_string(count++)));
  EXPECT_LT(worst, 250) << "slowest of " << count << " echoes while the long request ran";
  std::printf("%d echoes while a 1.5 s request ran, slowest %ld ms\n", count, worst);

  HttpResponse r;
  ASSERT_TRUE(slow.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "body"), "long one");
}

// The thread of the one loop runs the long request itself: the loop's
// other connections are served by its standby from a millisecond on, so a
// short request sent right behind the long one waits a few milliseconds at
// most, not the long one's 1.5 s.
TEST_F(LoadServer, ALongRequestOnTheThreadThatReadItDelaysTheLoopsOtherConnectionsBriefly) {
  startServer({"--threads", "2", "--io-threads", "1"});
  HttpConnection quick, slow;
  ASSERT_TRUE(quick.connect(port()));
  ASSERT_TRUE(slow.connect(port()));
  ASSERT_LT(echoMillis(quick, "warm"), 1000);
  ASSERT_LT(echoMillis(slow, "warm"), 1000);

  ASSERT_TRUE(slow.send(request("POST", "/tesk/Slow", {"SOAPAction: s"}, "long one")));
  std::vector<long> times;
  for (int i = 0; i < 200; ++i) times.push_back(echoMillis(quick, "q" + std::to_string(i)));
  const long first = times.front();
  std::sort(times.begin(), times.end());
  EXPECT_LT(first, 100) << "the echo sent right behind the long request";
  EXPECT_LT(times[times.size() / 2], 10) << "median echo while the long request ran";
  EXPECT_LT(times.back(), 100) << "slowest echo while the long request ran";
  std::printf("echo right behind a 1.5 s request: %ld ms; median %ld ms, slowest %ld ms\n", first,
              times[times.size() / 2], times.back());

  HttpResponse r;
  ASSERT_TRUE(slow.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "body"), "long one");
  // The loop is its owner's again, and both connections go on.
  EXPECT_LT(echoMillis(slow, "after"), 1000);
  EXPECT_LT(echoMillis(quick, "after"), 1000);
}

// A loop looks for work without sleeping only briefly after it did some, and
// the watchdog of long requests sleeps while nothing runs: an idle server
// costs next to no processor time.
TEST_F(LoadServer, AnIdleServerDoesNotSpin) {
  startServer({"--threads", "4"});
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  for (int i = 0; i < 100; ++i) ASSERT_LT(echoMillis(c, "e" + std::to_string(i)), 1000);
  auto cpuMillis = [this] {
    const std::string stat = readFile("/proc/" + std::to_string(m_Server.pid()) + "/stat");
    // utime and stime: fields 14 and 15, counted after the command's ')'.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i >= 14) ticks += std::stol(field);
    }
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
  };
  std::this_thread::sleep_for(milliseconds(200));
  const long before = cpuMillis();
  std::this_thread::sleep_for(milliseconds(1500));
  const long used = cpuMillis() - before;
  EXPECT_LT(used, 150) << "ms of processor time in 1.5 s with a kept-alive connection and nothing to do";
  std::printf("idle for 1.5 s: %ld ms of processor time\n", used);
  EXPECT_LT(echoMillis(c, "after"), 1000);
}

TEST_F(LoadServer, AFullQueueAndALongWaitAreAnswered503) {
  startServer({"--threads", "1", "--queue", "1", "--request-timeout", "1"});
  HttpConnection running, queued, refused;
  ASSERT_TRUE(running.connect(port()));
  ASSERT_TRUE(queued.connect(port()));
  ASSERT_TRUE(refused.connect(port()));
  ASSERT_TRUE(running.send(request("POST", "/tesk/Slow", {"SOAPAction: s"}, "first")));
  ASSERT_TRUE(logged("slow begins first"));  // the one worker has it
  ASSERT_TRUE(queued.send(request("POST", "/tesk/Echo", {"SOAPAction: e"}, "never-run")));
  ASSERT_TRUE(waitFor([&] { return gauge("tesk_queue_length") == 1; }));

  // The queue's one place is taken: refused at once.
  const Clock::time_point t0 = Clock::now();
  ASSERT_TRUE(refused.send(request("POST", "/tesk/Echo", {"SOAPAction: e"}, "refused")));
  HttpResponse r;
  ASSERT_TRUE(refused.readResponse(&r));
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count(), 300);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("retry-after"), "1");
  EXPECT_NE(r.body.find("Retry"), std::string::npos) << r.body;

  // Waited for the worker longer than --request-timeout: answered, not run.
  ASSERT_TRUE(queued.readResponse(&r, 5000));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("retry-after"), "1");
  EXPECT_NE(r.body.find("not run"), std::string::npos) << r.body;

  ASSERT_TRUE(running.readResponse(&r, 5000));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "body"), "first");
  // Both connections go on.
  for (HttpConnection* c : {&queued, &refused}) EXPECT_LT(echoMillis(*c, "after"), 1000);
  EXPECT_EQ(readFile(m_Home.log()).find("never-run"), std::string::npos);
}

TEST_F(LoadServer, SlowAndIdleClientsAreCutWhileOthersAreServedAtOnce) {
  startServer(
      {"--threads", "4", "--header-timeout", "2", "--request-timeout", "3", "--timeout", "4", "--min-rate", "100"});
  // 1000 connections that made one request and stay open, idle.
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 1000; ++i) {
    idle.push_back(std::make_unique<HttpConnection>());
    ASSERT_TRUE(idle.back()->connect(port())) << i;
    HttpResponse r;
    ASSERT_TRUE(idle.back()->send(request("GET", "/tesk/Calculator")) && idle.back()->readResponse(&r)) << i;
  }
  // 200 that trickle a byte a second: half of them the head, half the body.
  const std::string head = "POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<HttpConnection>());
    ASSERT_TRUE(slow.back()->connect(port()));
    if (i % 2 == 1) {
      ASSERT_TRUE(slow.back()->send(head));
    }
  }
  std::atomic<bool> bStop{false};
  std::thread trickle([&] {
    while (!bStop) {
      for (auto& c : slow) c->send("P");
      std::this_thread::sleep_for(milliseconds(1000));
    }
  });

  const Clock::time_point start = Clock::now();
  std::vector<long> times;
  while (Clock::now() - start < std::chrono::seconds(6)) {
    HttpConnection c;
    ASSERT_TRUE(c.connect(port()));
    times.push_back(echoMillis(c, "normal"));
    std::this_thread::sleep_for(milliseconds(20));
  }
  bStop = true;
  trickle.join();
  std::sort(times.begin(), times.end());
  const long median = times[times.size() / 2], worst = times.back();
  std::printf("%zu normal requests beside 200 slow and 1000 idle clients: median %ld ms, slowest %ld ms\n",
              times.size(), median, worst);
  EXPECT_LT(median, 20);
  EXPECT_LT(worst, 500);

  // By now (6 s) every slow client is past its deadline and every idle one
  // past --timeout: all were cut.
  int slowCut = 0, idleCut = 0;
  for (auto& c : slow) slowCut += c->closedByPeer(100);
  for (auto& c : idle) idleCut += c->closedByPeer(2);
  EXPECT_EQ(slowCut, 200);
  EXPECT_EQ(idleCut, 1000);
}

TEST_F(LoadServer, DescriptorsComeBackWhenClientsVanish) {
  startServer({"--threads", "4", "--timeout", "60", "--header-timeout", "60", "--request-timeout", "60"});
  for (int i = 0; i < 16; ++i) {  // every I/O thread has served a connection
    ASSERT_EQ(exchange(port(), request("POST", "/tesk/Echo", {}, "warm")).status, 200);
  }
  const int baseline = descriptors();
  ASSERT_GT(baseline, 0);

  // 1000 clients, each gone at a different point: in the middle of the
  // head, in the middle of the body, in the middle of the reply, and without
  // reading any of it.
  const std::string big = request("POST", "/tesk/Big", {"SOAPAction: b"}, "300000");
  std::vector<std::unique_ptr<HttpConnection>> clients;
  for (int i = 0; i < 1000; ++i) {
    clients.push_back(std::make_unique<HttpConnection>());
    HttpConnection& c = *clients.back();
    ASSERT_TRUE(c.connect(port()));
    switch (i % 4) {
      case 0:
        c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-");
        break;
      case 1:
        c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\nsome");
        break;
      default:
        c.send(big);
        break;
    }
  }
  // Every one accepted and read as far as it was sent (the reads below wait
  // for the replies they read).
  EXPECT_TRUE(waitFor([&] {
    return std::all_of(clients.begin(), clients.end(),
                       [&](const std::unique_ptr<HttpConnection>& c) { return unreadByServer(*c, port()) == 0; });
  }));
  for (int i = 2; i < 1000; i += 4) {  // read a little of the reply first
    char buf[1024];
    ::recv(clients[i]->fd(), buf, sizeof(buf), 0);
  }
  const int peak = descriptors();
  clients.clear();
  EXPECT_GT(peak, baseline + 900);
  const Clock::time_point closed = Clock::now();
  int now = descriptors();
  waitFor([&] { return (now = descriptors()) <= baseline; }, std::chrono::seconds(5));
  const long ms = static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - closed).count());
  std::printf("descriptors: baseline %d, peak %d, back to %d after %ld ms\n", baseline, peak, now, ms);
  EXPECT_LE(now, baseline);
  EXPECT_LT(ms, 1500);
  EXPECT_EQ(exchange(port(), request("POST", "/tesk/Echo", {}, "still")).status, 200);
}

TEST_F(LoadServer, ConnectionsBeyondTheLimitAreRefusedAndTheOthersGoOn) {
  startServer({"--threads", "2", "--max-connections", "20"});
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(std::make_unique<HttpConnection>());
    ASSERT_TRUE(held.back()->connect(port()));
    ASSERT_LT(echoMillis(*held.back(), "held"), 1000) << i;
  }
  // One more: told why, at once, and closed.
  HttpConnection extra;
  ASSERT_TRUE(extra.connect(port()));
  HttpResponse r;
  ASSERT_TRUE(extra.readResponse(&r, 2000));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("retry-after"), "1");
  EXPECT_NE(r.body.find("--max-connections"), std::string::npos) << r.body;
  EXPECT_TRUE(extra.closedByPeer(2000));
  // Those held are still served; once one goes, a new one is taken.
  for (auto& c : held) EXPECT_LT(echoMillis(*c, "still"), 1000);
  held.pop_back();
  // Its close is noticed at once, but not before it is sent.
  EXPECT_TRUE(waitFor(
      [&] {
        HttpConnection next;
        return next.connect(port()) && echoMillis(next, "next") < 1000;
      },
      std::chrono::seconds(2)));
}

// Clients whose requests wait for a busy worker, and go away meanwhile: their
// requests are dropped unrun and their descriptors come back at once, while
// the worker is still busy.
TEST_F(LoadServer, ClientsThatLeaveWhileTheirRequestsWaitForAWorkerAreReleased) {
  startServer({"--threads", "1", "--queue", "200", "--request-timeout", "30"});
  ASSERT_EQ(exchange(port(), request("POST", "/tesk/Echo", {}, "warm")).status, 200);
  const int baseline = descriptors();
  HttpConnection busy;
  ASSERT_TRUE(busy.connect(port()));
  ASSERT_TRUE(busy.send(request("POST", "/tesk/Slow", {"SOAPAction: s"}, "busy")));
  ASSERT_TRUE(logged("slow begins busy"));
  {
    std::vector<std::unique_ptr<HttpConnection>> waiting;
    for (int i = 0; i < 100; ++i) {
      waiting.push_back(std::make_unique<HttpConnection>());
      ASSERT_TRUE(waiting.back()->connect(port()));
      ASSERT_TRUE(waiting.back()->send(request("POST", "/tesk/Echo", {}, "left-before-run")));
    }
    EXPECT_TRUE(waitFor([&] { return gauge("tesk_queue_length") == 100; }));
    EXPECT_GE(descriptors(), baseline + 100);
  }
  const Clock::time_point closed = Clock::now();
  waitFor([&] { return descriptors() <= baseline + 1; }, std::chrono::seconds(3));
  EXPECT_LE(descriptors(), baseline + 1) << "the busy connection's own";
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(Clock::now() - closed).count(), 1000);
  HttpResponse r;
  ASSERT_TRUE(busy.readResponse(&r, 5000));
  EXPECT_EQ(element(r.body, "body"), "busy");
  EXPECT_EQ(exchange(port(), request("POST", "/tesk/Echo", {}, "after")).status, 200);
  EXPECT_EQ(readFile(m_Home.log()).find("left-before-run"), std::string::npos);
}

}  // namespace
