// File: HTTPReply.cpp
#include "HTTPReply.h"

#include <cstring>

#include "TeskError.h"
#include "TeskIOStream.h"

namespace {

// Folds only ASCII letters, so the result does not depend on the locale. The last test demands
// that both strings end together: "Content" does not match "Content-Length".
bool equalsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Bytes still buffered from the old connection are dropped too; were they kept, they would be read
// as the start of the next reply.
void HTTPReply::reset() {
  m_iPos = m_iEnd = 0;
  m_sLine.clear();
  m_iLineRaw = 0;
  m_iBudget = 0;
  m_bHeadRead = false;
  m_iStatus = -1;
  m_Headers.clear();
  m_eFraming = Framing::None;
  m_eChunk = ChunkState::Size;
  m_iLeft = 0;
  m_iRead = 0;
  m_bDone = false;
}

int HTTPReply::fail(int iCode, std::string sText) {
  m_rError.set(iCode, std::move(sText));
  return -1;
}

int HTTPReply::fill(ByteSource& rSource) {
  // readLine takes all buffered bytes before it calls here, so each refill has the whole of
  // m_Buffer to use. With no room left, the read could answer 0 and look like a close.
  if (m_iPos == m_iEnd) m_iPos = m_iEnd = 0;
  const int r = rSource.read(m_Buffer + m_iEnd, static_cast<int>(sizeof m_Buffer) - m_iEnd);
  if (r > 0) m_iEnd += r;
  return r;
}

// Appends buffered bytes to m_sLine up to and including a LF; reads more only
// when bMayWait. A complete line loses its LF and a CR before it.
HTTPReply::Line HTTPReply::readLine(ByteSource& rSource, size_t iMax, bool bMayWait, int iTooLongCode,
                                    const char* pcTooLong) {
  for (;;) {
    if (m_iPos < m_iEnd) {
      const char* pcFrom = m_Buffer + m_iPos;
      const size_t iAvail = static_cast<size_t>(m_iEnd - m_iPos);
      const char* pcLF = static_cast<const char*>(std::memchr(pcFrom, '\n', iAvail));
      const size_t iTake = pcLF != nullptr ? static_cast<size_t>(pcLF - pcFrom) + 1 : iAvail;
      if (m_sLine.size() + iTake > iMax) {
        fail(iTooLongCode, pcTooLong);
        return Line::Failed;
      }
      m_sLine.append(pcFrom, iTake);
      m_iPos += static_cast<int>(iTake);
      if (pcLF != nullptr) {
        m_iLineRaw = m_sLine.size();
        m_sLine.pop_back();
        if (!m_sLine.empty() && m_sLine.back() == '\r') m_sLine.pop_back();
        return Line::Got;
      }
    }
    if (!bMayWait) return Line::Pending;
    const int r = fill(rSource);
    if (r == 0) return Line::Closed;
    if (r < 0) return Line::Failed;
  }
}

HTTPReply::Line HTTPReply::readHeadLine(ByteSource& rSource) {
  const Line e = readLine(rSource, m_iBudget, true, SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR,
                          "the reply head is larger than 65536 bytes");
  if (e == Line::Got) m_iBudget -= m_iLineRaw;
  if (e == Line::Closed) {
    fail(SERVER_TRANSPORT_RECEIVE_FAILED, m_bHeadRead || !m_sLine.empty() || m_iBudget < kMaxHead
                                              ? "the server closed the connection in the middle of the reply head"
                                              : "the server closed the connection without replying");
  }
  return e;
}

// "HTTP/1.x NNN reason": sets m_iStatus.
int HTTPReply::parseStatusLine() {
  const std::string& s = m_sLine;
  const bool bShape = s.size() >= 12 && s.compare(0, 7, "HTTP/1.") == 0 && s[7] >= '0' && s[7] <= '9' && s[8] == ' ' &&
                      s[9] >= '1' && s[9] <= '5' && s[10] >= '0' && s[10] <= '9' && s[11] >= '0' && s[11] <= '9' &&
                      (s.size() == 12 || s[12] == ' ');
  if (!bShape) {
    return fail(SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE,
                "the server's answer does not begin with an HTTP/1.x status line");
  }
  m_iStatus = (s[9] - '0') * 100 + (s[10] - '0') * 10 + (s[11] - '0');
  return 0;
}

// "Name: value", or a continuation of the previous header's value.
int HTTPReply::parseHeaderLine() {
  const std::string& s = m_sLine;
  if (s.find('\0') != std::string::npos) {
    return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, "a reply header holds a NUL byte");
  }
  // readHead stops at an empty line before it calls here, so s[0] is a real character. A folded
  // line joins the value with one space: "a" followed by "  b" gives "a b".
  if (s[0] == ' ' || s[0] == '\t') {
    if (m_Headers.empty()) {
      return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, "the reply head begins with a folded line");
    }
    std::string& rValue = m_Headers.back().second;
    const std::string sMore = trimmed(s);
    if (!rValue.empty() && !sMore.empty()) rValue += ' ';
    rValue += sMore;
    return 0;
  }
  const size_t iColon = s.find(':');
  bool bOk = iColon != std::string::npos && iColon > 0;
  for (size_t i = 0; bOk && i < iColon; ++i) bOk = isTokenChar(s[i]);
  if (!bOk) return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, "malformed reply header line");
  m_Headers.emplace_back(s.substr(0, iColon), trimmed(s.substr(iColon + 1)));
  return 0;
}

int HTTPReply::chooseFraming() {
  m_iRead = 0;
  m_bDone = false;
  if (m_iStatus == 204 || m_iStatus == 304) {
    m_eFraming = Framing::None;
    m_bDone = true;
    return 0;
  }
  const char* pcTE = nullptr;
  const char* pcLength = nullptr;
  for (const auto& h : m_Headers) {
    if (equalsNoCase(h.first, "Transfer-Encoding")) {
      if (pcTE != nullptr) {
        return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, "repeated Transfer-Encoding header");
      }
      pcTE = h.second.c_str();
    } else if (equalsNoCase(h.first, "Content-Length")) {
      if (pcLength != nullptr && h.second != pcLength) {
        return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, "conflicting Content-Length headers");
      }
      pcLength = h.second.c_str();
    }
  }
  if (pcTE != nullptr) {
    // A Transfer-Encoding overrides a Content-Length; only chunked is understood.
    if (!equalsNoCase(pcTE, "chunked")) {
      return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, std::string("unsupported Transfer-Encoding: ") + pcTE);
    }
    m_eFraming = Framing::Chunked;
    m_eChunk = ChunkState::Size;
    return 0;
  }
  if (pcLength != nullptr) {
    const size_t iDigits = std::strlen(pcLength);
    bool bOk = iDigits > 0 && iDigits <= 18;
    unsigned long long iLength = 0;
    for (size_t i = 0; bOk && i < iDigits; ++i) {
      bOk = pcLength[i] >= '0' && pcLength[i] <= '9';
      iLength = iLength * 10 + static_cast<unsigned>(pcLength[i] - '0');
    }
    if (!bOk) {
      return fail(SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR, std::string("bad Content-Length: ") + pcLength);
    }
    m_eFraming = Framing::Length;
    m_iLeft = iLength;
    m_bDone = iLength == 0;
    return 0;
  }
  m_eFraming = Framing::UntilClose;
  return 0;
}

int HTTPReply::readHead(ByteSource& rSource) {
  if (m_rError.failed()) return -1;
  // Set once for all rounds: interim heads draw on the same budget, so a server cannot hold the
  // client here with an endless row of them.
  m_iBudget = kMaxHead;
  for (;;) {  // one round per reply head; interim (1xx) heads are skipped
    Line e;
    do {  // empty lines before a status line are tolerated
      m_sLine.clear();
      e = readHeadLine(rSource);
    } while (e == Line::Got && m_sLine.empty());
    if (e != Line::Got) return -1;
    if (parseStatusLine() != 0) return -1;
    m_Headers.clear();
    for (;;) {
      m_sLine.clear();
      if (readHeadLine(rSource) != Line::Got) return -1;
      if (m_sLine.empty()) break;
      if (parseHeaderLine() != 0) return -1;
    }
    m_bHeadRead = true;
    if (m_iStatus >= 200) break;
    if (m_iStatus == 101) {
      return fail(SERVER_TRANSPORT_UNKNOWN_HTTP_RESPONSE, "the server switched protocols");
    }
  }
  m_sLine.clear();
  // Body bytes that arrived along with the head stay in m_Buffer, where takeData looks first.
  return chooseFraming();
}

const char* HTTPReply::header(const char* pcName) const {
  if (pcName == nullptr) return nullptr;
  for (const auto& h : m_Headers) {
    if (equalsNoCase(h.first, pcName)) return h.second.c_str();
  }
  return nullptr;
}

// Body bytes into pDest, at most iRoom and iLimit: buffered ones first, else
// straight from the source when bMayWait. Answers the count, 0 when nothing is
// at hand and waiting is not allowed, -1 when the peer closed, -2 on failure.
int HTTPReply::takeData(ByteSource& rSource, char* pDest, int iRoom, unsigned long long iLimit, bool bMayWait) {
  const int iWant = iLimit < static_cast<unsigned long long>(iRoom) ? static_cast<int>(iLimit) : iRoom;
  if (m_iPos < m_iEnd) {
    const int n = m_iEnd - m_iPos < iWant ? m_iEnd - m_iPos : iWant;
    std::memcpy(pDest, m_Buffer + m_iPos, static_cast<size_t>(n));
    m_iPos += n;
    return n;
  }
  if (!bMayWait) return 0;
  const int r = rSource.read(pDest, iWant);
  if (r > 0) return r;
  return r == 0 ? -1 : -2;
}

int HTTPReply::readBody(ByteSource& rSource, char* pBuffer, int* pLength) {
  if (pLength == nullptr) return STREAM_FAILED;
  const int iRoom = *pLength;
  *pLength = 0;
  if (m_rError.failed()) return STREAM_FAILED;
  if (!m_bHeadRead) {
    fail(SERVER_TRANSPORT_INVALID_SOCKET, "no reply has been received");
    return STREAM_FAILED;
  }
  if (pBuffer == nullptr || iRoom <= 0) {
    fail(SERVER_TRANSPORT_INPUT_STREAMING_ERROR, "no room to read the reply into");
    return STREAM_FAILED;
  }
  static const char kTruncated[] = "the server closed the connection before the end of the reply";

  int n = 0;
  // A fault found after some bytes are in the buffer is recorded now and
  // answered on the next call, so that those bytes are still delivered.
  auto broken = [&]() {
    *pLength = n;
    return n > 0 ? STREAM_HAS_DATA : STREAM_FAILED;
  };
  while (!m_bDone && n < iRoom) {
    // Once something can be delivered, only what is already buffered is used.
    const bool bMayWait = n == 0;
    int r = 0;
    if (m_eFraming == Framing::Length || m_eFraming == Framing::UntilClose || m_eChunk == ChunkState::Data) {
      const unsigned long long iLimit = m_eFraming == Framing::UntilClose ? ~0ULL : m_iLeft;
      r = takeData(rSource, pBuffer + n, iRoom - n, iLimit, bMayWait);
      if (r == 0) break;
      if (r == -2) return broken();
      if (r == -1) {
        if (m_eFraming == Framing::UntilClose) {
          m_bDone = true;
          break;
        }
        fail(SERVER_TRANSPORT_INPUT_STREAMING_ERROR, kTruncated);
        return broken();
      }
      n += r;
      m_iRead += static_cast<unsigned long long>(r);
      if (m_eFraming == Framing::UntilClose) continue;
      m_iLeft -= static_cast<unsigned long long>(r);
      if (m_iLeft == 0) {
        if (m_eFraming == Framing::Length)
          m_bDone = true;
        else
          m_eChunk = ChunkState::DataEnd;
      }
      continue;
    }
    if (m_eFraming == Framing::None) {
      m_bDone = true;
      break;
    }

    // Chunked framing lines.
    Line e;
    if (m_eChunk == ChunkState::Size) {
      e = readLine(rSource, kMaxChunkLine, bMayWait, SERVER_TRANSPORT_UNEXPECTED_STRING,
                   "a chunk size line is too long");
    } else if (m_eChunk == ChunkState::DataEnd) {
      e = readLine(rSource, 2, bMayWait, SERVER_TRANSPORT_UNEXPECTED_STRING, "chunk data is not followed by CRLF");
    } else {
      e = readLine(rSource, m_iBudget, bMayWait, SERVER_TRANSPORT_HTTP_TRANSPORT_ERROR,
                   "the chunk trailers are larger than 65536 bytes");
    }
    if (e == Line::Pending) break;
    if (e == Line::Failed) return broken();
    if (e == Line::Closed) {
      // The body is complete once the last chunk has come; a missing end of the
      // trailers is forgiven.
      if (m_eChunk == ChunkState::Trailer) {
        m_bDone = true;
        break;
      }
      fail(SERVER_TRANSPORT_INPUT_STREAMING_ERROR, kTruncated);
      return broken();
    }
    if (m_eChunk == ChunkState::Size) {
      std::string sSize = m_sLine.substr(0, m_sLine.find(';'));
      sSize = trimmed(sSize);
      bool bOk = !sSize.empty() && sSize.size() <= 15;
      unsigned long long iSize = 0;
      for (size_t i = 0; bOk && i < sSize.size(); ++i) {
        const char c = sSize[i];
        int iDigit;
        if (c >= '0' && c <= '9')
          iDigit = c - '0';
        else if (c >= 'a' && c <= 'f')
          iDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
          iDigit = c - 'A' + 10;
        else
          bOk = false, iDigit = 0;
        iSize = iSize * 16 + static_cast<unsigned>(iDigit);
      }
      if (!bOk) {
        fail(SERVER_TRANSPORT_UNEXPECTED_STRING, "bad chunk size line");
        return broken();
      }
      if (iSize == 0) {
        m_eChunk = ChunkState::Trailer;
        m_iBudget = kMaxHead;
      } else {
        m_eChunk = ChunkState::Data;
        m_iLeft = iSize;
      }
    } else if (m_eChunk == ChunkState::DataEnd) {
      if (!m_sLine.empty()) {
        fail(SERVER_TRANSPORT_UNEXPECTED_STRING, "chunk data is not followed by CRLF");
        return broken();
      }
      m_eChunk = ChunkState::Size;
    } else {
      m_iBudget -= m_iLineRaw;
      if (m_sLine.empty()) m_bDone = true;
    }
    m_sLine.clear();
  }
  *pLength = n;
  return m_bDone ? STREAM_AT_END : STREAM_HAS_DATA;
}
