// File: ModuleTest.cpp
// Requests through process_request with the in-memory transport, on a module
// started once for the whole executable (client mode, no descriptor).
#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "TempHome.h"
#include "frame/TeskConfig.h"
#include "frame/TeskModule.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDService.h"

namespace {

// Drives whole requests through process_request with a transport that records what is sent, and
// checks the result, the pieces and whether the output was finished. The module is started once
// and shared, so services deployed by one test stay for the next, and a test that swaps
// g_pWSDDDeployment or g_pConfig must put the old object back. The constants hold the expected
// HTML in pieces, since the split into sends is compared as well as the text. Cancellation is
// tried in child processes, with a transport that blocks until its thread is cancelled.
const std::string kBlanks24(24, ' ');
const std::string kBlanks28(28, ' ');

const std::string kPageHead = "<html><body>" + kBlanks24 + "<h1 align=\"center\">Welcome to Tesk</h1>" + kBlanks24 +
                              "<br>" + kBlanks24 + "<h2 align=\"center\">List of Deployed Web services</h2><br>" +
                              kBlanks24 + "<table width=\"100%\" border=1 align=\"center\"><tbody>";
const std::string kHeaderRow = "<tr><td width=\"20%\"><b>Web Service</b></td>" + kBlanks24 +
                               "<td width=\"10%\" align=\"left\"><b>WSDL</b></td>" + kBlanks24 +
                               "<td width=\"70%\"><b>Description</b></td></tr>";
const std::string kNotFound = "<html><body>" + kBlanks28 + "<h1 align=\"center\">Welcome to Tesk</h1>" + kBlanks28 +
                              "<br>" + kBlanks28 + "<h2>Deployment Descripter Not Found</h2>" + kBlanks28 + "<br>" +
                              kBlanks28 + "</body></html>";
const char kUrlNotAvailable[] = "<h3>Url not available</h3>";

// The rows of the list, piece by piece, as they go out.
std::vector<std::string> rowPieces(const char* pcName, const char* pcDescription, bool bLink) {
  std::vector<std::string> v = {"<tr><td width=\"20%\">", pcName, "</td><td width=\"10%\" align=\"left\"><a href=\"./"};
  // With the flag the address is "./tesk/Zeta?wsdl", without it "./Zeta?wsdl". The prefix is a
  // piece of its own, so a row is 9 sends with it and 8 without.
  if (bLink) v.push_back("tesk/");
  v.insert(v.end(), {pcName, "?wsdl", "\">wsdl</a></td><td width=\"70%\">", pcDescription, "</td></tr>"});
  return v;
}

std::vector<std::string> pieces(const FakeTransport& t) {
  std::vector<std::string> v;
  for (const FakeTransport::Send& s : t.sends()) {
    EXPECT_EQ(s.bufferId, nullptr);  // every GET piece is a plain text
    v.push_back(s.text);
  }
  return v;
}

FakeTransport get(const char* pcPath) {
  FakeTransport t;
  t.m_iMethod = TESK_METHOD_GET;
  if (pcPath) t.setService(pcPath);
  return t;
}

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pHome = new TempHome();
    // The parser and transport entries name the fakes, so the file and TESK_HOME must be in place
    // before initialize_module.
    s_pHome->write("tesk.conf", "ClientLogPath:" + s_pHome->path("client.log") +
                                    "\nXMLParser:" TESK_FAKE_PARSER "\nTransport_http:" TESK_FAKE_TRANSPORT "\n");
    s_pHome->setEnv();
    ASSERT_EQ(initialize_module(0), 0);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(uninitialize_module(), 0);
    unsetenv("TESK_HOME");
    delete s_pHome;
    s_pHome = nullptr;
  }
  static TempHome* s_pHome;
};
TempHome* ModuleTest::s_pHome = nullptr;

TEST_F(ModuleTest, RefusedRequests) {
  EXPECT_EQ(process_request(nullptr), -1);

  struct Case {
    const char* what;
    TESK_PROTOCOL_TYPE protocol;
    int method;
    std::string sent;
  };
  // The protocol is looked at before the method: an unknown protocol with method 7 still gets the
  // protocol text, while HTTP with method 2 is refused with nothing sent.
  const Case kCases[] = {
      {"SMTP POST", TESK_PROTOCOL_SMTP, TESK_METHOD_POST, "Unknown Protocol"},
      {"SMTP GET", TESK_PROTOCOL_SMTP, TESK_METHOD_GET, "Unknown Protocol"},
      {"HTTPS", TESK_PROTOCOL_HTTPS, TESK_METHOD_POST, "Unknown Protocol"},
      {"unknown protocol", TESK_PROTOCOL_UNKNOWN, 7, "Unknown Protocol"},
      {"neither POST nor GET", TESK_PROTOCOL_HTTP, 2, ""},
      {"negative method", TESK_PROTOCOL_HTTP, -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeTransport t;
    t.m_eProtocol = c.protocol;
    t.m_iMethod = c.method;
    EXPECT_EQ(process_request(&t), -1);
    EXPECT_EQ(t.output(), c.sent);
    EXPECT_EQ(t.m_iFinishCalls, 0);
  }
}

TEST_F(ModuleTest, PostFinishesOutputOnce) {
  FakeTransport t("<not even xml", 1);
  t.setService("Nothing");
  // A body that is not XML is still a handled request, so the result is 0 and not the -1 of a
  // refusal.
  EXPECT_EQ(process_request(&t), 0);
  EXPECT_EQ(t.m_iFinishCalls, 1);
}

TEST_F(ModuleTest, ServiceList) {
  // A deployment that never held a service.
  {
    // The module's own deployment is set aside meanwhile. A fresh one gives -1 and the not-found
    // page, whereas the emptied one below gives 0 and a table without rows.
    WSDDDeployment* pSaved = std::exchange(g_pWSDDDeployment, new WSDDDeployment());
    FakeTransport t = get("");
    EXPECT_EQ(process_request(&t), -1);
    EXPECT_EQ(pieces(t), std::vector<std::string>{kNotFound});
    // Puts the saved object back before the temporary one is deleted, so the global does not point
    // at freed memory.
    delete std::exchange(g_pWSDDDeployment, pSaved);
  }
  // One whose services have all gone again.
  WSDDService* pGone = new WSDDService();
  pGone->setName("Gone");
  ASSERT_EQ(g_pWSDDDeployment->addService(pGone), 0);
  WSDDService* pRemove = new WSDDService();
  pRemove->setName("Gone");
  ASSERT_EQ(g_pWSDDDeployment->removeService(pRemove), 0);
  {
    FakeTransport t = get(nullptr);
    EXPECT_EQ(process_request(&t), 0);
    const std::vector<std::string> v = pieces(t);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], kPageHead);
    EXPECT_EQ(v[1], kHeaderRow);
    EXPECT_EQ(v[2], "</tbody></table>");
    // rfind from position 0 is a starts-with test. The footer's middle is left open; the 22
    // characters compared at its end are 4 + 4 + 7 + 7 for the four tags.
    EXPECT_EQ(v[3].rfind("<br><p align=\"center\">", 0), 0u);
    EXPECT_EQ(v[3].substr(v[3].size() - 22), "<br></p></body></html>");
  }

  // Two services, listed by ascending name; the link depends on the path.
  const std::pair<const char*, const char*> kServices[] = {{"Zeta", "last"}, {"Calculator", ""}};
  // Zeta goes in first, so a list in order of insertion would not match. The empty description
  // still goes out as an empty piece.
  for (const auto& s : kServices) {
    WSDDService* p = new WSDDService();
    p->setName(s.first);
    p->setDescription(s.second);
    ASSERT_EQ(g_pWSDDDeployment->addService(p), 0);
  }
  struct Case {
    const char* path;  // null: no service value at all
    bool bLink;
  };
  // A relative link starts from the last slash of the page's address. Without a slash after tesk
  // the link must name tesk/ itself; with path "/" a second tesk/ would lead one level too deep.
  const Case kCases[] = {{"", true}, {nullptr, true}, {"/", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path ? c.path : "<none>");
    FakeTransport t = get(c.path);
    EXPECT_EQ(process_request(&t), 0);
    std::vector<std::string> expected = {kPageHead, kHeaderRow};
    for (const auto& r : {rowPieces("Calculator", "", c.bLink), rowPieces("Zeta", "last", c.bLink)})
      expected.insert(expected.end(), r.begin(), r.end());
    expected.push_back("</tbody></table>");
    const std::vector<std::string> v = pieces(t);
    // The footer is the one extra piece: 22 in total with the prefix (2 + 9 + 9 + 1 + 1), 20
    // without. Stopping on a mismatch keeps v.end() - 1 below valid.
    ASSERT_EQ(v.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.end() - 1), expected);
    EXPECT_EQ(t.m_iFinishCalls, 0);
  }
}

TEST_F(ModuleTest, WsdlFiles) {
  // A file goes out in pieces of up to 63 characters: 63 make one piece, 64 make 63 and 1, and an
  // empty file sends nothing.
  const std::string s63(63, 'a');
  const std::string s64 = std::string(63, 'b') + "c";
  s_pHome->write("wsdls/Exact.wsdl", s63);
  s_pHome->write("wsdls/Longer.wsdl", s64);
  s_pHome->write("wsdls/Empty.wsdl", "");
  s_pHome->write("wsdls/my_svc-2.v1.wsdl", "<definitions/>");
  s_pHome->write("secret.wsdl", "secret");  // reachable only through "../secret"
  s_pHome->write("wsdls/.hidden.wsdl", "hidden");

  struct Case {
    const char* path;
    std::vector<std::string> sent;
  };
  const Case kCases[] = {
      {"Exact", {s63}},
      {"Longer", {std::string(63, 'b'), "c"}},
      {"Empty", {}},
      {"my_svc-2.v1", {"<definitions/>"}},
      {"Missing", {kUrlNotAvailable}},
      // Only a plain name is looked up.
      {"../secret", {kUrlNotAvailable}},
      {"a/b", {kUrlNotAvailable}},
      {"/Exact", {kUrlNotAvailable}},
      {".hidden", {kUrlNotAvailable}},
      {"Exact?wsdl", {kUrlNotAvailable}},
      {"Ex act", {kUrlNotAvailable}},
      {"%2e%2e", {kUrlNotAvailable}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    FakeTransport t = get(c.path);
    EXPECT_EQ(process_request(&t), 0);
    EXPECT_EQ(pieces(t), c.sent);
  }

  // Without a home directory there is no file to look for.
  TeskConfig* pSaved = std::exchange(g_pConfig, new TeskConfig());
  // TESK_HOME is still set and Exact.wsdl is still on disk, so the refusal shows that the
  // directory is taken from g_pConfig.
  FakeTransport t = get("Exact");
  EXPECT_EQ(process_request(&t), 0);
  EXPECT_EQ(pieces(t), std::vector<std::string>{kUrlNotAvailable});
  delete std::exchange(g_pConfig, pSaved);
}

// A host may cancel a request's thread while the transport waits inside a
// call; the thread must then unwind out of process_request, closing what the
// request opened, instead of the cancellation being swallowed (which ends the
// whole process). The transport waits at a cancellation point in the call named.
class WaitingTransport : public FakeTransport {
 public:
  enum Where { kProtocol, kSend, kFinish };
  explicit WaitingTransport(Where where) : m_Where(where) {}
  TESK_PROTOCOL_TYPE getProtocolType() override {
    if (m_Where == kProtocol) waitForCancel();
    return FakeTransport::getProtocolType();
  }
  int sendBytes(const char* text, const void* bufferId) override {
    if (m_Where == kSend) waitForCancel();
    return FakeTransport::sendBytes(text, bufferId);
  }
  void finishOutput() override {
    if (m_Where == kFinish) waitForCancel();
    FakeTransport::finishOutput();
  }
  std::promise<void> m_Waiting;  // set once the request thread waits to be cancelled

 private:
  // Blocks in a cancellation point until the thread is cancelled.
  void waitForCancel() {
    // Signals first, then blocks. A cancel that arrives between the two stays pending until pause,
    // a cancellation point; the loop covers pause returning after a signal. The promise can be set
    // just once, which holds because this function does not return.
    m_Waiting.set_value();
    for (;;) pause();
  }
  Where m_Where;
};

void* runRequest(void* pTransport) {
  process_request(static_cast<SOAPTransport*>(pTransport));
  return nullptr;
}

// Counts directory entries, so ".", ".." and the descriptor opendir uses are included. That
// surplus is the same in both counts, so the comparison still holds.
int openDescriptors() {
  int n = 0;
  if (DIR* pDir = opendir("/proc/self/fd")) {
    while (readdir(pDir)) ++n;
    closedir(pDir);
  }
  return n;
}

// In the child: 0 when the request thread ended by cancellation and left no
// file open.
int cancelledInside(WaitingTransport::Where where, int iMethod, const char* pcService) {
  // The non-zero results tell the stages apart: 2 no thread, 6 the call was not reached, 3 the
  // join failed, 4 the thread ended in another way, 5 the descriptor count changed.
  WaitingTransport t(where);
  t.m_iMethod = iMethod;
  t.setService(pcService);
  const int iBefore = openDescriptors();
  pthread_t thread;
  std::future<void> waiting = t.m_Waiting.get_future();
  if (pthread_create(&thread, nullptr, &runRequest, &t) != 0) return 2;
  // Waiting for the signal makes the cancel land inside the chosen call. The 20 seconds keep the
  // child from hanging if process_request does not make that call.
  if (waiting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return 6;
  pthread_cancel(thread);
  void* pResult = nullptr;
  if (pthread_join(thread, &pResult) != 0) return 3;
  if (pResult != PTHREAD_CANCELED) return 4;
  return openDescriptors() == iBefore ? 0 : 5;
}

TEST_F(ModuleTest, CancelledRequestThreadUnwinds) {
  // Without the file, the case would block while sending the not-available text, with no open file
  // to be closed.
  s_pHome->write("wsdls/Cancelled.wsdl", "<definitions/>");
  struct Case {
    const char* what;
    WaitingTransport::Where where;
    int iMethod;
    const char* pcService;
  };
  const Case kCases[] = {
      {"asking for the protocol", WaitingTransport::kProtocol, TESK_METHOD_POST, "Nothing"},
      {"sending the service list", WaitingTransport::kSend, TESK_METHOD_GET, ""},
      {"sending a WSDL file", WaitingTransport::kSend, TESK_METHOD_GET, "Cancelled"},
      {"finishing a POST's output", WaitingTransport::kFinish, TESK_METHOD_POST, "Nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The result becomes the child's exit status. A swallowed cancellation ends just the child, so
    // the case fails while the module in the parent stays usable.
    EXPECT_EXIT(std::exit(cancelledInside(c.where, c.iMethod, c.pcService)), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
