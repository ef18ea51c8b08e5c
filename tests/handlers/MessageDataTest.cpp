// File: MessageDataTest.cpp
// The message context: the property store, the views of the serializer and
// deserializer, the shared run-time deployment object and the plain fields.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IHandlerSoapDeSerializer.h"
#include "IHandlerSoapSerializer.h"
#include "engine/MessageData.h"
#include "soap/SoapDeSerializer.h"
#include "soap/SoapSerializer.h"

namespace {

// Casts away const so that a literal fits a char* parameter. The characters stay read-only:
// writing through the result is undefined behaviour.
char* text(const char* pc) { return const_cast<char*>(pc); }

TEST(MessageData, PropertiesAreCopiesComparedByteForByte) {
  struct Set {
    const char* name;
    const char* value;
  };
  struct Case {
    const char* name;
    // Applied in order before the single lookup, so setting "first" and then "second" under "user"
    // must leave "second". An empty list asks a context that was given nothing.
    std::vector<Set> sets;
    const char* asked;
    const char* expected;
  };
  const Case kCases[] = {
      {"NeverSet", {}, "user", ""},
      {"SetTwiceKeepsTheSecond", {{"user", "first"}, {"user", "second"}}, "user", "second"},
      {"CaseMatters", {{"User", "upper"}, {"user", "lower"}}, "User", "upper"},
      {"OtherCaseIsNotSet", {{"User", "upper"}}, "user", ""},
      {"EmptyValue", {{"k", ""}}, "k", ""},
      {"NonAsciiBytes",
       {{"\xc3\xa9t\xc3\xa9", "summer"}, {"\xc3\x89t\xc3\xa9", "other"}},
       "\xc3\xa9t\xc3\xa9",
       "summer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, so no property carries over from the case before.
    MessageData msg;
    for (const Set& s : c.sets) {
      std::string sName = s.name;  // the store keeps copies: these go away
      std::string sValue = s.value;
      EXPECT_EQ(msg.setProperty(&sName[0], sValue.c_str()), 0);
      // Same length, so the characters are overwritten where they stand: had the store kept the
      // pointers, "user" would now read "xxxx" and the lookup below would miss.
      sName.assign(sName.size(), 'x');
      sValue.assign(sValue.size(), 'x');
    }
    const char* pcValue = msg.getProperty(text(c.asked));
    ASSERT_NE(pcValue, nullptr);
    EXPECT_STREQ(pcValue, c.expected);
  }
  // Compares addresses, not text: a missing property yields the shared blank value itself. It is a
  // static member, so the pointer outlives the temporary context.
  EXPECT_EQ(MessageData().getProperty(text("none")), MessageData::m_pachBlankPropertyValue);
}

TEST(MessageData, HandsOutTheRequestsObjectsAndFields) {
  SoapSerializer serializer;
  SoapDeSerializer deserializer;
  // Declared after the two objects it will point to, so it is destroyed before them.
  MessageData msg;
  // Starts as a non-null dummy, so the null check below passes only if the getter really writes
  // its result. It is not dereferenced.
  IWrapperSoapSerializer* pWrapperSz = reinterpret_cast<IWrapperSoapSerializer*>(&msg);
  msg.getSoapSerializer(&pWrapperSz);
  EXPECT_EQ(pWrapperSz, nullptr);  // null until set

  msg.setSerializer(&serializer);
  msg.setDeSerializer(&deserializer);
  IHandlerSoapSerializer* pHandlerSz = nullptr;
  IWrapperSoapDeSerializer* pWrapperDz = nullptr;
  IHandlerSoapDeSerializer* pHandlerDz = nullptr;
  msg.getSoapSerializer(&pWrapperSz);
  msg.getSoapSerializer(&pHandlerSz);
  msg.getSoapDeSerializer(&pWrapperDz);
  msg.getSoapDeSerializer(&pHandlerDz);
  // The casts matter: each interface may sit at its own address inside the object, so every getter
  // must return the pointer converted to its own interface type.
  EXPECT_EQ(pWrapperSz, static_cast<IWrapperSoapSerializer*>(&serializer));
  EXPECT_EQ(pHandlerSz, static_cast<IHandlerSoapSerializer*>(&serializer));
  EXPECT_EQ(pWrapperDz, static_cast<IWrapperSoapDeSerializer*>(&deserializer));
  EXPECT_EQ(pHandlerDz, static_cast<IHandlerSoapDeSerializer*>(&deserializer));
  EXPECT_EQ(msg.getSoapDeserializer(), static_cast<IWrapperSoapDeSerializer*>(&deserializer));

  EXPECT_STREQ(msg.getOperationName(), "");
  msg.setOperationName("add");
  EXPECT_STREQ(msg.getOperationName(), "add");
  EXPECT_EQ(msg.getUserName(), "");
  std::string sUser = "alice";
  msg.setUserName(sUser);
  // Changing the source string afterwards shows that the context holds its own copy of the name.
  sUser = "bob";
  EXPECT_EQ(msg.getUserName(), "alice");
  EXPECT_EQ(msg.getService(), nullptr);
  // Any distinct address will do here, as the test only compares the pointer and does not use it
  // as a service.
  const WSDDService* pService = reinterpret_cast<const WSDDService*>(&sUser);
  msg.setService(pService);
  EXPECT_EQ(msg.getService(), pService);
  EXPECT_FALSE(msg.isPastPivot());
  msg.setPastPivotState(true);
  EXPECT_TRUE(msg.isPastPivot());
}

TEST(MessageData, EveryContextHandsOutTheSameAdminUtils) {
  MessageData first;
  MessageData second;
  IAdminUtils* pFirst = nullptr;
  IAdminUtils* pSecond = nullptr;
  first.getAdminUtils(&pFirst);
  second.getAdminUtils(&pSecond);
  // Stops the test on null, because pFirst is dereferenced at the end.
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst, pSecond);
  EXPECT_EQ(pFirst, static_cast<IAdminUtils*>(&MessageData::m_AdminUtil));
  // Without a deployment there is nothing to update.
  EXPECT_EQ(pFirst->updateWSDD(text("<deployment/>")), -1);
}

}  // namespace
