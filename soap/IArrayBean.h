// File: IArrayBean.h
// The interface of the holder of a SOAP-encoded array.
#ifndef TESK_SOAP_IARRAYBEAN_H
#define TESK_SOAP_IARRAYBEAN_H

class SoapSerializer;

// The order of these operations is part of the ABI: never insert or reorder.
class IArrayBean {
 public:
  virtual ~IArrayBean() {}
  virtual void SetDimension(int count) = 0;
  virtual void SetItemName(const char* name) = 0;
  virtual void SetTypeName(const char* name) = 0;
  virtual void SetUri(const char* uri) = 0;
  virtual int Serialize(SoapSerializer& serializer) = 0;
};

#endif
