/*
 * File: BasicHandler.h
 * The record through which the engine holds every handler or web service
 * instance, and the function table of handlers and services written in C.
 *
 * A handler or service library exports, with C linkage:
 *   int GetClassInstance(BasicHandler** out)  stores a new record for a new
 *       instance in *out (instance set and, for C code, cTable set); the result
 *       is ignored, a null record means failure;
 *   int DestroyInstance(BasicHandler* p)      releases the record and the instance.
 * The engine calls init once after creation (and fini only when init failed);
 * an instance destroyed in the ordinary way gets no fini, so DestroyInstance
 * releases what init acquired. A web service's init is called again each time it
 * is handed to a request.
 * Usable from C (C99).
 */
#ifndef TESK_BASICHANDLER_H
#define TESK_BASICHANDLER_H

#include "TeskCRecords.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

/* The function table of a handler or service written in C, in this order. */
typedef struct {
  /* Runs the handler or service; 0 is success. */
  int (*invoke)(void* state, IMessageData_C* messageData);
  /* The fault pass of a chain. */
  void (*onFault)(void* state, IMessageData_C* messageData);
  /* 0 is success. */
  int (*init)(void* state);
  void (*fini)(void* state);
  /* Not called by the engine. */
  int (*getType)(void* state);
  /* The binding style a service was written for. */
  TESK_BINDING_STYLE (*getBindingStyle)(void* state);
} BasicHandlerFunctions;

typedef struct {
  /* An object handler: the HandlerBase object. A C handler: its own state,
   * opaque to the engine. Owned by the library that made the record. */
  void* instance;
  /* A C handler: its function table; null for an object handler. */
  BasicHandlerFunctions* cTable;
} BasicHandler;

typedef int (*CREATE_OBJECT1)(BasicHandler** ppInstance);
typedef int (*DELETE_OBJECT1)(BasicHandler* pInstance);

#ifdef __cplusplus
static_assert(sizeof(BasicHandler) == 2 * sizeof(void*), "BasicHandler is two words");
static_assert(sizeof(BasicHandlerFunctions) == 6 * sizeof(void (*)(void)), "the C handler table has six entries");
#endif

#endif
