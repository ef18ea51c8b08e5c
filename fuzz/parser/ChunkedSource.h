// File: ChunkedSource.h
// The fuzz input as a parser's stream sees it from the network: handed out
// in pieces whose sizes a seeded generator picks, now and then nothing at
// all while more is to come, so that every token is also cut at every place.
#ifndef TESK_FUZZ_PARSER_CHUNKEDSOURCE_H
#define TESK_FUZZ_PARSER_CHUNKEDSOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TeskIOStream.h"

namespace tesk_fuzz {

class ChunkedSource : public TeskIOStream {
 public:
  // One read in wholeOdds fills what the parser asks for; the others take
  // 1 to maxPiece bytes. salt tells the generators of two targets apart.
  ChunkedSource(const uint8_t* p, size_t n, uint32_t seed, uint32_t salt, uint32_t wholeOdds, uint32_t maxPiece)
      : m_p(p), m_n(n), m_state(seed * 2654435761u + salt), m_iWholeOdds(wholeOdds), m_iMaxPiece(maxPiece) {}
  int sendBytes(const char*, const void*) override { return 0; }
  int getBytes(char* buf, int* len) override {
    const uint32_t r = nextRandom();
    if (m_pos < m_n && r % 16 == 0) {  // nothing this time, more to come
      *len = 0;
      return STREAM_HAS_DATA;
    }
    size_t want = (r >> 8) % m_iWholeOdds == 0 ? static_cast<size_t>(*len) : 1 + (r >> 12) % m_iMaxPiece;
    size_t n = m_n - m_pos;
    if (n > want) n = want;
    if (n > static_cast<size_t>(*len)) n = static_cast<size_t>(*len);
    std::memcpy(buf, m_p + m_pos, n);
    m_pos += n;
    *len = static_cast<int>(n);
    return m_pos < m_n ? STREAM_HAS_DATA : STREAM_AT_END;
  }
  uint32_t nextRandom() {
    m_state = m_state * 1103515245u + 12345u;
    return m_state >> 1;
  }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_pos = 0;
  uint32_t m_state;
  uint32_t m_iWholeOdds;
  uint32_t m_iMaxPiece;
};

}  // namespace tesk_fuzz

#endif
