// File: HandlerChain.cpp
#include "handlers/HandlerChain.h"

#include "frame/TeskTrace.h"

namespace {

// Runs the listed handlers over one message and, after a failure, walks back through them. invoke
// and onFault share m_iCurrent, which tells the fault pass where the run stopped, so a chain can
// serve only one message at a time.
HandlerBase* objectOf(const HandlerChain::ChainItem& rItem) {
  return static_cast<HandlerBase*>(rItem.handler->instance);
}

}  // namespace

HandlerChain::HandlerChain() : m_iCurrent(0) {}

HandlerChain::~HandlerChain() {}

int HandlerChain::invoke(void* pMsg) {
  for (m_iCurrent = 0; m_iCurrent < m_HandlerList.size(); ++m_iCurrent) {
    if (objectOf(m_HandlerList[m_iCurrent])->invoke(pMsg) != 0) {
      TESK_TRACE("Handler invoke not successful", TESK_TRACE_WARN);
      // m_iCurrent still names the failing item here. With three items and a failure at index 2,
      // items 2 and 1 get the fault call.
      onFault(pMsg);
      return -1;
    }
  }
  return 0;
}

int HandlerChain::onFault(void* pMsg) {
  if (m_iCurrent >= m_HandlerList.size()) {
    // Not after a failed invoke: start from the last item.
    if (m_HandlerList.empty()) return 0;
    m_iCurrent = m_HandlerList.size() - 1;
  }
  // Intended: the first item's handler never gets a fault call.
  for (; m_iCurrent > 0; --m_iCurrent) objectOf(m_HandlerList[m_iCurrent])->onFault(pMsg);
  return 0;
}

int HandlerChain::init() {
  m_HandlerList.clear();
  m_iCurrent = 0;
  return 0;
}

int HandlerChain::fini() {
  m_HandlerList.clear();
  m_iCurrent = 0;
  return 0;
}

int HandlerChain::getType() { return 2; }

int HandlerChain::addHandler(BasicHandler* pHandler, int iScope, int iLibId) {
  m_HandlerList.push_back(ChainItem{pHandler, iScope, iLibId});
  return 0;
}
