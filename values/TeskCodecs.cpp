// File: TeskCodecs.cpp
// Base64 and hex between bytes and text (declared in include/TeskCodecs.h).
// The four tables are constant data; every function works on its arguments
// only and may run on many threads at once.
#include "TeskCodecs.h"

#include <climits>

#include "values/CodecTables.h"

namespace {

inline int nonNegative(int iLength) { return iLength < 0 ? 0 : iLength; }

// The number of leading characters of pcText that are Base64 digits.
inline long long base64DigitCount(const char* pcText) {
  if (pcText == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pcText);
  while (pr2six[*p] < 64) ++p;
  return p - reinterpret_cast<const unsigned char*>(pcText);
}

}  // namespace

const char basis_64[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 64 marks every byte that is no Base64 digit, the "=" fill and the
// terminating zero included.
#define X 64
const unsigned char pr2six[256] = {
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,   // 0x00
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,   // 0x10
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  62, X,  X,  X,  63,  // 0x20 + /
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, X,  X,  X,  X,  X,  X,   // 0x30 0-9
    X,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  // 0x40 A-O
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, X,  X,  X,  X,  X,   // 0x50 P-Z
    X,  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,  // 0x60 a-o
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, X,  X,  X,  X,  X,   // 0x70 p-z
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,   // 0x80
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X, X, X, X, X, X, X, X, X, X, X, X,
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X, X, X, X, X, X, X, X, X, X, X, X,
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X, X, X, X, X, X, X, X, X, X, X, X,
    X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X,  X, X, X, X, X, X, X, X, X, X, X, X,  // 0xf0
};
#undef X

const char s_NumToHexTable[17] = "0123456789ABCDEF";

// Only the hex digits have a value; every other character counts as 0.
const unsigned char s_HexToNumTable[128] = {
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
    0, 1,  2,  3,  4,  5,  6,  7, 8, 9, 0, 0, 0, 0, 0, 0,  // 0x30 0-9
    0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40 A-F
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
    0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60 a-f
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x70
};

int kel_base64_encode_len(int iLength) {
  const long long n = (static_cast<long long>(nonNegative(iLength)) + 2) / 3 * 4 + 1;
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

int kel_base64_encode_binary(char* pcOut, const unsigned char* pBytes, int iLength) {
  const int n = nonNegative(iLength);
  char* p = pcOut;
  int i = 0;
  for (; i + 2 < n; i += 3) {
    const unsigned b0 = pBytes[i], b1 = pBytes[i + 1], b2 = pBytes[i + 2];
    p[0] = basis_64[b0 >> 2];
    p[1] = basis_64[((b0 & 0x03) << 4) | (b1 >> 4)];
    p[2] = basis_64[((b1 & 0x0f) << 2) | (b2 >> 6)];
    p[3] = basis_64[b2 & 0x3f];
    p += 4;
  }
  if (i < n) {
    const unsigned b0 = pBytes[i];
    *p++ = basis_64[b0 >> 2];
    if (i + 1 == n) {
      *p++ = basis_64[(b0 & 0x03) << 4];
      *p++ = '=';
    } else {
      const unsigned b1 = pBytes[i + 1];
      *p++ = basis_64[((b0 & 0x03) << 4) | (b1 >> 4)];
      *p++ = basis_64[(b1 & 0x0f) << 2];
    }
    *p++ = '=';
  }
  *p++ = '\0';
  return static_cast<int>(p - pcOut);
}

int kel_base64_encode(char* pcOut, const char* pcBytes, int iLength) {
  return kel_base64_encode_binary(pcOut, reinterpret_cast<const unsigned char*>(pcBytes), iLength);
}

int kel_base64_decode_len(const char* pcText) {
  const long long n = base64DigitCount(pcText);
  const long long len = (n + 3) / 4 * 3 + 1;
  return len > INT_MAX ? INT_MAX : static_cast<int>(len);
}

int kel_base64_decode_binary(unsigned char* pOut, const char* pcText) {
  const long long n = base64DigitCount(pcText);
  if (n == 0) return 0;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(pcText);
  unsigned char* out = pOut;
  long long left = n;
  // Whole groups while more than four digits remain, then the last group of
  // one to four digits.
  while (left > 4) {
    *out++ = static_cast<unsigned char>(pr2six[in[0]] << 2 | pr2six[in[1]] >> 4);
    *out++ = static_cast<unsigned char>(pr2six[in[1]] << 4 | pr2six[in[2]] >> 2);
    *out++ = static_cast<unsigned char>(pr2six[in[2]] << 6 | pr2six[in[3]]);
    in += 4;
    left -= 4;
  }
  // A single last digit carries no whole byte.
  if (left > 1) *out++ = static_cast<unsigned char>(pr2six[in[0]] << 2 | pr2six[in[1]] >> 4);
  if (left > 2) *out++ = static_cast<unsigned char>(pr2six[in[1]] << 4 | pr2six[in[2]] >> 2);
  if (left > 3) *out++ = static_cast<unsigned char>(pr2six[in[2]] << 6 | pr2six[in[3]]);
  const long long written = out - pOut;
  return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

int kel_base64_decode(char* pcOut, const char* pcText) {
  const int n = kel_base64_decode_binary(reinterpret_cast<unsigned char*>(pcOut), pcText);
  pcOut[n] = '\0';
  return n;
}

int Hex_Encode(char* pcOut, const unsigned char* pBytes, int iLength) {
  const int n = nonNegative(iLength);
  for (int i = 0; i < n; ++i) {
    *pcOut++ = s_NumToHexTable[pBytes[i] >> 4];
    *pcOut++ = s_NumToHexTable[pBytes[i] & 0x0f];
  }
  return 0;
}

int Hex_Decode(unsigned char* pOut, const char* pcText) {
  if (pcText == nullptr) return 0;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(pcText);
  unsigned char* out = pOut;
  // Pairs until the terminating zero; a last unpaired digit is ignored.
  while (in[0] != '\0' && in[1] != '\0') {
    const unsigned hi = in[0] < 128 ? s_HexToNumTable[in[0]] : 0;
    const unsigned lo = in[1] < 128 ? s_HexToNumTable[in[1]] : 0;
    *out++ = static_cast<unsigned char>(hi << 4 | lo);
    in += 2;
  }
  return static_cast<int>(out - pOut);
}
