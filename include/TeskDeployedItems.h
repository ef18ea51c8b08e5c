/*
 * File: TeskDeployedItems.h
 * What a host needs to check a deployment before it serves: every deployed
 * service and handler with the library it comes from, as the engine read them
 * from the deployment descriptor. tesk-server opens each library once at
 * start-up to make sure it loads and exports GetClassInstance and
 * DestroyInstance. Usable from C (C99).
 */
#ifndef TESK_DEPLOYEDITEMS_H
#define TESK_DEPLOYEDITEMS_H

#include "TeskGDefine.h"

/* One deployed service or handler. Every text is valid during the visit only. */
typedef struct {
  const char* kind;    /* "service" or "handler" */
  const char* name;    /* its name in the descriptor; "" when it has none */
  const char* library; /* the library as deployed (className, type); "" when none is named */
  /* A service's provider as the engine took it ("C:RPC", "C:DOCUMENT",
   * "CPP:RPC", "CPP:DOCUMENT", "COM", or "unknown" for a text it does not
   * know); NULL for a handler. */
  const char* provider;
  /* Where it is deployed: "service Calc", "global request flow", "http
   * transport response flow", "service Calc request flow", ... */
  const char* where;
  /* Its scope: "application", "session" or "request". */
  const char* scope;
  /* A service's allowed methods, each followed by one blank ("*" alone allows
   * every method); NULL for a handler. */
  const char* methods;
  /* A service's allowed roles separated by commas ("" when unrestricted); NULL
   * for a handler. */
  const char* roles;
} TESK_DEPLOYED_ITEM;

typedef void (*TESK_DEPLOYED_ITEM_VISITOR)(void* context, const TESK_DEPLOYED_ITEM* item);

TESK_BEGIN_C
/* Calls visit(context, item) for every deployed service and handler: the
 * global chains, the transport chains, then each service followed by its own
 * chains. 0; -1 (and no call) before initialize_module, after
 * uninitialize_module or for a null visitor. */
TESK_API int tesk_visit_deployment(TESK_DEPLOYED_ITEM_VISITOR visit, void* context);
TESK_END_C

#endif
