// Base64 and hex codecs.
#include "TeskCodecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// kel_base64_encode_len counts the terminating zero and the encoder returns that same count, so
// the buffer fits exactly: three bytes give 5, four digits and the zero. The zero is popped so
// that callers compare digits only.
std::string encode64(const std::string& sBytes) {
  std::string sOut(kel_base64_encode_len(static_cast<int>(sBytes.size())), '?');
  const int n = kel_base64_encode(sOut.data(), sBytes.data(), static_cast<int>(sBytes.size()));
  EXPECT_EQ(n, static_cast<int>(sOut.size()));  // the zero counted
  EXPECT_EQ(sOut.back(), '\0');
  sOut.pop_back();
  return sOut;
}

// The length function gives an upper bound here, zero included, while the decoder returns the byte
// count without the zero. That is why n + 1, not n, is held against the bound.
std::string decode64(const char* pcText) {
  const int iRoom = kel_base64_decode_len(pcText);
  std::string sOut(iRoom, '?');
  const int n = kel_base64_decode(sOut.data(), pcText);
  EXPECT_LE(n + 1, iRoom);
  EXPECT_EQ(sOut[n], '\0');
  sOut.resize(n);
  return sOut;
}

TEST(Base64, KnownVectors) {
  struct Case {
    std::string plain;
    const char* encoded;
  };
  const Case kCases[] = {
      {"", ""},
      {std::string("\0", 1), "AA=="},  // a NUL byte is data, not a terminator
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},  // no fill at a multiple of three
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xff", "+/8="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(encode64(c.plain), c.encoded);
    EXPECT_EQ(decode64(c.encoded), c.plain);
  }
  // Three bytes make one group of four digits plus the zero. A count of zero or below still needs
  // room for the zero alone.
  EXPECT_EQ(kel_base64_encode_len(3), 5);
  EXPECT_EQ(kel_base64_encode_len(0), 1);
  EXPECT_EQ(kel_base64_encode_len(-4), 1);
  EXPECT_EQ(kel_base64_encode_len(2147483647), -1);  // beyond an int
}

TEST(Base64, DecodingStopsAtTheFirstNonDigit) {
  struct Case {
    const char* label;
    const char* text;
    std::string bytes;
    // The leading digits are rounded up to whole groups of four, at three bytes a group, plus one
    // for the zero. "Zm9vYg" has six digits, so two groups and a bound of 7, although only four
    // bytes come out.
    int bound;  // kel_base64_decode_len
  };
  const Case kCases[] = {
      {"four digits", "Zm9v", "foo", 4},
      {"line break after four", "Zm9v\nYmFy", "foo", 4},
      {"fill in the middle", "Zm9v=YmFy", "foo", 4},
      {"blank", "Zm9v YmFy", "foo", 4},
      {"no fill", "Zm9vYg", "foob", 7},
      {"single last digit", "Zm9vY", "foo", 7},
      {"single digit", "Z", "", 4},
      {"empty", "", "", 1},
      {"fill only", "====", "", 1},
      {"invalid first", "*Zm9v", "", 1},
      {"high byte", "Zm\xc3\xa9", "f", 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(kel_base64_decode_len(c.text), c.bound);
    EXPECT_EQ(decode64(c.text), c.bytes);
    unsigned char out[16];
    EXPECT_EQ(kel_base64_decode_binary(out, c.text), static_cast<int>(c.bytes.size()));
  }
  EXPECT_EQ(kel_base64_decode_len(nullptr), 1);
}

TEST(Hex, EncodeAndDecode) {
  const unsigned char kBytes[] = {15, 160};
  // Room for the four digits of two bytes and nothing more, hence the explicit length in the
  // comparison below.
  char text[4];
  EXPECT_EQ(Hex_Encode(text, kBytes, 2), 0);
  EXPECT_EQ(std::string(text, 4), "0FA0");

  struct Case {
    const char* label;
    const char* text;
    std::string bytes;
  };
  const Case kCases[] = {
      {"upper", "0FA0", "\x0f\xa0"},
      {"lower", "0fa0", "\x0f\xa0"},
      {"odd length", "0FA", "\x0f"},  // the last digit is ignored
      {"one digit", "F", ""},
      {"empty", "", ""},
      {"non-digits count as 0", "zF", "\x0f"},
      {"high bytes count as 0", "\xff\xff", std::string("\0", 1)},
      {"all digits", "0123456789abcdefABCDEF", "\x01\x23\x45\x67\x89\xab\xcd\xef\xab\xcd\xef"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    unsigned char out[32];
    const int n = Hex_Decode(out, c.text);
    // The string is built from the returned count, so a decoded NUL byte is compared like the
    // others.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
  }
  EXPECT_EQ(Hex_Decode(nullptr, nullptr), 0);
}

// Bytes -> text -> bytes for every length up to a few groups and a large one.
TEST(Codecs, RoundTrips) {
  // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
  std::mt19937 random(7);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  // 65536 leaves one byte over after groups of three and 65537 leaves two, so both kinds of fill
  // occur at large sizes.
  lengths.push_back(65536);
  lengths.push_back(65537);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    std::string sBytes(n, '\0');
    for (char& c : sBytes) c = static_cast<char>(random());
    const std::string sText = encode64(sBytes);
    EXPECT_EQ(sText.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(sText.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(decode64(sText.c_str()), sBytes);

    // One zero more than the 2 * n digits, so Hex_Decode finds an end to the text whether or not
    // the encoder writes one.
    std::string sHex(2 * n + 1, '\0');
    Hex_Encode(sHex.data(), reinterpret_cast<const unsigned char*>(sBytes.data()), static_cast<int>(n));
    // The extra byte keeps the vector from being empty when n is 0.
    std::vector<unsigned char> back(n + 1);
    ASSERT_EQ(Hex_Decode(back.data(), sHex.c_str()), static_cast<int>(n));
    EXPECT_EQ(std::memcmp(back.data(), sBytes.data(), n), 0);
  }
}

}  // namespace
