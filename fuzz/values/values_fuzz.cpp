// Arbitrary text through the value parsers (dates, times, durations, Base64,
// hex, the lexical forms of every basic type) and arbitrary strings and
// numbers through the formatter. Besides surviving, each step checks its
// contract: results 0 or -1, decoded lengths within their bounds, parsed
// times and durations written and read back to the same value, every value a
// lexical reader accepts written and read back to the same value, escaped
// text free of markup characters and of the blanks a parser would normalise,
// numbers read back exactly.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TeskCodecs.h"
#include "TeskTime.h"
#include "values/BasicTypeSerializer.h"
#include "values/LexicalForms.h"

#define FUZZ_ASSERT(cond)      \
  do {                         \
    if (!(cond)) std::abort(); \
  } while (0)

namespace {

bool sameTime(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

void checkTimes(const char* pcText) {
  const XSDTYPETag kTypes[] = {XSDT_DATETIME, XSDT_DATE, XSDT_TIME};
  for (XSDTYPETag type : kTypes) {
    TeskTime time;
    time.setType(type);
    const int result = time.setValue(pcText);
    FUZZ_ASSERT(result == 0 || result == -1);
    if (result != 0) continue;
    const struct tm t = time.getDateTime();
    // Written as UTC and read back: the same fields (within the years the
    // reader's integer fields can hold).
    if (t.tm_year > -1000000000 && t.tm_year < 1000000000) {
      const std::string sText = time.serialize("t", t, type);
      TeskTime again;
      again.setType(type);
      FUZZ_ASSERT(again.setValue(sText.c_str()) == 0);
      const struct tm back = again.getDateTime();
      if (type == XSDT_TIME) {
        FUZZ_ASSERT(back.tm_hour == t.tm_hour && back.tm_min == t.tm_min && back.tm_sec == t.tm_sec);
      } else if (type == XSDT_DATE) {
        FUZZ_ASSERT(back.tm_year == t.tm_year && back.tm_mon == t.tm_mon && back.tm_mday == t.tm_mday);
      } else {
        FUZZ_ASSERT(sameTime(back, t));
      }
    }
  }

  TeskTime duration;
  duration.setType(XSDT_DURATION);
  const int result = duration.setValue(pcText);
  FUZZ_ASSERT(result == 0 || result == -1);
  const double d = duration.getDuration();
  if (result == 0 && std::fabs(d) < 1e15) {
    const long seconds = static_cast<long>(d);
    FUZZ_ASSERT(TeskTime::deserializeDuration(pcText, XSDT_DURATION) == seconds);
    TeskTime writer;
    FUZZ_ASSERT(TeskTime::deserializeDuration(writer.serialize("d", seconds, XSDT_DURATION), XSDT_DURATION) == seconds);
  }
}

void checkCodecs(const char* pcText, std::size_t n) {
  const int iBound = kel_base64_decode_len(pcText);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(iBound));
  const int iDecoded = kel_base64_decode(reinterpret_cast<char*>(bytes.data()), pcText);
  FUZZ_ASSERT(iDecoded >= 0 && iDecoded + 1 <= iBound && bytes[iDecoded] == 0);
  // Re-encoding gives a text that decodes to the same bytes.
  std::vector<char> text(static_cast<std::size_t>(kel_base64_encode_len(iDecoded)));
  const int iEncoded = kel_base64_encode_binary(text.data(), bytes.data(), iDecoded);
  FUZZ_ASSERT(iEncoded == static_cast<int>(text.size()));
  std::vector<unsigned char> again(static_cast<std::size_t>(kel_base64_decode_len(text.data())));
  FUZZ_ASSERT(kel_base64_decode_binary(again.data(), text.data()) == iDecoded);
  FUZZ_ASSERT(std::memcmp(again.data(), bytes.data(), iDecoded) == 0);

  std::vector<unsigned char> hex(n / 2 + 1);
  FUZZ_ASSERT(Hex_Decode(hex.data(), pcText) == static_cast<int>(n / 2));
}

// Each lexical reader answers one of its three results; what it accepts is
// written by the formatter and read back to the same value.
void checkLexical(const char* pcText) {
  using namespace LexicalForms;
  char buf[BasicTypeSerializer::kNumberBufferSize + 1];
  long long ll = 0;
  const Result rSigned = toSigned(pcText, LLONG_MIN, LLONG_MAX, &ll);
  FUZZ_ASSERT(rSigned == kValid || rSigned == kMalformed || rSigned == kOutOfRange);
  {
    // The zero-terminated reader and the counted one agree.
    long long counted = 0;
    FUZZ_ASSERT(toSigned(std::string_view(pcText), LLONG_MIN, LLONG_MAX, &counted) == rSigned);
    FUZZ_ASSERT(rSigned != kValid || counted == ll);
  }
  if (rSigned == kValid) {
    long long back = 0;
    FUZZ_ASSERT(toSigned(std::to_string(ll), LLONG_MIN, LLONG_MAX, &back) == kValid && back == ll);
    int i = 0;  // a narrower type refuses only by range
    FUZZ_ASSERT(toSignedOf(pcText, &i) != kMalformed);
  }
  unsigned long long ull = 0;
  const Result rUnsigned = toUnsigned(pcText, ULLONG_MAX, &ull);
  {
    unsigned long long counted = 0;
    FUZZ_ASSERT(toUnsigned(std::string_view(pcText), ULLONG_MAX, &counted) == rUnsigned);
    FUZZ_ASSERT(rUnsigned != kValid || counted == ull);
  }
  if (rUnsigned == kValid) {
    unsigned long long back = 0;
    FUZZ_ASSERT(toUnsigned(std::to_string(ull), ULLONG_MAX, &back) == kValid && back == ull);
  }
  double d = 0;
  if (toDouble(pcText, &d) == kValid) {
    // The value is the C library's for the same (trimmed) text.
    const std::string_view s = trim(pcText);
    if (s != "INF" && s != "+INF" && s != "-INF" && s != "NaN") {
      const double lib = std::strtod(std::string(s).c_str(), nullptr);
      FUZZ_ASSERT(std::memcmp(&lib, &d, sizeof d) == 0);
    }
    buf[BasicTypeSerializer::formatDouble(buf, d)] = '\0';
    double back = 0;
    FUZZ_ASSERT(toDouble(buf, &back) == kValid);
    FUZZ_ASSERT(std::isnan(d) ? std::isnan(back) : back == d);
  }
  if (toDecimal(pcText, &d) == kValid) {
    // A decimal is written without exponent and reads back the same.
    buf[BasicTypeSerializer::formatDecimal(buf, d)] = '\0';
    FUZZ_ASSERT(std::strpbrk(buf, "eEIN") == nullptr);
    double back = 0;
    FUZZ_ASSERT(toDecimal(buf, &back) == kValid && back == d);
  }
  float f = 0;
  if (toFloat(pcText, &f) == kValid) {
    buf[BasicTypeSerializer::formatFloat(buf, f)] = '\0';
    float back = 0;
    FUZZ_ASSERT(toFloat(buf, &back) == kValid);
    FUZZ_ASSERT(std::isnan(f) ? std::isnan(back) : back == f);
  }
  int b = -1;
  if (toBoolean(pcText, &b) == kValid) FUZZ_ASSERT(b == 0 || b == 1);
  for (XSDTYPETag type : {XSDT_DATETIME, XSDT_DATE, XSDT_TIME}) {
    struct tm t;
    std::memset(&t, 0, sizeof t);
    const Result r = toTime(pcText, type, &t);
    // What the form check accepts, TeskTime reads too (or finds out of range).
    if (checkDateTime(pcText, type) == kValid) FUZZ_ASSERT(r == kValid || r == kOutOfRange);
    if (r == kValid) FUZZ_ASSERT(t.tm_mday >= 1 || type == XSDT_TIME);
  }
  if (checkHex(pcText) == kValid) FUZZ_ASSERT(std::string_view(trim(pcText)).size() % 2 == 0);
  std::string sCompact;
  if (compactBase64(pcText, &sCompact) == kValid && !sCompact.empty()) {
    FUZZ_ASSERT(sCompact.size() % 4 == 0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kel_base64_decode_len(sCompact.c_str())));
    const int iDecoded = kel_base64_decode_binary(bytes.data(), sCompact.c_str());
    FUZZ_ASSERT(static_cast<std::size_t>(iDecoded) ==
                sCompact.size() / 4 * 3 - (sCompact.size() - sCompact.find_last_not_of('=') - 1));
  }
}

void checkFormatter(const char* pcText, std::size_t n, const uint8_t* data, std::size_t size) {
  BasicTypeSerializer formatter;
  formatter.setStyle(STYLE_DOCUMENT);
  const char* pcElement = formatter.serializeAsElement("a", &pcText, XSDT_STRING);
  FUZZ_ASSERT(pcElement != nullptr);
  const std::size_t len = std::strlen(pcElement);
  FUZZ_ASSERT(len >= n + 7);
  // Only the tags' own markup characters remain.
  std::size_t iMarkup = 0;
  for (const char* p = pcElement; *p != '\0'; ++p) {
    if (*p == '<' || *p == '>') ++iMarkup;
    FUZZ_ASSERT(*p != '"' && *p != '\'' && *p != '\r');
  }
  FUZZ_ASSERT(iMarkup == 4);
  // An attribute value holds no blank but the space, which a parser keeps.
  const char* pcAttribute = formatter.serializeAsAttribute("a", nullptr, &pcText, XSDT_STRING);
  FUZZ_ASSERT(pcAttribute != nullptr);
  for (const char* p = pcAttribute + 4; p[1] != '\0'; ++p)
    FUZZ_ASSERT(*p != '"' && *p != '<' && *p != '\t' && *p != '\n' && *p != '\r');

  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    char buf[BasicTypeSerializer::kNumberBufferSize + 1];
    buf[BasicTypeSerializer::formatDouble(buf, d)] = '\0';
    const double back = std::strtod(buf, nullptr);
    FUZZ_ASSERT(std::isnan(d) ? std::isnan(back) : std::memcmp(&back, &d, sizeof d) == 0);
    float f;
    std::memcpy(&f, data, sizeof f);
    buf[BasicTypeSerializer::formatFloat(buf, f)] = '\0';
    const float fBack = static_cast<float>(std::strtod(buf, nullptr));
    FUZZ_ASSERT(std::isnan(f) ? std::isnan(fBack) : std::memcmp(&fBack, &f, sizeof f) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parsers read NUL-terminated texts: stop at the first NUL.
  const std::string sText(reinterpret_cast<const char*>(data), size);
  const char* pcText = sText.c_str();
  const std::size_t n = std::strlen(pcText);
  checkTimes(pcText);
  checkCodecs(pcText, n);
  checkLexical(pcText);
  checkFormatter(pcText, n, data, size);
  return 0;
}
