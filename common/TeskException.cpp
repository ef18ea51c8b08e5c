// File: TeskException.cpp
// The five exception families. Each knows the texts of its own codes and gives
// its default text for every other code, while still keeping the code as given.
#include "TeskException.h"

#include <cstdlib>

#include "common/MessageTable.h"

// Turns an error code, a standard exception or both into the text that what() returns. One small
// function per family decides which codes it owns and looks only those up in the central table;
// the macro then produces the same constructors and methods for all five families around that
// function. The code-based and exception-based constructors go through processException, which
// gets its parts from getMessage. As getMessage also overwrites m_sMessage, combined texts are
// gathered in a local string and stored last. The pointer from what() belongs to the exception
// object and ends with it.
TeskException::~TeskException() noexcept {}

namespace {

// Both ends are included. The callers rely on the numeric order of the codes, so a code inserted
// between two ends joins that family.
bool inRange(int iCode, int iFirst, int iLast) { return iCode >= iFirst && iCode <= iLast; }

// A code the family does not own is never looked up, so another family's text cannot appear:
// soapText(54) gives the Soap default although the table has a text for 54.
std::string familyText(bool bKnown, int iCode, const char* pcDefault) {
  const char* pcText = bKnown ? tesk_messages::knownText(iCode) : nullptr;
  // Covers a foreign code and an owned code without a text alike. pcDefault must not be null,
  // since a std::string cannot be built from a null pointer.
  return pcText ? pcText : pcDefault;
}

// The range begins at SOAP_VERSION_MISMATCH, which is 0, so zero is a real error here and not a
// sign of success.
std::string soapText(int iCode) {
  return familyText(inRange(iCode, SOAP_VERSION_MISMATCH, CLIENT_SOAP_CONTENT_NOT_SOAP), iCode,
                    "TeskSoapException:Unknown Soap Exception");
}

// This family's codes are not contiguous: SERVER_WSDD_NO_HANDLERS_CONFIGURED lies beyond the
// engine and configuration codes, and one wide range would claim those as well.
std::string wsddText(int iCode) {
  return familyText(inRange(iCode, CLIENT_WSDD_SERVICE_NOT_FOUND, CLIENT_WSDD_PARAMETER_TYPE_MISMATCH) ||
                        iCode == SERVER_WSDD_NO_HANDLERS_CONFIGURED,
                    iCode, "TeskWsddException:Unknown Wsdd Exception");
}

// The range starts after SERVER_ENGINE_UNKNOWN, so that code gets the default text, although
// raiseCode in the engine counts it as an engine code.
std::string engineText(int iCode) {
  return familyText(inRange(iCode, SERVER_ENGINE_COULD_NOT_LOAD_SRV, SERVER_ENGINE_WRONG_HANDLER_TYPE), iCode,
                    "TeskEngineException:Unknown Tesk Engine Exception");
}

std::string configText(int iCode) {
  return familyText(inRange(iCode, SERVER_CONFIG_TRANSPORT_NOT_CONFIGURED, SERVER_CONFIG_LIBRARY_PATH_EMPTY), iCode,
                    "TeskConfigException:Unknown Tesk Configuration Exception");
}

// Three single codes instead of a range, because codes without a text lie between them. The
// default equals TeskMessage's: genText(12) gives kUnknown although the table has a text for 12.
std::string genText(int iCode) {
  return familyText(iCode == SERVER_TEST_ERROR || iCode == TESKC_SERVICE_THROWN_EXCEPTION ||
                        iCode == TESKC_NODE_VALUE_MISMATCH_EXCEPTION,
                    iCode, tesk_messages::kUnknown);
}

}  // namespace

// Everything a family has in common; TEXT is its message table, DEFAULT the
// code of the constructors that are given none.
#define TESK_DEFINE_FAMILY(Family, TEXT, DEFAULT)                                                             \
  Family::Family(int iExceptionCode) : m_iExceptionCode(iExceptionCode) { processException(iExceptionCode); } \
  Family::Family(int iExceptionCode, char* pcDetail) : m_iExceptionCode(iExceptionCode) {                     \
    processException(iExceptionCode, pcDetail);                                                               \
  }                                                                                                           \
  Family::Family(const std::exception* e) : m_iExceptionCode(DEFAULT) { processException(e); }                \
  Family::Family(const std::exception* e, int iExceptionCode) : m_iExceptionCode(iExceptionCode) {            \
    processException(e, iExceptionCode);                                                                      \
  }                                                                                                           \
  Family::~Family() noexcept {}                                                                               \
  const char* Family::what() { return m_sMessage.c_str(); }                                                   \
  int Family::getExceptionCode() { return m_iExceptionCode; }                                                 \
  void Family::processException(int iExceptionCode) { m_sMessage = getMessage(iExceptionCode); }              \
  void Family::processException(int iExceptionCode, char* pcDetail) {                                         \
    /* The detail is a heap copy handed over by the thrower; it is ours to free. */                           \
    std::string sText = getMessage(iExceptionCode);                                                           \
    if (pcDetail) {                                                                                           \
      sText += " ";                                                                                           \
      sText += pcDetail;                                                                                      \
      std::free(pcDetail);                                                                                    \
    }                                                                                                         \
    m_sMessage = sText;                                                                                       \
  }                                                                                                           \
  void Family::processException(const std::exception* e) { m_sMessage = getMessage(e); }                      \
  void Family::processException(const std::exception* e, int iExceptionCode) {                                \
    /* The standard exception's text comes first, then the code's text. */                                    \
    std::string sText = getMessage(e);                                                                        \
    sText += " ";                                                                                             \
    sText += getMessage(iExceptionCode);                                                                      \
    m_sMessage = sText;                                                                                       \
  }                                                                                                           \
  const std::string Family::getMessage(int iExceptionCode) {                                                  \
    m_sMessage = TEXT(iExceptionCode);                                                                        \
    return m_sMessage;                                                                                        \
  }                                                                                                           \
  const std::string Family::getMessage(const std::exception* e) {                                             \
    m_sMessage = e ? e->what() : "";                                                                          \
    return m_sMessage;                                                                                        \
  }

// A detail passed to these constructors must come from malloc or strdup, as it is released with
// free; a literal or a new[] buffer would not do, and the caller must not use it afterwards. Code
// 12 with the detail "abc" reads "TeskEngineException:Could not load service abc". A standard
// exception is only read during construction and not kept. Given without a code, it supplies the
// text while the code becomes the family's default; given as null with a code, it leaves an empty
// first part, so the text starts with a space.
TESK_DEFINE_FAMILY(TeskEngineException, engineText, SERVER_ENGINE_UNKNOWN)
TESK_DEFINE_FAMILY(TeskConfigException, configText, SERVER_CONFIG_UNKNOWN)
TESK_DEFINE_FAMILY(TeskSoapException, soapText, SERVER_SOAP_UNKNOWN)
TESK_DEFINE_FAMILY(TeskWsddException, wsddText, SERVER_WSDD_UNKNOWN)
TESK_DEFINE_FAMILY(TeskGenException, genText, SERVER_UNKNOWN_ERROR)

#undef TESK_DEFINE_FAMILY

TeskEngineException::TeskEngineException() : m_iExceptionCode(SERVER_ENGINE_UNKNOWN) {
  // The member already holds the code when the body runs. engineText does not own it, so the text
  // becomes the family's default.
  processException(m_iExceptionCode);
}

TeskConfigException::TeskConfigException() : m_iExceptionCode(SERVER_CONFIG_UNKNOWN) {
  processException(m_iExceptionCode);
}

TeskSoapException::TeskSoapException() : m_iExceptionCode(SERVER_SOAP_UNKNOWN) { processException(m_iExceptionCode); }

TeskWsddException::TeskWsddException() : m_iExceptionCode(SERVER_WSDD_UNKNOWN) { processException(m_iExceptionCode); }

// A text-only exception carries the general unknown code; nothing reads it.
TeskGenException::TeskGenException(const char* pcMessage)
    : m_sMessage(pcMessage ? pcMessage : ""), m_iExceptionCode(SERVER_UNKNOWN_ERROR) {}
