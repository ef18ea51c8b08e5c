// File: HostTestSupport.h
// What the tesk-server tests share: a temporary home, a server process started
// on a free port (--port 0, the port read from its "listening on" line), and a
// raw HTTP/1.1 connection to 127.0.0.1 with bounded waits everywhere.
#ifndef TESK_TESTS_HOST_HOSTTESTSUPPORT_H
#define TESK_TESTS_HOST_HOSTTESTSUPPORT_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WaitFor.h"

namespace hosttest {

using Clock = std::chrono::steady_clock;
using tesk_test::waitFor;

// A file that cannot be opened gives the empty string, so a missing file and an empty one look the
// same here; fileExists tells them apart. Binary mode keeps every byte as it is on disk.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file, so a second call never leaves a tail of longer, earlier text. The
// stream closes on return, which makes the text visible to a server started next.
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Asks only whether the name exists; a directory counts too, and whether it can be read is not
// checked.
inline bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A home in a fresh temporary folder: tesk.conf, server.wsdd, wsdls/, logs/.
// Removed with everything in it when the object goes.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/tesk-host-XXXXXX";
    char* dir = ::mkdtemp(tmpl);
    m_sDir = dir != nullptr ? dir : "/tmp";
    ::mkdir((m_sDir + "/wsdls").c_str(), 0755);
    ::mkdir((m_sDir + "/logs").c_str(), 0755);
  }
  ~TempHome() {
    std::string cmd = "rm -rf '" + m_sDir + "'";
    int rc = std::system(cmd.c_str());
    (void)rc;
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The reference lives as long as this object.
  const std::string& dir() const { return m_sDir; }
  std::string path(const std::string& rel) const { return m_sDir + "/" + rel; }

  // A configuration naming this home's descriptor and log, and the libraries.
  void writeConf(const std::string& parser, const std::string& transport) {
    writeFile(path("tesk.conf"),
              "# written by the tests\n"
              "WSDDFilePath:" +
                  path("server.wsdd") +
                  "\n"
                  "LogPath:" +
                  path("logs/tesk.log") +
                  "\n"
                  "XMLParser:" +
                  parser +
                  "\n"
                  "Transport_http:" +
                  transport + "\n");
  }
  void writeWsdd(const std::string& text) { writeFile(path("server.wsdd"), text); }

 private:
  std::string m_sDir;
};

// A tesk-server process. Its stdout is a pipe read for the "listening on"
// line; its stderr goes to a file.
class ServerProcess {
 public:
  ServerProcess() = default;
  // Ends the process even when a failed assertion leaves the test early, so no server outlives its
  // test.
  ~ServerProcess() { kill(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // env: variables to set; a value of "\x01" unsets the variable instead.
  // Returns once the server listens (true) or has exited (false).
  bool start(const std::string& binary, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {}, int timeoutMs = 20000) {
    int out[2];
    if (::pipe(out) != 0) return false;
    char errTmpl[] = "/tmp/tesk-host-err-XXXXXX";
    int errFd = ::mkstemp(errTmpl);
    m_sErrPath = errTmpl;
    m_iPid = ::fork();
    if (m_iPid == 0) {
      ::dup2(out[1], 1);
      ::dup2(errFd, 2);
      ::close(out[0]);
      ::close(out[1]);
      ::close(errFd);
      for (const auto& kv : env) {
        if (kv.second == "\x01") {
          ::unsetenv(kv.first.c_str());
        } else {
          ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
        }
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(errFd);
    m_iOutFd = out[0];

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      std::size_t nl = m_sOut.find('\n');
      if (nl != std::string::npos) {
        m_sFirstLine = m_sOut.substr(0, nl);
        const std::string kPrefix = "listening on http://";
        const std::string kTlsPrefix = "listening on https://";
        if (m_sFirstLine.compare(0, kPrefix.size(), kPrefix) != 0 &&
            m_sFirstLine.compare(0, kTlsPrefix.size(), kTlsPrefix) != 0) {
          return false;
        }
        std::size_t colon = m_sFirstLine.rfind(':');
        m_iPort = std::atoi(m_sFirstLine.c_str() + colon + 1);
        return m_iPort > 0;
      }
      pollfd p{m_iOutFd, POLLIN, 0};
      int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (::poll(&p, 1, ms > 0 ? ms : 0) <= 0) break;
      char buf[512];
      ssize_t n = ::read(m_iOutFd, buf, sizeof(buf));
      if (n <= 0) break;  // exited before listening
      m_sOut.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }

  // Waits for the process to end; its exit status, or -1 after the timeout
  // (or when it was killed by a signal).
  int wait(int timeoutMs = 20000) {
    if (m_iPid <= 0) return m_iStatus;
    int status = 0;
    if (!waitFor([&] { return ::waitpid(m_iPid, &status, WNOHANG) == m_iPid; }, std::chrono::milliseconds(timeoutMs))) {
      return -1;
    }
    m_iPid = -1;
    m_iStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    drainStdout();
    return m_iStatus;
  }

  // A server that ends itself on the signal yields its exit status; one that the signal kills
  // yields -1, as does a timeout. If the process was already collected, no signal is sent and the
  // stored status comes back.
  int stop(int sig = SIGTERM, int timeoutMs = 20000) {
    if (m_iPid > 0) ::kill(m_iPid, sig);
    return wait(timeoutMs);
  }

  // Can be called repeatedly. It deletes the stderr file, so stderrText() has to be read before
  // it.
  void kill() {
    if (m_iPid > 0) {
      ::kill(m_iPid, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this wait needs no timeout. It also keeps a zombie
      // from staying behind.
      int status;
      ::waitpid(m_iPid, &status, 0);
      m_iPid = -1;
    }
    if (m_iOutFd >= 0) ::close(m_iOutFd);
    m_iOutFd = -1;
    if (!m_sErrPath.empty()) ::unlink(m_sErrPath.c_str());
    m_sErrPath.clear();
  }

  int port() const { return m_iPort; }
  const std::string& firstLine() const { return m_sFirstLine; }
  // Holds what start() read plus what wait() collected at the end; output written in between shows
  // up only after wait() has seen the exit.
  std::string stdoutText() const { return m_sOut; }
  std::string stderrText() const { return readFile(m_sErrPath); }
  pid_t pid() const { return m_iPid; }

 private:
  // Called once the process has ended, to pick up what it printed after its first line. The zero
  // poll timeout and the 1000 rounds (at most 512,000 bytes) keep it from hanging if some other
  // process still holds the pipe open.
  void drainStdout() {
    if (m_iOutFd < 0) return;
    char buf[512];
    for (int i = 0; i < 1000; ++i) {
      pollfd p{m_iOutFd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      ssize_t n = ::read(m_iOutFd, buf, sizeof(buf));
      if (n <= 0) break;
      m_sOut.append(buf, static_cast<std::size_t>(n));
    }
  }

  // -1 means there is no process to signal or wait for.
  pid_t m_iPid = -1;
  int m_iOutFd = -1;
  int m_iStatus = -1;
  int m_iPort = 0;
  std::string m_sOut;
  std::string m_sFirstLine;
  std::string m_sErrPath;
};

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::size_t wireBytes = 0;  // of the response as it came: head and body (de-chunked: not counted)
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One client connection to 127.0.0.1.
class HttpConnection {
 public:
  HttpConnection() = default;
  ~HttpConnection() { close(); }
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool connect(int port) {
    // Drops the old connection and its unread bytes, so a reused object cannot take an earlier
    // answer for the new one.
    close();
    // SOCK_CLOEXEC keeps a server started later from inheriting this socket; otherwise close()
    // here would not end the connection while that server lives.
    m_iFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_iFd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Turns off the gathering of small writes, so a request sent in pieces leaves in those pieces
    // without waiting for acknowledgements.
    int one = 1;
    ::setsockopt(m_iFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return ::connect(m_iFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }

  void close() {
    if (m_iFd >= 0) ::close(m_iFd);
    m_iFd = -1;
    m_sIn.clear();
  }

  // Ends only the sending direction: the server sees the end of the request stream, and its answer
  // can still be read.
  void shutdownWrite() { ::shutdown(m_iFd, SHUT_WR); }

  bool send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error; without it SIGPIPE would end the test program.
      ssize_t n = ::send(m_iFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one response (Content-Length, chunked, or up to the close). The
  // answer to a HEAD, and an interim 1xx, have no body.
  bool readResponse(HttpResponse* r, int timeoutMs = 10000, bool bHead = false) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t end;
    while ((end = m_sIn.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(deadline)) return false;
    }
    std::string head = m_sIn.substr(0, end);
    m_sIn.erase(0, end + 4);
    *r = HttpResponse();
    r->wireBytes = end + 4;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    if (line.compare(0, 5, "HTTP/") != 0 || line.size() < 12) return false;
    r->status = std::atoi(line.c_str() + 9);
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r->headers[name] = line.substr(v);
    }
    if (bHead || (r->status >= 100 && r->status < 200)) return true;
    if (r->headers.count("content-length")) {
      std::size_t n = std::strtoul(r->header("content-length").c_str(), nullptr, 10);
      while (m_sIn.size() < n) {
        if (!fill(deadline)) return false;
      }
      r->body = m_sIn.substr(0, n);
      m_sIn.erase(0, n);
      r->wireBytes += n;
      return true;
    }
    if (r->header("transfer-encoding") == "chunked") {
      for (;;) {
        std::size_t eol;
        while ((eol = m_sIn.find("\r\n")) == std::string::npos) {
          if (!fill(deadline)) return false;
        }
        std::size_t n = std::strtoul(m_sIn.c_str(), nullptr, 16);
        while (m_sIn.size() < eol + 2 + n + 2) {
          if (!fill(deadline)) return false;
        }
        r->body += m_sIn.substr(eol + 2, n);
        m_sIn.erase(0, eol + 2 + n + 2);
        if (n == 0) return true;
      }
    }
    while (fill(deadline)) {
    }
    r->body = m_sIn;
    m_sIn.clear();
    return true;
  }

  // True when the server closes the connection within the time (nothing more
  // arrives but the end of the stream).
  bool closedByPeer(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      pollfd p{m_iFd, POLLIN, 0};
      int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (::poll(&p, 1, ms > 0 ? ms : 0) <= 0) return false;
      char buf[4096];
      ssize_t n = ::recv(m_iFd, buf, sizeof(buf), 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
      m_sIn.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }

  // True once something (bytes or the end of the stream) can be read, within
  // the time: the peer has begun its answer. Nothing is read.
  bool readable(int timeoutMs) const {
    pollfd p{m_iFd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
  }

  const std::string& unread() const { return m_sIn; }
  int fd() const { return m_iFd; }
  // The client's own port, 0 when not connected.
  int localPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    return ::getsockname(m_iFd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
  }

 private:
  bool fill(Clock::time_point deadline) {
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (ms <= 0) return false;
    pollfd p{m_iFd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(m_iFd, buf, sizeof(buf), 0);
    if (n <= 0) return false;
    m_sIn.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int m_iFd = -1;
  // Bytes received but not yet consumed, carried from one readResponse to the next.
  std::string m_sIn;
};

// A request with the usual headers; body may be empty.
inline std::string request(const std::string& method, const std::string& target,
                           const std::vector<std::string>& headers = {}, const std::string& body = std::string(),
                           bool bLength = true) {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& h : headers) r += h + "\r\n";
  if (bLength && (method == "POST" || !body.empty())) {
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  r += "\r\n" + body;
  return r;
}

// One request on a fresh connection.
inline HttpResponse exchange(int port, const std::string& bytes, int timeoutMs = 10000) {
  HttpConnection c;
  HttpResponse r;
  // If connecting or sending fails, r stays as constructed, with status 0, so a check of the
  // status catches it.
  if (c.connect(port) && c.send(bytes)) c.readResponse(&r, timeoutMs);
  return r;
}

// What the connection sent to the server on 127.0.0.1:port that the server
// has not read yet, as the kernel counts it at the server's end (also while
// the connection waits to be accepted); -1 when that end is not found. Asked
// of the kernel for this one connection (sock_diag).
inline long unreadByServer(const HttpConnection& c, int port) {
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  struct {
    nlmsghdr head;
    inet_diag_req_v2 req;
  } ask{};
  ask.head.nlmsg_len = sizeof(ask);
  ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.head.nlmsg_flags = NLM_F_REQUEST;
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  // The server's end: its own address and port first.
  ask.req.id.idiag_sport = htons(static_cast<uint16_t>(port));
  ask.req.id.idiag_dport = htons(static_cast<uint16_t>(c.localPort()));
  ask.req.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  ask.req.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  long unread = -1;
  alignas(nlmsghdr) char answer[8192];
  if (::send(nl, &ask, sizeof(ask), 0) == static_cast<ssize_t>(sizeof(ask))) {
    const ssize_t n = ::recv(nl, answer, sizeof(answer), 0);
    const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(answer);
    if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      const inet_diag_msg* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (m->idiag_state != 10 /* TCP_LISTEN: the lookup fell back to the listener */) unread = m->idiag_rqueue;
    }
  }
  ::close(nl);
  return unread;
}

// An IPv4 address of this machine that is not loopback, or "".
inline std::string otherLocalAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* p = list; p != nullptr && found.empty(); p = p->ifa_next) {
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
    const in_addr addr = reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr;
    if ((ntohl(addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &addr, text, sizeof(text)) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// The text between <tag> and </tag>, empty when absent.
inline std::string element(const std::string& xml, const std::string& tag) {
  std::size_t a = xml.find("<" + tag + ">");
  if (a == std::string::npos) return std::string();
  // Skips the name and its two brackets: in "<body>hi</body>" a moves from 0 to 6, b is 8, and two
  // characters are returned. Only a tag without attributes matches, and the first closing tag ends
  // the text.
  a += tag.size() + 2;
  std::size_t b = xml.find("</" + tag + ">", a);
  if (b == std::string::npos) return std::string();
  return xml.substr(a, b - a);
}

// Calculator's RPC messages as the engine reads and writes them, in SOAP 1.1
// or 1.2: the request a client posts and the exact reply it gets.
namespace calculator {

const std::string kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kEnv12 = "http://www.w3.org/2003/05/soap-envelope";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kCalcNs = "http://tesk.example.org/Calculator";

inline std::string calcRequest(const std::string& op, int a, int b, bool bSoap12 = false) {
  const std::string p = bSoap12 ? "env" : "SOAP-ENV";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" +
         (bSoap12 ? kEnv12 : kEnv11) + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\"><" + p +
         ":Body><ns1:" + op + " xmlns:ns1=\"" + kCalcNs + "\"><a xsi:type=\"xsd:int\">" + std::to_string(a) +
         "</a><b xsi:type=\"xsd:int\">" + std::to_string(b) + "</b></ns1:" + op + "></" + p + ":Body></" + p +
         ":Envelope>";
}

inline std::string calcReply(const std::string& op, int value, bool bSoap12 = false) {
  const std::string p = bSoap12 ? "env" : "SOAP-ENV";
  return "<?xml version='1.0' encoding='utf-8' ?><" + p + ":Envelope xmlns:" + p + "=\"" + (bSoap12 ? kEnv12 : kEnv11) +
         "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi + "\"><" + p + ":Body><ns1:" + op +
         "Response xmlns:ns1=\"" + kCalcNs + "\"><" + op + "Return xsi:type=\"xsd:int\">" + std::to_string(value) +
         "</" + op + "Return></ns1:" + op + "Response></" + p + ":Body></" + p + ":Envelope>";
}

}  // namespace calculator

}  // namespace hosttest

#endif
