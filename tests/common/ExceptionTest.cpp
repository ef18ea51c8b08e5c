// File: ExceptionTest.cpp
// Codes, texts and composition rules of the exception families and of the
// central message table.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TeskException.h"
#include "common/TeskMessage.h"

namespace {

const char kUnknown[] = "Unknown Exception has occured";

// A caught family seen only through the base, as the request pipeline sees it.
struct Seen {
  int code;
  std::string text;
};
template <class E>
Seen seen(E e) {
  try {
    throw e;
  } catch (TeskException& r) {
    return {r.getExceptionCode(), r.what()};
  }
}

TEST(TeskException, FamiliesByCode) {
  struct Case {
    const char* what;
    Seen got;
    int code;
    const char* text;
  };
  const Case kCases[] = {
      {"engine 13", seen(TeskEngineException(13)), 13, "TeskEngineException:Could not load handler"},
      // A code of another family keeps the code, with the family's default text.
      {"engine 7", seen(TeskEngineException(7)), 7, "TeskEngineException:Unknown Tesk Engine Exception"},
      // The default code gives the family default, not the central text.
      {"engine 11", seen(TeskEngineException(11)), 11, "TeskEngineException:Unknown Tesk Engine Exception"},
      {"engine 14", seen(TeskEngineException(14)), 14, "DLOPEN FAILED in loading transport library"},
      {"engine 24", seen(TeskEngineException(24)), 24, "TeskEngineException:Wrong handler type"},
      {"engine default", seen(TeskEngineException()), 11, "TeskEngineException:Unknown Tesk Engine Exception"},
      {"wsdd default", seen(TeskWsddException()), 28, "TeskWsddException:Unknown Wsdd Exception"},
      {"wsdd 29", seen(TeskWsddException(29)), 29, "TeskWsddException:No handlers configured in server.wsdd"},
      {"wsdd 10", seen(TeskWsddException(10)), 10, "TeskWsddException:Unknown Wsdd Exception"},
      {"soap default", seen(TeskSoapException()), 30, "TeskSoapException:Unknown Soap Exception"},
      {"soap 0", seen(TeskSoapException(0)), 0, "TeskSoapException:Soap Version mismatch fault occured"},
      {"soap 6", seen(TeskSoapException(6)), 6, "TeskSoapException:Content is not a valid soap message"},
      {"soap 7", seen(TeskSoapException(7)), 7, "TeskSoapException:Unknown Soap Exception"},
      {"config default", seen(TeskConfigException()), 25, "TeskConfigException:Unknown Tesk Configuration Exception"},
      {"config 27", seen(TeskConfigException(27)), 27,
       "TeskConfigException:Library path is empty(Not in server.wsdd file)"},
      {"gen 54", seen(TeskGenException(54)), 54, "Cannot deserialize the requested element"},
      {"gen 51", seen(TeskGenException(51)), 51, kUnknown},
      {"gen 52", seen(TeskGenException(52)), 52, "A service has thrown an exception. see detail"},
      {"gen 12", seen(TeskGenException(12)), 12, kUnknown},
      {"gen -1", seen(TeskGenException(-1)), -1, kUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.code, c.code);
    EXPECT_EQ(c.got.text, c.text);
  }
}

// The detail is a heap copy that the exception frees (ASan reports a leak or a
// double free otherwise).
TEST(TeskException, DetailIsAppendedAndFreed) {
  TeskEngineException e(14, strdup("/opt/libs/libx.so"));
  EXPECT_EQ(e.getExceptionCode(), 14);
  EXPECT_STREQ(e.what(), "DLOPEN FAILED in loading transport library /opt/libs/libx.so");

  TeskSoapException s(99, strdup("d"));
  EXPECT_STREQ(s.what(), "TeskSoapException:Unknown Soap Exception d");
}

TEST(TeskException, FromStandardException) {
  const std::runtime_error std("T");
  struct Case {
    const char* what;
    Seen got;
    const char* text;
  };
  // With a code the standard text comes first, the reverse of a detail.
  const Case kCases[] = {
      {"engine e+16", seen(TeskEngineException(&std, 16)), "T TeskEngineException:Handler failed"},
      {"wsdd e+7", seen(TeskWsddException(&std, 7)), "T TeskWsddException:Requested service not found"},
      {"gen e+50", seen(TeskGenException(&std, 50)), "T This is a testing error"},
      {"engine e", seen(TeskEngineException(&std)), "T"},
      {"config e", seen(TeskConfigException(&std)), "T"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got.text, c.text);
  }
  EXPECT_EQ(TeskEngineException(&std, 16).getExceptionCode(), 16);
}

TEST(TeskException, GenFromTextKeepsItUnchanged) {
  TeskGenException e("anything: at all");
  EXPECT_STREQ(e.what(), "anything: at all");
}

TEST(TeskException, CopyTakesBothFieldsAndGetMessageReplaces) {
  TeskEngineException e(13);
  TeskEngineException copy(e);
  EXPECT_EQ(copy.getExceptionCode(), 13);
  EXPECT_STREQ(copy.what(), "TeskEngineException:Could not load handler");

  // getMessage replaces the stored text and keeps the code.
  EXPECT_EQ(e.getMessage(12), "TeskEngineException:Could not load service");
  EXPECT_STREQ(e.what(), "TeskEngineException:Could not load service");
  EXPECT_EQ(e.getExceptionCode(), 13);
  EXPECT_STREQ(copy.what(), "TeskEngineException:Could not load handler");
}

TEST(TeskMessage, CentralTable) {
  struct Case {
    int code;
    const char* text;
  };
  const Case kCases[] = {
      {0, "TeskSoapException:Soap Version mismatch fault occured"},
      {9, "TeskWsddException:Parameter type mismatch"},
      {10, kUnknown},
      {11, kUnknown},  // the engine family says otherwise for its own default
      {15, "DLOPEN FAILED in loading parser library"},
      {25, kUnknown},
      {28, kUnknown},
      {30, kUnknown},
      {31, kUnknown},
      {32, "TeskTransportException:Problem occured when receiving the stream"},
      {35, "TeskTransportException:Unknow HTTP response, cannot process response message"},
      {46, "TeskTransportException:Transport buffer is empty"},
      {49, "TeskParseException:Error when getting the byte stream from the transport"},
      {50, "This is a testing error"},
      {51, kUnknown},
      {52, "A service has thrown an exception. see detail"},
      {53, kUnknown},
      {54, "Cannot deserialize the requested element"},
      {55, kUnknown},
      {-1, kUnknown},
  };
  TeskMessage m;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(m.getMessage(c.code), c.text);
  }
}

// Every family text of a known code equals the central text, except the
// default codes; a family never answers with another family's prefix.
TEST(TeskMessage, FamiliesAgreeWithCentralTable) {
  TeskMessage m;
  for (int code = -1; code <= 55; ++code) {
    SCOPED_TRACE(code);
    const std::string central = m.getMessage(code);
    const std::string texts[] = {TeskEngineException(code).what(), TeskConfigException(code).what(),
                                 TeskSoapException(code).what(), TeskWsddException(code).what(),
                                 TeskGenException(code).what()};
    int iKnown = 0;
    for (const std::string& t : texts)
      if (t == central && central != kUnknown) ++iKnown;
    // Codes 10, 11, 25, 28, 30, 31, 51, 53 and 32..49 (library codes) belong
    // to no family; every other code in 0..54 to exactly one.
    const bool bFamily = (code >= 0 && code <= 9) || (code >= 12 && code <= 24) || code == 26 || code == 27 ||
                         code == 29 || code == 50 || code == 52 || code == 54;
    EXPECT_EQ(iKnown, bFamily ? 1 : 0);
  }
}

}  // namespace
