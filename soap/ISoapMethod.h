// File: ISoapMethod.h
// The interface of the reply's method element.
#ifndef TESK_SOAP_ISOAPMETHOD_H
#define TESK_SOAP_ISOAPMETHOD_H

// The order of these operations is part of the ABI: never insert or reorder.
class ISoapMethod {
 public:
  virtual int setLocalName(const char* localName) = 0;
  virtual int setUri(const char* uri) = 0;
  virtual int setPrefix(const char* prefix) = 0;
  virtual ~ISoapMethod() {}
};

#endif
