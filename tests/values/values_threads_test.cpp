// Times parsed and formatted on many threads at once.
#include "TeskTime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ValueTestSupport.h"
#include "values/BasicTypeSerializer.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

namespace {

// Eight threads each run 2000 rounds of formatting, name lookup and parsing against fixed expected
// texts, all under one zone. The zone and the two mapping tables are set up before the first
// thread starts, and the zone object outlives the join. Each round mixes zoneless, offset and
// duration texts, so state shared between conversions would show up as a wrong result.
constexpr char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";

// Requests parse and format times on many threads at once.
TEST(TeskTimeThreads, ParseAndFormatConcurrently) {
  ScopedTimeZone zone(kNewYork);
  TypeMapping::initialize();
  URIMapping::initialize();
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &failures] {
      TeskTime time;
      BasicTypeSerializer formatter;  // one per serializer, so one per request
      for (int n = 0; n < 2000; ++n) {
        const struct tm t = makeTm(2004, 2, 29, 10, 20, n % 60);
        const std::string sExpected =
            "<a xsi:type=\"xsd:dateTime\">2004-02-29T10:20:" + std::string(n % 60 < 10 ? "0" : "") +
            std::to_string(n % 60) + "Z</a>";
        if (formatter.serializeAsElement("a", &t, XSDT_DATETIME) != sExpected) ++failures[i];
        if (TypeMapping::map("dateTime") != XSDT_DATETIME) ++failures[i];
        if (URIMapping::map("http://www.w3.org/2001/XMLSchema") != URI_XSD) ++failures[i];
        const struct tm utc = TeskTime::deserialize("2004-07-15T10:20:30", XSDT_DATETIME);
        if (tmText(utc) != "2004-07-15 14:20:30") ++failures[i];
        if (std::string(time.serialize("t", utc, XSDT_DATETIME)) != "2004-07-15T14:20:30Z") ++failures[i];
        if (tmText(TeskTime::deserialize("2004-02-29+05:00", XSDT_DATE)) != "2004-02-28 19:00:00") ++failures[i];
        if (TeskTime::deserializeDuration("P1DT1S", XSDT_DURATION) != 86401) ++failures[i];
        if (tmText(TeskTime(static_cast<long>(n)).getDateTime()).compare(0, 10, "1970-01-01") != 0) ++failures[i];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
}

}  // namespace
