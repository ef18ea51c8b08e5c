// File: serializer_buffers_test.cpp
// The serializer's output buffers against transports that consume every
// buffer, keep every buffer or fail (a transport releasing from a thread of
// its own is in serializer_concurrency_test.cpp); namespace prefixes; direct
// writing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "serializer_support.h"
#include "soap/SoapEnvelope.h"

using namespace sertest;

namespace {

// Runs replies through SoapSerializer into a FakeTransport and compares the recorded sends with
// text worked out beforehand. The build helpers load a reply into the serializer and return the
// text it should give; setOutputStream then writes it, so building comes first. Recorded sends
// name their buffer by address, which the tests turn back into an index to check the choice of
// buffer and the room used. The last tests need no transport of their own: they ask for namespace
// prefixes directly, or capture the text of single write calls.
class BuffersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initTables(); }

  static std::string buildIntReply(SoapSerializer& s, int n) { return intReply(s, n); }

  // A reply of one string parameter of length n.
  static std::string buildStringReply(SoapSerializer& s, size_t n) {
    start(s, SOAPVER_11, STYLE_DOCUMENT);
    s.createSoapMethod("m", "urn:m");
    // Static, so that the characters outlive this call: the caller writes the reply afterwards.
    // The next call overwrites them, so write one reply before building another.
    static std::string text;
    text.assign(n, 'x');
    char* pcText = &text[0];
    s.addOutputParam("s", &pcText, XSDT_STRING);
    return replyWithBody(SOAPVER_11,
                         "<ns1:m xmlns:ns1=\"urn:m\"><s>" + text + "</s></ns1:m>");
  }

  // The index of the buffer a send names, or -1.
  static int bufferIndex(const SoapSerializer& s, const void* id) {
    for (int i = 0; i < SoapSerializer::kBufferCount; ++i)
      if (id == &s.buffers()[i]) return i;
    return -1;
  }

  // Every send names a buffer and fits in it; none is empty.
  static void expectSendsFit(const SoapSerializer& s, const FakeTransport& t) {
    for (const FakeTransport::Send& send : t.sends()) {
      const int i = bufferIndex(s, send.bufferId);
      // Has to precede the shift below, because shifting by -1 is undefined. A failed ASSERT
      // leaves just this helper; the calling test goes on.
      ASSERT_GE(i, 0);
      EXPECT_FALSE(send.text.empty());
      // Capacity doubles with the index: buffer 2 has four times the initial size. The comparison
      // is strict because the text is handed over as a C string and its terminating null needs a
      // place too.
      EXPECT_LT(send.text.size(), static_cast<size_t>(SoapSerializer::kInitialBufferSize << i));
    }
  }
};

// A transport that is done with the text when the send returns leaves buffer 0 free again, so the
// serializer has no reason to move on to a larger one.
TEST_F(BuffersTest, ConsumingTransportGetsEveryPieceThroughBufferZero) {
  SoapSerializer s;
  const std::string expected = buildIntReply(s, 100);
  ASSERT_GT(expected.size(), 3000u);
  FakeTransport t;
  EXPECT_EQ(s.setOutputStream(&t), 0);
  EXPECT_EQ(t.output(), expected);
  // With a single send the loop below would prove nothing about reuse; three or more show buffer 0
  // being filled again after a hand-over.
  ASSERT_GT(t.sends().size(), 2u);
  for (const FakeTransport::Send& send : t.sends()) EXPECT_EQ(send.bufferId, &s.buffers()[0]);
  expectSendsFit(s, t);
  EXPECT_NE(t.m_pRelease, nullptr);  // the release callback was registered
}

// While the transport holds on to what it got, hand-over i has to come from buffer i. A repeated
// index would mean that text still in use was overwritten.
TEST_F(BuffersTest, KeepingTransportGetsGrowingBuffersAndReleasedOnesAreReused) {
  SoapSerializer s;
  FakeTransport t;
  t.m_bKeepBuffers = true;
  std::string expected = buildIntReply(s, 250);
  s.setOutputStream(&t);
  EXPECT_EQ(t.output(), expected);
  ASSERT_GE(t.sends().size(), 4u);
  for (size_t i = 0; i < t.sends().size(); ++i)
    EXPECT_EQ(t.sends()[i].bufferId, &s.buffers()[i]) << "hand-over " << i;
  expectSendsFit(s, t);

  // The transport gives back buffer 0 only: the next message starts in it and
  // continues in the first buffer that was never handed over.
  const size_t firstMessage = t.sends().size();
  for (auto& kept : t.m_Kept)
    if (kept.second == &s.buffers()[0]) t.m_pRelease(kept.first, kept.second);
  // Buffer 0 has been given back by hand, so its entry leaves m_Kept; otherwise releaseKept would
  // release it a second time.
  std::vector<std::pair<const char*, const void*>> stillKept;
  for (auto& kept : t.m_Kept)
    if (kept.second != &s.buffers()[0]) stillKept.push_back(kept);
  t.m_Kept = stillKept;
  // The transport's output runs on across messages, so the expected text is appended to and
  // compared as a whole at the end.
  expected += buildIntReply(s, 60);
  s.setOutputStream(&t);
  ASSERT_GE(t.sends().size(), firstMessage + 2);
  EXPECT_EQ(t.sends()[firstMessage].bufferId, &s.buffers()[0]);
  // The first message took buffers 0 to firstMessage - 1. Had it made four sends, 1 to 3 would
  // still be held here and the second piece would have to go to buffer 4.
  EXPECT_EQ(t.sends()[firstMessage + 1].bufferId, &s.buffers()[firstMessage]);

  // Once everything is released the serializer is back on buffer 0, then 1.
  t.releaseKept();
  const size_t thirdMessage = t.sends().size();
  expected += buildIntReply(s, 60);
  s.setOutputStream(&t);
  EXPECT_EQ(t.sends()[thirdMessage].bufferId, &s.buffers()[0]);
  EXPECT_EQ(t.sends()[thirdMessage + 1].bufferId, &s.buffers()[1]);
  EXPECT_EQ(t.output(), expected);
  t.releaseKept();
}

TEST_F(BuffersTest, PiecesLargerThanABufferAreSplitNeverCutOrOverrun) {
  struct Case {
    size_t length;
    bool keep;
  };
  const Case kCases[] = {
      {1000, false}, {1023, false}, {1024, false}, {5000, false}, {70000, false},
      {1023, true},  {1024, true},  {5000, true},  {70000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.keep ? " kept" : " consumed"));
    // A new pair for each case, so the output holds this one reply and the buffers start out free.
    SoapSerializer s;
    FakeTransport t;
    t.m_bKeepBuffers = c.keep;
    const std::string expected = buildStringReply(s, c.length);
    EXPECT_EQ(s.setOutputStream(&t), 0);
    EXPECT_EQ(t.output(), expected);
    expectSendsFit(s, t);
    t.releaseKept();
  }
}

TEST_F(BuffersTest, FailingTransportDropsTextButTheNextMessageIsWhole) {
  SoapSerializer s;
  FakeTransport failing;
  failing.m_bFailSends = true;
  const std::string expected = buildIntReply(s, 100);
  s.setOutputStream(&failing);
  // Guards the loop below, which would pass without checking anything if no send had been tried.
  ASSERT_FALSE(failing.sends().empty());
  expectSendsFit(s, failing);
  for (const FakeTransport::Send& send : failing.sends())
    EXPECT_EQ(send.bufferId, &s.buffers()[0]);  // the failed buffer is retried, not lost

  FakeTransport good;
  // Same serializer, new transport: the output must equal this second reply alone, so leftovers of
  // the dropped first one would show up here.
  const std::string second = buildIntReply(s, 100);
  s.setOutputStream(&good);
  EXPECT_EQ(good.output(), second);
}

// The steps share one serializer and build on each other, so their order matters: urn:a gets ns3
// late in the table because ns1 and ns2 were used up before.
TEST_F(BuffersTest, PrefixesAreNumberedPerMessage) {
  SoapSerializer s;
  s.init();
  s.setSoapVersion(SOAPVER_11);
  struct Step {
    const char* op;  // "get" or "remove"
    const char* uri;
    const char* prefix;  // expected for "get"
    bool isNew;
  };
  const Step kSteps[] = {
      {"get", SOAP11_ENVELOPE_URI, "SOAP-ENV", false},  // stored by setSoapVersion, no number used
      {"get", "urn:a", "ns1", true},
      {"get", "urn:b", "ns2", true},
      {"get", "urn:a", "ns1", false},
      {"remove", "urn:a", nullptr, false},
      {"get", "urn:a", "ns3", true},  // a fresh number: the counter keeps growing
      {"remove", "urn:never", nullptr, false},
      {"get", "urn:b", "ns2", false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(std::string(step.op) + " " + step.uri);
    if (std::string(step.op) == "remove") {
      // Removing a URI that was never stored must disturb nothing: the step after urn:never still
      // finds ns2 for urn:b.
      s.removeNamespacePrefix(step.uri);
      continue;
    }
    bool isNew = false;
    EXPECT_STREQ(s.getNamespacePrefix(step.uri, isNew), step.prefix);
    EXPECT_EQ(isNew, step.isNew);
  }
  s.init();  // a new message numbers from 1 again
  EXPECT_STREQ(s.getNamespacePrefix("urn:z"), "ns1");
}

TEST_F(BuffersTest, PrefixNumbersGoBeyondFiveDigits) {
  SoapSerializer s;
  s.init();
  std::string last;
  // Each URI is a temporary that is gone after its statement. The lookup of urn:99999 below
  // therefore depends on a stored copy; without one it would get a new number, ns100002.
  for (int i = 1; i <= 100001; ++i) last = s.getNamespacePrefix(("urn:" + std::to_string(i)).c_str());
  EXPECT_EQ(last, "ns100001");
  EXPECT_STREQ(s.getNamespacePrefix("urn:99999"), "ns99999");
}

TEST_F(BuffersTest, DirectWritingWritesExactlyItsTexts) {
  static char text[] = "a<b";
  static char* pcText = text;
  static int five = 5;
  static char* anyTexts[] = {const_cast<char*>("<raw a='1'>"), nullptr,
                             const_cast<char*>("x&y</raw>")};
  // Neither the array nor the literals come from the heap, so this case relies on
  // serializeAnyObject writing them without freeing them.
  static AnyType any = {anyTexts, 3};
  struct Case {
    const char* what;
    std::function<int(SoapSerializer&)> code;
    int result;
    const char* written;
  };
  // The serializer behind writtenBy already has ns1 for urn:m, which is why the attribute in that
  // namespace comes out as ns1:a with no declaration. For the type without text, -1 goes with
  // empty output: not even the start tag is written.
  const Case kCases[] = {
      {"serialize stops at the first null",
       [](SoapSerializer& s) { return s.serialize("a", "b", nullptr, "c", nullptr); }, 0, "ab"},
      {"serialize of a lone null", [](SoapSerializer& s) { return s.serialize(nullptr); }, 0, ""},
      {"start tag without prefix",
       [](SoapSerializer& s) { return s.serializeStartElementOfType("x", "u", nullptr); }, 0,
       "<x>"},
      {"start tag with prefix",
       [](SoapSerializer& s) { return s.serializeStartElementOfType("x", "urn:u", "p"); }, 0,
       "<x xsi:type=\"p:x\" xmlns:p=\"urn:u\">"},
      {"end tag", [](SoapSerializer& s) { return s.serializeEndElementOfType("x"); }, 0, "</x>"},
      {"element, escaped",
       [](SoapSerializer& s) { return s.serializeAsElement("v", &pcText, XSDT_STRING); }, 0,
       "<v xsi:type=\"xsd:string\">a&lt;b</v>"},
      {"element of a type without text",
       [](SoapSerializer& s) { return s.serializeAsElement("v", &five, XSDT_GYEAR); }, -1, ""},
      {"attribute in a namespace takes its prefix",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", "urn:m", &five, XSDT_INT); }, 0,
       " ns1:a=\"5\""},
      {"attribute without namespace",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", nullptr, &five, XSDT_INT); }, 0,
       " a=\"5\""},
      {"attribute with an empty namespace is unqualified",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", "", &five, XSDT_INT); }, 0,
       " a=\"5\""},
      {"raw XML verbatim, null entries skipped",
       [](SoapSerializer& s) { return s.serializeAnyObject(&any); }, 0,
       "<raw a='1'>x&y</raw>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // No case expects 99, so a call that did not run cannot pass as a success.
    int result = 99;
    EXPECT_EQ(writtenBy([&](SoapSerializer& s) { result = c.code(s); }), c.written);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
