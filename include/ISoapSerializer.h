// File: ISoapSerializer.h
// The root of the serializer interfaces: an object that writes one SOAP
// message. Services use IWrapperSoapSerializer, handlers IHandlerSoapSerializer.
#ifndef TESK_ISOAPSERIALIZER_H
#define TESK_ISOAPSERIALIZER_H

#include "TeskGDefine.h"

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API ISoapSerializer {
 public:
  virtual ~ISoapSerializer() {}
};

#endif
