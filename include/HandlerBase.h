/*
 * File: HandlerBase.h
 * The classes that object handlers and object web services derive from.
 *   ConfiguredHandler   ordinary handlers; the chain builder hands them their
 *                       deployed parameters before they run.
 *   ServiceHandlerBase  web services; they tell the binding style they were
 *                       written for.
 * A library stores the object in BasicHandler::instance as a HandlerBase*
 * (static_cast<HandlerBase*>(object), then to void*), and the engine casts it
 * back the same way.
 */
#ifndef TESK_HANDLERBASE_H
#define TESK_HANDLERBASE_H

#include <map>
#include <string>

#include "BasicHandler.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API HandlerBase {
 public:
  virtual ~HandlerBase() {}
  // pMsg is the request's IMessageData. 0 is success, anything else failure.
  virtual int invoke(void* pMsg) = 0;
  // The fault pass of a chain; the result is ignored.
  virtual int onFault(void* pMsg) = 0;
  // 0 is success.
  virtual int init() = 0;
  // The result is ignored.
  virtual int fini() = 0;
  // 0 for a handler that may stand in a chain (a chain itself answers 2).
  virtual int getType() = 0;
};

// The deployed parameters of a handler: name to value.
typedef std::map<std::string, std::string> WSDDParameterMap;

class TESK_API ConfiguredHandler : public HandlerBase {
 public:
  ConfiguredHandler() : m_pOption(nullptr) {}
  // Set by the chain builder before the handler runs; the map belongs to the
  // deployment and stays valid while the handler is out with a request.
  void setOptionList(const WSDDParameterMap* pOption) { m_pOption = pOption; }
  const WSDDParameterMap* getOptionList() const { return m_pOption; }
  // The value of one parameter, or null.
  const char* getOption(const char* pcName) const {
    if (m_pOption == nullptr || pcName == nullptr) return nullptr;
    WSDDParameterMap::const_iterator it = m_pOption->find(pcName);
    return it == m_pOption->end() ? nullptr : it->second.c_str();
  }

 protected:
  const WSDDParameterMap* m_pOption;  // not owned: the deployment's parameter list
};

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API ServiceHandlerBase : public HandlerBase {
 public:
  virtual TESK_BINDING_STYLE getServiceStyle() = 0;
};

#endif
