// File: ScaleOutTest.cpp
// Three tesk-server nodes (--node-id n1, n2, n3) on loopback behind Debian's
// nginx and behind Debian's HAProxy, each started by the test with a
// configuration made from the one shipped in deploy/ (addresses and ports
// replaced, nothing else) and stopped by its pid. The Counter service
// (session scope) shows where a session's requests went: they count 1, 2,
// 3 ... only while they all reach the node that holds the session.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

const std::string kBuild = TESK_BUILD_DIR;
const std::string kHome = kBuild + "/home";
const std::string kCounterNs = "http://tesk.example.org/Counter";

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The shipped configurations name node K (1..3) at 10.0.0.1K:8080. A node
// added later is made as the shipped file says: every line of n3, copied
// with the new name and address.
std::string withNodes(std::string conf, const std::vector<int>& ports) {
  if (ports.size() > 3) {
    std::string out;
    std::istringstream lines(conf);
    std::string line;
    while (std::getline(lines, line)) {
      out += line + "\n";
      const std::size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line[first] != '#' && line.find("n3") != std::string::npos) {
        std::string copy = replaceAll(line, "n3", "n4");
        copy = replaceAll(copy, "10.0.0.13:8080", "127.0.0.1:" + std::to_string(ports[3]));
        out += copy + "\n";
      }
    }
    conf = out;
  }
  for (int k = 0; k < 3; ++k) {
    conf = replaceAll(conf, "10.0.0.1" + std::to_string(k + 1) + ":8080", "127.0.0.1:" + std::to_string(ports[k]));
  }
  return conf;
}

std::string counterPost(const std::string& op, const std::string& cookie) {
  std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                      "SOAPAction: \"" + kCounterNs + "#" + op + "\""};
  if (!cookie.empty()) headers.push_back("Cookie: TESK_SESSION=" + cookie);
  return request("POST", "/tesk/Counter", headers,
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
                 "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><ns1:" +
                     op + " xmlns:ns1=\"" + kCounterNs + "\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// One session as a client sees it: the cookie value it got (as the proxy
// handed it out) and the count of its last reply.
struct Session {
  std::string cookie;
  std::string node;  // n1 ... from the node's key prefix
  int count = 0;
};

// increment() for the session through port; the count it answered, -1 for
// anything but a count (status and body in *why).
int increment(int port, Session* s, std::string* why = nullptr) {
  const HttpResponse r = hosttest::exchange(port, counterPost("increment", s->cookie));
  const std::string open = "<incrementReturn xsi:type=\"xsd:int\">";
  const std::size_t a = r.body.find(open);
  if (r.status != 200 || a == std::string::npos) {
    if (why != nullptr) *why = "status " + std::to_string(r.status) + ": " + r.body;
    return -1;
  }
  const std::string set = r.header("set-cookie");
  const std::string name = "TESK_SESSION=";
  if (set.compare(0, name.size(), name) == 0) {
    s->cookie = set.substr(name.size(), set.find(';') - name.size());
    // The node's own key is "nK.<hex>"; HAProxy puts "nK~" before it.
    const std::string key = s->cookie.substr(s->cookie.find('~') == std::string::npos ? 0 : s->cookie.find('~') + 1);
    s->node = key.substr(0, key.find('.'));
  }
  s->count = std::atoi(r.body.c_str() + a + open.size());
  return s->count;
}

enum class Proxy { Nginx, Haproxy };

class ScaleOut : public ::testing::TestWithParam<Proxy> {
 protected:
  void SetUp() override {
    const std::string binary = GetParam() == Proxy::Nginx ? "/usr/sbin/nginx" : "/usr/sbin/haproxy";
    if (!fileExists(binary)) GTEST_SKIP() << binary << " is not installed";
    if (!fileExists(kHome + "/tesk.conf") || !fileExists(kBuild + "/services/libcounter.so")) {
      GTEST_SKIP() << "the default home is not built";
    }
    for (int k = 1; k <= 3; ++k) startNode(k);
    m_iPort = freePort();
    writeConfig();
    startProxy();
  }
  void TearDown() override {
    stopProxy();
    for (auto& node : m_Nodes) {
      if (node && node->pid() > 0) {
        EXPECT_EQ(node->stop(), 0) << node->stderrText();
      }
    }
  }

  void startNode(int k, const std::vector<std::string>& extra = {}) {
    if (m_Nodes.size() < static_cast<std::size_t>(k)) m_Nodes.resize(k);
    m_Nodes[k - 1] = std::make_unique<ServerProcess>();
    std::vector<std::string> args = {
        "--home",   kHome, "--port", "0", "--threads", "2", "--node-id", "n" + std::to_string(k), "--trusted-proxies",
        "127.0.0.1"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_Nodes[k - 1]->start(TESK_SERVER_BIN, args)) << m_Nodes[k - 1]->stderrText();
  }
  std::vector<int> nodePorts() const {
    std::vector<int> ports;
    for (const auto& n : m_Nodes) ports.push_back(n->port());
    return ports;
  }

  void writeConfig() {
    const std::string d = m_Dir.dir();
    if (GetParam() == Proxy::Nginx) {
      std::string conf = withNodes(readFile(std::string(TESK_SOURCE_DIR) + "/deploy/nginx/tesk.conf"), nodePorts());
      conf = replaceAll(conf, "listen 80;", "listen 127.0.0.1:" + std::to_string(m_iPort) + ";");
      writeFile(d + "/tesk.conf", conf);
      writeFile(d + "/nginx.conf", "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
                                       "/error.log;\nevents { worker_connections 512; }\nhttp {\n  access_log " + d +
                                       "/access.log;\n  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d +
                                       "/proxy;\n  fastcgi_temp_path " + d + "/fcgi;\n  uwsgi_temp_path " + d +
                                       "/uwsgi;\n  scgi_temp_path " + d + "/scgi;\n  include " + d +
                                       "/tesk.conf;\n}\n");
    } else {
      std::string conf = withNodes(readFile(std::string(TESK_SOURCE_DIR) + "/deploy/haproxy/tesk.cfg"), nodePorts());
      conf = replaceAll(conf, "bind :80", "bind 127.0.0.1:" + std::to_string(m_iPort));
      writeFile(d + "/tesk.cfg", conf);
    }
  }

  void startProxy() {
    const std::string d = m_Dir.dir();
    m_Proxy = ::fork();
    if (m_Proxy == 0) {
      const int out = ::open((d + "/proxy.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (GetParam() == Proxy::Nginx) {
        ::execl("/usr/sbin/nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(),
                static_cast<char*>(nullptr));
      } else {
        // Master-worker mode in the foreground: SIGUSR2 reloads the file.
        ::execl("/usr/sbin/haproxy", "haproxy", "-W", "-db", "-f", (d + "/tesk.cfg").c_str(),
                static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ASSERT_TRUE(waitFor([&] { return HttpConnection().connect(m_iPort); }, std::chrono::seconds(5)))
        << readFile(d + "/proxy.out") << readFile(d + "/error.log");
  }
  // Both proxies start new workers with the new configuration and let the
  // old ones finish. nginx: reloaded once every worker is a new one. HAProxy
  // keeps an old worker while a client still holds a connection to it, but
  // the old one stops accepting once the new one says it is loaded.
  void reloadProxy() {
    writeConfig();
    const std::set<pid_t> old = workers();
    const std::size_t loaded = countOf(proxyLog(), "Loading success");
    if (GetParam() == Proxy::Nginx) {
      ::kill(m_Proxy, SIGHUP);
    } else {
      // HAProxy's master drops a SIGUSR2 that comes in the moment after it
      // has started (it says "Loading success" a little before it listens for
      // signals): sent again until it says it reloads.
      const std::size_t reloads = countOf(proxyLog(), "Reloading HAProxy");
      bool bReloading = false;
      for (int i = 0; i < 50 && !bReloading; ++i) {
        ::kill(m_Proxy, SIGUSR2);
        bReloading =
            waitFor([&] { return countOf(proxyLog(), "Reloading HAProxy") > reloads; }, std::chrono::milliseconds(200));
      }
      ASSERT_TRUE(bReloading) << proxyLog();
    }
    ASSERT_TRUE(waitFor(
        [&] {
          const std::set<pid_t> now = workers();
          const auto isNew = [&](pid_t p) { return old.count(p) == 0; };
          if (GetParam() == Proxy::Haproxy)
            return countOf(proxyLog(), "Loading success") > loaded && std::any_of(now.begin(), now.end(), isNew);
          return !now.empty() && std::all_of(now.begin(), now.end(), isNew);
        },
        std::chrono::seconds(10)))
        << proxyLog();
  }
  std::set<pid_t> workers() const {
    const std::string master = std::to_string(m_Proxy);
    std::istringstream in(readFile("/proc/" + master + "/task/" + master + "/children"));
    std::set<pid_t> pids;
    for (pid_t p; in >> p;) pids.insert(p);
    return pids;
  }
  void stopProxy() {
    if (m_Proxy <= 0) return;
    ::kill(m_Proxy, SIGTERM);
    int status;
    ::waitpid(m_Proxy, &status, 0);
    m_Proxy = -1;
  }

  // n new sessions, each with its first increment done.
  std::vector<Session> newSessions(int n) {
    std::vector<Session> sessions(n);
    for (Session& s : sessions) {
      std::string why;
      EXPECT_EQ(increment(m_iPort, &s, &why), 1) << why;
      EXPECT_FALSE(s.node.empty()) << s.cookie;
    }
    return sessions;
  }

  std::string proxyLog() { return readFile(m_Dir.path("proxy.out")) + readFile(m_Dir.path("error.log")); }

  TempHome m_Dir;
  std::vector<std::unique_ptr<ServerProcess>> m_Nodes;
  pid_t m_Proxy = -1;
  int m_iPort = 0;
};

TEST_P(ScaleOut, EverySessionStaysOnItsNodeAndSessionsSpreadOverAllNodes) {
  // The WSDL the nodes serve through the proxy names the proxy.
  const std::string proxy = "127.0.0.1:" + std::to_string(m_iPort);
  const HttpResponse wsdl =
      hosttest::exchange(m_iPort, "GET /tesk/Counter?wsdl HTTP/1.1\r\nHost: " + proxy + "\r\n\r\n");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find("location=\"http://" + proxy + "/tesk/Counter\""), std::string::npos) << wsdl.body;
  // The nodes' own paths are not served through the proxy.
  EXPECT_EQ(hosttest::exchange(m_iPort, request("GET", "/metrics")).status, 404);

  std::vector<Session> sessions = newSessions(12);
  std::map<std::string, int> perNode;
  for (const Session& s : sessions) ++perNode[s.node];
  EXPECT_EQ(perNode.size(), 3u) << "new sessions go to every node";
  for (int round = 2; round <= 5; ++round) {
    for (Session& s : sessions) {
      const std::string node = s.node;
      std::string why;
      EXPECT_EQ(increment(m_iPort, &s, &why), round) << s.cookie << " " << why;
      EXPECT_EQ(s.node, node);
    }
  }
}

TEST_P(ScaleOut, KillingANodeLosesOnlyItsSessions) {
  std::vector<Session> sessions = newSessions(12);
  for (Session& s : sessions) increment(m_iPort, &s);
  m_Nodes[1]->kill();  // n2, without a word
  int lost = 0;
  for (Session& s : sessions) {
    const bool bOnKilled = s.node == "n2";
    std::string why;
    const int count = increment(m_iPort, &s, &why);
    if (bOnKilled) {
      ++lost;
      EXPECT_GT(count, 0) << "another node answers: " << why;
      EXPECT_NE(count, 3) << "n2's session cannot go on elsewhere";
    } else {
      EXPECT_EQ(count, 3) << s.node << " " << why;
    }
  }
  EXPECT_GT(lost, 0);
  // New sessions still start, on the nodes left.
  for (const Session& s : newSessions(6)) EXPECT_NE(s.node, "n2");
  m_Nodes[1].reset();
}

TEST_P(ScaleOut, ANodeAddedLaterReceivesNewSessions) {
  startNode(4);
  reloadProxy();
  std::vector<Session> sessions = newSessions(16);
  std::set<std::string> nodes;
  for (const Session& s : sessions) nodes.insert(s.node);
  EXPECT_EQ(nodes.count("n4"), 1u) << proxyLog();
  for (Session& s : sessions) {
    if (s.node != "n4") continue;
    EXPECT_EQ(increment(m_iPort, &s), 2);
    EXPECT_EQ(increment(m_iPort, &s), 3);
  }
}

// A node sent SIGTERM answers /readyz with 503 for its drain delay while it
// still serves; HAProxy's check takes it out, so that no new session lands
// there, and sessions elsewhere go on.
TEST_P(ScaleOut, ADrainingNodeIsTakenOutBeforeItStops) {
  if (GetParam() != Proxy::Haproxy) GTEST_SKIP() << "nginx open source checks no /readyz";
  m_Nodes[1]->stop(SIGKILL);
  startNode(2, {"--drain-delay", "6"});
  reloadProxy();
  std::vector<Session> sessions = newSessions(9);
  const int port2 = m_Nodes[1]->port();
  const std::string kDown = "tesk_nodes/n2 is DOWN";
  const std::size_t downBefore = countOf(proxyLog(), kDown);
  ::kill(m_Nodes[1]->pid(), SIGTERM);
  EXPECT_TRUE(waitFor([&] { return hosttest::exchange(port2, request("GET", "/readyz")).status == 503; },
                      std::chrono::seconds(5)));
  EXPECT_EQ(hosttest::exchange(port2, request("GET", "/healthz")).status, 200);
  // HAProxy's next check or two takes it out.
  EXPECT_TRUE(waitFor([&] { return countOf(proxyLog(), kDown) > downBefore; }, std::chrono::seconds(5))) << proxyLog();
  // Still up, but no longer sent new sessions.
  EXPECT_EQ(hosttest::exchange(port2, request("GET", "/healthz")).status, 200) << "the drain delay is not over";
  for (const Session& s : newSessions(9)) EXPECT_NE(s.node, "n2") << s.cookie;
  for (Session& s : sessions) {
    if (s.node != "n2") {
      EXPECT_EQ(increment(m_iPort, &s), 2);
    }
  }
  EXPECT_EQ(m_Nodes[1]->wait(15000), 0) << m_Nodes[1]->stderrText();
}

INSTANTIATE_TEST_SUITE_P(Proxies, ScaleOut, ::testing::Values(Proxy::Nginx, Proxy::Haproxy),
                         [](const ::testing::TestParamInfo<Proxy>& info) {
                           return info.param == Proxy::Nginx ? "Nginx" : "Haproxy";
                         });

}  // namespace
