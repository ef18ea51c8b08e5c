// File: HTTPReply.h
// Reads one HTTP/1.x reply from a byte source: the status line and headers
// (interim 1xx replies skipped), then the body by Content-Length, chunked
// transfer coding or until the peer closes. Every read is bounded: the reply
// head (all interim heads included) and the chunk trailers by kMaxHead, a chunk
// size line by kMaxChunkLine, and the body is streamed through a fixed buffer.
#ifndef TESK_TRANSPORT_HTTPREPLY_H
#define TESK_TRANSPORT_HTTPREPLY_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The failure that ended a request: a TESK_EXCEPTION_CODE from the transport
// range and a readable account. The first failure recorded wins.
struct TransportError {
  int iCode = -1;  // -1: nothing failed
  std::string sText;

  bool failed() const { return iCode >= 0; }
  void set(int code, std::string text) {
    if (failed()) return;
    iCode = code;
    sText = std::move(text);
  }
  void clear() {
    iCode = -1;
    sText.clear();
  }
};

// Where reply bytes come from (a socket; memory in tests and fuzzing).
class ByteSource {
 public:
  // Reads up to iMax (> 0) bytes into pBuf, waiting for at least one. Answers
  // the count, 0 when the peer has closed, or -1 after recording the failure.
  virtual int read(char* pBuf, int iMax) = 0;

 protected:
  ~ByteSource() = default;
};

class HTTPReply {
 public:
  static constexpr size_t kMaxHead = 64 * 1024;
  static constexpr size_t kMaxChunkLine = 1024;

  // rError stays owned by the caller and outlives the reply.
  explicit HTTPReply(TransportError& rError) : m_rError(rError) {}
  HTTPReply(const HTTPReply&) = delete;
  HTTPReply& operator=(const HTTPReply&) = delete;

  // Forgets the previous reply, buffered bytes included.
  void reset();

  // Reads the status line and the headers. 0, or -1 with the failure recorded.
  int readHead(ByteSource& rSource);

  // Delivers body bytes with the contract of TeskIOStream::getBytes: *pLength
  // holds the capacity on entry and the count on return; STREAM_HAS_DATA comes
  // with at least one byte, STREAM_AT_END once the body is complete (possibly
  // with its last bytes), STREAM_FAILED with none. Waits only while it has
  // nothing to deliver.
  int readBody(ByteSource& rSource, char* pBuffer, int* pLength);

  int statusCode() const { return m_iStatus; }
  // Null when absent; see SOAPTransport::getResponseHeader.
  const char* header(const char* pcName) const;
  bool bodyDone() const { return m_bDone; }

 private:
  enum class Framing { None, Length, Chunked, UntilClose };
  enum class ChunkState { Size, Data, DataEnd, Trailer };
  enum class Line { Got, Pending, Closed, Failed };

  int fail(int iCode, std::string sText);
  int fill(ByteSource& rSource);
  Line readLine(ByteSource& rSource, size_t iMax, bool bMayWait, int iTooLongCode, const char* pcTooLong);
  Line readHeadLine(ByteSource& rSource);
  int takeData(ByteSource& rSource, char* pDest, int iRoom, unsigned long long iLimit, bool bMayWait);
  int parseStatusLine();
  int parseHeaderLine();
  int chooseFraming();

  TransportError& m_rError;  // not owned: the transport's
  char m_Buffer[16 * 1024];
  int m_iPos = 0;         // next unread byte of m_Buffer
  int m_iEnd = 0;         // end of the bytes read into m_Buffer
  std::string m_sLine;    // the line being assembled, without its CR LF once complete
  size_t m_iLineRaw = 0;  // bytes the complete line took from the stream
  size_t m_iBudget = 0;   // bytes the head (or the trailers) may still take
  bool m_bHeadRead = false;
  int m_iStatus = -1;
  std::vector<std::pair<std::string, std::string>> m_Headers;
  Framing m_eFraming = Framing::None;
  ChunkState m_eChunk = ChunkState::Size;
  unsigned long long m_iLeft = 0;  // body (Length) or chunk (Data) bytes still to come
  unsigned long long m_iRead = 0;  // body bytes delivered
  bool m_bDone = false;
};

#endif
