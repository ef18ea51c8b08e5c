// File: http_reply_fuzz.cpp
// The first two input bytes choose how the reply is cut: the pieces the source
// hands out and the room of each body read; the rest is the server's reply.
// The reply is read twice, once cut that way and once whole. Asserted: readHead
// answers 0 or -1, every failure carries a transport code (31 to 46),
// STREAM_HAS_DATA always brings bytes, the body never holds more bytes than
// the input, the calls after the end repeat the end, and both readings agree
// on status, body, last result and error code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HTTPReply.h"
#include "TeskError.h"
#include "TeskIOStream.h"

namespace {

class FuzzSource : public ByteSource {
 public:
  FuzzSource(const uint8_t* p, size_t n, size_t iPiece) : m_p(p), m_n(n), m_iPiece(iPiece) {}
  int read(char* pBuf, int iMax) override {
    if (iMax <= 0) std::abort();
    size_t n = m_n - m_iPos;
    if (n > static_cast<size_t>(iMax)) n = static_cast<size_t>(iMax);
    if (n > m_iPiece) n = m_iPiece;
    std::memcpy(pBuf, m_p + m_iPos, n);
    m_iPos += n;
    return static_cast<int>(n);
  }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_iPos = 0;
  size_t m_iPiece;
};

struct Outcome {
  int iStatus;
  std::string sBody;
  int iLast;
  int iError;
};

void check(bool b) {
  if (!b) std::abort();
}

bool isTransportCode(int i) { return i >= SERVER_TRANSPORT_UNKNOWN && i <= SERVER_TRANSPORT_BUFFER_EMPTY; }

Outcome readReply(const uint8_t* p, size_t n, size_t iPiece, int iRoom) {
  TransportError error;
  HTTPReply reply(error);
  FuzzSource source(p, n, iPiece);
  Outcome o{-1, std::string(), STREAM_FAILED, -1};
  const int iHead = reply.readHead(source);
  check(iHead == 0 || iHead == -1);
  check((iHead == 0) == !error.failed());
  o.iStatus = reply.statusCode();
  if (iHead == 0) {
    check(o.iStatus >= 200 && o.iStatus <= 599);
    static char buf[70000];
    for (size_t iCalls = 0;; ++iCalls) {
      check(iCalls <= n + 1);  // every call but the last brings a byte
      int iLen = iRoom;
      o.iLast = reply.readBody(source, buf, &iLen);
      check(iLen >= 0 && iLen <= iRoom);
      o.sBody.append(buf, static_cast<size_t>(iLen));
      if (o.iLast == STREAM_HAS_DATA) {
        check(iLen > 0);
        continue;
      }
      check(o.iLast == STREAM_AT_END || (o.iLast == STREAM_FAILED && iLen == 0));
      break;
    }
    check(o.sBody.size() <= n);
    int iLen = iRoom;
    check(reply.readBody(source, buf, &iLen) == o.iLast && iLen == 0);
  }
  check(error.failed() ? isTransportCode(error.iCode) && !error.sText.empty() : error.iCode == -1);
  check(error.failed() == (iHead != 0 || o.iLast == STREAM_FAILED));
  o.iError = error.iCode;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t iPiece = 1 + data[0] % 32;
  const int iRoom = data[1] % 8 == 0 ? 65536 : 1 + data[1] % 16;
  const Outcome cut = readReply(data + 2, size - 2, iPiece, iRoom);
  const Outcome whole = readReply(data + 2, size - 2, size, 65536);
  check(cut.iStatus == whole.iStatus && cut.sBody == whole.sBody && cut.iLast == whole.iLast &&
        cut.iError == whole.iError);
  return 0;
}
