// File: HTTPReplyTest.cpp
// The reply reader and the URL parser on their own, over a memory source that
// hands out the reply in pieces of a chosen size, so that every framing line
// and body byte is seen split at every place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "HTTPReply.h"
#include "HTTPUrl.h"
#include "TeskError.h"
#include "TeskIOStream.h"

namespace {

// Feeds canned replies to the reply reader and checks what comes out, then checks how URLs are
// split or refused. A MemorySource takes the place of the connection, and readAll drives the
// reader over it: the head first, then the body until the status is no longer STREAM_HAS_DATA. The
// findings land in an Outcome, which the table test compares with the row of kCases it came from.
// Errors travel beside the return values, in the TransportError that the reader is constructed
// with.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string s, size_t iPiece) : m_s(std::move(s)), m_iPiece(iPiece) {}
  // Hands out the least of what is left, what the caller has room for and the piece size. "hello"
  // in pieces of 3 comes as 3 bytes, then 2, then 0, and that 0 plays the closed connection. A
  // piece size of 0 would therefore look like a close at once, and iMax must not be negative.
  int read(char* pBuf, int iMax) override {
    const size_t n = std::min({m_s.size() - m_iPos, static_cast<size_t>(iMax), m_iPiece});
    std::memcpy(pBuf, m_s.data() + m_iPos, n);
    m_iPos += n;
    return static_cast<int>(n);
  }

 private:
  std::string m_s;
  size_t m_iPos = 0;
  size_t m_iPiece;
};

// The defaults stand for what never happened: iLast keeps STREAM_AT_END when the head fails and no
// body is read, and an iError of -1 means that no error was reported.
struct Outcome {
  int iHead = 0;     // readHead's result
  int iStatus = -1;  // status code
  std::string sBody;
  int iLast = STREAM_AT_END;  // the last getBytes status
  int iError = -1;            // the error code
};

// Reads one whole reply, handing readBody a buffer of iRoom bytes at a time. iRoom must be at
// least 1, or the loop could make no progress.
Outcome readAll(const std::string& sReply, size_t iPiece, int iRoom) {
  TransportError error;
  HTTPReply reply(error);
  MemorySource source(sReply, iPiece);
  Outcome o;
  o.iHead = reply.readHead(source);
  // Taken even when the head failed: a reply that breaks off in its headers has already given its
  // status, as the row closed inside the head expects with 200.
  o.iStatus = reply.statusCode();
  if (o.iHead == 0) {
    std::string buf(static_cast<size_t>(iRoom), '\0');
    for (;;) {
      // Goes in as the room and comes back as the bytes delivered, so it has to be set again on
      // each pass.
      int n = iRoom;
      o.iLast = reply.readBody(source, &buf[0], &n);
      // Appended before the status is looked at, because the call that reports the end or a
      // failure may still deliver bytes.
      o.sBody.append(buf.data(), static_cast<size_t>(n));
      if (o.iLast != STREAM_HAS_DATA) break;
      EXPECT_GT(n, 0) << "STREAM_HAS_DATA without data";
    }
  }
  o.iError = error.iCode;
  return o;
}

// One reply and the result expected of it, whatever the split. iLast counts only when iHead is 0;
// the rows with a broken head just fill it in.
struct Case {
  const char* pcName;
  std::string sReply;
  int iHead;
  int iStatus;
  std::string sBody;
  int iLast;
  int iError;
};

// Its 40000 bytes must agree with the Content-Length written out in the big length row. It has to
// stand above kCases, which copies it during initialisation.
const std::string kBig(40000, 'x');  // larger than the reader's buffer

// Chunk sizes are hexadecimal: in the extension and trailer row 5, 1 and A give 5 + 1 + 10 = 16
// bytes, "hello 0123456789". In the rows with a broken head the status is -1 if the status line
// itself can't be read, as with 2x0, and otherwise the code that was read before the fault.
const Case kCases[] = {
    // Framings that succeed.
    {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, 200, "hello", STREAM_AT_END, -1},
    {"bytes after the length are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", 0, 200, "he",
     STREAM_AT_END, -1},
    {"big length", "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + kBig, 0, 200, kBig, STREAM_AT_END, -1},
    {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, 200, "", STREAM_AT_END, -1},
    {"chunked with extension and trailer",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n \r\nA \r\n0123456789\r\n"
     "0\r\nX-Trailer: t\r\n\r\n",
     0, 200, "hello 0123456789", STREAM_AT_END, -1},
    {"chunked overrides length",
     "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 0, 200, "ab",
     STREAM_AT_END, -1},
    {"chunked without the final CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n", 0, 200,
     "ab", STREAM_AT_END, -1},
    {"until close, bare LF lines, HTTP/1.0", "HTTP/1.0 500 Oops\nServer: x\n\n<Fault/>", 0, 500, "<Fault/>",
     STREAM_AT_END, -1},
    {"interim replies skipped",
     "\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 P\r\nX: 1\r\n\r\nHTTP/1.1 202 A\r\n"
     "Content-Length: 1\r\n\r\nz",
     0, 202, "z", STREAM_AT_END, -1},
    {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", 0, 204, "", STREAM_AT_END, -1},
    // Broken heads.
    {"nothing at all", "", -1, -1, "", STREAM_AT_END, SERVER_TRANSPORT_RECEIVE_FAILED},
    {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Le", -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_RECEIVE_FAILED},
    {"not HTTP", "SSH-2.0-x\r\n\r\n", -1, -1, "", STREAM_AT_END, SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE},
    {"bad status digits", "HTTP/1.1 2x0 OK\r\n\r\n", -1, -1, "", STREAM_AT_END, SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE},
    {"switching protocols", "HTTP/1.1 101 S\r\n\r\n", -1, 101, "", STREAM_AT_END,
     SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE},
    {"oversized head", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"endless interim replies",
     [] {
       // Each interim reply is 25 bytes, so 2800 of them make 70000. None is large by itself; the
       // expected error differs from that of a closed connection, which shows that the reader gave
       // up before it ran out of input.
       std::string s;
       while (s.size() < 70000) s += "HTTP/1.1 100 Continue\r\n\r\n";
       return s;
     }(),
     -1, 100, "", STREAM_AT_END, SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"header without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"NUL in a header", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 26), -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", -1, 200, "",
     STREAM_AT_END, SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", -1, 200, "", STREAM_AT_END,
     SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
    // Broken bodies: what came before the fault is still delivered.
    {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, 200, "abc", STREAM_FAILED,
     SERVER_TRANSPORT_INPUT_STREAMING_ERROR},
    {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 0, 200, "ab", STREAM_FAILED,
     SERVER_TRANSPORT_INPUT_STREAMING_ERROR},
    {"no last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", 0, 200, "ab", STREAM_FAILED,
     SERVER_TRANSPORT_INPUT_STREAMING_ERROR},
    {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0, 200, "", STREAM_FAILED,
     SERVER_TRANSPORT_UNEXPECTED_STRING},
    {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", 0, 200, "",
     STREAM_FAILED, SERVER_TRANSPORT_UNEXPECTED_STRING},
    {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 0, 200,
     "ab", STREAM_FAILED, SERVER_TRANSPORT_UNEXPECTED_STRING},
    {"endless chunk size line",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(2000, ' ') + "\r\n", 0, 200, "",
     STREAM_FAILED, SERVER_TRANSPORT_UNEXPECTED_STRING},
    {"endless trailers",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " + std::string(70000, 't') + "\r\n\r\n", 0, 200, "",
     STREAM_FAILED, SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR},
};

TEST(HTTPReply, FramingsAndFaultsAtEverySplit) {
  for (const Case& c : kCases) {
    // Pieces of 1 byte cut every CRLF in two, pieces of 3 put the cuts elsewhere, and 1 << 20 is
    // more than any reply here holds. With the three room sizes that makes nine runs for each row.
    for (size_t iPiece : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      for (int iRoom : {1, 7, 65536}) {
        // All runs share the checks below, so the trace is what names the row and the split of a
        // failure.
        SCOPED_TRACE(std::string(c.pcName) + " piece " + std::to_string(iPiece) + " room " + std::to_string(iRoom));
        const Outcome o = readAll(c.sReply, iPiece, iRoom);
        EXPECT_EQ(o.iHead, c.iHead);
        EXPECT_EQ(o.iStatus, c.iStatus);
        EXPECT_EQ(o.sBody, c.sBody);
        if (c.iHead == 0) {
          EXPECT_EQ(o.iLast, c.iLast);
        }
        // Compared for the good replies too, where it must still be -1.
        EXPECT_EQ(o.iError, c.iError);
      }
    }
  }
}

TEST(HTTPReply, HeadersAndCallsAfterTheEnd) {
  TransportError error;
  HTTPReply reply(error);
  MemorySource source(
      "HTTP/1.1 500 Internal\r\ncontent-type:  text/xml \r\nX-Multi: a\r\n  b\r\nX-Multi: second\r\n"
      "Content-Length: 3\r\n\r\nabc",
      1 << 20);
  // An ASSERT, since the header lookups below mean nothing without a head.
  ASSERT_EQ(reply.readHead(source), 0);
  // The reply spells the name in lower case and puts blanks around the value; the lookup ignores
  // case and the blanks are gone.
  EXPECT_STREQ(reply.header("Content-Type"), "text/xml");
  EXPECT_STREQ(reply.header("x-multi"), "a b");  // a folded line joins its header; the first one wins
  EXPECT_EQ(reply.header("Missing"), nullptr);
  char buf[8];
  int n = sizeof buf;
  // The 3 bytes fit into the 8 of the buffer, so the data and the end come from the same call.
  EXPECT_EQ(reply.readBody(source, buf, &n), STREAM_AT_END);
  EXPECT_EQ(std::string(buf, n), "abc");
  // n is 3 after the first call and must offer the full room again.
  n = sizeof buf;
  // Reading on after the end is allowed: it reports the end again with no bytes and leaves the
  // error code alone.
  EXPECT_EQ(reply.readBody(source, buf, &n), STREAM_AT_END);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(error.iCode, -1);
}

TEST(HTTPUrl, AcceptsHttpAndHttpsOnly) {
  struct UrlCase {
    const char* pcUrl;
    bool bTls;
    const char* pcHost;
    const char* pcPort;
    const char* pcAuthority;
    const char* pcPath;
  };
  // The port defaults to 80 or 443 by scheme, while the authority shows a port only where the URL
  // gave one. An IPv6 host loses its brackets but keeps them in the authority. A query without a
  // path gets a slash before it, so ?wsdl becomes /?wsdl, and a fragment is dropped.
  const UrlCase kUrls[] = {
      {"http://example.org/svc/Calc", false, "example.org", "80", "example.org", "/svc/Calc"},
      {"HTTP://h:8080", false, "h", "8080", "h:8080", "/"},
      {"http://h?wsdl", false, "h", "80", "h", "/?wsdl"},
      {"http://10.0.0.1:1/a?b=c#frag", false, "10.0.0.1", "1", "10.0.0.1:1", "/a?b=c"},
      {"http://[::1]:65535/x", false, "::1", "65535", "[::1]:65535", "/x"},
      {"http://[fe80::1]", false, "fe80::1", "80", "[fe80::1]", "/"},
      {"http://[::ffff:10.0.0.1]:81/", false, "::ffff:10.0.0.1", "81", "[::ffff:10.0.0.1]:81", "/"},
      {"https://example.org/svc", true, "example.org", "443", "example.org", "/svc"},
      {"HTTPS://h:8443?x", true, "h", "8443", "h:8443", "/?x"},
      {"https://[::1]/", true, "::1", "443", "[::1]", "/"},
  };
  for (const UrlCase& c : kUrls) {
    SCOPED_TRACE(c.pcUrl);
    HTTPUrl url;
    std::string sWhy;
    ASSERT_EQ(parseHTTPUrl(c.pcUrl, url, sWhy), 0) << sWhy;
    EXPECT_EQ(url.bTls, c.bTls);
    EXPECT_EQ(url.sHost, c.pcHost);
    EXPECT_EQ(url.sPort, c.pcPort);
    EXPECT_EQ(url.sAuthority, c.pcAuthority);
    EXPECT_EQ(url.sPath, c.pcPath);
  }
  // Ports run from 1 to 65535, so 0 and 65536 are refused while 65535 passes above. 000080 is
  // refused although its value is 80. Blanks and line ends must go because the path ends up in a
  // request line, which they would break apart.
  const char* const kRefused[] = {
      "ftp://h/",
      "https:/h/",
      "https://",
      "https://u@h/",
      "https://h:0/",
      "h:80/x",
      "http://",
      "http://:80/",
      "http://user:pw@h/",
      "http://h:0/",
      "http://h:65536/",
      "http://h:8a/",
      "http://h:000080/",
      "http://[::1/",
      "http://[]/",
      "http://[::1]x/",
      // brackets hold an IPv6 address only, never a name or an IPv4 address
      "http://[abc]/",
      "http://[10.0.0.1]/",
      "http://[1::2::3]/",
      "http://[:::]/",
      "http://h/a b",
      "http://h/a\r\nX-Injected: 1",
      "http://h\xc3\xa9/",
      "http://h%41/",
  };
  for (const char* pc : kRefused) {
    SCOPED_TRACE(pc);
    HTTPUrl url;
    // A mark to show that a refused URL leaves the result untouched, so a caller can keep using
    // its earlier value.
    url.sHost = "before";
    std::string sWhy;
    EXPECT_EQ(parseHTTPUrl(pc, url, sWhy), -1);
    EXPECT_EQ(url.sHost, "before");  // left as it was
    EXPECT_FALSE(sWhy.empty());
  }
  std::string sWhy;
  HTTPUrl url;
  EXPECT_EQ(parseHTTPUrl("ftp://h/", url, sWhy), -1);
  EXPECT_NE(sWhy.find("only http:// and https://"), std::string::npos);
  // A null pointer is refused like a bad URL, with -1.
  EXPECT_EQ(parseHTTPUrl(nullptr, url, sWhy), -1);
}

}  // namespace
