// File: WSDDTransport.cpp
#include "wsdd/WSDDTransport.h"

#include "wsdd/WSDDService.h"  // removeHandlerByLibName

// Both maps start null, and addHandler creates each one on first use, so find, destroy and copy
// all have to accept a null map.
WSDDTransport::WSDDTransport() {}

WSDDTransport::WSDDTransport(const WSDDTransport& rOther)
    : m_pRequestHandlers(copy(rOther.m_pRequestHandlers.get())),
      m_pResponseHandlers(copy(rOther.m_pResponseHandlers.get())) {}

// The chains hold raw handler pointers, so the unique_ptr members would free only the maps. The
// handlers must go here, in the body, while the maps still exist.
WSDDTransport::~WSDDTransport() {
  destroy(m_pRequestHandlers.get());
  destroy(m_pResponseHandlers.get());
}

// Looks up without operator[], so asking for an absent protocol never inserts an empty chain. The
// result points into the map, and the const_cast lets the const getters hand out a chain that
// removeHandler can change.
WSDDHandlerList* WSDDTransport::find(const ProtocolChains* pMap, int iProtocol) {
  if (pMap == nullptr) return nullptr;
  ProtocolChains::const_iterator it = pMap->find(iProtocol);
  return it == pMap->end() ? nullptr : const_cast<WSDDHandlerList*>(&it->second);
}

void WSDDTransport::destroy(ProtocolChains* pMap) {
  if (pMap == nullptr) return;
  for (auto& rEntry : *pMap) destroyHandlers(rEntry.second);
}

std::unique_ptr<WSDDTransport::ProtocolChains> WSDDTransport::copy(const ProtocolChains* pMap) {
  if (pMap == nullptr) return nullptr;
  std::unique_ptr<ProtocolChains> pCopy(new ProtocolChains);
  // Indexing the new map creates an empty chain under the same protocol number, which copyHandlers
  // then fills.
  for (const auto& rEntry : *pMap) copyHandlers(rEntry.second, (*pCopy)[rEntry.first]);
  return pCopy;
}

WSDDHandlerList* WSDDTransport::getRequestFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  return find(m_pRequestHandlers.get(), protocol);
}

WSDDHandlerList* WSDDTransport::getResponseFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  return find(m_pResponseHandlers.get(), protocol);
}

void WSDDTransport::addHandler(bool bRequest, TESK_PROTOCOL_TYPE protocol, WSDDHandler* pHandler) {
  // Returning before the map is touched keeps a null handler from leaving an empty chain behind.
  if (pHandler == nullptr) return;
  std::unique_ptr<ProtocolChains>& rMap = bRequest ? m_pRequestHandlers : m_pResponseHandlers;
  if (!rMap) rMap.reset(new ProtocolChains);
  (*rMap)[static_cast<int>(protocol)].push_back(pHandler);
}

int WSDDTransport::removeHandler(bool bRequest, TESK_PROTOCOL_TYPE protocol, WSDDHandler* pHandler) {
  return removeHandlerByLibName(bRequest ? getRequestFlowHandlers(protocol) : getResponseFlowHandlers(protocol),
                                pHandler);
}

int WSDDTransport::updateWSDD(FILE* pFile, int iTabCount) {
  // Protocols 2 and 4 have no name in the descriptor's vocabulary; they are
  // written as "unsupported" and read back under protocol 1.
  for (int i = 1; i <= 4; ++i) {
    WSDDHandlerList* pRequest = find(m_pRequestHandlers.get(), i);
    WSDDHandlerList* pResponse = find(m_pResponseHandlers.get(), i);
    // One chain is enough: with only a request chain under 3, an "smtp" section holding just a
    // requestFlow is written.
    if (pRequest == nullptr && pResponse == nullptr) continue;
    const char* pcName = i == 1 ? "http" : i == 3 ? "smtp" : "unsupported";
    if (std::fputs("\t<transport name=\"", pFile) < 0 || std::fputs(pcName, pFile) < 0 ||
        std::fputs("\" >\n", pFile) < 0) {
      return -1;
    }
    const struct {
      WSDDHandlerList* pList;
      const char* pcOpen;
      const char* pcClose;
    } flows[] = {{pRequest, "\t\t<requestFlow>\n", "\t\t</requestFlow>\n"},
                 {pResponse, "\t\t<responseFlow>\n", "\t\t</responseFlow>\n"}};
    for (const auto& rFlow : flows) {
      if (rFlow.pList == nullptr) continue;
      if (std::fputs(rFlow.pcOpen, pFile) < 0) return -1;
      for (WSDDHandler* pHandler : *rFlow.pList) {
        // The first failure ends the whole write, leaving what was already output in the stream.
        if (pHandler->updateWSDD(pFile, iTabCount) != 0) return -1;
      }
      if (std::fputs(rFlow.pcClose, pFile) < 0) return -1;
    }
    if (std::fputs("\t</transport>\n", pFile) < 0) return -1;
  }
  // The stream's error flag is sticky, so an error from before this call also gives -1.
  return std::ferror(pFile) ? -1 : 0;
}
