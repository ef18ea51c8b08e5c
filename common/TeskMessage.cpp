// File: TeskMessage.cpp
#include "common/TeskMessage.h"

#include "common/MessageTable.h"

// Looks a code up in the shared table, puts kUnknown in place of null and returns a copy.
TeskMessage::TeskMessage() {}

TeskMessage::~TeskMessage() {}

const std::string TeskMessage::getMessage(int iExceptionCode) {
  const char* pcText = tesk_messages::knownText(iExceptionCode);
  m_sMessage = pcText ? pcText : tesk_messages::kUnknown;
  return m_sMessage;
}
