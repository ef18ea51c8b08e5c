// File: Forward.h
// The one rule every entry of the C tables follows: call the engine object,
// and let nothing escape into C code. A TeskException keeps its code, anything
// else counts as SERVER_UNKNOWN_ERROR; the failure goes to CServiceCall (which
// stops the deserializer and keeps the code for the engine) and the entry
// returns its empty value. A null object gives the empty value as well.
#ifndef TESK_CBINDING_FORWARD_H
#define TESK_CBINDING_FORWARD_H

#include <cxxabi.h>

#include "TeskError.h"
#include "TeskException.h"
#include "engine/CServiceCall.h"

class IWrapperSoapDeSerializer;

namespace CBinding {

// pStopped: the deserializer to stop on failure (the object itself for the
// deserializer's entries), or null.
template <class Object, class Result, class Call>
Result forward(void* pvObject, Result empty, IWrapperSoapDeSerializer* pStopped, Call call) {
  Object* pObject = static_cast<Object*>(pvObject);
  if (pObject == nullptr) return empty;
  try {
    return call(pObject);
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must go on unwinding
  } catch (TeskException& e) {
    CServiceCall::fail(e.getExceptionCode(), pStopped);
  } catch (...) {
    CServiceCall::fail(SERVER_UNKNOWN_ERROR, pStopped);
  }
  return empty;
}

// The same for entries without a result.
template <class Object, class Call>
void forwardVoid(void* pvObject, IWrapperSoapDeSerializer* pStopped, Call call) {
  Object* pObject = static_cast<Object*>(pvObject);
  if (pObject == nullptr) return;
  try {
    call(pObject);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (TeskException& e) {
    CServiceCall::fail(e.getExceptionCode(), pStopped);
  } catch (...) {
    CServiceCall::fail(SERVER_UNKNOWN_ERROR, pStopped);
  }
}

}  // namespace CBinding

#endif
