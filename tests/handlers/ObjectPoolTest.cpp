// File: ObjectPoolTest.cpp
// The serializer and deserializer pools: order of reuse, when each object is
// reset, and what a failed reset does. The pooled objects are the real
// serializer and deserializer with a reset that can be made to fail.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "HandlerTestSupport.h"
#include "handlers/DeserializerPool.h"
#include "handlers/SerializerPool.h"
#include "soap/SoapDeSerializer.h"
#include "soap/SoapSerializer.h"

namespace {

using hdltest::HandlerEnvironment;

// What the pooled objects of one test did.
struct Counts {
  int resets = 0;
  int deleted = 0;
  bool failResets = false;
};
Counts g_Counts;

class CountingSerializer : public SoapSerializer {
 public:
  ~CountingSerializer() override { ++g_Counts.deleted; }
  int init() override {
    ++g_Counts.resets;
    return g_Counts.failResets ? -1 : SoapSerializer::init();
  }
};

class CountingDeSerializer : public SoapDeSerializer {
 public:
  ~CountingDeSerializer() override { ++g_Counts.deleted; }
  int init() override {
    ++g_Counts.resets;
    return g_Counts.failResets ? -1 : SoapDeSerializer::init();
  }
};

IWrapperSoapSerializer* makeSerializer() { return new CountingSerializer(); }
IWrapperSoapDeSerializer* makeDeSerializer() { return new CountingDeSerializer(); }

class ObjectPools : public ::testing::Test {
 protected:
  void SetUp() override { g_Counts = Counts(); }
};

TEST_F(ObjectPools, SerializersAreResetWhenTakenAndReusedInOrder) {
  SerializerPool pool(makeSerializer);
  IWrapperSoapSerializer* pA = nullptr;
  IWrapperSoapSerializer* pB = nullptr;
  ASSERT_EQ(pool.getInstance(&pA), 0);
  ASSERT_EQ(pool.getInstance(&pB), 0);
  EXPECT_EQ(g_Counts.resets, 2);  // a new one is reset too
  EXPECT_NE(pA, pB);
  EXPECT_EQ(pool.putInstance(pB), 0);
  EXPECT_EQ(pool.putInstance(pA), 0);
  EXPECT_EQ(g_Counts.resets, 2);  // giving back resets nothing

  IWrapperSoapSerializer* pFirst = nullptr;
  ASSERT_EQ(pool.getInstance(&pFirst), 0);
  EXPECT_EQ(pFirst, pB);
  EXPECT_EQ(g_Counts.resets, 3);

  // A failed reset deletes the object.
  g_Counts.failResets = true;
  const long lMark = HandlerEnvironment::traceMark();
  IWrapperSoapSerializer* pFailed = reinterpret_cast<IWrapperSoapSerializer*>(&pFailed);
  EXPECT_EQ(pool.getInstance(&pFailed), -1);
  EXPECT_EQ(pFailed, nullptr);
  EXPECT_EQ(g_Counts.deleted, 1);
  EXPECT_TRUE(HandlerEnvironment::traced(lMark, "Serializer pool could not be initialized", "CRITICAL"));
  g_Counts.failResets = false;
  EXPECT_EQ(pool.putInstance(pFirst), 0);
  EXPECT_TRUE(hdltest::lockIsFree(pool));
}

TEST_F(ObjectPools, DeserializersAreResetWhenGivenBack) {
  {
    DeserializerPool pool(makeDeSerializer);
    IWrapperSoapDeSerializer* pA = nullptr;
    IWrapperSoapDeSerializer* pB = nullptr;
    ASSERT_EQ(pool.getInstance(&pA), 0);
    ASSERT_EQ(pool.getInstance(&pB), 0);
    EXPECT_EQ(g_Counts.resets, 2);
    EXPECT_EQ(pool.putInstance(pB), 0);
    EXPECT_EQ(pool.putInstance(pA), 0);
    EXPECT_EQ(g_Counts.resets, 4);

    // An idle one is handed out as it is, in the order returned.
    IWrapperSoapDeSerializer* pFirst = nullptr;
    ASSERT_EQ(pool.getInstance(&pFirst), 0);
    EXPECT_EQ(pFirst, pB);
    EXPECT_EQ(g_Counts.resets, 4);

    // A reset that fails on return deletes it instead of keeping it.
    g_Counts.failResets = true;
    EXPECT_EQ(pool.putInstance(pFirst), -1);
    EXPECT_EQ(g_Counts.deleted, 1);

    // A new one that cannot be reset: deleted, traced, -1.
    IWrapperSoapDeSerializer* pSecond = nullptr;
    ASSERT_EQ(pool.getInstance(&pSecond), 0);
    EXPECT_EQ(pSecond, pA);
    const long lMark = HandlerEnvironment::traceMark();
    IWrapperSoapDeSerializer* pFailed = reinterpret_cast<IWrapperSoapDeSerializer*>(&pFailed);
    EXPECT_EQ(pool.getInstance(&pFailed), -1);
    EXPECT_EQ(pFailed, nullptr);
    EXPECT_EQ(g_Counts.deleted, 2);
    EXPECT_TRUE(HandlerEnvironment::traced(lMark, "Deserializer could not be initialized", "CRITICAL"));

    g_Counts.failResets = false;
    EXPECT_EQ(pool.putInstance(pSecond), 0);
    IWrapperSoapDeSerializer* pThird = nullptr;
    ASSERT_EQ(pool.getInstance(&pThird), 0);
    EXPECT_EQ(pThird, pA);
    EXPECT_EQ(pool.putInstance(pThird), 0);
  }
  // Destruction deletes the idle one.
  EXPECT_EQ(g_Counts.deleted, 3);
}

// Without a maker of their own the pools make the real objects.
TEST(ObjectPoolsDefault, MakeTheRealSerializerAndDeserializer) {
  SerializerPool serializers;
  DeserializerPool deserializers;
  IWrapperSoapSerializer* pSerializer = nullptr;
  IWrapperSoapDeSerializer* pDeSerializer = nullptr;
  ASSERT_EQ(serializers.getInstance(&pSerializer), 0);
  ASSERT_EQ(deserializers.getInstance(&pDeSerializer), 0);
  EXPECT_NE(dynamic_cast<SoapSerializer*>(pSerializer), nullptr);
  EXPECT_NE(dynamic_cast<SoapDeSerializer*>(pDeSerializer), nullptr);
  EXPECT_EQ(serializers.putInstance(pSerializer), 0);
  EXPECT_EQ(deserializers.putInstance(pDeSerializer), 0);
}

}  // namespace
