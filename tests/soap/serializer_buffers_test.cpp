// File: serializer_buffers_test.cpp
// The serializer's output buffers against transports that consume every
// buffer, keep every buffer (for longer than a message: the host still sends
// one reply while the serializer writes the next) or fail (a transport
// releasing from a thread of its own is in serializer_concurrency_test.cpp);
// namespace prefixes; direct writing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "TeskError.h"
#include "serializer_support.h"
#include "soap/SoapEnvelope.h"

using namespace sertest;

namespace {

class BuffersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initTables(); }

  static std::string buildIntReply(SoapSerializer& s, int n) { return intReply(s, n); }

  // A reply of one string parameter of length n.
  static std::string buildStringReply(SoapSerializer& s, size_t n) {
    start(s, SOAPVER_11, STYLE_DOCUMENT);
    s.createSoapMethod("m", "urn:m");
    static std::string text;
    text.assign(n, 'x');
    char* pcText = &text[0];
    s.addOutputParam("s", &pcText, XSDT_STRING);
    return replyWithBody(SOAPVER_11, "<ns1:m xmlns:ns1=\"urn:m\"><s>" + text + "</s></ns1:m>");
  }

  // The slot whose record a send names, or -1 (also for a record the
  // serializer has given up since).
  static int bufferIndex(const SoapSerializer& s, const void* id) {
    for (int i = 0; i < SoapSerializer::kBufferCount; ++i)
      if (id != nullptr && id == s.buffer(i)) return i;
    return -1;
  }

  // Every send names a buffer of the serializer and fits in it; none is empty.
  static void expectSendsFit(const SoapSerializer& s, const FakeTransport& t, size_t from = 0) {
    for (size_t k = from; k < t.sends().size(); ++k) {
      const FakeTransport::Send& send = t.sends()[k];
      const int i = bufferIndex(s, send.bufferId);
      ASSERT_GE(i, 0) << "send " << k;
      EXPECT_FALSE(send.text.empty());
      EXPECT_LT(send.text.size(), static_cast<size_t>(SoapSerializer::bufferCapacity(i)));
    }
  }

  // A buffer the transport may still hold is exactly one of the records it was
  // given: not written since, whether the serializer kept or gave it up.
  static void expectKeptIntact(const FakeTransport& t) {
    for (const auto& kept : t.m_Kept) {
      bool bFound = false;
      for (const FakeTransport::Send& send : t.sends())
        bFound = bFound || (send.bufferId == kept.second && send.text == kept.first);
      EXPECT_TRUE(bFound) << "a kept buffer was written after it was handed over";
    }
  }
};

TEST_F(BuffersTest, ConsumingTransportGetsEveryPieceThroughBufferZero) {
  SoapSerializer s;
  // About 30 bytes an int: more than three first buffers.
  const std::string expected = buildIntReply(s, 2000);
  ASSERT_GT(expected.size(), 3u * SoapSerializer::kInitialBufferSize);
  FakeTransport t;
  EXPECT_EQ(s.setOutputStream(&t), 0);
  EXPECT_EQ(t.output(), expected);
  ASSERT_GT(t.sends().size(), 2u);
  for (const FakeTransport::Send& send : t.sends()) EXPECT_EQ(send.bufferId, s.buffer(0));
  expectSendsFit(s, t);
  EXPECT_NE(t.m_pRelease, nullptr);  // the release callback was registered
}

TEST_F(BuffersTest, KeepingTransportGetsGrowingBuffersAndReleasedOnesAreReused) {
  SoapSerializer s;
  FakeTransport t;
  t.m_bKeepBuffers = true;
  // More than the first three buffers hold.
  std::string expected = buildIntReply(s, 14000);
  ASSERT_GT(expected.size(), static_cast<size_t>(SoapSerializer::bufferCapacity(0) + SoapSerializer::bufferCapacity(1) +
                                                 SoapSerializer::bufferCapacity(2)));
  s.setOutputStream(&t);
  EXPECT_EQ(t.output(), expected);
  ASSERT_GE(t.sends().size(), 4u);
  for (size_t i = 0; i < t.sends().size(); ++i)
    EXPECT_EQ(t.sends()[i].bufferId, s.buffer(static_cast<int>(i))) << "hand-over " << i;
  expectSendsFit(s, t);

  // Within one message a released buffer is taken again before a larger one.
  const void* first = t.sends()[0].bufferId;
  t.m_pRelease(t.m_Kept[0].first, t.m_Kept[0].second);
  t.m_Kept.erase(t.m_Kept.begin());
  std::vector<const void*> heldIds;
  for (const auto& kept : t.m_Kept) heldIds.push_back(kept.second);
  const size_t handedOver = t.sends().size();
  buildIntReply(s, 1000);  // init: the transport still holds buffers 1 and up
  s.setOutputStream(&t);
  ASSERT_GT(t.sends().size(), handedOver);
  EXPECT_EQ(t.sends()[handedOver].bufferId, first) << "buffer 0, released, is reused";

  // The buffers the transport still held when that message began were given
  // up: they stay as they were handed over, the message went into fresh
  // small buffers, and releasing them later frees them (no leak, no reuse).
  ASSERT_GT(t.sends().size(), handedOver + 1);
  for (size_t k = handedOver; k < t.sends().size(); ++k)
    for (const void* id : heldIds) EXPECT_NE(t.sends()[k].bufferId, id) << "send " << k;
  expectKeptIntact(t);
  t.releaseKept();

  // Once everything is back the serializer is on buffer 0, then 1 again.
  const size_t third = t.sends().size();
  expected = buildIntReply(s, 1000);  // more than buffer 0 holds
  s.setOutputStream(&t);
  EXPECT_EQ(t.output().substr(t.output().size() - expected.size()), expected);
  EXPECT_EQ(t.sends()[third].bufferId, s.buffer(0));
  EXPECT_EQ(t.sends()[third + 1].bufferId, s.buffer(1));
  t.releaseKept();
}

// Before, a serializer reused while the host still sent its earlier replies
// ran out of its twenty buffers and dropped text (a reply without its XML
// declaration or envelope start, or nothing at all).
TEST_F(BuffersTest, MessagesWhileEveryEarlierBufferIsStillHeldAreWhole) {
  SoapSerializer s;
  FakeTransport t;
  t.m_bKeepBuffers = true;
  for (int message = 0; message < 40; ++message) {
    SCOPED_TRACE("message " + std::to_string(message));
    const size_t from = t.sends().size();
    const size_t before = t.output().size();
    const std::string expected = buildIntReply(s, 100 + message);
    s.setOutputStream(&t);
    EXPECT_EQ(t.output().substr(before), expected);
    expectSendsFit(s, t, from);
    // Only this message's buffers are the serializer's; the slots of the
    // earlier ones it gave up are filled with fresh buffers when needed.
    int iHeld = 0;
    for (int i = 0; i < SoapSerializer::kBufferCount; ++i)
      if (s.buffer(i) != nullptr) ++iHeld;
    EXPECT_EQ(static_cast<size_t>(iHeld), t.sends().size() - from);
  }
  expectKeptIntact(t);
  t.releaseKept();  // frees every given-up buffer (the sanitizer build checks for leaks)
}

TEST_F(BuffersTest, SerializerDestroyedWhileTheTransportHoldsItsBuffers) {
  FakeTransport t;
  t.m_bKeepBuffers = true;
  std::string expected;
  {
    SoapSerializer s;
    expected = buildIntReply(s, 200);
    s.setOutputStream(&t);
  }
  EXPECT_EQ(t.output(), expected);
  ASSERT_FALSE(t.m_Kept.empty());
  expectKeptIntact(t);
  t.releaseKept();  // the records outlived their serializer and are freed now
}

TEST_F(BuffersTest, PiecesLargerThanABufferAreSplitNeverCutOrOverrun) {
  struct Case {
    size_t length;
    bool keep;
  };
  const Case kCases[] = {
      {1000, false},
      {1023, false},
      {1024, false},
      {5000, false},
      {70000, false},
      {1023, true},
      {1024, true},
      {5000, true},
      {70000, true},
      // Around the first buffer's end and past the second's.
      {SoapSerializer::kInitialBufferSize - 200, false},
      {SoapSerializer::kInitialBufferSize, false},
      {SoapSerializer::kInitialBufferSize, true},
      {static_cast<size_t>(SoapSerializer::bufferCapacity(1)) + 5000, false},
      {static_cast<size_t>(SoapSerializer::bufferCapacity(1)) + 5000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.keep ? " kept" : " consumed"));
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
  ASSERT_FALSE(failing.sends().empty());
  expectSendsFit(s, failing);
  for (const FakeTransport::Send& send : failing.sends())
    EXPECT_EQ(send.bufferId, s.buffer(0));  // the failed buffer is retried, not lost

  FakeTransport good;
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
  static char* anyTexts[] = {const_cast<char*>("<raw a='1'>"), nullptr, const_cast<char*>("x&y</raw>")};
  static AnyType any = {anyTexts, 3};
  struct Case {
    const char* what;
    std::function<int(SoapSerializer&)> code;
    int result;
    const char* written;
  };
  const Case kCases[] = {
      {"serialize stops at the first null",
       [](SoapSerializer& s) { return s.serialize("a", "b", nullptr, "c", nullptr); }, 0, "ab"},
      {"serialize of a lone null", [](SoapSerializer& s) { return s.serialize(nullptr); }, 0, ""},
      {"start tag without prefix", [](SoapSerializer& s) { return s.serializeStartElementOfType("x", "u", nullptr); },
       0, "<x>"},
      {"start tag with prefix", [](SoapSerializer& s) { return s.serializeStartElementOfType("x", "urn:u", "p"); }, 0,
       "<x xsi:type=\"p:x\" xmlns:p=\"urn:u\">"},
      {"end tag", [](SoapSerializer& s) { return s.serializeEndElementOfType("x"); }, 0, "</x>"},
      {"element, escaped", [](SoapSerializer& s) { return s.serializeAsElement("v", &pcText, XSDT_STRING); }, 0,
       "<v xsi:type=\"xsd:string\">a&lt;b</v>"},
      {"element of a type without text", [](SoapSerializer& s) { return s.serializeAsElement("v", &five, XSDT_GYEAR); },
       -1, ""},
      {"attribute in a namespace takes its prefix",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", "urn:m", &five, XSDT_INT); }, 0, " ns1:a=\"5\""},
      {"attribute without namespace",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", nullptr, &five, XSDT_INT); }, 0, " a=\"5\""},
      {"attribute with an empty namespace is unqualified",
       [](SoapSerializer& s) { return s.serializeAsAttribute("a", "", &five, XSDT_INT); }, 0, " a=\"5\""},
      {"raw XML verbatim, null entries skipped", [](SoapSerializer& s) { return s.serializeAnyObject(&any); }, 0,
       "<raw a='1'>x&y</raw>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int result = 99;
    EXPECT_EQ(writtenBy([&](SoapSerializer& s) { result = c.code(s); }), c.written);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace

// A failure half way through writing (an allocation, thrown): while nothing
// went to the transport the text written so far is dropped and the fault can
// take the message's place; once a part went out the message is broken and
// nothing more is written for it, until the next init.
TEST_F(BuffersTest, FailureWhileWritingDropsTheUnsentTextOrBreaksTheMessage) {
  ServerMode server(true);
  struct Case {
    size_t iBefore;  // bytes written before the failure
    bool bSent;      // whether a buffer had gone to the transport by then
  };
  const Case kCases[] = {{10, false}, {100000, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.iBefore);
    SoapSerializer s;
    start(s, SOAPVER_11, STYLE_RPC);
    s.createSoapMethod("m", "urn:m");
    static int object;
    s.addOutputCmplxParam(&object, reinterpret_cast<void*>(&runCurrentCode), nullptr, "x", nullptr);
    const std::string sText(c.iBefore, 'x');
    const std::function<void(SoapSerializer&)> code = [&](SoapSerializer& z) {
      z << sText.c_str();
      throw std::bad_alloc();
    };
    currentCode() = &code;
    FakeTransport t;
    EXPECT_THROW(s.setOutputStream(&t), std::bad_alloc);
    currentCode() = nullptr;
    EXPECT_EQ(s.replyBroken(), c.bSent);
    EXPECT_EQ(t.output().empty(), !c.bSent);
    const std::string sPart = t.output();

    // The fault, as the engine writes it after a failure.
    ASSERT_EQ(s.setSoapFault(SoapFault::getSoapFault(SERVER_UNKNOWN_ERROR)), 0);
    const int iStatus = s.setOutputStream(&t);
    if (c.bSent) {
      EXPECT_EQ(iStatus, -1);
      EXPECT_EQ(t.output(), sPart);  // nothing after the part sent
    } else {
      EXPECT_EQ(iStatus, 0);
      const std::string sOut = t.output();
      EXPECT_EQ(sOut.compare(0, envelopeStart(SOAPVER_11).size(), envelopeStart(SOAPVER_11)), 0) << sOut;
      EXPECT_EQ(sOut.find("<?xml", 1), std::string::npos) << sOut;
      EXPECT_NE(sOut.find("<faultcode>SOAP-ENV:Server</faultcode>"), std::string::npos) << sOut;
      EXPECT_EQ(sOut.find("xxx"), std::string::npos) << sOut;
    }

    // The next message is whole.
    FakeTransport next;
    const std::string expected = buildIntReply(s, 3);
    EXPECT_FALSE(s.replyBroken());
    s.setOutputStream(&next);
    EXPECT_EQ(next.output(), expected);
  }
}
