// File: ISoapHeader.h
// The interface of a SOAP header.
#ifndef TESK_SOAP_ISOAPHEADER_H
#define TESK_SOAP_ISOAPHEADER_H

#include "IHeaderBlock.h"

// The order of these operations is part of the ABI: never insert or reorder.
class ISoapHeader {
 public:
  virtual IHeaderBlock* getHeaderBlock(const char* localName, const char* uri, bool remove) = 0;
  virtual IHeaderBlock* getHeaderBlock(bool remove) = 0;
  virtual ~ISoapHeader() {}
};

#endif
