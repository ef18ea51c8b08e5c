// File: WSDDTransport.h
// The handler chains of every transport protocol, one request and one response
// chain per protocol. Owns the chains and their handlers.
#ifndef TESK_WSDD_WSDDTRANSPORT_H
#define TESK_WSDD_WSDDTRANSPORT_H

#include <cstdio>
#include <map>
#include <memory>

#include "wsdd/WSDDHandler.h"

class WSDDTransport {
 public:
  WSDDTransport();
  // A deep copy of every chain.
  WSDDTransport(const WSDDTransport& rOther);
  WSDDTransport& operator=(const WSDDTransport&) = delete;
  virtual ~WSDDTransport();

  // The protocol's chain, or null when it has none.
  WSDDHandlerList* getRequestFlowHandlers(TESK_PROTOCOL_TYPE protocol) const;
  WSDDHandlerList* getResponseFlowHandlers(TESK_PROTOCOL_TYPE protocol) const;
  // Appends, creating the map and the protocol's chain when missing; the
  // transport owns the handler from then on.
  void addHandler(bool bRequest, TESK_PROTOCOL_TYPE protocol, WSDDHandler* pHandler);
  // As WSDDService::removeHandler on the protocol's chain: 0 or 2.
  int removeHandler(bool bRequest, TESK_PROTOCOL_TYPE protocol, WSDDHandler* pHandler);
  // Writes a "transport" section for each of the protocols 1 to 4 that has a
  // chain, handlers indented by iTabCount; 0, or -1 when a write failed.
  int updateWSDD(FILE* pFile, int iTabCount);

  // Calls f(handler) for every handler of every chain.
  template <class F>
  void forEachHandler(F f) const {
    for (const ProtocolChains* pMap : {m_pRequestHandlers.get(), m_pResponseHandlers.get()}) {
      if (pMap == nullptr) continue;
      for (const auto& rEntry : *pMap)
        for (const WSDDHandler* pHandler : rEntry.second) f(pHandler);
    }
  }

 private:
  // Keyed by the protocol's number, so that numbers outside the enumeration
  // (the writer walks 1 to 4) are looked up safely.
  typedef std::map<int, WSDDHandlerList> ProtocolChains;
  static WSDDHandlerList* find(const ProtocolChains* pMap, int iProtocol);
  static void destroy(ProtocolChains* pMap);
  static std::unique_ptr<ProtocolChains> copy(const ProtocolChains* pMap);

  std::unique_ptr<ProtocolChains> m_pRequestHandlers;   // owned with every handler; null until the first
  std::unique_ptr<ProtocolChains> m_pResponseHandlers;  // owned with every handler; null until the first
};

#endif
