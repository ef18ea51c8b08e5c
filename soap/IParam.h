// File: IParam.h
// The interface of one output parameter (or one part of a fault).
#ifndef TESK_SOAP_IPARAM_H
#define TESK_SOAP_IPARAM_H

// The order of these operations is part of the ABI: never insert or reorder.
class IParam {
 public:
  virtual ~IParam() {}
  virtual int setArrayElements(void* elements) = 0;
  virtual int setArrayElements(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int),
                               int (*sizeFn)()) = 0;
  virtual int setUserType(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int)) = 0;
  virtual void setName(const char* name) = 0;
};

#endif
