// File: MessageDataTable.cpp
// The message context's function table for services written in C: the
// operation name, and the serializer and deserializer paired with their own
// tables. A failure inside the engine is kept for the engine (CServiceCall);
// the entry then gives null (an empty record for the two getters).
#include "TeskCBinding.h"

#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "cbinding/CBindingTables.h"
#include "cbinding/Forward.h"

IMessageDataFunctions IMessageData::ms_VFtable;

namespace {

const char* s_GetOperationName(void* p) {
  return CBinding::forward<IMessageData>(p, static_cast<const char*>(nullptr), nullptr,
                                         [](IMessageData* m) { return m->getOperationName(); });
}

void s_GetSoapSerializer(void* p, IWrapperSoapSerializer_C* pOut) {
  if (pOut == nullptr) return;
  pOut->object = nullptr;
  pOut->functions = nullptr;
  CBinding::forwardVoid<IMessageData>(p, nullptr, [&](IMessageData* m) {
    IWrapperSoapSerializer* pSZ = nullptr;
    m->getSoapSerializer(&pSZ);
    pOut->object = pSZ;
    pOut->functions = &IWrapperSoapSerializer::ms_VFtable;
  });
}

void s_GetSoapDeSerializer(void* p, IWrapperSoapDeSerializer_C* pOut) {
  if (pOut == nullptr) return;
  pOut->object = nullptr;
  pOut->functions = nullptr;
  CBinding::forwardVoid<IMessageData>(p, nullptr, [&](IMessageData* m) {
    IWrapperSoapDeSerializer* pDZ = nullptr;
    m->getSoapDeSerializer(&pDZ);
    pOut->object = pDZ;
    pOut->functions = &IWrapperSoapDeSerializer::ms_VFtable;
  });
}

}  // namespace

namespace CBinding {

void initializeMessageDataTable() {
  static bool m_bInit = false;
  if (m_bInit) return;
  IMessageDataFunctions& t = IMessageData::ms_VFtable;
  t.getOperationName = s_GetOperationName;
  t.getSoapSerializer = s_GetSoapSerializer;
  t.getSoapDeSerializer = s_GetSoapDeSerializer;
  m_bInit = true;
}

}  // namespace CBinding
