// Once its buffers have grown, the formatter allocates nothing per element.
// The global allocation functions are replaced to count heap allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ValueTestSupport.h"
#include "values/BasicTypeSerializer.h"

#include "CountingNew.h"

namespace {

TEST(BasicTypeSerializerAllocations, NoneOnceBuffersHaveGrown) {
  const int i = 123456;
  const double d = 3.141592653589793;
  const char* pcPlain = "a short plain string";
  const char* pcSpecial = "a < b && \"c\" > 'd'";
  const struct tm t = makeTm(2004, 2, 29, 10, 20, 30);
  const long lDuration = 3661;
  const struct {
    const char* label;
    const void* value;
    XSDTYPETag type;
  } kCases[] = {
      {"int", &i, XSDT_INT},
      {"double", &d, XSDT_DOUBLE},
      {"string", &pcPlain, XSDT_STRING},
      {"escaped string", &pcSpecial, XSDT_STRING},
      {"dateTime", &t, XSDT_DATETIME},
      {"duration", &lDuration, XSDT_DURATION},
  };
  BasicTypeSerializer formatter;
  // The counter sees the first growth of a fresh formatter's buffers.
  const long start = tesk_counting::allocations();
  formatter.serializeAsElement("value", &i, XSDT_INT);
  ASSERT_GT(tesk_counting::allocations(), start);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    formatter.serializeAsElement("value", c.value, c.type);  // the buffers grow
    const long before = tesk_counting::allocations();
    for (int n = 0; n < 100; ++n) {
      ASSERT_NE(formatter.serializeAsElement("value", c.value, c.type), nullptr);
      ASSERT_NE(formatter.serializeAsAttribute("value", "ns1", c.value, c.type), nullptr);
    }
    EXPECT_EQ(tesk_counting::allocations() - before, 0);
  }
}

}  // namespace
