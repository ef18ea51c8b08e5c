/*
 * File: TeskException.h
 * The exception families that carry an error code (TeskError.h) and a message
 * text inside the engine. They are thrown by value and caught by reference to
 * TeskException; services and handlers may throw them too, so the classes have
 * default visibility and their type information is shared across libraries.
 */
#ifndef TESK_EXCEPTION_H
#define TESK_EXCEPTION_H

#include <exception>
#include <string>

#include "TeskError.h"
#include "TeskGDefine.h"

// The order of these operations is part of the ABI: never insert or reorder.
// 1 the destructor, 2 std::exception::what() const (not overridden),
// 3 what() (non-const), 4 getExceptionCode().
class TESK_API TeskException : public std::exception {
 public:
  ~TeskException() noexcept override;
  using std::exception::what;
  // The message text, owned by the exception.
  virtual const char* what() = 0;
  virtual int getExceptionCode() = 0;
};

// Each family: a message text and a code. The detail passed to the
// (code, detail) constructor is a heap text (strdup) that the exception frees.
#define TESK_EXCEPTION_FAMILY_MEMBERS(Family)                         \
 public:                                                              \
  Family(int iExceptionCode);                                         \
  Family(int iExceptionCode, char* pcDetail);                         \
  Family(const std::exception* e);                                    \
  Family(const std::exception* e, int iExceptionCode);                \
  ~Family() noexcept override;                                        \
  const char* what() override;                                        \
  int getExceptionCode() override;                                    \
  void processException(int iExceptionCode);                          \
  void processException(int iExceptionCode, char* pcDetail);          \
  void processException(const std::exception* e);                     \
  void processException(const std::exception* e, int iExceptionCode); \
  const std::string getMessage(int iExceptionCode);                   \
  const std::string getMessage(const std::exception* e);              \
                                                                      \
 private:                                                             \
  std::string m_sMessage;                                             \
  int m_iExceptionCode;

class TESK_API TeskEngineException : public TeskException {
 public:
  TeskEngineException();  // SERVER_ENGINE_UNKNOWN
  TESK_EXCEPTION_FAMILY_MEMBERS(TeskEngineException)
};

class TESK_API TeskConfigException : public TeskException {
 public:
  TeskConfigException();  // SERVER_CONFIG_UNKNOWN
  TESK_EXCEPTION_FAMILY_MEMBERS(TeskConfigException)
};

class TESK_API TeskSoapException : public TeskException {
 public:
  TeskSoapException();  // SERVER_SOAP_UNKNOWN
  TESK_EXCEPTION_FAMILY_MEMBERS(TeskSoapException)
};

class TESK_API TeskWsddException : public TeskException {
 public:
  TeskWsddException();  // SERVER_WSDD_UNKNOWN
  TESK_EXCEPTION_FAMILY_MEMBERS(TeskWsddException)
};

class TESK_API TeskGenException : public TeskException {
 public:
  // The message is a copy of the text, unchanged.
  TeskGenException(const char* pcMessage);
  TESK_EXCEPTION_FAMILY_MEMBERS(TeskGenException)
};

#undef TESK_EXCEPTION_FAMILY_MEMBERS

#endif
