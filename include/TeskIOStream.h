/*
 * File: TeskIOStream.h
 * The byte stream through which the engine writes text and through which the
 * XML parser pulls its input. A host's SOAPTransport is one; the descriptor
 * reader's file and memory sources are others.
 */
#ifndef TESK_IOSTREAM_H
#define TESK_IOSTREAM_H

#include "TeskGDefine.h"

/* Results of getBytes (and of sendBytes, see SOAPTransport.h). */
typedef enum {
  STREAM_AT_END = 0,   /* no more data (getBytes); buffer consumed (sendBytes) */
  STREAM_HAS_DATA = 1, /* more data may follow (getBytes); buffer kept (sendBytes) */
  STREAM_FAILED = 2    /* failure */
} TESK_STREAM_STATUS;

#ifdef __cplusplus
// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API TeskIOStream {
 public:
  // Writes a NUL-terminated text. bufferId null: the text is constant or stays
  // valid for the call, and the result is not examined.
  virtual int sendBytes(const char* text, const void* bufferId) = 0;
  // *length holds the buffer's capacity on entry and the number of bytes
  // delivered on return. Answers STREAM_AT_END, STREAM_HAS_DATA or STREAM_FAILED.
  virtual int getBytes(char* buffer, int* length) = 0;
  virtual ~TeskIOStream() {}
};
#endif

#endif
