// File: IHandlerSoapDeSerializer.h
// The deserializer as handlers see it: everything services have, plus the
// request's header blocks.
#ifndef TESK_IHANDLERSOAPDESERIALIZER_H
#define TESK_IHANDLERSOAPDESERIALIZER_H

#include "IHeaderBlock.h"
#include "IWrapperSoapDeSerializer.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IHandlerSoapDeSerializer : public IWrapperSoapDeSerializer {
 public:
  // Always empty (bytes null, size 0).
  virtual xsd__hexBinary getBodyAsHexBinary() = 0;
  virtual xsd__base64Binary getBodyAsBase64Binary() = 0;
  // Accepted and ignored: 0.
  virtual int setNewSoapBody(char* pcNewSoapBody) = 0;
  // Takes the first request header block with that local name and namespace
  // URI out of the request: the caller owns it from then on. Null when no
  // header was read or no block matches.
  virtual IHeaderBlock* getHeaderBlock(const char* pName, const char* pNamespace) = 0;
};

#endif
