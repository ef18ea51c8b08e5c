// File: ISoapDeSerializer.h
// The root of the deserializer interfaces: an object that reads one SOAP
// request. Services use IWrapperSoapDeSerializer, handlers
// IHandlerSoapDeSerializer.
#ifndef TESK_ISOAPDESERIALIZER_H
#define TESK_ISOAPDESERIALIZER_H

#include "TeskGDefine.h"

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API ISoapDeSerializer {
 public:
  virtual ~ISoapDeSerializer() {}
};

#endif
