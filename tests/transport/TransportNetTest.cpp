// File: TransportNetTest.cpp
// The client transport library and tesk-call against a tiny HTTP server on
// 127.0.0.1 that runs in a thread and answers one connection with a canned
// reply (at once or after a pause), closes early, or never answers.
#include <dlfcn.h>
#include <signal.h>
#include <sys/time.h>

#include "TransportTestSupport.h"

using namespace transporttest;

namespace {

// A port on 127.0.0.1 whose accept queue is full: the system drops further
// connection attempts, so a client waits for its connect timeout.
class FullPort {
 public:
  // A constructor cannot use the ASSERT macros, which return a value-less result, so problems are
  // recorded with ADD_FAILURE and the test goes on. On Linux a backlog of 0 still lets one
  // connection wait in the queue, which is why a single established filler is enough.
  FullPort() {
    m_iListen = loopbackSocket(&m_iPort);
    if (m_iListen < 0 || listen(m_iListen, 0) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    sockaddr_in a = loopbackAddress(m_iPort);
    // Connections that are never accepted fill the queue: it is full once
    // one of them is established.
    pollfd fillers[3];
    for (int i = 0; i < 3; ++i) {
      // The sockets do not block, as the attempts beyond the full queue stay unanswered and a
      // blocking connect would hang the constructor. POLLOUT reports the one that got through.
      m_Fillers[i] = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(m_Fillers[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers[i] = pollfd{m_Fillers[i], POLLOUT, 0};
    }
    if (poll(fillers, 3, 20000) < 1) ADD_FAILURE() << "no connection to the full port was established";
  }
  ~FullPort() {
    // The fillers stay open as long as the object lives. After an early return they are still -1,
    // and closing that merely fails.
    for (int fd : m_Fillers) close(fd);
    close(m_iListen);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_iPort) + "/svc"; }

 private:
  int m_iListen = -1;
  int m_iPort = 0;
  int m_Fillers[3] = {-1, -1, -1};
};

TEST(ClientTransport, RepliesOfEveryFraming) {
  const std::string kReplyBody = std::string(kEnvelope) + std::string(3000, ' ');
  struct Case {
    const char* pcName;
    std::string sReply;
    int iStatus;
    std::string sBody;
    int iLast;
    int iError;
  };
  // The first four rows end properly, each by another framing or status; a 500 is a reply like any
  // other here, not a transport error. In "closes inside the body" 12 of 500 promised bytes
  // arrive: status and part of the body are handed out, yet the stream ends as failed.
  const Case kCases[] = {
      {"length", withLength("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", kReplyBody), 200, kReplyBody,
       STREAM_AT_END, -1},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kReplyBody), 200, kReplyBody,
       STREAM_AT_END, -1},
      {"fault with 500", withLength("HTTP/1.1 500 Internal Server Error\r\n", kFault), 500, kFault, STREAM_AT_END, -1},
      {"until close", std::string("HTTP/1.0 200 OK\r\n\r\n") + kEnvelope, 200, kEnvelope, STREAM_AT_END, -1},
      {"closes without replying", "", -1, "", STREAM_FAILED, SERVER_TRANSPORT_RECEIVE_FAILED},
      {"closes inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<soapenv:Env", 200, "<soapenv:Env",
       STREAM_FAILED, SERVER_TRANSPORT_INPUT_STREAMING_ERROR},
      {"not HTTP", "220 smtp ready\r\n", -1, "", STREAM_FAILED, SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    CannedServer server(c.sReply);
    Transport t;
    const Result r = post(t.p, server.url());
    EXPECT_EQ(r.iStatus, c.iStatus);
    EXPECT_EQ(r.sBody, c.sBody);
    EXPECT_EQ(r.iLast, c.iLast);
    EXPECT_EQ(r.iError, c.iError);
    // Ties the text to the code: there must be an error text exactly when an error code is
    // expected, so a success leaves no message behind.
    EXPECT_EQ(c.iError >= 0, std::strlen(t->getLastErrorText()) > 0) << t->getLastErrorText();
  }
}

TEST(ClientTransport, RequestHeadFollowsTheSoapVersion) {
  struct Case {
    int iVersion;
    const char* pcAction;
    std::vector<std::string> lines;  // expected lines of the request head
  };
  const std::string sLength = "Content-Length: " + std::to_string(std::strlen(kEnvelope));
  // Version 0 sends text/xml with a SOAPAction header, version 1 puts the action into the
  // Content-Type as a parameter and has no such header. An action that already has its quotes must
  // not get a second pair.
  const Case kCases[] = {
      {0, "urn:calc#add", {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"urn:calc#add\""}},
      {0, "\"quoted\"", {"SOAPAction: \"quoted\""}},
      {0, "", {"SOAPAction: \"\""}},
      {1, "urn:calc#add", {"Content-Type: application/soap+xml; charset=utf-8; action=\"urn:calc#add\""}},
      {1, "", {"Content-Type: application/soap+xml; charset=utf-8"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcAction);
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    Transport t;
    ASSERT_EQ(t->setSoapVersion(c.iVersion), 0);
    ASSERT_EQ(t->setSoapAction(c.pcAction), 0);
    const Result r = post(t.p, server.url("/svc/Calc?x=1"));
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.iLast, STREAM_AT_END);
    const std::string sRequest = server.request();
    const size_t iEnd = sRequest.find("\r\n\r\n");
    ASSERT_NE(iEnd, std::string::npos);
    // Keeps the line end of the last header but not the blank line. Every header line, the last
    // included, can then be searched for with its "\r\n", which stops a match on a mere beginning
    // of a line.
    const std::string sHead = sRequest.substr(0, iEnd + 2);
    EXPECT_EQ(sRequest.substr(iEnd + 4), kEnvelope);
    std::vector<std::string> lines = c.lines;
    lines.push_back("POST /svc/Calc?x=1 HTTP/1.1");
    lines.push_back(sLength);
    lines.push_back("Connection: close");
    lines.push_back("Host: " + server.url("").substr(7));
    for (const std::string& l : lines) EXPECT_NE(sHead.find(l + "\r\n"), std::string::npos) << l << "\n" << sHead;
    EXPECT_EQ(sHead.find("SOAPAction") != std::string::npos, c.iVersion == 0) << sHead;
  }
}

TEST(ClientTransport, FailuresBeforeAnyReply) {
  {  // a server that never answers: the read timeout ends the wait
    CannedServer server("", CannedServer::kSilent);
    Transport t;
    // The read limit of 200 ms is the one under test here. The connection itself succeeds, so the
    // code must be the receive timeout and not the wait timeout of the next block.
    ASSERT_EQ(t->setTimeouts(2000, 200), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = post(t.p, server.url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.iLast, STREAM_FAILED);
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_RECEIVE_TIMEOUT_ERROR);
    EXPECT_EQ(r.iStatus, -1);
  }
  {  // no answer to the connection attempt: the connect timeout ends the wait
    FullPort port;
    Transport t;
    // The limits are swapped in size: ending within 3 s cannot be the work of the 5 s read
    // timeout, so it must be the 300 ms for connecting.
    ASSERT_EQ(t->setTimeouts(300, 5000), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = post(t.p, port.url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(r.iLast, STREAM_FAILED);
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_WAIT_TIMEOUT_ERROR) << t->getLastErrorText();
    EXPECT_NE(std::string(t->getLastErrorText()).find("timed out"), std::string::npos) << t->getLastErrorText();
  }
  {  // a refused connection
    RefusingPort port;
    Transport t;
    const Result r = post(t.p, port.url());
    EXPECT_EQ(r.iLast, STREAM_FAILED);
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_CHANNEL_OPEN_ERROR);
    EXPECT_NE(std::string(t->getLastErrorText()).find("refused"), std::string::npos) << t->getLastErrorText();
  }
  {  // nothing to send, no endpoint, nothing sent yet
    // Each misuse has its own code: finishing without an endpoint, reading before a request was
    // sent, and finishing with nothing collected. None of them is the channel open error, the code
    // for a connection that was tried and refused.
    Transport t;
    t->finishOutput();
    EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_CHANNEL_INIT_ERROR);
    Transport u;
    ASSERT_EQ(u->setEndpointUri("http://127.0.0.1:9/"), 0);
    char buf[8];
    int n = sizeof buf;
    EXPECT_EQ(u->getBytes(buf, &n), STREAM_FAILED);
    EXPECT_EQ(u->getLastError(), SERVER_TRANSPORT_INVALID_SOCKET);
    u->finishOutput();
    EXPECT_EQ(u->getLastError(), SERVER_TRANSPORT_BUFFER_EMPTY);
    EXPECT_EQ(u->getStatusCode(), -1);
  }
  {  // a piece of the envelope was lost: nothing is sent, not even to a refusing port
    RefusingPort port;
    Transport t;
    ASSERT_EQ(t->setEndpointUri(port.url().c_str()), 0);
    // STREAM_AT_END is the success value of sendBytes. The null piece in the middle is refused,
    // and the good piece after it must not clear that failure; otherwise "<a></a>" would go out as
    // if it were complete.
    EXPECT_EQ(t->sendBytes("<a>", kEnvelope), STREAM_AT_END);
    EXPECT_EQ(t->sendBytes(nullptr, kEnvelope), STREAM_FAILED);
    EXPECT_EQ(t->sendBytes("</a>", kEnvelope), STREAM_AT_END);
    t->finishOutput();
    // The port refuses connections, so an attempt to send would have given the channel open error
    // instead. This code shows that the loss was noticed before connecting.
    EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_OUTPUT_STREAMING_ERROR);
  }
}

// A server that hangs up while a large request is still going out: the send
// fails with a transport code, and the calling program is not killed by SIGPIPE.
TEST(ClientTransport, PeerHangingUpDuringTheSendIsAFailureNotASignal) {
  CannedServer server("", CannedServer::kHangUp);
  Transport t;
  ASSERT_EQ(t->setTimeouts(5000, 5000), 0);
  ASSERT_EQ(t->setEndpointUri(server.url().c_str()), 0);
  // More than the socket buffers of both ends can hold.
  const std::string sPiece(1024 * 1024, 'x');
  // 32 pieces of 1 MiB make 32 MiB. Each call succeeds although the server hangs up, because the
  // pieces are only collected; sending starts in finishOutput, and the failure appears there.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(t->sendBytes(sPiece.c_str(), &sPiece), STREAM_AT_END);
  t->finishOutput();
  EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_SEND_FAILED) << t->getLastErrorText();
  EXPECT_EQ(t->getStatusCode(), -1);
  char buf[16];
  int n = sizeof buf;
  EXPECT_EQ(t->getBytes(buf, &n), STREAM_FAILED);
  // The length goes in as the buffer size and must come back as 0, so a caller that ignores the
  // return value does not take the buffer's old content for data.
  EXPECT_EQ(n, 0);
}

// A server that refuses a large request as soon as it has read the head, and
// stops reading: its answer is the reply, not a failure to send.
TEST(ClientTransport, AnswerGivenBeforeTheBodyIsTheReply) {
  CannedServer server(kTooLarge, CannedServer::kEarlyReply);
  Transport t;
  expectEarlyAnswerIsTheReply(t.p, server.url());
}

// A handler may write to a global only if it is of this type or a lock-free atomic, and volatile
// makes the test read the current value.
volatile sig_atomic_t g_iAlarms = 0;
void countAlarm(int) { g_iAlarms = g_iAlarms + 1; }

// Signals that interrupt the waits (a handler without SA_RESTART, as programs
// install for their own timers) neither fail the request nor start the timeout
// over.
TEST(ClientTransport, InterruptedWaitsCarryOn) {
  // The empty braces clear sa_flags, so SA_RESTART is not set and a signal breaks a blocking call
  // with EINTR, which the transport then has to handle.
  struct sigaction act {
  }, old{};
  act.sa_handler = countAlarm;
  sigemptyset(&act.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &act, &old), 0);
  // Only this thread takes the signals: the server thread inherits a mask that blocks them.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  // A new thread copies the mask of the thread that creates it. So the signal is blocked, the
  // server with its thread is made, and the signal is unblocked here again; in another order the
  // alarms could hit the server's waits instead of the client's.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
  CannedServer server(withLength("HTTP/1.1 200 OK\r\n", "<ok/>"), CannedServer::kSlowReply);
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
  // The fields are seconds and microseconds: the first alarm after 5000 microseconds and then one
  // every 5 ms.
  itimerval every5ms{{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);
  g_iAlarms = 0;
  {  // the reply comes after a pause full of signals
    Transport t;
    ASSERT_EQ(t->setTimeouts(5000, 5000), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = post(t.p, server.url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // Without this check the test could pass with no signal delivered at all and would prove
    // nothing.
    EXPECT_GT(g_iAlarms, 0);
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.sBody, "<ok/>");
    EXPECT_EQ(r.iLast, STREAM_AT_END);
    EXPECT_EQ(r.iError, -1) << t->getLastErrorText();
  }
  {  // no reply: the read timeout still ends the wait although signals keep breaking it
    // The second server starts a thread of its own, so the mask has to be switched around it again
    // while the timer keeps running.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);
    CannedServer silent("", CannedServer::kSilent);
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);
    Transport t;
    // About 40 alarms fall into the 200 ms. If each one started the timeout over, less than 5 ms
    // would ever pass and the wait would not end; the client must count down the time that is
    // left.
    ASSERT_EQ(t->setTimeouts(5000, 200), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result r = post(t.p, silent.url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(r.iLast, STREAM_FAILED);
    EXPECT_EQ(r.iError, SERVER_TRANSPORT_RECEIVE_TIMEOUT_ERROR);
  }
  // A zero interval stops the timer. This has to come before the old handler is restored, because
  // an alarm arriving under the default action would end the test program.
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
}

TEST(ClientTransport, SettersRefuseUnsafeValuesAndKeepTheOldOnes) {
  Transport t;
  ASSERT_EQ(t->setEndpointUri("http://127.0.0.1:9/a"), 0);
  EXPECT_EQ(t->setEndpointUri("ftp://127.0.0.1/"), -1);
  EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_CHANNEL_INIT_ERROR);
  EXPECT_NE(std::string(t->getLastErrorText()).find("only http:// and https://"), std::string::npos);
  // The action is put between quotes in a header line. A line break would start a header of the
  // caller's choosing, and a quote or backslash would upset the quoted string, so these and null
  // are refused.
  for (const char* pc : {"a\r\nX-Injected: 1", "a\"b", "a\\b", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(t->setSoapAction(pc), -1);
    EXPECT_EQ(t->getLastError(), SERVER_TRANSPORT_UNEXPECTED_STRING);
  }
  EXPECT_EQ(t->setSoapVersion(2), -1);
  // Both limits must be positive. One call spoils the connect timeout and the other the read
  // timeout, with the partner valid, so each is checked by itself.
  EXPECT_EQ(t->setTimeouts(0, 10), -1);
  EXPECT_EQ(t->setTimeouts(10, -1), -1);
  // The protocol still being HTTP fits the first endpoint, which the refused ftp URL must not have
  // replaced.
  EXPECT_EQ(t->getProtocolType(), TESK_PROTOCOL_HTTP);
  EXPECT_EQ(t->getRequestMethod(), TESK_METHOD_POST);
  EXPECT_STREQ(t->getSessionKey(), "");
  EXPECT_EQ(t->getRequestValue(TESK_REQUEST_SERVICE), nullptr);
}

TEST(ClientTransport, OneTransportServesRequestsInTurn) {
  Transport t;
  // Set once, before both requests: settings stay with the transport, while request and reply data
  // must not. The second request below checks both.
  ASSERT_EQ(t->setSoapAction("urn:a"), 0);
  {
    CannedServer server("HTTP/1.1 500 E\r\nX-Seen: 1\r\nContent-Length: 1\r\n\r\nA");
    const Result r = post(t.p, server.url());
    EXPECT_EQ(r.iStatus, 500);
    EXPECT_EQ(r.sBody, "A");
    // Header names are looked up without regard to case, as HTTP demands: the server sent
    // "X-Seen".
    EXPECT_STREQ(t->getResponseHeader("x-seen"), "1");
  }
  {  // nothing of the first request or reply is left over
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nB");
    const Result r = post(t.p, server.url(), "<second/>");
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.sBody, "B");
    EXPECT_EQ(r.iError, -1);
    EXPECT_EQ(t->getResponseHeader("X-Seen"), nullptr);
    const std::string sRequest = server.request();
    EXPECT_NE(sRequest.find("SOAPAction: \"urn:a\"\r\n"), std::string::npos);
    EXPECT_EQ(sRequest.substr(sRequest.find("\r\n\r\n") + 4), "<second/>");
  }
}

TEST(ClientTransport, LoadsThroughDlopen) {
  void* pLib = dlopen(TESK_TRANSPORT_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(pLib, nullptr) << dlerror();
  // The names are looked up without C++ mangling, so the library must export them with C linkage.
  // The casts give the untyped addresses their signatures back.
  auto create = reinterpret_cast<CREATE_SOAPTRANSPORT_OBJECT>(dlsym(pLib, "CreateInstance"));
  auto destroy = reinterpret_cast<DELETE_SOAPTRANSPORT_OBJECT>(dlsym(pLib, "DestroyInstance"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(destroy, nullptr);
  // Nothing else leaves the library: the internal names stay hidden.
  EXPECT_EQ(dlsym(pLib, "_Z12parseHTTPUrlPKcR7HTTPUrlRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"), nullptr);
  SOAPTransport* p = nullptr;
  ASSERT_EQ(create(&p), 0);
  ASSERT_NE(p, nullptr);
  CannedServer server(withLength("HTTP/1.1 200 OK\r\n", "<ok/>"));
  const Result r = post(p, server.url());
  EXPECT_EQ(r.sBody, "<ok/>");
  // The object goes back through the library's own function, and before dlclose, since its code
  // lives in the library and may be unmapped by that call.
  EXPECT_EQ(destroy(p), 0);
  EXPECT_EQ(create(nullptr), -1);
  dlclose(pLib);
}

TEST(TeskCall, ExitStatusTellsReplyFaultAndConnectionFailure) {
  struct Case {
    const char* pcName;
    std::string sReply;  // empty: the port refuses connections
    std::vector<std::string> extra;
    int iExit;
    std::string sOut;
    const char* pcErr;  // expected in stderr
  };
  // Status 0 stands for a 2xx reply, 1 for a complete reply that is a fault or an HTTP error, and
  // 2 for no complete reply. The last row still prints the 3 bytes that came of 99, so output
  // alone does not mean success.
  const Case kCases[] = {
      {"2xx reply", withLength("HTTP/1.1 200 OK\r\n", kEnvelope), {}, 0, kEnvelope, ""},
      {"2xx chunked, envelope from -",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kEnvelope),
       {"-"},
       0,
       kEnvelope,
       ""},
      {"SOAP fault", withLength("HTTP/1.1 500 Internal Server Error\r\n", kFault), {}, 1, kFault, "SOAP fault"},
      {"HTTP error",
       withLength("HTTP/1.1 404 Not Found\r\n", "<h3>Url not available</h3>"),
       {},
       1,
       "<h3>Url not available</h3>",
       "HTTP status 404"},
      {"refused connection", "", {}, 2, "", "Connection refused"},
      {"reply breaks off", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n<a>", {}, 2, "<a>", "closed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcName);
    RefusingPort refusing;
    std::unique_ptr<CannedServer> server;
    // The server exists only for rows with a reply. The others use the refusing port, and the
    // request is checked only if there was a server to receive it.
    if (!c.sReply.empty()) server.reset(new CannedServer(c.sReply));
    std::vector<std::string> args = {server ? server->url() : refusing.url(), "urn:calc#add"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ChildRun run = runTeskCall(args, kEnvelope);
    EXPECT_EQ(run.iExit, c.iExit) << run.sErr;
    EXPECT_EQ(run.sOut, c.sOut);
    EXPECT_NE(run.sErr.find(c.pcErr), std::string::npos) << run.sErr;
    if (server) {
      const std::string sRequest = server->request();
      EXPECT_NE(sRequest.find("SOAPAction: \"urn:calc#add\"\r\n"), std::string::npos);
      EXPECT_EQ(sRequest.substr(sRequest.find("\r\n\r\n") + 4), kEnvelope);
    }
  }
}

TEST(TeskCall, UsageAndInputErrors) {
  // Serves the first block only. The later cases must end on their own, before a reply from any
  // server is needed.
  CannedServer server(withLength("HTTP/1.1 200 OK\r\n", "<ok/>"));
  {  // the envelope from a file, SOAP 1.2, the timeouts
    char dir[] = "/tmp/tesk-call-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string sFile = std::string(dir) + "/envelope.xml";
    // The temporary stream closes at the end of the statement, so the whole envelope is on disk
    // before tesk-call opens the file. Standard input is left empty in that run, and the envelope
    // can come only from the file.
    std::ofstream(sFile) << kEnvelope;
    const ChildRun run =
        runTeskCall({"--soap12", "--timeout", "5000", "--connect-timeout", "5000", server.url(), "urn:x", sFile}, "");
    // Cleaned up before the checks; the file goes first, because rmdir removes only an empty
    // folder.
    std::remove(sFile.c_str());
    rmdir(dir);
    EXPECT_EQ(run.iExit, 0) << run.sErr;
    EXPECT_EQ(run.sOut, "<ok/>");
    const std::string sRequest = server.request();
    EXPECT_NE(sRequest.find("Content-Type: application/soap+xml; charset=utf-8; action=\"urn:x\"\r\n"),
              std::string::npos);
    EXPECT_EQ(sRequest.substr(sRequest.find("\r\n\r\n") + 4), kEnvelope);
  }
  const ChildRun help = runTeskCall({"--help"}, "");
  // Asking for help is no error: status 0 and the text on standard output, unlike the usage errors
  // below, which go to stderr with status 2.
  EXPECT_EQ(help.iExit, 0);
  EXPECT_NE(help.sOut.find("usage: tesk-call"), std::string::npos);
  EXPECT_NE(help.sOut.find("--cacert FILE"), std::string::npos);
  struct Case {
    std::vector<std::string> args;
    std::string sStdin;
    const char* pcErr;
  };
  // The rows cover missing, unknown, malformed and surplus arguments, then values that the
  // transport itself refuses, such as the ftp URL, the missing CA file and the action with a
  // quote. Those rows pass an envelope, so that the lack of one is not what is reported.
  const Case kCases[] = {
      {{}, "", "URL and SOAPACTION"},
      {{"http://127.0.0.1:9/"}, "", "URL and SOAPACTION"},
      {{"--bogus", "http://127.0.0.1:9/", "a"}, "", "unknown option"},
      {{"--timeout", "0", "http://127.0.0.1:9/", "a"}, "", "--timeout"},
      {{"ftp://127.0.0.1/", "a"}, kEnvelope, "only http:// and https://"},
      {{"--cacert"}, "", "--cacert needs a file"},
      {{"--cacert", "/nonexistent/ca.pem", "https://127.0.0.1:9/", "a"}, kEnvelope, "/nonexistent/ca.pem"},
      {{"http://127.0.0.1:9/", "a\"b"}, kEnvelope, "SOAPAction"},
      {{"http://127.0.0.1:9/", "a", "/nonexistent/envelope.xml"}, "", "cannot open"},
      {{"http://127.0.0.1:9/", "a"}, "", "no envelope"},
      {{"http://127.0.0.1:9/", "a", "-", "extra"}, "", "too many"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcErr);
    const ChildRun run = runTeskCall(c.args, c.sStdin);
    // Status 2 is also what a failed connection gives, so the status alone would not show that the
    // mistake was recognised. The text in stderr does.
    EXPECT_EQ(run.iExit, 2);
    EXPECT_NE(run.sErr.find(c.pcErr), std::string::npos) << run.sErr;
  }
}

}  // namespace
