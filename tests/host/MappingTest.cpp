// File: MappingTest.cpp
// What every host shares, linked alone (no HTTP library, no engine): request
// targets and framing, cookies, reply statuses, the engine's list page, error
// texts, WSDL address rewriting and the origin of a request, content codings.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Compression.h"
#include "HttpMapping.h"
#include "WsdlAddress.h"

using namespace teskhost;

namespace {

// ---- targets, framing, content types, cookies --------------------------------

TEST(Mapping, TargetsAreCutDecodedAndRefusedWithControlCharacters) {
  // The target is a std::string, not a char pointer, because one case holds a NUL byte in its
  // middle. The length 9 passed for it keeps the NUL and the "b" behind it, where a C string would
  // end at "/tesk/a".
  struct Case {
    std::string target;
    const char* path;  // decoded; null: refused
  };
  const Case kCases[] = {
      {"/tesk/Calculator?wsdl", "/tesk/Calculator"},
      {"/tesk/a%20b", "/tesk/a b"},
      {"/tesk/%41%62", "/tesk/Ab"},
      {"/tesk/100%", "/tesk/100%"},  // a malformed escape stays as written
      {"/tesk/%zz%4", "/tesk/%zz%4"},
      {"/tesk/x#frag", "/tesk/x"},
      {"http://host:81/tesk/X?wsdl", "/tesk/X"},  // the absolute form
      {"https://host", "/"},
      {"/q?next=http://x/y", "/q"},
      {"/tesk/a%00b", nullptr},
      {"/tesk/a%0Ab", nullptr},
      {"/tesk/a%7fb", nullptr},
      {std::string("/tesk/a\x01") + "b", nullptr},
      {std::string("/tesk/a\0b", 9), nullptr},
      {"/tesk/a%e2%82%acb",
       "/tesk/a\xe2\x82\xac"
       "b"},  // UTF-8 is no control character
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    std::string path;
    // The cut works on the raw target and the decoding on what is left, so "/tesk/Calculator?wsdl"
    // loses its query before an escape is touched.
    const bool bOk = decodePath(targetPath(c.target), &path);
    EXPECT_EQ(bOk, c.path != nullptr);
    if (c.path != nullptr) {
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST(Mapping, AmbiguousBodyFramingIsRefused) {
  using V = std::vector<std::string_view>;
  // One entry stands for one header field, so {"10", "5"} is two Content-Length fields while
  // {"5,5"} is a single field holding a list. Both have to be refused.
  struct Case {
    V lengths, encodings;
    bool bRefused;
  };
  // A length has to be plain decimal digits that fit: 99999999999999999999 is beyond the largest
  // 64-bit number, 18446744073709551615. Two equal lengths are refused like two different ones,
  // and "chunked" passes only as the sole coding and with no length beside it.
  const Case kCases[] = {
      {{}, {}, false},
      {{"0"}, {}, false},
      {{"123"}, {}, false},
      {{" 12 "}, {}, false},  // blanks around the field value are no part of it
      {{}, {"chunked"}, false},
      {{}, {"Chunked"}, false},
      {{"10", "5"}, {}, true},  // the smuggling case: the first one would win
      {{"5", "5"}, {}, true},
      {{"5,5"}, {}, true},
      {{"+5"}, {}, true},
      {{"-1"}, {}, true},
      {{"0x10"}, {}, true},
      {{"5 5"}, {}, true},
      {{""}, {}, true},
      {{"99999999999999999999"}, {}, true},
      {{"5"}, {"chunked"}, true},
      {{}, {"gzip"}, true},
      {{}, {"gzip, chunked"}, true},
      {{}, {"chunked", "chunked"}, true},
      {{}, {"identity"}, true},
  };
  for (const Case& c : kCases) {
    // The trace keeps an absent field apart from an empty one: no length shows nothing, while {""}
    // shows "CL[]". Only the second is refused.
    std::string shown;
    for (auto v : c.lengths) shown += "CL[" + std::string(v) + "] ";
    for (auto v : c.encodings) shown += "TE[" + std::string(v) + "] ";
    SCOPED_TRACE(shown);
    // framingProblem answers with a text, and an empty text means that the framing is acceptable.
    EXPECT_EQ(!framingProblem(c.lengths, c.encodings).empty(), c.bRefused);
  }
}

TEST(Mapping, SoapRequestTypesAndTheSessionCookie) {
  // Letter case, blanks around the type and parameters behind the semicolon must not matter.
  for (const char* type : {"text/xml", "TEXT/XML; charset=utf-8", "application/soap+xml; action=\"x\"",
                           "application/xml", " text/xml ;charset=iso-8859-1"}) {
    EXPECT_TRUE(isSoapRequestType(type)) << type;
  }
  // "text/xml2" would pass a comparison of prefixes and the multipart type a search for "text/xml"
  // anywhere in the value, so the type before the semicolon has to match as a whole.
  for (const char* type : {"text/plain", "application/json", "text/xml2", "multipart/related; type=text/xml",
                           "application/x-www-form-urlencoded", ""}) {
    EXPECT_FALSE(isSoapRequestType(type)) << type;
  }

  struct Case {
    const char* header;
    bool bFound;
    const char* value;
  };
  // The cookie's name has to match in full: XTESK_SESSION and TESK_SESSIONX each contain it and
  // are still not found. Quotes around a value are removed, and of two cookies with the name the
  // first counts.
  const Case kCases[] = {
      {"TESK_SESSION=abc", true, "abc"},
      {"a=1; TESK_SESSION=k2; b=3", true, "k2"},
      {"a=1;TESK_SESSION=\"quoted\"", true, "quoted"},
      {"XTESK_SESSION=no; TESK_SESSIONX=no", false, ""},
      {"TESK_SESSION=first; TESK_SESSION=second", true, "first"},
      {"", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    // Starting from true makes the cases without the cookie prove that the function itself stores
    // false.
    bool bFound = true;
    EXPECT_EQ(sessionCookieValue(c.header, &bFound), c.value);
    EXPECT_EQ(bFound, c.bFound);
  }
  EXPECT_EQ(sessionSetCookie("k"), "TESK_SESSION=k; Path=/tesk; HttpOnly");
}

TEST(Mapping, SessionKeysCarryTheNodeId) {
  // The longest usable id has 64 characters; the list below refuses 65.
  const std::string kUsable[] = {"n1", "web-02", "A_b", std::string(64, 'x')};
  for (const std::string& id : kUsable) EXPECT_TRUE(isUsableNodeId(id)) << id;
  // A dot is refused because it separates the id from the random part in a session key, as in
  // "node-7." below. A blank or a semicolon would not survive in a cookie's value, and the bytes
  // c3 a9 are a letter outside ASCII.
  const std::string kRefused[] = {"", "a.b", "a b", "n;1", "\xc3\xa9", std::string(65, 'x')};
  for (const std::string& id : kRefused) {
    EXPECT_FALSE(isUsableNodeId(id)) << id;
  }
  const std::string plain = newSessionKey();
  ASSERT_EQ(plain.size(), 32u);
  EXPECT_EQ(plain.find_first_not_of("0123456789abcdef"), std::string::npos) << plain;
  const std::string keyed = newSessionKey("node-7");
  // Six characters of "node-7" and the dot make 7, followed by the same 32 hex digits as in a key
  // without a node id: 39 in all.
  ASSERT_EQ(keyed.size(), 7u + 32u);
  EXPECT_EQ(keyed.compare(0, 7, "node-7."), 0) << keyed;
  EXPECT_TRUE(isUsableSessionKey(keyed));
  EXPECT_NE(newSessionKey("node-7"), keyed) << "fresh randomness every time";
}

// ---- reply statuses ---------------------------------------------------------

TEST(Mapping, StatusOfASoapReply) {
  // The envelopes use the made-up namespace urn:e, so the cases below that expect 500 without a
  // fault code rest on the element names and their nesting, not on a real SOAP namespace.
  const std::string fault =
      "<e:Envelope xmlns:e=\"urn:e\"><e:Body><e:Fault><faultcode>x</faultcode></e:Fault></e:Body></e:Envelope>";
  const std::string result = "<e:Envelope xmlns:e=\"urn:e\"><e:Body><m:r xmlns:m=\"urn:m\"/></e:Body></e:Envelope>";
  struct Case {
    const char* status;
    const char* faultCode;
    bool bSoap12;
    const std::string* body;
    int expected;
  };
  // The sources are asked in a fixed order: a usable engine status, then the fault code, then the
  // Body. So "200" with Sender and a fault Body stays 200, while "abc" with the same code and Body
  // is ignored and gives 400. Sender leads to 400 only for SOAP 1.2.
  const Case kCases[] = {
      {"", "", false, &result, 200},
      {"", "", false, &fault, 500},  // no fault code set: the Body says
      {"", "", true, &fault, 500},
      {"", "Sender", true, &fault, 400},
      {"", "Sender", false, &fault, 500},  // SOAP 1.1 knows no Sender: still 500
      {"", "Client", true, &fault, 500},
      {"", "Receiver", true, &fault, 500},
      {"", "VersionMismatch", true, &fault, 500},
      {"", "MustUnderstand", true, &fault, 500},
      {"", "Server", false, &result, 500},  // a fault code makes it a fault whatever the Body
      {"202", "", false, &result, 202},
      {"401", "Sender", true, &fault, 401},  // the engine's status wins
      {"200", "Sender", true, &fault, 200},
      {"099", "", false, &fault, 500},  // not a usable status: ignored
      {"600", "", false, &result, 200},
      {"20", "", false, &result, 200},
      {"2000", "", false, &result, 200},
      {"abc", "Sender", true, &fault, 400},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.faultCode + (c.bSoap12 ? "/1.2" : "/1.1"));
    // The piece only points into the case's string, which outlives the call. The whole body is
    // handed over as one piece, hence the count of 1.
    TextPiece piece{c.body->data(), c.body->size()};
    EXPECT_EQ(soapReplyStatus(c.status, c.faultCode, c.bSoap12, &piece, 1), c.expected);
  }
}

TEST(Mapping, ListPageRowsNameTheDeployedServices) {
  // As the engine writes the list: the header row's cells are set apart by blanks.
  const std::string page =
      "<html><body>" + std::string(24, ' ') + "<table><tbody><tr><td width=\"20%\"><b>Web Service</b></td>" +
      std::string(24, ' ') +
      "<td width=\"10%\" align=\"left\"><b>WSDL</b></td></tr>"
      "<tr><td width=\"20%\">Calculator</td><td width=\"10%\" align=\"left\"><a href=\"./tesk/Calculator?wsdl\">"
      "wsdl</a></td><td width=\"70%\">calc</td></tr>"
      "<tr><td width=\"20%\">Echo Doc</td><td width=\"10%\" align=\"left\"><a href=\"./tesk/Echo Doc?wsdl\">"
      "wsdl</a></td><td width=\"70%\"></td></tr></tbody></table></body></html>";
  // A service's name cell is followed directly by its WSDL cell. The header's first cell opens
  // with the same td tag, but 24 blanks come before the next one, and that keeps "Web Service"
  // from counting as a service.
  EXPECT_TRUE(listPageNamesService(page, "Calculator"));
  EXPECT_TRUE(listPageNamesService(page, "Echo Doc"));
  // These come close to what the page holds: the start of a listed name, a listed name with a
  // character added, the first word of "Echo Doc", the header's text with and without its markup,
  // and the empty name.
  for (const char* absent : {"Calc", "Calculator2", "Echo", "<b>Web Service</b>", "Web Service", ""}) {
    EXPECT_FALSE(listPageNamesService(page, absent)) << absent;
  }
  EXPECT_FALSE(listPageNamesService("<h2>Deployment Descripter Not Found</h2>", "Calculator"));
}

TEST(Mapping, ErrorTexts) {
  // The line is made of the status, its reason phrase, a colon with the detail, and a newline.
  // With an empty detail the colon goes too, as the next check shows.
  EXPECT_EQ(errorText(404, "no such thing."), "404 Not Found: no such thing.\n");
  EXPECT_EQ(errorText(503, ""), "503 Service Unavailable\n");
  // "Unknown" would be the phrase of a status missing from the table; these have to have one of
  // their own.
  for (int status : {400, 404, 405, 408, 413, 415, 417, 431, 500, 503, 505}) {
    EXPECT_STRNE(reasonPhrase(status), "Unknown") << status;
  }
}

// ---- WSDL addresses -------------------------------------------------------------

TEST(WsdlAddress, TrustedProxies) {
  ProxyList list;
  std::string error;
  // The entries are set apart by a comma and a blank, a blank alone, and a comma alone, and IPv4
  // and IPv6 stand side by side. An entry without a slash is one single address.
  ASSERT_TRUE(list.parse("127.0.0.1, 10.0.0.0/8 192.168.1.0/24,::1,fd00::/8", &error)) << error;
  struct Case {
    const char* address;
    bool bTrusted;
  };
  const Case kCases[] = {
      {"127.0.0.1", true},
      {"127.0.0.2", false},
      {"10.200.3.4", true},
      {"11.0.0.1", false},
      {"192.168.1.77", true},
      {"192.168.2.1", false},
      {"::1", true},
      {"::2", false},
      {"fd12:3456::1", true},
      {"fe80::1", false},
      {"::ffff:10.1.2.3", true},  // a mapped IPv4 address is that address
      {"not an address", false},
      {"", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(list.contains(c.address), c.bTrusted) << c.address;

  ProxyList none;
  // An empty list is valid and trusts nobody, not even the local host. At the other end, /0
  // compares no bits and so matches an IPv4 address like 203.0.113.9.
  ASSERT_TRUE(none.parse("", &error));
  EXPECT_FALSE(none.contains("127.0.0.1"));
  ProxyList all;
  ASSERT_TRUE(all.parse("0.0.0.0/0", &error));
  EXPECT_TRUE(all.contains("203.0.113.9"));
  // Prefix lengths end at 32 for IPv4 and 128 for IPv6, so 33 and 129 fail. Host names are not
  // accepted, nor are addresses with a part missing.
  for (const char* bad : {"localhost", "10.0.0.0/33", "::1/129", "10.0.0.0/x", "1.2.3"}) {
    EXPECT_FALSE(none.parse(bad, &error)) << bad;
  }
}

TEST(WsdlAddress, TheUrlTheClientUsed) {
  struct Case {
    const char* what;
    // The initializers below go by position: Host, X-Forwarded-Proto, X-Forwarded-Host, Forwarded,
    // whether the peer is a trusted proxy, whether the connection uses TLS, and the address to
    // fall back on. A change in the order of the fields could swap two strings without a compile
    // error.
    RequestOrigin origin;
    const char* url;
  };
  const Case kCases[] = {
      {"Host", {"example.org:9090", "", "", "", false, false, "127.0.0.1:8080"}, "http://example.org:9090"},
      {"Host without port", {"example.org", "", "", "", false, false, "127.0.0.1:8080"}, "http://example.org"},
      {"IPv6 Host", {"[::1]:9090", "", "", "", false, false, "x"}, "http://[::1]:9090"},
      {"no Host", {"", "", "", "", false, false, "127.0.0.1:8080"}, "http://127.0.0.1:8080"},
      {"Host that would break out of the attribute",
       {"a\"b", "", "", "", false, false, "127.0.0.1:1"},
       "http://127.0.0.1:1"},
      {"Host with a path", {"a/b", "", "", "", false, false, "127.0.0.1:1"}, "http://127.0.0.1:1"},
      {"forwarded headers of an untrusted peer",
       {"inner:1", "https", "outer.example", "proto=https;host=outer.example", false, false, "x"},
       "http://inner:1"},
      {"X-Forwarded of a trusted peer",
       {"inner:1", "https", "outer.example", "", true, false, "x"},
       "https://outer.example"},
      {"the client's entry of a list",
       {"inner:1", "https, http", "outer.example:8443, mid", "", true, false, "x"},
       "https://outer.example:8443"},
      {"Forwarded wins",
       {"inner:1", "http", "xf.example", "for=1.2.3.4;proto=https;host=\"fw.example:444\", for=5.6.7.8", true, false,
        "x"},
       "https://fw.example:444"},
      {"Forwarded without host", {"inner:1", "", "", "proto=https", true, false, "x"}, "https://inner:1"},
      {"unusable forwarded values", {"inner:1", "gopher", "bad host", "", true, false, "x"}, "http://inner:1"},
      {"TLS connection", {"secure:443", "", "", "", false, true, "x"}, "https://secure:443"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clientBaseUrl(c.origin), c.url);
  }
}

TEST(WsdlAddress, PublicUrlAndServiceAddress) {
  std::string url, error;
  ASSERT_TRUE(parsePublicUrl("https://soap.example.org/api/", &url, &error)) << error;
  // The trailing slash is dropped because serviceAddress appends "/tesk/" itself; keeping it would
  // put two slashes in the address.
  EXPECT_EQ(url, "https://soap.example.org/api");
  ASSERT_TRUE(parsePublicUrl("HTTP://h:81", &url, &error));
  EXPECT_EQ(url, "http://h:81");
  // A public URL needs the http or https scheme and a host, and may carry no user, blank or query.
  // The port 99999 is above the highest one, 65535.
  for (const char* bad :
       {"soap.example.org", "ftp://h/", "http://", "http://u@h/", "http://h/a b", "http://h/?q", "http://h:99999/"}) {
    EXPECT_FALSE(parsePublicUrl(bad, &url, &error)) << bad;
  }
  EXPECT_EQ(serviceAddress("http://h:1", "Calculator"), "http://h:1/tesk/Calculator");
  // The name is escaped as one path segment, so its own slash becomes %2F and cannot add a level.
  // The percent sign becomes %25, which keeps it from being read as the start of an escape.
  EXPECT_EQ(serviceAddress("http://h", "a b/%\"<"), "http://h/tesk/a%20b%2F%25%22%3C");
}

TEST(WsdlAddress, SoapAddressesAreRewrittenAndNothingElse) {
  // The default namespace is that of WSDL itself, so an address element without a prefix is not a
  // SOAP one. The prefix wsoap12 and its single quotes make sure that the namespace is looked up,
  // not a fixed prefix or quote.
  const std::string kNs =
      " xmlns=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
      " xmlns:wsoap12='http://schemas.xmlsoap.org/wsdl/soap12/' xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\"";
  struct Case {
    const char* what;
    std::string wsdl;
    std::string expected;
    std::size_t count;
  };
  // The address is passed in raw, as A, and has to appear in the document as E: its "&" must
  // become "&amp;" or the attribute would no longer be well-formed XML.
  const std::string A = "http://new:1/tesk/S?x=1&y=2";
  const std::string E = "http://new:1/tesk/S?x=1&amp;y=2";
  // An element counts by its namespace and local name, even when the prefix is declared on the
  // element itself. In the case with other attributes, "location" as a value is no match for the
  // attribute's name, and the ">" inside quotes does not end the tag.
  const Case kCases[] = {
      {"SOAP 1.1 and 1.2, any prefix, either quote",
       "<definitions" + kNs +
           "><port><soap:address location=\"http://localhost:8080/tesk/S\"/></port>"
           "<port><wsoap12:address  location = 'http://old/x' /></port></definitions>",
       "<definitions" + kNs + "><port><soap:address location=\"" + E +
           "\"/></port>"
           "<port><wsoap12:address  location = '" +
           E + "' /></port></definitions>",
       2},
      {"other addresses, comments, CDATA and text stay",
       "<definitions" + kNs +
           "><!-- <soap:address location=\"c\"/> --><documentation><![CDATA[<soap:address "
           "location=\"d\"/>]]> soap:address location=\"t\"</documentation><http:address location=\"h\"/>"
           "<address location=\"plain\"/><soap:operation location=\"o\"/></definitions>",
       "<definitions" + kNs +
           "><!-- <soap:address location=\"c\"/> --><documentation><![CDATA[<soap:address "
           "location=\"d\"/>]]> soap:address location=\"t\"</documentation><http:address location=\"h\"/>"
           "<address location=\"plain\"/><soap:operation location=\"o\"/></definitions>",
       0},
      {"a declaration on the element itself",
       "<d><address xmlns=\"http://schemas.xmlsoap.org/wsdl/soap/\" location=\"x\"/>"
       "<q:address xmlns:q=\"http://schemas.xmlsoap.org/wsdl/soap12/\" location=\"y\"></q:address></d>",
       "<d><address xmlns=\"http://schemas.xmlsoap.org/wsdl/soap/\" location=\"" + E +
           "\"/>"
           "<q:address xmlns:q=\"http://schemas.xmlsoap.org/wsdl/soap12/\" location=\"" +
           E + "\"></q:address></d>",
       2},
      {"other attributes and their order stay", "<d" + kNs + "><soap:address a=\"location\" location=\"x\" b='>'/></d>",
       "<d" + kNs + "><soap:address a=\"location\" location=\"" + E + "\" b='>'/></d>", 1},
      {"a document cut short is left as it is", "<d" + kNs + "><soap:address location=\"x",
       "<d" + kNs + "><soap:address location=\"x", 0},
      {"not XML at all", "plain text < with > brackets", "plain text < with > brackets", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starting from 99 shows that the count is also set when nothing is rewritten.
    std::size_t count = 99;
    EXPECT_EQ(rewriteSoapAddresses(c.wsdl, A, &count), c.expected);
    EXPECT_EQ(count, c.count);
  }
}

// ---- content codings -----------------------------------------------------------

std::string zlibCompress(const std::string& text, int windowBits) {
  // Zeroed allocator fields make zlib use its own default allocation functions.
  z_stream z{};
  // The window bits also choose the format: MAX_WBITS (15) gives zlib data, 16 more gives gzip,
  // and the negative value gives raw deflate data without header or checksum.
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the most that the output can take, so the single call with Z_FINISH below
  // has room to complete the stream.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // avail_out is what was left unused: a buffer of 1000 bytes with 700 left is cut to the 300
  // written.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

TEST(Compression, RequestCodingsAreDecodedWithinTheLimit) {
  // The text is 10 + 100000 + 11 = 100021 bytes long, so the two cases at the limit allow 100021
  // and 100020 bytes of decoded data.
  const std::string text = "<Envelope>" + std::string(100000, 'x') + "</Envelope>";
  const std::string gz = zlibCompress(text, 16 + MAX_WBITS);
  struct Case {
    const char* what;
    std::string body;
    std::vector<Coding> codings;
    std::size_t limit;
    DecodeResult result;
  };
  // Codings are listed in the order they were applied, so the body packed as gzip and then deflate
  // is undone from the end of the list. The second gzip member is empty, which leaves the expected
  // text unchanged. Bytes behind the data that start no new member make the body corrupt.
  const Case kCases[] = {
      {"gzip", gz, {Coding::Gzip}, 1 << 20, DecodeResult::Ok},
      {"deflate as zlib data", zlibCompress(text, MAX_WBITS), {Coding::Deflate}, 1 << 20, DecodeResult::Ok},
      {"deflate as raw data", zlibCompress(text, -MAX_WBITS), {Coding::Deflate}, 1 << 20, DecodeResult::Ok},
      {"two codings, the last first",
       zlibCompress(gz, MAX_WBITS),
       {Coding::Gzip, Coding::Deflate},
       1 << 20,
       DecodeResult::Ok},
      {"two gzip members", gz + zlibCompress("", 16 + MAX_WBITS), {Coding::Gzip}, 1 << 20, DecodeResult::Ok},
      {"exactly at the limit", gz, {Coding::Gzip}, text.size(), DecodeResult::Ok},
      {"a byte over the limit (a bomb)", gz, {Coding::Gzip}, text.size() - 1, DecodeResult::TooLarge},
      {"cut short", gz.substr(0, gz.size() / 2), {Coding::Gzip}, 1 << 20, DecodeResult::Corrupt},
      {"not compressed at all", text, {Coding::Gzip}, 1 << 20, DecodeResult::Corrupt},
      {"garbage after the data", gz + "junk", {Coding::Gzip}, 1 << 20, DecodeResult::Corrupt},
      {"empty", "", {Coding::Gzip}, 1 << 20, DecodeResult::Corrupt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // decodeBody replaces the body in place, so it works on a copy of the constant case.
    std::string body = c.body;
    EXPECT_EQ(static_cast<int>(decodeBody(&body, c.codings, c.limit)), static_cast<int>(c.result));
    if (c.result == DecodeResult::Ok) {
      EXPECT_EQ(body, text);
    }
  }
  // A megabyte of zeros in a thousand bytes: refused once the limit is passed,
  // without inflating the rest.
  const std::string bomb = zlibCompress(std::string(64 << 20, '\0'), 16 + MAX_WBITS);
  // The text is 64 << 20 = 67108864 zeros, 64 times the limit of 1 << 20 used below. The packed
  // size is checked first so that the refusal cannot come from a large input.
  ASSERT_LT(bomb.size(), 100000u);
  std::string body = bomb;
  EXPECT_EQ(static_cast<int>(decodeBody(&body, {Coding::Gzip}, 1 << 20)), static_cast<int>(DecodeResult::TooLarge));
}

TEST(Compression, ContentEncodingAndAcceptEncoding) {
  std::vector<Coding> codings;
  EXPECT_TRUE(parseContentEncoding("", &codings));
  EXPECT_TRUE(codings.empty());
  EXPECT_TRUE(parseContentEncoding("identity", &codings));
  EXPECT_TRUE(codings.empty());
  EXPECT_TRUE(parseContentEncoding("GZIP", &codings));
  EXPECT_EQ(codings, std::vector<Coding>{Coding::Gzip});
  // The vector still holds Gzip from the call before, and the exact comparison shows that a
  // successful call replaces the contents instead of adding to them.
  EXPECT_TRUE(parseContentEncoding("deflate, x-gzip", &codings));
  EXPECT_EQ(codings, (std::vector<Coding>{Coding::Deflate, Coding::Gzip}));
  // One unknown coding refuses the whole list, even behind a known one, and a quality value has no
  // place in this header.
  for (const char* unknown : {"br", "compress", "gzip, zstd", "gzip;q=1"}) {
    EXPECT_FALSE(parseContentEncoding(unknown, &codings)) << unknown;
  }

  struct Case {
    const char* accept;
    bool bGzip;
  };
  // An entry that names gzip outranks the wildcard, so "gzip;q=0.0, *" is a refusal although "*"
  // alone accepts. A quality that cannot be read counts as a refusal too.
  const Case kCases[] = {
      {"gzip", true},
      {"gzip, deflate", true},
      {"deflate, gzip;q=0.5", true},
      {"x-gzip", true},
      {"*", true},
      {"identity", false},
      {"", false},
      {"gzip;q=0", false},
      {"gzip;q=0.0, *", false},
      {"*;q=0", false},
      {"br, *;q=0.1", true},
      {"GZip ; Q=1", true},
      {"gzip;q=bad", false},
      {"deflate", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(acceptsGzip(c.accept), c.bGzip) << c.accept;
  EXPECT_FALSE(shouldCompress(5000, 0, true));  // 0 turns compression off
  // The size has to exceed the minimum: 1024 bytes stay as they are and 1025 are compressed,
  // provided that the client accepts gzip.
  EXPECT_FALSE(shouldCompress(1024, 1024, true));
  EXPECT_TRUE(shouldCompress(1025, 1024, true));
  EXPECT_FALSE(shouldCompress(1 << 20, 1024, false));
}

TEST(Compression, GzipOfPiecesInflatesToTheirText) {
  std::string text;
  // 10007 is prime, so the 5000 numbers are all different and the text is not one repeated item.
  // The largest product, 4999 * 7919 = 39587081, fits an int.
  for (int i = 0; i < 5000; ++i) text += "<item>" + std::to_string(i * 7919 % 10007) + "</item>";
  std::vector<TextPiece> pieces;
  // Steps of 1023 bytes cut through tags and numbers at shifting places, and the last piece takes
  // just what remains. The pieces point into the text, which therefore must not change until they
  // are packed.
  for (std::size_t at = 0; at < text.size(); at += 1023)
    pieces.push_back({text.data() + at, std::min<std::size_t>(1023, text.size() - at)});
  // A piece of length zero has to be accepted and add nothing.
  pieces.push_back({text.data(), 0});
  std::string packed;
  ASSERT_TRUE(gzipPieces(pieces.data(), pieces.size(), kReplyCompressionLevel, &packed));
  EXPECT_LT(packed.size(), text.size() / 3);
  std::string back = packed;
  // The limit is the exact length of the text, so a single byte too many would come back as
  // TooLarge.
  ASSERT_EQ(static_cast<int>(decodeBody(&back, {Coding::Gzip}, text.size())), static_cast<int>(DecodeResult::Ok));
  EXPECT_EQ(back, text);
  // No pieces at all still have to give a complete gzip stream, since decodeBody calls an empty
  // body corrupt. The string still holds the earlier stream; had the new one been appended to it,
  // the limit of 10 bytes below would be passed.
  ASSERT_TRUE(gzipPieces(nullptr, 0, kReplyCompressionLevel, &packed));
  back = packed;
  EXPECT_EQ(static_cast<int>(decodeBody(&back, {Coding::Gzip}, 10)), static_cast<int>(DecodeResult::Ok));
  EXPECT_EQ(back, "");
}

}  // namespace
