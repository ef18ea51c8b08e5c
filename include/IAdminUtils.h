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
  //
  // A "deployment" text may name only libraries (a service's className, a
  // handler's type) inside the folders that ServiceLibraryDir in tesk.conf
  // lists (separated by ':'; by default the home's "services" folder and the
  // installed services folder next to the engine's library folder): an
  // absolute path whose real location, symlinks and ".." resolved, is a
  // regular file below one of them. Any other text naming a library is
  // refused with -1 and changes nothing. Every change and every refusal is
  // written to the trace log with the request's user.
  virtual int updateWSDD(char* pcWSDDText) = 0;
  // Why the calling thread's last updateWSDD answered -1 ("" after a success
  // or before any call). Owned by the object; valid until the thread's next
  // updateWSDD.
  virtual const char* getLastError() = 0;
};
#endif

#endif
