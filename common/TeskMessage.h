// File: TeskMessage.h
// The central table that turns an error code into the text the engine puts
// into the detail of a SOAP fault. Make one where it is needed; an instance
// keeps the text it produced last.
#ifndef TESK_COMMON_TESKMESSAGE_H
#define TESK_COMMON_TESKMESSAGE_H

#include <string>

class TeskMessage {
 public:
  TeskMessage();
  virtual ~TeskMessage();
  // The code's text; "Unknown Exception has occured" for every code without
  // a text of its own, negative and too large values included.
  const std::string getMessage(int iExceptionCode);

 private:
  std::string m_sMessage;
};

#endif
