/*
 * File: IMessageData.h
 * The per-request message context that the engine hands to every handler and
 * to the web service: the request's serializer and deserializer, the requested
 * service, the operation name, a user name, a property store for passing values
 * between handlers, the run-time deployment utilities and the past-pivot flag
 * (false while request-flow handlers and the service run, true while
 * response-flow handlers run). Services written in C reach three of its
 * operations through IMessageDataFunctions (the C part below, usable from C99).
 */
#ifndef TESK_IMESSAGEDATA_H
#define TESK_IMESSAGEDATA_H

#include "TeskCRecords.h"
#include "TeskGDefine.h"

/* The message-context function table for C code: the first argument of every
 * entry is IMessageData_C::object. */
typedef struct {
  /* The operation name of the request. */
  const char* (*getOperationName)(void* object);
  /* Fills the record with the request's serializer and its function table. */
  void (*getSoapSerializer)(void* object, IWrapperSoapSerializer_C* out);
  /* Fills the record with the request's deserializer and its function table. */
  void (*getSoapDeSerializer)(void* object, IWrapperSoapDeSerializer_C* out);
} IMessageDataFunctions;

#ifdef __cplusplus
#include <string>

class IAdminUtils;
class IWrapperSoapSerializer;
class IWrapperSoapDeSerializer;
class IHandlerSoapSerializer;
class IHandlerSoapDeSerializer;
class WSDDService;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IMessageData {
 public:
  virtual ~IMessageData() {}
  // Stores the process-wide run-time deployment utilities in *pAdminUtils.
  virtual void getAdminUtils(IAdminUtils** pAdminUtils) = 0;
  // Stores copies of both texts; an existing property of that name gets the
  // new value. Names compare byte for byte. 0.
  virtual int setProperty(char* pcName, const char* pcValue) = 0;
  // The stored value, or the empty text (never null) when the name is not set.
  virtual const char* getProperty(char* pcName) = 0;
  virtual const char* getOperationName() = 0;
  virtual void getSoapSerializer(IWrapperSoapSerializer** pSerializer) = 0;
  virtual void getSoapDeSerializer(IWrapperSoapDeSerializer** pDeSerializer) = 0;
  // The same serializer and deserializer seen through the handler interfaces.
  virtual void getSoapSerializer(IHandlerSoapSerializer** pSerializer) = 0;
  virtual void getSoapDeSerializer(IHandlerSoapDeSerializer** pDeSerializer) = 0;
  virtual void setUserName(std::string& sUserName) = 0;
  virtual std::string& getUserName() = 0;
  // The requested service's deployment entry (opaque to services).
  virtual void setService(const WSDDService* pService) = 0;
  virtual const WSDDService* getService() = 0;
  virtual bool isPastPivot() = 0;
  virtual void setPastPivotState(bool bState) = 0;

  // The table handed to services written in C; filled once at start-up.
  static IMessageDataFunctions ms_VFtable;
};
#endif

#endif
