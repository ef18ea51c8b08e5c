// File: CServiceCall.cpp
#include "engine/CServiceCall.h"

#include "soap/SoapDeSerializer.h"

namespace {

// The innermost call running on this thread.
thread_local CServiceCall* t_pCurrent = nullptr;

// dynamic_cast gives null for a null pointer and for another deserializer class; nothing is
// stopped then.
void stop(IWrapperSoapDeSerializer* pDZ) {
  if (SoapDeSerializer* p = dynamic_cast<SoapDeSerializer*>(pDZ)) p->setStatus(-1);
}

}  // namespace

CServiceCall::CServiceCall(IWrapperSoapDeSerializer* pDZ)
    : m_pDZ(pDZ), m_bFailed(false), m_iFailure(0), m_pOuter(t_pCurrent) {
  t_pCurrent = this;
}

// Correct only if calls end in reverse order on the thread that made them, as stack objects do.
CServiceCall::~CServiceCall() { t_pCurrent = m_pOuter; }

void CServiceCall::fail(int iCode, IWrapperSoapDeSerializer* pDZ) {
  stop(pDZ);
  CServiceCall* pCall = t_pCurrent;
  if (pCall == nullptr) return;
  if (pCall->m_pDZ != pDZ) stop(pCall->m_pDZ);
  // A later failure has still stopped the deserializers above, but the first code stays.
  if (pCall->m_bFailed) return;
  pCall->m_bFailed = true;
  pCall->m_iFailure = iCode;
}
