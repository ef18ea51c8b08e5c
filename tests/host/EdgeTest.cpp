// File: EdgeTest.cpp
// tesk-server end to end at the edges of HTTP, with the stand-in engine of
// FakeEngine.cpp: requests refused before they reach the engine (control
// bytes, ambiguous framing, media types, codings), the status a SOAP reply
// gets from its fault code, the WSDL addresses a client is given, and
// compressed bodies both ways.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// Drives a real tesk-server process over HTTP and checks statuses, headers and bodies at the
// protocol's edges. Each test calls startServer first, since the port exists only after that, then
// sends raw or built requests, and TearDown stops the server and checks its exit status. The
// engine loaded is FakeEngine.cpp, which picks its answer by service name: Echo returns what it
// saw, Status sets transport properties, Big makes a reply of a chosen size and Doc returns a WSDL
// with two addresses. Expected values therefore depend on that file as much as on the server. The
// compression helpers use zlib directly, so the server's coding is checked against an independent
// encoder and decoder.
const std::string kServer = TESK_SERVER_BIN;
const std::string kFakeEngine = FAKE_ENGINE_LIB;

struct FakeHome {
  TempHome home;
  FakeHome() {
    home.writeConf(kFakeEngine, kFakeEngine);
    home.writeWsdd("<deployment/>");
  }
};

// Fixture holding one server and its home directory per test. The server is not started in SetUp
// because tests pass different options.
class EdgeServer : public ::testing::Test {
 protected:
  // Returns void because gtest's ASSERT macros need that. The extra options go after the common
  // ones.
  void startServer(std::vector<std::string> extra = {}) {
    // Port 0 lets the system pick a free port, which port() then reports, so tests can run side by
    // side. The body limit of 65536 is what the oversized gzip body is measured against later.
    std::vector<std::string> args = {"--home",    m_Home.home.dir(), "--port", "0",          "--engine",
                                     kFakeEngine, "--threads",       "2",      "--max-body", "65536"};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_Server.start(kServer, args, {{"FAKE_ENGINE_INIT", "\x01"}})) << m_Server.stderrText();
  }
  void TearDown() override {
    // A server that never started has no pid and is not stopped. Otherwise a nonzero exit fails
    // the test, so a crash during any request shows up here even if the replies looked right.
    if (m_Server.pid() > 0) {
      EXPECT_EQ(m_Server.stop(), 0) << m_Server.stderrText();
    }
  }
  int port() const { return m_Server.port(); }

  // Declared before m_Server so that it is destroyed after it: the home directory outlives the
  // process object that uses it.
  FakeHome m_Home;
  ServerProcess m_Server;
};

// zlib's stream formats: 31 gzip, 15 zlib (HTTP's "deflate"), -15 raw deflate.
std::string compress(const std::string& text, int windowBits) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH can reach
  // Z_STREAM_END without a loop. Incompressible text would fail with a smaller buffer.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the worst-case buffer down to the bytes really written; the leftover zeros would
  // otherwise be sent as part of the body.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Decodes a whole gzip stream. Window bits of 31 accept only the gzip wrapper, so a reply labelled
// gzip but sent in zlib format fails here.
std::string gunzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  // inflate returns Z_OK while there is more to do. A truncated stream ends the loop with
  // Z_BUF_ERROR once no progress is possible, and the check for Z_STREAM_END then fails.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the difference is the number of bytes it produced
    // in this round.
    out.append(buf, sizeof(buf) - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// Runs a shell command and returns its standard output. The status is what pclose reports, 0 only
// when the command exited with 0; if popen fails, the status is left as it was and the text is
// empty.
std::string runCommand(const std::string& cmd, int* status) {
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

// ---- refused before the engine -----------------------------------------------

TEST_F(EdgeServer, RequestsRefusedWithAStatusAndATextThatSaysWhy) {
  startServer();
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* says;  // in the body
    bool bClosed;      // the connection cannot go on
  };
  // Ends after a header line, without the blank line, so that each case can add its own headers
  // before closing the header block.
  const std::string kPost = "POST /tesk/Echo HTTP/1.1\r\nHost: x\r\nSOAPAction: a\r\n";
  // The first case gives its length, 37, because a string built from the literal alone would stop
  // at the NUL after 12 bytes. In the case with Content-Length 4 and chunked, the length ends the
  // body after "0\r\n\r" while the chunks end it one byte later, and the GET behind it could pass
  // for a second request.
  const Case kCases[] = {
      {"NUL in the target", std::string("GET /tesk/Ca\0lc HTTP/1.1\r\nHost: x\r\n\r\n", 37), 400, "target", true},
      {"escape byte in the target", "GET /tesk/\x1b HTTP/1.1\r\nHost: x\r\n\r\n", 400, "target", true},
      {"NUL escaped in the target", "GET /tesk/a%00b?wsdl HTTP/1.1\r\nHost: x\r\n\r\n", 400, "control character", true},
      {"tab escaped in the target", "POST /tesk/E%09cho HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 400,
       "control character", true},
      // Framing two parties could read two ways: refused, and the
      // connection closed so nothing after it is taken as a request.
      {"two Content-Lengths", kPost + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400, "Content-Length",
       true},
      {"two equal Content-Lengths", kPost + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 400,
       "Content-Length", true},
      {"Content-Length and chunked",
       kPost + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n", 400,
       "ambiguous", true},
      {"signed Content-Length", kPost + "Content-Length: +5\r\n\r\nhello", 400, "Content-Length", true},
      {"Content-Length list", kPost + "Content-Length: 5, 5\r\n\r\nhello", 400, "Content-Length", true},
      {"chunked twice", kPost + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400, "chunked", true},
      {"a coding before chunked", kPost + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400, "", true},
      {"a coding other than chunked", kPost + "Transfer-Encoding: identity\r\n\r\n", 400, "", true},
      {"Transfer-Encoding twice", kPost + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "chunked", true},
      {"a look-alike of chunked", kPost + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n", 400, "", true},
      {"Content-Length and CHUNKED", kPost + "Content-Length: 5\r\nTransfer-Encoding: CHUNKED\r\n\r\n0\r\n\r\n", 400,
       "", true},
      {"blank before the colon", kPost + "Content-Length : 5\r\n\r\nhello", 400, "", true},
      {"hexadecimal Content-Length", kPost + "Content-Length: 0x5\r\n\r\nhello", 400, "Content-Length", true},
      {"negative chunk size", kPost + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", 400, "", true},
      {"chunk size beyond 64 bits", kPost + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\nhello\r\n0\r\n\r\n",
       400, "", true},
      // Refused, the body read and dropped: the connection goes on.
      {"text/plain body", kPost + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi", 415,
       "text/xml, application/soap+xml or application/xml", false},
      {"unknown Content-Encoding", kPost + "Content-Encoding: br\r\nContent-Length: 2\r\n\r\nhi", 415,
       "Content-Encoding", false},
      {"gzip that is not gzip", kPost + "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello", 400,
       "cannot be decoded", false},
  };
  // A fresh connection for each case, as most cases end with the server closing theirs.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpConnection conn;
    ASSERT_TRUE(conn.connect(port()));
    conn.send(c.bytes);
    HttpResponse r;
    ASSERT_TRUE(conn.readResponse(&r, 5000));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    // Four characters are compared: the three digits of the status and a blank, such as "415 ".
    EXPECT_EQ(r.body.compare(0, 4, std::to_string(c.status) + " "), 0) << r.body;
    if (c.bClosed) {
      EXPECT_TRUE(conn.closedByPeer(5000));
    } else {
      // A second request on the same connection shows that the refused body was consumed. If the
      // "hi" of the text/plain case were left unread, the server would see "hiPOST" as the next
      // method.
      ASSERT_TRUE(conn.send(request("POST", "/tesk/Echo", {"SOAPAction: next"}, "next")));
      ASSERT_TRUE(conn.readResponse(&r));
      EXPECT_EQ(r.status, 200);
      // Echo repeats the body it received, so "next" proves that this reply belongs to the second
      // request.
      EXPECT_EQ(element(r.body, "body"), "next");
    }
  }
  // Accepted media types, with parameters and in any case.
  for (const char* type : {"text/xml; charset=utf-8", "Application/XML", "application/soap+xml; action=x"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(exchange(port(), request("POST", "/tesk/Echo", {std::string("Content-Type: ") + type}, "x")).status, 200);
  }
}

// ---- status of a SOAP reply ------------------------------------------------------

TEST_F(EdgeServer, FaultCodeAndStatusPropertyChooseTheStatus) {
  startServer();
  struct Case {
    const char* name;
    const char* contentType;
    const char* properties;  // what the service sets, a line each
    int status;
  };
  // The request's media type selects the SOAP version: the same Sender code gives 400 with
  // application/soap+xml and 500 with text/xml. The Status service answers a fault only when a
  // fault code was set, so the rows with just tesk.http.status get an Echo reply, whose status is
  // 200 when the property is ignored.
  const Case kCases[] = {
      {"1.2 Sender", "application/soap+xml", "tesk.fault.code=Sender", 400},
      {"1.2 Receiver", "application/soap+xml", "tesk.fault.code=Receiver", 500},
      {"1.2 MustUnderstand", "application/soap+xml", "tesk.fault.code=MustUnderstand", 500},
      {"1.1 Client", "text/xml", "tesk.fault.code=Client", 500},
      {"1.1 with a Sender code", "text/xml", "tesk.fault.code=Sender", 500},
      {"status property over the fault", "application/soap+xml", "tesk.fault.code=Sender\ntesk.http.status=503", 503},
      {"status property, no fault", "text/xml", "tesk.http.status=202", 202},
      {"status property out of range: ignored", "text/xml", "tesk.http.status=999", 200},
      {"status property not a number: ignored", "text/xml", "tesk.http.status=teapot", 200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HttpResponse r = exchange(
        port(), request("POST", "/tesk/Status", {std::string("Content-Type: ") + c.contentType}, c.properties));
    EXPECT_EQ(r.status, c.status);
  }
}

// ---- WSDL addresses -----------------------------------------------------------

std::vector<std::string> addresses(const std::string& wsdl) {
  std::vector<std::string> out;
  // "location=" is 9 characters long, so the quote is at at + 9 and the value starts at at + 10.
  // The closing quote is searched by the character found, since the Doc service writes one address
  // in double quotes and the other in single quotes.
  for (std::size_t at = wsdl.find("location="); at != std::string::npos; at = wsdl.find("location=", at + 1)) {
    const char quote = wsdl[at + 9];
    const std::size_t end = wsdl.find(quote, at + 10);
    out.push_back(wsdl.substr(at + 10, end - at - 10));
  }
  return out;
}

// Writes the request by hand so that it carries exactly the headers given; an empty list sends no
// Host at all.
std::string getWsdl(int port, const std::vector<std::string>& headers) {
  std::string r = "GET /tesk/Doc?wsdl HTTP/1.1\r\n";
  for (const std::string& h : headers) r += h + "\r\n";
  r += "\r\n";
  HttpResponse got = hosttest::exchange(port, r);
  EXPECT_EQ(got.status, 200);
  return got.body;
}

TEST_F(EdgeServer, WsdlAddressesFollowTheHostTheClientUsed) {
  startServer();
  // The address expected when the Host header is missing or unusable: the loopback address with
  // the port the server really listens on.
  const std::string own = "http://127.0.0.1:" + std::to_string(port()) + "/tesk/Doc";
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::string address;
  };
  const Case kCases[] = {
      {"Host with a port", {"Host: soap.example:9090"}, "http://soap.example:9090/tesk/Doc"},
      {"Host without a port", {"Host: soap.example"}, "http://soap.example/tesk/Doc"},
      {"IPv6 Host", {"Host: [::1]:8081"}, "http://[::1]:8081/tesk/Doc"},
      // Forwarding headers from a peer that is not trusted change nothing.
      {"untrusted forwarding",
       {"Host: soap.example", "X-Forwarded-Proto: https", "X-Forwarded-Host: evil.example"},
       "http://soap.example/tesk/Doc"},
      {"untrusted Forwarded",
       {"Host: soap.example", "Forwarded: proto=https;host=evil.example"},
       "http://soap.example/tesk/Doc"},
      // A Host that would break out of the attribute is not used.
      {"Host with a quote", {"Host: a\"b"}, own},
      {"no Host (HTTP/1.0 style)", {}, own},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = addresses(getWsdl(port(), c.headers));
    // Two equal entries, because the document has a SOAP 1.1 and a SOAP 1.2 address and both must
    // be rewritten.
    EXPECT_EQ(got, (std::vector<std::string>{c.address, c.address}));
  }
}

TEST_F(EdgeServer, WsdlAddressesFromTrustedProxies) {
  startServer({"--trusted-proxies", "10.0.0.0/8, 127.0.0.1"});
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    const char* address;
  };
  // The forwarded host replaces "inner:1" whole, port included. Without a forwarded protocol the
  // scheme stays http, and without any forwarding header the Host is used as usual.
  const Case kCases[] = {
      {"X-Forwarded-*",
       {"Host: inner:1", "X-Forwarded-Proto: https", "X-Forwarded-Host: front.example"},
       "https://front.example/tesk/Doc"},
      {"X-Forwarded-Host with a port",
       {"Host: inner:1", "X-Forwarded-Host: front.example:8443"},
       "http://front.example:8443/tesk/Doc"},
      {"Forwarded",
       {"Host: inner:1", "Forwarded: for=1.2.3.4;proto=https;host=\"front.example:444\""},
       "https://front.example:444/tesk/Doc"},
      {"nothing forwarded", {"Host: inner:1"}, "http://inner:1/tesk/Doc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = addresses(getWsdl(port(), c.headers));
    EXPECT_EQ(got, (std::vector<std::string>{c.address, c.address}));
  }
}

TEST_F(EdgeServer, WsdlAddressesFixedByPublicUrl) {
  startServer({"--public-url", "https://api.example/soap/"});
  const std::vector<std::string> got = addresses(getWsdl(port(), {"Host: inner:1", "X-Forwarded-Host: x"}));
  EXPECT_EQ(got, (std::vector<std::string>{"https://api.example/soap/tesk/Doc", "https://api.example/soap/tesk/Doc"}));
}

// ---- compression ----------------------------------------------------------------

TEST_F(EdgeServer, CompressedRequestBodiesAreDecodedWithinTheBodyLimit) {
  startServer();
  // 20007 bytes once decoded, well within the limit of 65536.
  const std::string body = "<e>" + std::string(20000, 'z') + "</e>";
  struct Case {
    const char* coding;
    int windowBits;
  };
  // "deflate" is tried both with the zlib wrapper (15) and raw (-15), as clients send either under
  // that name.
  for (const Case& c : {Case{"gzip", 31}, Case{"deflate", 15}, Case{"x-gzip", 31}, Case{"deflate", -15}}) {
    SCOPED_TRACE(std::string(c.coding) + " " + std::to_string(c.windowBits));
    HttpResponse r =
        exchange(port(), request("POST", "/tesk/Echo", {"SOAPAction: z", std::string("Content-Encoding: ") + c.coding},
                                 compress(body, c.windowBits)));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(element(r.body, "body"), body);
  }
  // A small body that decodes to more than --max-body.
  const std::string bomb = compress(std::string(10 * 1024 * 1024, 'b'), 31);
  // Makes sure the compressed size alone would be accepted, so the 413 below can only come from
  // the decoded size. Ten MiB of one letter shrink to roughly 10 KB.
  ASSERT_LT(bomb.size(), 65536u);
  HttpResponse r = exchange(port(), request("POST", "/tesk/Echo", {"Content-Encoding: gzip"}, bomb));
  EXPECT_EQ(r.status, 413);
  EXPECT_NE(r.body.find("--max-body"), std::string::npos) << r.body;
  // The server must go on serving after it has given up on an oversized body.
  EXPECT_EQ(exchange(port(), request("POST", "/tesk/Echo", {}, "after")).status, 200);
}

TEST_F(EdgeServer, RepliesAreGzippedWhenTheClientAcceptsThemAndTheyAreLarge) {
  startServer({"--gzip-min", "1024"});
  // The body is the number of bytes Big puts into its data element, so this reply is far above the
  // 1024 threshold.
  const std::string big = request("POST", "/tesk/Big", {"SOAPAction: b", "Accept-Encoding: gzip, deflate"}, "50000");
  const HttpResponse plain = exchange(port(), request("POST", "/tesk/Big", {"SOAPAction: b"}, "50000"));
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.header("content-encoding"), "");

  const HttpResponse zipped = exchange(port(), big);
  ASSERT_EQ(zipped.status, 200);
  EXPECT_EQ(zipped.header("content-encoding"), "gzip");
  // Tells caches that the reply depends on Accept-Encoding, so a gzipped copy is not handed to a
  // client that cannot read it.
  EXPECT_EQ(zipped.header("vary"), "Accept-Encoding");
  EXPECT_LT(zipped.body.size(), plain.body.size() / 10);
  // EXPECT_TRUE on a comparison keeps 50000 characters out of the failure message.
  EXPECT_TRUE(gunzip(zipped.body) == plain.body);

  struct Case {
    const char* name;
    std::string request;
  };
  // Each row misses one condition for gzip: the Echo reply and the page are below 1024 bytes, and
  // q=0 forbids gzip even though the reply is large. Offering deflate does not bring a deflate
  // reply instead.
  const Case kUnzipped[] = {
      {"small reply", request("POST", "/tesk/Echo", {"Accept-Encoding: gzip"}, "small")},
      {"gzip refused", request("POST", "/tesk/Big", {"Accept-Encoding: gzip;q=0, deflate"}, "50000")},
      {"small page", request("GET", "/tesk/Calculator", {"Accept-Encoding: gzip"})},
  };
  for (const Case& c : kUnzipped) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(port(), c.request).header("content-encoding"), "");
  }

  // curl both ways: a gzip-encoded request, a reply it decodes itself.
  const std::string dir = m_Home.home.dir();
  writeFile(dir + "/req.gz", compress("<ask>" + std::string(5000, 'q') + "</ask>", 31));
  int status = 0;
  const std::string url = "http://127.0.0.1:" + std::to_string(port()) + "/tesk/";
  const std::string echoed = runCommand(
      "curl -s --compressed -H 'Content-Type: text/xml' -H 'Content-Encoding: gzip' -H 'SOAPAction: c' "
      "--data-binary @" +
          dir + "/req.gz " + url + "Echo",
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(element(echoed, "body"), "<ask>" + std::string(5000, 'q') + "</ask>");
  // With -D - the headers go to standard output and with -o the body goes to a file, so the
  // captured text is headers only. curl prints them as received, so Content-Encoding is still
  // visible although the file holds the decoded body.
  const std::string headers = runCommand("curl -s -D - -o " + dir +
                                             "/reply --compressed -H 'Content-Type: text/xml' -H 'SOAPAction: b' "
                                             "--data-binary 50000 " +
                                             url + "Big",
                                         &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(headers.find("Content-Encoding: gzip"), std::string::npos) << headers;
  EXPECT_TRUE(readFile(dir + "/reply") == plain.body);
}

TEST_F(EdgeServer, GzipMinZeroTurnsCompressionOff) {
  // Zero is not a threshold that every reply passes: it switches gzip off, even for a client that
  // accepts it and a reply of 50000 bytes.
  startServer({"--gzip-min", "0"});
  const HttpResponse r = exchange(port(), request("POST", "/tesk/Big", {"Accept-Encoding: gzip"}, "50000"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-encoding"), "");
  EXPECT_EQ(element(r.body, "data").size(), 50000u);
}

}  // namespace
