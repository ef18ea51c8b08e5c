// File: MessageData.cpp
#include "engine/MessageData.h"

#include "IHandlerSoapDeSerializer.h"
#include "IHandlerSoapSerializer.h"
#include "frame/TeskRequestContext.h"

// Keeps one request's context: the engine fills it through the setters, and handlers and the
// service read it through IMessageData. The serializer, deserializer and service are borrowed
// pointers that the destructor leaves alone, while names and property values are copied.
const char* const MessageData::m_pachBlankPropertyValue = "";
AdminUtils MessageData::m_AdminUtil;

MessageData::MessageData()
    : m_pSZ(nullptr), m_pDZ(nullptr), m_Protocol(TESK_PROTOCOL_HTTP), m_Service(nullptr), m_bPastPivotState(false) {}

MessageData::~MessageData() {}

// The object is shared by all contexts, so the caller must not delete it.
void MessageData::getAdminUtils(IAdminUtils** pAdminUtils) { *pAdminUtils = &m_AdminUtil; }

int MessageData::setProperty(char* pcName, const char* pcValue) {
  if (pcName == nullptr) return 0;
  const char* pcText = pcValue != nullptr ? pcValue : "";
  auto it = m_Properties.find(pcName);
  if (it != m_Properties.end()) {
    it->second.assign(pcText);
  } else {
    m_Properties.emplace(pcName, pcText);
  }
  return 0;
}

const char* MessageData::getProperty(char* pcName) {
  if (pcName == nullptr) return m_pachBlankPropertyValue;
  // find, unlike operator[], adds no entry for an unknown name. The returned text stays valid
  // until the same name is set again or the context ends; setting other names does not move it.
  auto it = m_Properties.find(pcName);
  return it == m_Properties.end() ? m_pachBlankPropertyValue : it->second.c_str();
}

// The pointer is good until the next setOperationName.
const char* MessageData::getOperationName() { return m_sOperationName.c_str(); }

void MessageData::getSoapSerializer(IWrapperSoapSerializer** pSerializer) { *pSerializer = m_pSZ; }

void MessageData::getSoapDeSerializer(IWrapperSoapDeSerializer** pDeSerializer) { *pDeSerializer = m_pDZ; }

void MessageData::getSoapSerializer(IHandlerSoapSerializer** pSerializer) {
  *pSerializer = dynamic_cast<IHandlerSoapSerializer*>(m_pSZ);
}

void MessageData::getSoapDeSerializer(IHandlerSoapDeSerializer** pDeSerializer) {
  *pDeSerializer = dynamic_cast<IHandlerSoapDeSerializer*>(m_pDZ);
}

void MessageData::setUserName(std::string& sUserName) {
  m_sUserName = sUserName;
  // Trace entries of the request name its user from now on.
  if (TeskRequestContext* pRequest = TeskRequestScope::current()) pRequest->sUser = sUserName;
}

// Returns the stored string itself, so a caller can change the user name through it.
std::string& MessageData::getUserName() { return m_sUserName; }

void MessageData::setService(const WSDDService* pService) { m_Service = pService; }

const WSDDService* MessageData::getService() { return m_Service; }

bool MessageData::isPastPivot() { return m_bPastPivotState; }

void MessageData::setPastPivotState(bool bState) { m_bPastPivotState = bState; }

void MessageData::setSerializer(IWrapperSoapSerializer* pSerializer) { m_pSZ = pSerializer; }

void MessageData::setDeSerializer(IWrapperSoapDeSerializer* pDeSerializer) { m_pDZ = pDeSerializer; }

IWrapperSoapDeSerializer* MessageData::getSoapDeserializer() { return m_pDZ; }

void MessageData::setProtocol(TESK_PROTOCOL_TYPE eProtocol) { m_Protocol = eProtocol; }

void MessageData::setOperationName(const char* pcOperationName) { m_sOperationName.assign(pcOperationName); }
