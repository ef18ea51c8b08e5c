// File: InlineText.h
// A text kept in the object itself while it is shorter than N bytes, and in
// a std::string beyond: names that a request copies (service, operation)
// cost no heap block in the usual case. Always terminated; never null.
#ifndef TESK_COMMON_INLINETEXT_H
#define TESK_COMMON_INLINETEXT_H

#include <cstddef>
#include <cstring>
#include <string>

namespace tesk {

template <size_t N>
class InlineText {
  static_assert(N >= 2, "room for one character and the terminator");

 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  InlineText() { m_ac[0] = '\0'; }
  InlineText(const InlineText&) = delete;
  InlineText& operator=(const InlineText&) = delete;

  // Copies the text (null: the empty text).
  void assign(const char* pc) {
    const size_t n = pc != nullptr ? std::strlen(pc) : 0;
    if (n < N) {
      if (n > 0) std::memmove(m_ac, pc, n);
      m_ac[n] = '\0';
      m_n = n;
      m_sLong.clear();
      m_bLong = false;
    } else {
      m_sLong.assign(pc, n);
      m_n = n;
      m_bLong = true;
    }
  }
  const char* c_str() const { return m_bLong ? m_sLong.c_str() : m_ac; }
  size_t size() const { return m_n; }
  bool empty() const { return m_n == 0; }
  // The position of the first c, or npos.
  size_t find(char c) const {
    const void* p = std::memchr(c_str(), c, m_n);
    return p == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(p) - c_str());
  }
  // Drops the first character; nothing when empty.
  void dropFirst() {
    if (m_n == 0) return;
    if (m_bLong) {
      m_sLong.erase(0, 1);
    } else {
      std::memmove(m_ac, m_ac + 1, m_n);  // the terminator moves along
    }
    --m_n;
  }
  // Drops the last character; nothing when empty.
  void dropLast() {
    if (m_n == 0) return;
    if (m_bLong) {
      m_sLong.pop_back();
    } else {
      m_ac[m_n - 1] = '\0';
    }
    --m_n;
  }

 private:
  char m_ac[N];
  size_t m_n = 0;
  bool m_bLong = false;
  std::string m_sLong;  // the text when it has N bytes or more
};

}  // namespace tesk

#endif
