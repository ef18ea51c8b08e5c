// File: UtilsTest.cpp
#include <string>

#include <gtest/gtest.h>

#include "common/ScopeExit.h"
#include "common/TeskUtils.h"

namespace {

// Checks the string helpers of TeskUtils, and that a ScopeExit guard runs its action once when its
// scope ends unless it was cancelled. The conversions must hand back the very pointer they got:
// EXPECT_EQ on char pointers compares addresses, not text.
TEST(TeskUtils, ConversionsAreIdentity) {
  const char* pcText = "abc";
  EXPECT_EQ(TeskUtils::ToTeskXMLCh(pcText), pcText);
  EXPECT_EQ(TeskUtils::Convert(pcText), pcText);
  EXPECT_EQ(TeskUtils::ToTeskXMLCh(nullptr), nullptr);
  EXPECT_EQ(TeskUtils::Convert(nullptr), nullptr);
}

TEST(TeskUtils, IsCharacterAvailable) {
  struct Case {
    std::string text;
    char c;
    bool inString;
    bool inText;  // the NUL-terminated form, terminator included
  };
  const Case kCases[] = {
      {"abc", 'b', true, true},
      {"abc", 'x', false, false},
      {"abc", '\0', false, true},
      {"", '\0', false, true},
      {std::string("a\0b", 3), '\0', true, true},
      {std::string("a\0b", 3), 'b', true, false},  // the text form ends at the NUL
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text + "/" + c.c);
    EXPECT_EQ(TeskUtils::isCharacterAvailable(c.text, c.c), c.inString);
    EXPECT_EQ(TeskUtils::isCharacterAvailable(c.text.c_str(), c.c), c.inText);
  }
  EXPECT_FALSE(TeskUtils::isCharacterAvailable(static_cast<const char*>(nullptr), 'a'));
}

TEST(TeskUtils, ClearArray) {
  char ac[] = "abcdef";
  EXPECT_EQ(TeskUtils::clearArray(ac, 0), 0);
  EXPECT_STREQ(ac, "abcdef");
  EXPECT_EQ(TeskUtils::clearArray(ac, 3), 0);
  // The explicit lengths matter: a comparison of C strings would stop at the first cleared byte
  // and never reach "def".
  EXPECT_EQ(std::string(ac, 6), std::string("\0\0\0def", 6));
}

TEST(TeskUtils, CaseOperations) {
  // The char pointer overloads answer null even for valid text; only the std::string overloads
  // convert.
  EXPECT_EQ(TeskUtils::toUpperCase("abc"), nullptr);
  EXPECT_EQ(TeskUtils::toLowerCase("ABC"), nullptr);
  EXPECT_EQ(TeskUtils::toUpperCase(std::string("aB1-z")), "AB1-Z");
  EXPECT_EQ(TeskUtils::toLowerCase(std::string("aB1-Z")), "ab1-z");
}

TEST(ScopeExit, RunsUnlessCancelledAlsoOnThrow) {
  int iRuns = 0;
  {
    ScopeExit guard([&] { ++iRuns; });
  }
  EXPECT_EQ(iRuns, 1);
  {
    ScopeExit guard([&] { ++iRuns; });
    guard.cancel();
  }
  EXPECT_EQ(iRuns, 1);
  // The guard runs while the exception unwinds the inner scope, before the handler is entered, so
  // the count goes from 1 to 2.
  try {
    ScopeExit guard([&] { ++iRuns; });
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(iRuns, 2);
}

}  // namespace
