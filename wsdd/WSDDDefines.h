// File: WSDDDefines.h
// The deployment's small shared types: the document kind and the containers
// that the model, the reader, the writer and the engine's consumers (handler
// pool, loader, request pipeline, browser page) pass around.
#ifndef TESK_WSDD_WSDDDEFINES_H
#define TESK_WSDD_WSDDDEFINES_H

#include <map>
#include <string>
#include <vector>

#include "SOAPTransport.h"  // TESK_PROTOCOL_TYPE
#include "TeskTypes.h"      // PROVIDERTYPE, HANDLER_SCOPE

class WSDDHandler;
class WSDDService;

// The kind of the document being read: its root element.
typedef enum {
  DEPLOYMENTTYPE_DEPLOY = 0,   // "deployment"
  DEPLOYMENTTYPE_UNDEPLOY = 1  // "undeployment"
} DEPLOYMENTTYPE;

// One chain, in the order the handlers were added. The list's owner (a service,
// the deployment or the transport object) destroys the handlers with it.
typedef std::vector<WSDDHandler*> WSDDHandlerList;
// Service name to service, ascending byte order of the name. The deployment
// owns the services.
typedef std::map<std::string, WSDDService*> WSDDServiceMap;
// Library name to library id.
typedef std::map<std::string, int> WSDDLibraryMap;
// Parameter name to value, ascending name order.
typedef std::map<std::string, std::string> WSDDParameterMap;

#endif
