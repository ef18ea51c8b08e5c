// File: ServerTest.cpp
// tesk-server end to end over raw HTTP, with the stand-in engine of
// FakeEngine.cpp: routing and content types, the SOAP operation and session
// key handed to the engine, status codes, keep-alive, parallel connections,
// bodies cut short or too large, slow clients, shutdown and start-up failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

const std::string kServer = TESK_SERVER_BIN;
const std::string kFakeEngine = FAKE_ENGINE_LIB;
// Given to the servers as --max-body by serverArgs. A request body sent to one of them must stay
// within 4096 bytes unless the test wants a 413.
constexpr int kMaxBody = 4096;

// Puts the text into the Body as it is, without escaping, so callers pass finished XML. An empty
// string gives an envelope with an empty Body.
std::string soapBody(const std::string& inner) {
  return "<?xml version='1.0' encoding='utf-8' ?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
         inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A home for the stand-in engine: the library paths only need to exist.
struct FakeHome {
  TempHome home;
  FakeHome() {
    // One file serves as both the parser and the transport library. The start-up tests give these
    // two arguments different paths to provoke each failure separately.
    home.writeConf(kFakeEngine, kFakeEngine);
    home.writeWsdd("<deployment/>");
  }
  // The path reaches the engine through fakeEnv. A server started without that variable set to
  // this path leaves nothing here for logEventually to find.
  std::string log() const { return home.path("fake.log"); }
};

// Port 0 lets the system choose a free port, so test runs do not collide; the number is read back
// from ServerProcess::port(). Extra options go behind the common ones.
std::vector<std::string> serverArgs(const FakeHome& h, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--home",    h.home.dir(), "--port", "0",          "--engine",
                                   kFakeEngine, "--threads",  "4",      "--max-body", std::to_string(kMaxBody)};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The environment for a server that should start normally. The log variable ties the engine's
// output to this home, so two servers do not write into one log.
std::map<std::string, std::string> fakeEnv(const FakeHome& h) {
  return {{"FAKE_ENGINE_LOG", h.log()}, {"FAKE_ENGINE_INIT", "\x01"}};
}

// Waits until the stand-in engine's log holds a line matching the pattern.
bool logEventually(const std::string& path, const std::regex& pattern, int timeoutMs) {
  return waitFor(
      [&] {
        std::istringstream lines(readFile(path));
        std::string line;
        while (std::getline(lines, line)) {
          if (std::regex_search(line, pattern)) return true;
        }
        return false;
      },
      std::chrono::milliseconds(timeoutMs));
}

// One server for the tests that need no options of their own.
class Server : public ::testing::Test {
 protected:
  // The home comes first because both the arguments and the environment of the server are made
  // from it. GoogleTest calls this once before the first test of the suite, not before each test.
  static void SetUpTestSuite() {
    s_pHome = new FakeHome();
    s_pServer = new ServerProcess();
    ASSERT_TRUE(s_pServer->start(kServer, serverArgs(*s_pHome), fakeEnv(*s_pHome))) << s_pServer->stderrText();
  }
  static void TearDownTestSuite() {
    // A clean stop: no sanitizer report, every request finished.
    EXPECT_EQ(s_pServer->stop(), 0) << s_pServer->stderrText();
    // The process goes before its home, as its configuration and log lie in that directory.
    delete s_pServer;
    delete s_pHome;
  }
  static int port() { return s_pServer->port(); }

  // Static because GoogleTest makes a new fixture object for each test, while the server has to
  // last for the whole suite.
  static FakeHome* s_pHome;
  static ServerProcess* s_pServer;
};
FakeHome* Server::s_pHome = nullptr;
ServerProcess* Server::s_pServer = nullptr;

// ---- GET pages and routing -------------------------------------------------

TEST_F(Server, GetPathsMapToServicePaths) {
  struct Case {
    const char* target;
    int status;
    const char* body;  // the start of the body; null: not checked
    const char* contentType;
  };
  // /tesk and /tesk/ both list the services, but the engine sees an empty path for the first and a
  // slash for the second. A target in absolute form is reduced to its path, and escapes are
  // decoded before the name reaches the engine, so a%20b arrives with a blank. /teskfoo shows that
  // the mount point has to end at a slash or at the end of the path.
  const Case kCases[] = {
      {"/", 200, "<html>list:<tr>", "text/html; charset=utf-8"},
      {"/tesk", 200, "<html>list:<tr>", "text/html; charset=utf-8"},
      {"/tesk/", 200, "<html>list:/<tr>", "text/html; charset=utf-8"},
      {"/tesk/Calculator", 200, "<html>page:Calculator</html>", "text/xml; charset=utf-8"},
      {"/tesk/Calculator?wsdl", 200, "<html>page:Calculator</html>", "text/xml; charset=utf-8"},
      {"http://elsewhere:81/tesk/Calculator?wsdl", 200, "<html>page:Calculator</html>", "text/xml; charset=utf-8"},
      {"/tesk/a%20b?wsdl", 200, "<html>page:a b</html>", "text/xml; charset=utf-8"},
      // A deployed service whose WSDL the engine cannot open, and one that
      // is not deployed at all.
      {"/tesk/missing?wsdl", 404, "404 Not Found: the service 'missing' has no WSDL document.\n",
       "text/plain; charset=utf-8"},
      {"/tesk/Nope?wsdl", 404, "404 Not Found: no service named 'Nope' is deployed here.\n",
       "text/plain; charset=utf-8"},
      {"/other", 404, "404 Not Found: ", "text/plain; charset=utf-8"},
      {"/teskfoo", 404, nullptr, nullptr},
      // Names that would leave the wsdls folder never reach the engine.
      {"/tesk/..%2F..%2Fetc%2Fpasswd", 404, nullptr, nullptr},
      {"/tesk/a/b", 404, nullptr, nullptr},
      {"/tesk/.hidden", 404, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    HttpResponse r = exchange(port(), request("GET", c.target));
    EXPECT_EQ(r.status, c.status);
    if (c.body != nullptr) {
      // Cuts the reply to the length of the expected text, so a row may give only the beginning of
      // a body.
      EXPECT_EQ(r.body.substr(0, std::strlen(c.body)), c.body);
    }
    if (c.contentType != nullptr) {
      EXPECT_EQ(r.header("content-type"), c.contentType);
    }
  }
}

TEST_F(Server, HeadIsAnsweredLikeGetWithoutTheBody) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  for (const char* target : {"/tesk/Calculator?wsdl", "/tesk/", "/tesk/Nope?wsdl"}) {
    SCOPED_TRACE(target);
    // The GET goes over a connection of its own, so the shared connection carries nothing but HEAD
    // replies until the last request.
    const HttpResponse get = exchange(port(), request("GET", target));
    ASSERT_TRUE(c.send(request("HEAD", target)));
    HttpResponse head;
    ASSERT_TRUE(c.readResponse(&head, 10000, true));
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.header("content-type"), get.header("content-type"));
    // The length announced for HEAD is that of the body GET sends, although no body follows. This
    // must hold for the error page as well as for the normal pages.
    EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
  }
  // Nothing but the heads came: the next reply on the connection is whole.
  ASSERT_TRUE(c.send(request("GET", "/tesk/Calculator")));
  HttpResponse r;
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.body, "<html>page:Calculator</html>");
}

TEST_F(Server, OtherMethodsGet405AndTheConnectionGoesOn) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  for (const char* method : {"PUT", "DELETE", "OPTIONS", "PATCH"}) {
    SCOPED_TRACE(method);
    // The explicit length of 0 tells the server where the request ends, which it must know to go
    // on with the same connection after refusing the method.
    ASSERT_TRUE(c.send(request(method, "/tesk/Echo", {"Content-Length: 0"})));
    HttpResponse r;
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.header("allow"), "GET, HEAD, POST");
    EXPECT_EQ(r.body, "405 Method Not Allowed: this server answers GET, HEAD and POST only.\n");
  }
  ASSERT_TRUE(c.send(request("GET", "/tesk/")));
  HttpResponse r;
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.compare(0, 16, "<html>list:/<tr>"), 0);
}

// ---- SOAP requests ----------------------------------------------------------

TEST_F(Server, PostHandsServiceOperationAndBodyToTheEngine) {
  // The Body names mul. A row that expects another operation thereby proves that the name came
  // from a header and not from the XML.
  const std::string kMul = soapBody("<m:mul xmlns:m=\"urn:calc\"><a>6</a></m:mul>");
  // Full of places where a simple text search goes wrong: a Body tag inside a comment, a header
  // child with the local name Body, elements inside CDATA and a processing instruction, and a >
  // within an attribute value. The operation is still echoThis.
  const std::string kWithHeader =
      "<?xml version='1.0'?><!-- a comment with <Body> --><e:Envelope xmlns:e=\"urn:e\">"
      "<e:Header><h:Body xmlns:h=\"urn:h\"><x/></h:Body></e:Header>"
      "<e:Body><![CDATA[<nope/>]]><?pi <no/> ?><t:echoThis xmlns:t=\"urn:t\" a=\"1>2\"/></e:Body></e:Envelope>";
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> headers;
    std::string body;
    const char* operation;    // what the engine is told
    const char* contentType;  // of the reply
  };
  // The name is looked for in steps: the action parameter of a SOAP 1.2 content type, else
  // SOAPAction, else the first child of the Body. From an action only the part after # or the last
  // / counts, so urn:Calc#add gives add; urn:x# leaves nothing and falls through to the Body. If
  // no step finds a name the engine is told null. The reply's content type follows the SOAP
  // version of the request.
  const Case kCases[] = {
      {"fragment after #", "/tesk/Echo", {"SOAPAction: urn:Calc#add"}, kMul, "add", "text/xml; charset=utf-8"},
      {"quoted, after the last /",
       "/tesk/Echo",
       {"SOAPAction: \"http://tesk.example.org/Calculator/sub\""},
       kMul,
       "sub",
       "text/xml; charset=utf-8"},
      {"plain word", "/tesk/Echo", {"SOAPAction: div"}, kMul, "div", "text/xml; charset=utf-8"},
      {"empty action: first Body child", "/tesk/Echo", {"SOAPAction: \"\""}, kMul, "mul", "text/xml; charset=utf-8"},
      {"action ending in #: first Body child",
       "/tesk/Echo",
       {"SOAPAction: \"urn:x#\""},
       kMul,
       "mul",
       "text/xml; charset=utf-8"},
      {"no action: skips header, comment, CDATA, PI",
       "/tesk/Echo",
       {},
       kWithHeader,
       "echoThis",
       "text/xml; charset=utf-8"},
      {"SOAP 1.2 action parameter",
       "/tesk/Echo",
       {"Content-Type: application/soap+xml; charset=utf-8; action=\"urn:Calc#add\""},
       kMul,
       "add",
       "application/soap+xml; charset=utf-8"},
      {"SOAP 1.2 without action: SOAPAction",
       "/tesk/Echo",
       {"Content-Type: Application/SOAP+XML", "SOAPAction: urn:y#sub"},
       kMul,
       "sub",
       "application/soap+xml; charset=utf-8"},
      {"SOAP 1.2, nothing named",
       "/tesk/Echo",
       {"Content-Type: application/soap+xml"},
       kMul,
       "mul",
       "application/soap+xml; charset=utf-8"},
      {"no operation anywhere", "/tesk/Echo", {}, "not xml", "(null)", "text/xml; charset=utf-8"},
      {"query string ignored", "/tesk/Echo?x=1&y", {"SOAPAction: add"}, kMul, "add", "text/xml; charset=utf-8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpResponse r = exchange(port(), request("POST", c.target, c.headers, c.body));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(element(r.body, "service"), "Echo");
    EXPECT_EQ(element(r.body, "operation"), c.operation);
    EXPECT_EQ(element(r.body, "body"), c.body);
    EXPECT_EQ(r.header("content-type"), c.contentType);
  }
}

TEST_F(Server, PostOutsideTheMountPointIsNotFound) {
  // A POST needs a service name behind the mount point. The first three targets answer a GET with
  // the list of services, but there is nothing there to post to.
  for (const char* target : {"/", "/tesk", "/tesk/", "/elsewhere/Echo"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(exchange(port(), request("POST", target, {}, soapBody(""))).status, 404);
  }
}

// A fault is a complete reply with a status of 500, so unlike the reply the engine could not
// finish it does not end the connection.
TEST_F(Server, FaultGets500AndTheNextRequestOnTheConnectionIsServed) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  HttpResponse r;
  ASSERT_TRUE(c.send(request("POST", "/tesk/Fault", {"SOAPAction: x"}, soapBody("<x/>"))));
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("<SOAP-ENV:Fault>"), std::string::npos);
  EXPECT_EQ(r.header("content-type"), "text/xml; charset=utf-8");

  // Uses a different action and body from the request before, so that anything left over from the
  // fault would show in the echoed operation.
  ASSERT_TRUE(c.send(request("POST", "/tesk/Echo", {"SOAPAction: after"}, "next")));
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "operation"), "after");
}

TEST_F(Server, ReplyTextArrivesWholeAndInOrder) {
  // Many kept buffers, and kept buffers mixed with copied pieces.
  HttpResponse big = exchange(port(), request("POST", "/tesk/Big", {"SOAPAction: x"}, "300000"));
  // Stops the test here on a wrong status, as the data below would be taken from an error page.
  ASSERT_EQ(big.status, 200);
  std::string data = element(big.body, "data");
  ASSERT_EQ(data.size(), 300000u);
  bool bPattern = true;
  // The data repeats the alphabet: index 25 is z and index 26 is a again. A lost, doubled or
  // swapped piece shifts the letters unless its length is a multiple of 26, and the size check
  // above catches lost and doubled ones of that kind too. The loop ends at the first mismatch, so
  // a damaged reply gives one failure instead of thousands.
  for (std::size_t i = 0; i < data.size() && bPattern; ++i) bPattern = data[i] == static_cast<char>('a' + i % 26);
  EXPECT_TRUE(bPattern);
  // Compared with the whole body, envelope included, not only with the data element.
  EXPECT_EQ(big.header("content-length"), std::to_string(big.body.size()));

  HttpResponse mixed = exchange(port(), request("POST", "/tesk/Mixed", {"SOAPAction: m"}, "mixed body"));
  ASSERT_EQ(mixed.status, 200);
  EXPECT_EQ(element(mixed.body, "body"), "mixed body");
  // The start and the end of the envelope are checked along with the middle, because the pieces of
  // this reply reach the server in different ways.
  EXPECT_EQ(mixed.body.compare(0, 5, "<?xml"), 0);
  EXPECT_NE(mixed.body.find("</SOAP-ENV:Envelope>"), std::string::npos);
}

TEST_F(Server, EngineThatAnswersNothingGets500) {
  HttpResponse r = exchange(port(), request("POST", "/tesk/Nothing", {"SOAPAction: x"}, "x"));
  EXPECT_EQ(r.status, 500);
}

// A reply the engine could not finish is never sent as if it were whole.
TEST_F(Server, AReplyTheEngineCouldNotFinishIsA500ThatCloses) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  ASSERT_TRUE(c.send(request("POST", "/tesk/Broken", {"SOAPAction: x"}, "x")));
  HttpResponse r;
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 500);
  // Not even the beginning of the unfinished envelope may have gone out. The status can only
  // become 500 if the server has held the reply back until it knew the outcome.
  EXPECT_EQ(r.body.find("<SOAP-ENV"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("could not finish"), std::string::npos) << r.body;
  EXPECT_TRUE(c.closedByPeer(2000));
}

TEST_F(Server, ChunkedAndExpectContinueBodies) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  // Three chunks of 5, 1 and 5 bytes make the 11 characters of the echoed body. The chunk of 0
  // ends the body, which leaves the connection ready for the next request.
  ASSERT_TRUE(
      c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nSOAPAction: ch\r\n"
             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\n\r\n"));
  HttpResponse r;
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "body"), "hello world");

  // Only the head is sent at first. The server has to answer it with an interim 100 before the
  // client sends its 4 bytes; the final reply comes as a second response, so the order of reads
  // and sends below matters.
  ASSERT_TRUE(
      c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nSOAPAction: ex\r\nExpect: 100-continue\r\n"
             "Content-Length: 4\r\n\r\n"));
  HttpResponse cont;
  ASSERT_TRUE(c.readResponse(&cont));
  EXPECT_EQ(cont.status, 100);
  ASSERT_TRUE(c.send("body"));
  ASSERT_TRUE(c.readResponse(&r));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(element(r.body, "body"), "body");
}

TEST_F(Server, BodyLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    bool bClosed;
  };
  // The limit itself is still allowed: 4096 bytes are served and 4097 are refused.
  const std::string atLimit(kMaxBody, 'x');
  const std::string overLimit(kMaxBody + 1, 'x');
  std::string chunkedOver = "POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A chunk size is hexadecimal, so 400 is 1024 bytes. Five chunks make 5120, over the limit of
  // 4096. No length is announced here, so the server can notice this only by counting what
  // arrives.
  for (int i = 0; i < 5; ++i) chunkedOver += "400\r\n" + std::string(1024, 'y') + "\r\n";
  chunkedOver += "0\r\n\r\n";
  const Case kCases[] = {
      {"at the limit", request("POST", "/tesk/Echo", {"SOAPAction: a"}, atLimit), 200, false},
      {"one byte over, announced", request("POST", "/tesk/Echo", {"SOAPAction: a"}, overLimit), 413, true},
      {"announced only", "POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", 413, true},
      {"chunked, over", chunkedOver, 413, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpConnection conn;
    ASSERT_TRUE(conn.connect(port()));
    ASSERT_TRUE(conn.send(c.bytes));
    HttpResponse r;
    ASSERT_TRUE(conn.readResponse(&r));
    EXPECT_EQ(r.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(element(r.body, "length"), std::to_string(kMaxBody));
    }
    if (c.bClosed) {
      // The rest of a refused body may still be on its way and would be read as the next request,
      // so the connection cannot be kept.
      EXPECT_TRUE(conn.closedByPeer(5000));
    }
  }
}

// ---- bad HTTP ---------------------------------------------------------------

TEST_F(Server, MalformedRequestsGetAnErrorThatSaysWhyAndTheServerGoesOn) {
  // A single header field of 200000 characters, to go over the limit on the size of the head.
  const std::string kHuge = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(200000, 'h') + "\r\n\r\n";
  struct Case {
    std::string bytes;
    int status;
    // A part of the body, not all of it, so the wording around it can change without touching the
    // row.
    const char* says;  // in the body
  };
  const Case kCases[] = {
      {"GARBAGE\r\n\r\n", 400, "not well-formed"},
      {"GET /\r\n\r\n", 400, "does not belong there"},
      {"GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", 400, "not well-formed"},
      {"POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400, "Content-Length"},
      {"POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400,
       "body is not well-formed"},
      {"GET / HTTP/9.9\r\nHost: x\r\n\r\n", 505, "HTTP/1.0 and HTTP/1.1 only"},
      {"POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nExpect: something-else\r\nContent-Length: 1\r\n\r\nx", 417,
       "100-continue"},
      {kHuge, 431, "head is larger than"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    HttpConnection conn;
    ASSERT_TRUE(conn.connect(port()));
    // The result is left unchecked on purpose: the server may answer and close before it has taken
    // all of the huge head, and the send may then fail although the server did the right thing.
    conn.send(c.bytes);
    HttpResponse r;
    ASSERT_TRUE(conn.readResponse(&r, 5000));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    EXPECT_EQ(r.header("connection"), "close");
    EXPECT_TRUE(conn.closedByPeer(5000));
    // Asks over a new connection after each row, which ties a server that stopped serving to the
    // request that caused it.
    EXPECT_EQ(exchange(port(), request("GET", "/")).status, 200);
  }
}

TEST_F(Server, BodyCutShortOrWithAWrongLength) {
  {
    SCOPED_TRACE("the client goes away in the middle of the body");
    HttpConnection c;
    ASSERT_TRUE(c.connect(port()));
    // Nothing is read on this connection, which goes out of scope with 4 of the 100 announced
    // bytes sent. The request at the end of the test shows that the server got over it.
    ASSERT_TRUE(c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\npart"));
  }
  {
    SCOPED_TRACE("more bytes than the length says: the rest is read as the next request");
    HttpConnection c;
    ASSERT_TRUE(c.connect(port()));
    ASSERT_TRUE(
        c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nSOAPAction: a\r\nContent-Length: 5\r\n\r\n"
               "HELLO and then some junk\r\n\r\n"));
    HttpResponse r;
    ASSERT_TRUE(c.readResponse(&r));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(element(r.body, "body"), "HELLO");
    HttpResponse junk;
    // The reply to the junk may be lost when the server closes, so its absence is accepted. If it
    // does arrive it must be a 400, and in either case the connection has to close.
    if (c.readResponse(&junk, 5000)) {
      EXPECT_EQ(junk.status, 400);
    }
    EXPECT_TRUE(c.closedByPeer(5000));
  }
  EXPECT_EQ(exchange(port(), request("POST", "/tesk/Echo", {"SOAPAction: ok"}, "fine")).status, 200);
}

// ---- connections ------------------------------------------------------------

TEST_F(Server, TwoHundredRequestsOnOneKeepAliveConnection) {
  HttpConnection c;
  ASSERT_TRUE(c.connect(port()));
  for (int i = 0; i < 200; ++i) {
    const std::string body = "request " + std::to_string(i);
    // Body and action carry the request's number, so a reply that belongs to another request on
    // the connection is caught at once.
    ASSERT_TRUE(c.send(request("POST", "/tesk/Echo", {"SOAPAction: op" + std::to_string(i)}, body))) << "request " << i;
    HttpResponse r;
    ASSERT_TRUE(c.readResponse(&r)) << "request " << i;
    ASSERT_EQ(r.status, 200) << "request " << i;
    ASSERT_EQ(element(r.body, "body"), body);
    ASSERT_EQ(element(r.body, "operation"), "op" + std::to_string(i));
    // HTTP/1.1 keeps a connection open unless told otherwise, so the server only has to refrain
    // from announcing a close.
    ASSERT_NE(r.header("connection"), "close");
  }
}

TEST_F(Server, ThirtyTwoParallelConnectionsOfMixedRequests) {
  // Eight times the 4 threads given by serverArgs, so the 800 requests have to share them.
  constexpr int kConnections = 32;
  constexpr int kRequests = 25;
  std::atomic<int> failures{0};
  // Has its full size before the threads start, and each thread writes only to its own slot, so no
  // lock is needed. The slots are read after all threads have been joined.
  std::vector<std::string> firstFailure(kConnections);
  std::vector<std::thread> threads;
  for (int t = 0; t < kConnections; ++t) {
    threads.emplace_back([&, t] {
      HttpConnection c;
      if (!c.connect(port())) {
        ++failures;
        firstFailure[t] = "connect";
        return;
      }
      for (int i = 0; i < kRequests; ++i) {
        const std::string tag = std::to_string(t) + "-" + std::to_string(i);
        std::string req, expectBody;
        int expectStatus = 200;
        // Mixes the kinds over threads as well as over time: at i = 0 thread 0 sends Echo, thread
        // 1 Fault, thread 2 a GET and thread 3 Big, and each moves on to the next kind with the
        // next request.
        switch ((t + i) % 4) {
          case 0:
            req = request("POST", "/tesk/Echo", {"SOAPAction: op" + tag}, "body " + tag);
            expectBody = "body " + tag;
            break;
          case 1:
            req = request("POST", "/tesk/Fault", {"SOAPAction: f"}, soapBody("<f/>"));
            expectStatus = 500;
            break;
          case 2:
            req = request("GET", "/tesk/S" + std::to_string(t) + "?wsdl");
            break;
          default:
            // The size depends on the thread, 5000 for thread 0 up to 5031 for thread 31, so a
            // reply delivered to the wrong connection has the wrong length.
            req = request("POST", "/tesk/Big", {"SOAPAction: b"}, std::to_string(5000 + t));
            break;
        }
        HttpResponse r;
        // The order of the terms matters: the reply is read only if the send worked, and its
        // status is looked at only if it was read.
        bool ok = c.send(req) && c.readResponse(&r) && r.status == expectStatus;
        if (ok && (t + i) % 4 == 0) {
          ok = element(r.body, "body") == expectBody && element(r.body, "operation") == "op" + tag;
        }
        if (ok && (t + i) % 4 == 2) ok = r.body == "<html>page:S" + std::to_string(t) + "</html>";
        if (ok && (t + i) % 4 == 3) ok = element(r.body, "data").size() == 5000u + t;
        if (!ok) {
          ++failures;
          // Keeps the first failure of a thread only. The thread goes on with the same connection,
          // so later failures may merely follow from this one.
          if (firstFailure[t].empty()) firstFailure[t] = tag + " status " + std::to_string(r.status);
        }
      }
    });
  }
  // The threads hold references to the locals above, so they have to end before any of these is
  // read or destroyed.
  for (std::thread& th : threads) th.join();
  std::string all;
  for (const std::string& f : firstFailure) {
    if (!f.empty()) all += f + "; ";
  }
  EXPECT_EQ(failures.load(), 0) << all;
}

TEST_F(Server, SessionCookie) {
  // A key made by the server is 32 lowercase hex digits. The group picks it out for comparison,
  // and the path limits the cookie to the mount point.
  const std::regex kSetCookie("^TESK_SESSION=([0-9a-f]{32}); Path=/tesk; HttpOnly$");
  HttpResponse fresh = exchange(port(), request("POST", "/tesk/Echo", {"SOAPAction: s"}, "x"));
  std::smatch m;
  const std::string setCookie = fresh.header("set-cookie");
  ASSERT_TRUE(std::regex_match(setCookie, m, kSetCookie)) << setCookie;
  // The engine must be given the very key that the client is told, or the next request with that
  // cookie would find another session.
  EXPECT_EQ(element(fresh.body, "session"), m[1].str());

  HttpResponse again = exchange(port(), request("POST", "/tesk/Echo", {"SOAPAction: s"}, "x"));
  EXPECT_NE(again.header("set-cookie"), setCookie) << "every request without a cookie gets a key of its own";

  struct Case {
    const char* cookieHeader;
    // The key the engine is expected to get. A client's own key is used as it is and is not sent
    // back in a Set-Cookie header.
    const char* session;  // null: a fresh key is set
  };
  // A key of 200 characters is not accepted; the request is treated as if it had brought none and
  // gets a fresh key.
  const std::string kLong(200, 'k');
  // Has a name of its own because the table keeps only a pointer into it. A temporary string would
  // be gone before the loop reads the row.
  const std::string kLongCookie = "Cookie: TESK_SESSION=" + kLong;
  const Case kCases[] = {
      {"Cookie: TESK_SESSION=abc123", "abc123"},
      {"Cookie: other=1; TESK_SESSION=from-client; more=2", "from-client"},
      {kLongCookie.c_str(), nullptr},
      {"Cookie: unrelated=1", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cookieHeader);
    HttpResponse r = exchange(port(), request("POST", "/tesk/Echo", {"SOAPAction: s", c.cookieHeader}, "x"));
    if (c.session != nullptr) {
      EXPECT_EQ(element(r.body, "session"), c.session);
      EXPECT_EQ(r.header("set-cookie"), "");
    } else {
      EXPECT_TRUE(std::regex_match(r.header("set-cookie"), kSetCookie));
    }
  }
  // A page asks the engine for no session and gets no cookie.
  EXPECT_EQ(exchange(port(), request("GET", "/")).header("set-cookie"), "");
}

// ---- servers of their own ---------------------------------------------------

TEST(ServerTimeouts, SlowAndSilentClientsAreDisconnected) {
  FakeHome h;
  ServerProcess s;
  // Limits of 1 and 2 seconds keep the test short, while the waits of 6 and 8 seconds below leave
  // room for a slow machine.
  ASSERT_TRUE(s.start(kServer, serverArgs(h, {"--timeout", "1", "--header-timeout", "1", "--request-timeout", "2"}),
                      fakeEnv(h)))
      << s.stderrText();
  {
    SCOPED_TRACE("half a request line, then nothing");
    HttpConnection c;
    ASSERT_TRUE(c.connect(s.port()));
    ASSERT_TRUE(c.send("GET / HT"));
    EXPECT_TRUE(c.closedByPeer(6000));
  }
  {
    // Noticed at once, or at the latest when the connection has been silent
    // for the idle timeout.
    SCOPED_TRACE("a body cut short: the client closes its side");
    HttpConnection c;
    ASSERT_TRUE(c.connect(s.port()));
    ASSERT_TRUE(c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly ten.."));
    // Closes only the sending direction. The server sees the end of the input 90 bytes early,
    // while the client can still observe the server closing.
    c.shutdownWrite();
    EXPECT_TRUE(c.closedByPeer(6000));
  }
  {
    SCOPED_TRACE("a body trickling in a byte at a time");
    HttpConnection c;
    ASSERT_TRUE(c.connect(s.port()));
    ASSERT_TRUE(c.send("POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n"));
    bool bClosed = false;
    // At about 400 ms a byte the 1000 announced bytes would take some 400 seconds, so reaching the
    // end of the body cannot be what ends this loop.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(8);
    while (!bClosed && Clock::now() < deadline) {
      if (!c.send("x")) break;
      // The pause between bytes is shorter than the idle timeout of 1 second, so the connection
      // never counts as silent. The limit of 2 seconds on the whole request has to end it.
      bClosed = c.closedByPeer(400);
    }
    // A close may show itself as a failed send rather than at the read, in which case the loop was
    // left with the flag still false.
    EXPECT_TRUE(bClosed || !c.send("x"));
  }
  EXPECT_EQ(exchange(s.port(), request("GET", "/")).status, 200);
  EXPECT_EQ(s.stop(), 0);
}

TEST(ServerSessions, IdleSessionsAreEnded) {
  FakeHome h;
  ServerProcess s;
  ASSERT_TRUE(s.start(kServer, serverArgs(h, {"--session-timeout", "1"}), fakeEnv(h))) << s.stderrText();
  HttpResponse r = exchange(s.port(), request("POST", "/tesk/Echo", {"SOAPAction: s"}, "x"));
  const std::string key = element(r.body, "session");
  // Makes sure there is a real key before it becomes part of the pattern below.
  ASSERT_EQ(key.size(), 32u);
  // No further request is sent, so the server must find the idle session by itself. The log line
  // shows that the engine was told to end exactly this one.
  EXPECT_TRUE(logEventually(h.log(), std::regex("^end " + key + "$"), 6000));
  EXPECT_EQ(s.stop(), 0);
}

TEST(ServerStop, FinishesRequestsInFlightAndGivesEveryBufferBack) {
  FakeHome h;
  const std::string accessLog = h.home.path("access.log");
  ServerProcess s;
  ASSERT_TRUE(s.start(kServer, serverArgs(h, {"--access-log", accessLog}), fakeEnv(h))) << s.stderrText();
  EXPECT_EQ(exchange(s.port(), request("POST", "/tesk/Big", {"SOAPAction: b"}, "100000")).status, 200);
  EXPECT_EQ(exchange(s.port(), request("GET", "/tesk/")).status, 200);

  HttpResponse slow;
  // Runs in a thread because exchange returns only with the reply, and the signal has to be sent
  // while the request is being worked on. The response is written by that thread and may be read
  // only after the join.
  std::thread client(
      [&] { slow = exchange(s.port(), request("POST", "/tesk/Slow", {"SOAPAction: slow"}, "in flight"), 15000); });
  // Without this wait the signal could arrive before the request does, and the test would no
  // longer cover a request in flight.
  EXPECT_TRUE(logEventually(h.log(), std::regex("^slow begins in flight"), 20000));  // the request is in the engine
  ::kill(s.pid(), SIGTERM);
  client.join();
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(element(slow.body, "body"), "in flight");
  // An exit code of 0 means that the stop counts as a normal end, even though a request was still
  // running when the signal came.
  EXPECT_EQ(s.wait(), 0);

  // Every kept buffer came back before the engine was shut down.
  std::smatch m;
  std::string fake = readFile(h.log());
  ASSERT_TRUE(std::regex_search(fake, m, std::regex("uninit kept=(\\d+) released=(\\d+) live=(\\d+)"))) << fake;
  // Shows that buffers were really kept. Otherwise the comparison below could hold as 0 equal to 0
  // and prove nothing.
  EXPECT_GT(std::stol(m[1].str()), 90);
  EXPECT_EQ(m[1].str(), m[2].str());
  EXPECT_EQ(m[3].str(), "0");

  const std::string lines = readFile(accessLog);
  // The multiline flag lets ^ and $ match at each line of the log. The two quoted words at the end
  // are the SOAPAction and the operation, both b for this request.
  EXPECT_TRUE(std::regex_search(
      lines, std::regex(R"(^127\.0\.0\.1 - - \[[^\]]+\] "POST /tesk/Big HTTP/1\.1" 200 \d+ \d+ "b" "b"$)",
                        std::regex::multiline)))
      << lines;
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"("GET /tesk/ HTTP/1\.1" 200 \d+ )"))) << lines;
  // The request that was finished after the signal must be in the log too, so the log may not be
  // closed before the last reply.
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"("POST /tesk/Slow HTTP/1\.1" 200 )"))) << lines;
}

// Large replies go out from kept buffers; a client that vanishes in the middle
// of one, and one that never reads its reply until the server stops, must each
// give every buffer back exactly once (the stand-in engine aborts on a second
// release) and leave the server serving.
TEST(ServerStop, KeptBuffersComeBackOnceWhenClientsVanishOrNeverRead) {
  FakeHome h;
  ServerProcess s;
  ASSERT_TRUE(s.start(kServer, serverArgs(h, {"--request-timeout", "2"}), fakeEnv(h))) << s.stderrText();
  // Asks for 3000000 characters, far more than the socket buffers are meant to take, so the server
  // is left holding kept buffers when a client does not read.
  const std::string big = request("POST", "/tesk/Big", {"SOAPAction: b"}, "3000000");

  struct Case {
    const char* name;
    bool bReset;  // close with a reset instead of a plain close
  };
  const Case cases[] = {{"closes after the first bytes", false}, {"resets after the first bytes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConnection conn;
    ASSERT_TRUE(conn.connect(s.port()));
    ASSERT_TRUE(conn.send(big));
    // Reads nothing: the reply has begun, and only part of it fits into the
    // socket buffers.
    ASSERT_TRUE(conn.readable(20000));
    if (c.bReset) {
      // Lingering switched on with a time of 0 makes close discard unsent data and send a reset,
      // so the server meets a connection error instead of an orderly end.
      linger l{1, 0};
      ::setsockopt(conn.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }
    conn.close();
  }

  // Never reads: its reply is still queued when the server stops.
  HttpConnection idle;
  ASSERT_TRUE(idle.connect(s.port()));
  ASSERT_TRUE(idle.send(big));
  ASSERT_TRUE(idle.readable(20000));

  // A reply of thousands of kept pieces arrives whole and in order.
  HttpResponse whole = exchange(s.port(), big);
  EXPECT_EQ(whole.status, 200);
  const std::string data = element(whole.body, "data");
  ASSERT_EQ(data.size(), 3000000u);
  bool bInOrder = true;
  for (std::size_t i = 0; i < data.size() && bInOrder; ++i) bInOrder = data[i] == static_cast<char>('a' + i % 26);
  EXPECT_TRUE(bInOrder);

  HttpResponse after = exchange(s.port(), request("POST", "/tesk/Echo", {"SOAPAction: e"}, "still here"));
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(element(after.body, "body"), "still here");

  // The unread reply must neither block the stop for good nor turn it into a failure.
  EXPECT_EQ(s.stop(), 0) << s.stderrText();
  std::smatch m;
  const std::string fake = readFile(h.log());
  ASSERT_TRUE(std::regex_search(fake, m, std::regex("uninit kept=(\\d+) released=(\\d+) live=(\\d+)"))) << fake;
  // Four large replies were asked for: two by the clients that left, one by the idle one and one
  // that was read. More than 11600 kept buffers means that the unread replies are part of the
  // count that has to balance.
  EXPECT_GT(std::stol(m[1].str()), 4 * 2900);
  EXPECT_EQ(m[1].str(), m[2].str());
  EXPECT_EQ(m[3].str(), "0");
}

TEST(ServerStartup, FailuresNameTheirCause) {
  struct Case {
    const char* name;
    // Builds the home for one row. It runs before the placeholder in the arguments is replaced and
    // may leave out or damage what the server needs.
    std::function<void(TempHome&)> prepare;
    std::vector<std::string> args;  // after --port 0; "@" stands for the home
    std::map<std::string, std::string> env;
    const char* message;
  };
  // Writes the configuration anew after good has made a complete one, so a setting that the text
  // does not mention is absent.
  auto conf = [](TempHome& h, const std::string& text) { writeFile(h.path("tesk.conf"), text); };
  auto good = [](TempHome& h) {
    h.writeConf(kFakeEngine, kFakeEngine);
    h.writeWsdd("<deployment/>");
  };
  // Each row breaks one thing and leaves the rest in order, so the message can only come from that
  // cause. In the row with the blank after the colon, the quoted path in the message begins with
  // that blank, which shows that values are not trimmed.
  const Case kCases[] = {
      {"no home at all", good, {}, {{"TESK_HOME", "\x01"}}, "no home: give --home DIR or set TESK_HOME"},
      {"home missing", good, {"--home", "/nonexistent/tesk-home"}, {}, "no home: '/nonexistent/tesk-home'"},
      {"no configuration", [](TempHome&) {}, {"--home", "@"}, {}, "no configuration: cannot read '"},
      {"no log path",
       [&](TempHome& h) {
         good(h);
         conf(h, "WSDDFilePath:" + h.path("server.wsdd") + "\n");
       },
       {"--home", "@"},
       {},
       "no log path: '"},
      {"log path not writable",
       [&](TempHome& h) {
         good(h);
         conf(h, "WSDDFilePath:" + h.path("server.wsdd") + "\nLogPath:" + h.path("no/such/dir/log") + "\n");
       },
       {"--home", "@"},
       {},
       "no log path: cannot open the trace log '"},
      {"a blank after the colon is part of the value",
       [&](TempHome& h) {
         good(h);
         conf(h, "LogPath: " + h.path("logs/x") + "\n");
       },
       {"--home", "@"},
       {},
       "no log path: cannot open the trace log ' /"},
      {"no descriptor named",
       [&](TempHome& h) {
         good(h);
         conf(h, "LogPath:" + h.path("logs/l") + "\n");
       },
       {"--home", "@"},
       {},
       "descriptor not loaded: '"},
      {"descriptor missing",
       [&](TempHome& h) {
         // Starts from a complete home so that the configuration still names the descriptor; only
         // the file itself is then removed.
         good(h);
         ::unlink(h.path("server.wsdd").c_str());
       },
       {"--home", "@"},
       {},
       "descriptor not loaded: cannot read the deployment descriptor '"},
      {"parser library missing",
       [](TempHome& h) {
         h.writeConf("/nonexistent/libp.so", kFakeEngine);
         h.writeWsdd("<deployment/>");
       },
       {"--home", "@"},
       {},
       "library missing: the XML parser library '/nonexistent/libp.so' (XMLParser in '"},
      {"transport library missing",
       [](TempHome& h) {
         h.writeConf(kFakeEngine, "/nonexistent/libt.so");
         h.writeWsdd("<deployment/>");
       },
       {"--home", "@"},
       {},
       "library missing: the transport library '/nonexistent/libt.so'"},
      {"engine library missing",
       good,
       {"--home", "@", "--engine", "/nonexistent/libserver_engine.so.0"},
       {},
       "library missing: the engine library '/nonexistent/libserver_engine.so.0' cannot be opened"},
      {"not an engine",
       good,
       {"--home", "@", "--engine", "libc.so.6"},
       {},
       "library missing: 'libc.so.6' is not a Tesk engine"},
      {"engine answers -1",
       good,
       {"--home", "@"},
       {{"FAKE_ENGINE_INIT", "fail"}},
       "descriptor not loaded: the engine could not load the deployment descriptor '"},
      {"engine raises",
       good,
       {"--home", "@"},
       {{"FAKE_ENGINE_INIT", "throw"}},
       "the engine could not start: The fake parser library cannot be loaded"},
      {"bad bind address",
       good,
       {"--home", "@", "--bind", "localhost"},
       {},
       "cannot listen: 'localhost' is not a numeric IPv4 or IPv6 address"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempHome h;
    c.prepare(h);
    std::vector<std::string> args = {"--port", "0"};
    bool bEngineGiven = false;
    for (const std::string& a : c.args) {
      // The directory is made anew for each row, so the table cannot contain its path and uses a
      // placeholder instead.
      args.push_back(a == "@" ? h.dir() : a);
      bEngineGiven = bEngineGiven || a == "--engine";
    }
    if (!bEngineGiven) {
      args.push_back("--engine");
      args.push_back(kFakeEngine);
    }
    std::map<std::string, std::string> env = c.env;
    // emplace does nothing if the key exists, so a row's own TESK_HOME or FAKE_ENGINE_INIT is kept
    // and only the others get this value.
    env.emplace("TESK_HOME", "\x01");
    env.emplace("FAKE_ENGINE_INIT", "\x01");
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, args, env));
    // A start that fails exits with 1, while a bad command line exits with 2. Scripts can tell the
    // two apart.
    EXPECT_EQ(s.wait(), 1);
    // The line with the address tells others that the server is ready, so it must not appear when
    // the start fails.
    EXPECT_EQ(s.stdoutText().find("listening on"), std::string::npos);
    const std::string err = s.stderrText();
    EXPECT_NE(err.find(std::string("tesk-server: ") + c.message), std::string::npos) << err;
  }
}

TEST(ServerStartup, BusyPortAndHomeFromTheEnvironment) {
  FakeHome h;
  ServerProcess first;
  // TESK_HOME with a detour: the engine is given the absolute path.
  ASSERT_TRUE(first.start(kServer, {"--port", "0", "--engine", kFakeEngine},
                          {{"TESK_HOME", h.home.dir() + "/wsdls/.."}, {"FAKE_ENGINE_LOG", h.log()}}))
      << first.stderrText();
  EXPECT_EQ(first.firstLine(), "listening on http://127.0.0.1:" + std::to_string(first.port()) + "/");
  // The path given contains /wsdls/.. but the engine must see the plain directory. The $ at the
  // end of the pattern would reject any remainder.
  EXPECT_TRUE(logEventually(h.log(), std::regex("^init server=1 home=" + h.home.dir() + "$"), 2000));

  ServerProcess second;
  // Takes the port from the running server, which guarantees that it is in use.
  EXPECT_FALSE(
      second.start(kServer, {"--home", h.home.dir(), "--port", std::to_string(first.port()), "--engine", kFakeEngine}));
  EXPECT_EQ(second.wait(), 1);
  EXPECT_NE(second.stderrText().find("tesk-server: cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.stderrText();
  // SIGINT has to end the server as cleanly as SIGTERM does in the other tests.
  EXPECT_EQ(first.stop(SIGINT), 0);
  // The engine lists no deployment: the home and the logs follow, nothing else.
  EXPECT_EQ(first.stdoutText(), first.firstLine() + "\nhome: " + h.home.dir() + "\ntrace log: " + h.home.dir() +
                                    "/logs/tesk.log\naccess log: off (--access-log FILE turns it on)\n");
}

TEST(ServerCommandLine, HelpAndBadOptions) {
  ServerProcess help;
  // start reports false because the process ends without ever listening. Success shows only in the
  // exit code of 0.
  EXPECT_FALSE(help.start(kServer, {"--help"}));
  EXPECT_EQ(help.wait(), 0);
  const std::string text = help.stdoutText();
  for (const char* option : {"--home",
                             "--port",
                             "--bind",
                             "--threads",
                             "--queue",
                             "--io-threads",
                             "--max-body",
                             "--max-connections",
                             "--header-timeout",
                             "--request-timeout",
                             "--min-rate",
                             "--timeout",
                             "--trusted-proxies",
                             "--public-url",
                             "--gzip-min",
                             "--access-log",
                             "--session-timeout",
                             "--max-sessions",
                             "--engine",
                             "--version",
                             "SIGTERM",
                             "POST /tesk/NAME",
                             "TESK_SESSION"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  ServerProcess version;
  EXPECT_FALSE(version.start(kServer, {"--version"}));
  EXPECT_EQ(version.wait(), 0);
  EXPECT_TRUE(std::regex_match(version.stdoutText(), std::regex("tesk-server [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.stdoutText();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case kCases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--port", "http"}, "option --port: 'http' is not a number from 0 to 65535"},
      {{"--port", "65536"}, "option --port"},
      {{"--threads", "0"}, "option --threads"},
      {{"--max-body=-1"}, "option --max-body"},
      {{"--home"}, "option --home needs a value"},
      {{"--trusted-proxies", "10.0.0.0/8, proxy.example"}, "option --trusted-proxies: 'proxy.example' is not"},
      {{"--trusted-proxies", "10.0.0.0/33"}, "option --trusted-proxies: '10.0.0.0/33' has a prefix length"},
      {{"--public-url", "ftp://x/"}, "option --public-url: 'ftp://x/' does not begin with http"},
      {{"--public-url", "https://a b/"}, "option --public-url"},
      {{"--min-rate", "-1"}, "option --min-rate"},
      {{"--version=1"}, "option --version takes no value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    ServerProcess s;
    EXPECT_FALSE(s.start(kServer, c.args));
    // These rows give no usable home either, so an exit code of 2 also shows that the options are
    // checked before the server looks for one.
    EXPECT_EQ(s.wait(), 2);
    EXPECT_NE(s.stderrText().find(c.message), std::string::npos) << s.stderrText();
  }
}

}  // namespace
