/*
 * File: IAdminUtils.h
 * Run-time deployment, offered to services through their message context
 * (IMessageData::getAdminUtils). One object serves the whole process.
 */
#ifndef TESK_IADMINUTILS_H
#define TESK_IADMINUTILS_H

#include "TeskGDefine.h"

#ifdef __cplusplus
// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IAdminUtils {
 public:
  virtual ~IAdminUtils() {}
  // Applies a "deployment" or "undeployment" descriptor text (NUL-terminated,
  // kept by the caller) to the running engine and writes the descriptor file
  // back. 0 when the text was applied; -1 when it could not be (then nothing
  // changed). Requests already running keep the deployment they started
  // with; later requests see the change. May be called from inside a service.
  virtual int updateWSDD(char* pcWSDDText) = 0;
};
#endif

#endif
