// File: HttpMappingTest.cpp
// Routes, operation names, the envelope scanner, and the reading of tesk.conf
// that the start-up checks share with the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessLog.h"
#include "HttpMapping.h"
#include "StartupCheck.h"

using namespace teskhost;

namespace {

// Runs routeRequest over a table of methods and paths. The service name is compared only for the
// two routes that carry one, so the empty names in the other rows are not checked.
TEST(HttpMapping, Routes) {
  struct Case {
    const char* method;
    const char* path;
    Route route;
    const char* service;
  };
  // The prefix has to end at a slash or at the end of the path, so /teskx is not found. A POST
  // needs a service name after it. A slash inside the name is accepted for POST but not for HEAD,
  // as a/b and x/y show.
  const Case kCases[] = {
      {"GET", "/", Route::BrowserPage, ""},
      {"GET", "/tesk", Route::BrowserPage, ""},
      {"GET", "/tesk/", Route::BrowserPage, "/"},
      {"GET", "/tesk/Calculator", Route::BrowserPage, "Calculator"},
      {"GET", "/tesk/..", Route::NotFound, ""},
      {"GET", "/tesk/../x", Route::NotFound, ""},
      {"GET", "/tesk/a\\b", Route::NotFound, ""},
      {"GET", "/tesk/a\tb", Route::NotFound, ""},
      {"GET", "/teskx", Route::NotFound, ""},
      {"GET", "", Route::NotFound, ""},
      {"POST", "/tesk/Calculator", Route::SoapRequest, "Calculator"},
      {"POST", "/tesk/a/b", Route::SoapRequest, "a/b"},  // looked up by name only, never as a path
      {"POST", "/tesk/", Route::NotFound, ""},
      {"POST", "/", Route::NotFound, ""},
      {"get", "/", Route::MethodNotAllowed, ""},  // methods are case-sensitive
      {"HEAD", "/", Route::BrowserPage, ""},      // as GET
      {"HEAD", "/tesk/Calculator", Route::BrowserPage, "Calculator"},
      {"HEAD", "/tesk/x/y", Route::NotFound, ""},
      {"PUT", "/tesk/Calculator", Route::MethodNotAllowed, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    RouteResult r = routeRequest(c.method, c.path);
    // Compared as integers, so a failed check prints readable numbers for the enum.
    EXPECT_EQ(static_cast<int>(r.route), static_cast<int>(c.route));
    if (r.route == Route::BrowserPage || r.route == Route::SoapRequest) {
      EXPECT_EQ(r.service, c.service);
    }
  }
}

TEST(HttpMapping, OperationFromActionAndContentType) {
  struct ActionCase {
    const char* action;
    const char* operation;
  };
  // The operation is what follows the last '#' or '/', once outer blanks and one pair of quotes
  // are gone. For "urn:a#b/c" the slash comes last and gives c; nothing after the separator gives
  // an empty name.
  const ActionCase kActions[] = {
      {"urn:Calc#add", "add"},
      {"\"http://tesk.example.org/Calculator/sub\"", "sub"},
      {"\"urn:a/b#c\"", "c"},  // the last of '#' and '/'
      {"\"urn:a#b/c\"", "c"},
      {"  \"mul\"  ", "mul"},
      {"\"\"", ""},
      {"\"", "\""},  // a lone quote is no pair of quotes
      {"urn:x#", ""},
      {"", ""},
  };
  for (const ActionCase& c : kActions) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(operationFromAction(c.action), c.operation);
  }

  struct TypeCase {
    const char* contentType;
    bool soap12;
    bool found;
    const char* action;
  };
  // The media type is matched whole and without regard to case, so soap+xmlx does not count. A
  // quoted action may hold a semicolon and escaped quotes, and a parameter without '=' is skipped.
  // An empty action still counts as found, which sets it apart from a missing one.
  const TypeCase kTypes[] = {
      {"application/soap+xml; charset=utf-8; action=\"urn:C#add\"", true, true, "urn:C#add"},
      {"Application/SOAP+XML;action=urn:C#sub;charset=utf-8", true, true, "urn:C#sub"},
      {"application/soap+xml; ACTION = \"a;b\\\"c\" ; x=1", true, true, "a;b\"c"},
      {"application/soap+xml; charset=utf-8", true, false, ""},
      {"application/soap+xml; flag; action=x", true, true, "x"},
      {"application/soap+xml; action=", true, true, ""},
      {"text/xml; charset=utf-8", false, false, ""},
      {"application/soap+xmlx", false, false, ""},
      {"", false, false, ""},
  };
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.contentType);
    EXPECT_EQ(isSoap12ContentType(c.contentType), c.soap12);
    // Starts as true so that the rows without an action prove the function sets it to false.
    bool found = true;
    EXPECT_EQ(actionParameter(c.contentType, &found), c.action);
    EXPECT_EQ(found, c.found);
  }
}

// The scanner gets the envelope as a list of pieces and must give the same answer wherever the
// text is cut. Input that ends too early counts as not found and leaves the name empty, not half
// read.
TEST(HttpMapping, FirstBodyChildAcrossPieceBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    bool found;
    const char* qname;
    bool fault;
  };
  const std::string kEnv = "<S:Envelope xmlns:S=\"urn:s\">";
  // A Fault counts as a fault reply when it carries the envelope's own prefix, so S:Fault does and
  // ns1:Fault does not. Body has to be a direct child of the root: the h:Body inside the Header is
  // passed over, and so is one nested a level too deep. Tags inside comments, CDATA and processing
  // instructions are not elements.
  const Case kCases[] = {
      {"plain", kEnv + "<S:Body><m:add xmlns:m=\"u\"><a>1</a></m:add></S:Body></S:Envelope>", true, "m:add", false},
      {"fault", kEnv + "<S:Body><S:Fault><faultcode>x</faultcode></S:Fault></S:Body></S:Envelope>", true, "S:Fault",
       true},
      {"a service element named Fault is no fault", kEnv + "<S:Body><ns1:Fault/></S:Body>", true, "ns1:Fault", false},
      {"SOAP 1.2 prefix", "<env:Envelope><env:Body><env:Fault/></env:Body></env:Envelope>", true, "env:Fault", true},
      {"header first, with a Body of its own",
       kEnv + "<S:Header><h:Body><S:Fault/></h:Body></S:Header><S:Body>\r\n\t<op/></S:Body>", true, "op", false},
      {"prolog, comment, CDATA, PI",
       "<?xml version='1.0'?><!DOCTYPE x><!-- <S:Body><no/> -->" + kEnv +
           "<S:Body><![CDATA[<no/>]]><?p <no/>?><!-- --><yes a='>' b=\"/>\"/></S:Body>",
       true, "yes", false},
      {"no prefix", "<Envelope><Body><go/></Body></Envelope>", true, "go", false},
      {"the shortest comment and PI", kEnv + "<S:Body><!--><?><x/></S:Body>", true, "x", false},
      {"cut in a comment's opening", kEnv + "<S:Body><!-", false, "", false},
      {"cut in CDATA's opening", kEnv + "<S:Body><![CD", false, "", false},
      {"cut in a name", kEnv + "<S:Bo", false, "", false},
      {"empty body", kEnv + "<S:Body></S:Body><x/>", false, "", false},
      {"self-closed body", kEnv + "<S:Body/><x/>", false, "", false},
      {"body too deep", "<a><b><Body><x/></Body></b></a>", false, "", false},
      {"cut short", kEnv + "<S:Body><unfinished", false, "", false},
      {"no markup", "just text", false, "", false},
      {"empty", "", false, "", false},
      {"name too long", kEnv + "<S:Body><" + std::string(5000, 'n') + "/></S:Body>", false, "", false},
  };
  for (const Case& c : kCases) {
    // One more than the length puts the whole text in a single piece; pieces of one byte cut
    // inside every tag, name and comment marker.
    for (std::size_t step : {c.text.size() + 1, std::size_t(1), std::size_t(2), std::size_t(7)}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(step));
      std::vector<TextPiece> pieces;
      for (std::size_t i = 0; i < c.text.size(); i += step) {
        // The pieces point into the table's own strings and do not copy them, so c.text has to
        // outlive the scan. The last piece may be shorter than step.
        pieces.push_back({c.text.data() + i, std::min(step, c.text.size() - i)});
        // An empty piece after each real one checks that the scanner moves past it and does not
        // take it for the end.
        pieces.push_back({c.text.data(), 0});
      }
      BodyChild child = findFirstBodyChild(pieces.data(), pieces.size());
      EXPECT_EQ(child.found, c.found);
      EXPECT_EQ(child.qname, c.qname);
      EXPECT_EQ(isFaultReply(pieces.data(), pieces.size()), c.fault);
    }
  }
  // operationFromBody drops the prefix, unlike the qname above, and gives an empty string when the
  // Body has no child.
  EXPECT_EQ(operationFromBody(kEnv + "<S:Body><m:echoString xmlns:m=\"u\"/></S:Body>"), "echoString");
  EXPECT_EQ(operationFromBody("<S:Body/>"), "");
}

// A usable key has 1 to 128 characters; 128 passes and 129 does not.
TEST(HttpMapping, SessionKeysAndWsdlNames) {
  EXPECT_TRUE(isUsableSessionKey("0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(isUsableSessionKey(std::string(128, 'k')));
  // Blanks, semicolons and quotes have a meaning of their own in a cookie header; DEL and bytes
  // beyond ASCII are refused as well.
  for (std::string bad : {std::string(), std::string(129, 'k'), std::string("a b"), std::string("a;b"),
                          std::string("a\"b"), std::string("a\x7f"), std::string("\xc3\xa9")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(isUsableSessionKey(bad));
  }
  // Dots are fine inside a name, even two in a row, but not at its start. Slashes, backslashes and
  // line breaks are refused, so a name cannot lead into another folder.
  EXPECT_TRUE(isSafeWsdlName("Calculator.v2"));
  EXPECT_TRUE(isSafeWsdlName("a..b"));
  for (const char* bad : {"", ".", "..", ".x", "a/b", "a\\b", "a\nb"}) EXPECT_FALSE(isSafeWsdlName(bad)) << bad;
}

TEST(StartupCheck, ConfigurationIsReadAsTheEngineReadsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::map<std::string, std::string> values;
  };
  // A '#' starts a comment only in the first column, so " #x" is a key. A line without a colon
  // ends the reading, yet an empty line does not. In the last row "LogPath:" and 247 letters fill
  // exactly 255 characters, so what follows is read as a new line with a key of its own.
  const Case kCases[] = {
      {"blank after the colon kept", "LogPath: /x\n", {{"LogPath", " /x"}}},
      {"blanks around the key", "   LogPath   :/x\n", {{"LogPath", "/x"}}},
      {"carriage return kept, later colons kept", "WSDDFilePath:c:/a:b\r\n", {{"WSDDFilePath", "c:/a:b\r"}}},
      {"line without colon ends reading", "LogPath:/a\nnothing here\nXMLParser:/p\n", {{"LogPath", "/a"}}},
      {"comments, blank key, last wins",
       "#LogPath:/c\n\n :/v\n #x:/y\nLogPath:/1\nLogPath:/2",
       {{"#x", "/y"}, {"LogPath", "/2"}}},
      {"empty value", "XMLParser:\n", {{"XMLParser", ""}}},
      {"long lines are read in pieces of 255",
       "LogPath:" + std::string(247, 'a') + "XMLParser:/p\n",
       {{"LogPath", std::string(247, 'a')}, {"XMLParser", "/p"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Comparing whole maps also catches keys that should not have been read.
    EXPECT_EQ(readConfText(c.text), c.values);
  }
}

TEST(AccessLog, LineFormatEscapesTheRequest) {
  // The quote, line break and backslash come out as \x22, \x0a and \x5c, so a request cannot end
  // its quoted field early or begin a second log line.
  const std::string line = AccessLog::formatLine("127.0.0.1", "GET", "/tesk/a\"b\n\\c", "HTTP/1.1", 200, 19, 42, 0);
  // The search starts at the bracket that closes the time stamp, because the time itself changes
  // from run to run.
  EXPECT_NE(line.find("] \"GET /tesk/a\\x22b\\x0a\\x5cc HTTP/1.1\" 200 19 42 - -\n"), std::string::npos) << line;
  EXPECT_EQ(line.compare(0, 15, "127.0.0.1 - - ["), 0) << line;
  // A status of 0 is written as a dash, while the 0 after it stays a digit.
  EXPECT_NE(AccessLog::formatLine("::1", "POST", "/", "HTTP/1.0", 0, 0, 1, 0).find("\" - 0 1 - -\n"),
            std::string::npos);
}

}  // namespace
