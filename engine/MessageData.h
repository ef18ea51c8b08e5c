// File: MessageData.h
// The per-request message context that the engine hands to every handler and
// to the web service: the request's serializer and deserializer, the requested
// service, the operation name, a user name, a property store for passing values
// between handlers, the run-time deployment utilities and the past-pivot flag.
// Made by TeskEngine::initialize and deleted with the engine; used by one
// request on one thread, so it takes no lock.
#ifndef TESK_ENGINE_MESSAGEDATA_H
#define TESK_ENGINE_MESSAGEDATA_H

#include <map>
#include <string>

#include "IMessageData.h"
#include "SOAPTransport.h"
#include "common/InlineText.h"
#include "wsdd/AdminUtils.h"

class MessageData : public IMessageData {
 public:
  MessageData();
  ~MessageData() override;
  MessageData(const MessageData&) = delete;
  MessageData& operator=(const MessageData&) = delete;

  // IMessageData, in its order.
  void getAdminUtils(IAdminUtils** pAdminUtils) override;
  int setProperty(char* pcName, const char* pcValue) override;
  const char* getProperty(char* pcName) override;
  const char* getOperationName() override;
  void getSoapSerializer(IWrapperSoapSerializer** pSerializer) override;
  void getSoapDeSerializer(IWrapperSoapDeSerializer** pDeSerializer) override;
  // Null when the serializer or deserializer does not offer the handler view.
  void getSoapSerializer(IHandlerSoapSerializer** pSerializer) override;
  void getSoapDeSerializer(IHandlerSoapDeSerializer** pDeSerializer) override;
  void setUserName(std::string& sUserName) override;
  std::string& getUserName() override;
  void setService(const WSDDService* pService) override;
  const WSDDService* getService() override;
  bool isPastPivot() override;
  void setPastPivotState(bool bState) override;

  // For the engine.
  void setSerializer(IWrapperSoapSerializer* pSerializer);
  void setDeSerializer(IWrapperSoapDeSerializer* pDeSerializer);
  IWrapperSoapDeSerializer* getSoapDeserializer();
  void setProtocol(TESK_PROTOCOL_TYPE eProtocol);
  // Copies the text (null counts as the empty text).
  void setOperationName(const char* pcOperationName);

  // The text getProperty answers for a name that is not set.
  static const char* const m_pachBlankPropertyValue;
  // The process's one run-time deployment object, handed out by every context.
  static AdminUtils m_AdminUtil;

 private:
  // Byte-wise order of the property names; a name given as a C text is
  // looked up without making a string of it.
  struct ltstr {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a.compare(b) < 0; }
    bool operator()(const std::string& a, const char* b) const { return a.compare(b) < 0; }
    bool operator()(const char* a, const std::string& b) const { return b.compare(a) > 0; }
  };

  IWrapperSoapSerializer* m_pSZ;                           // not owned: from g_pSerializerPool, via the engine
  IWrapperSoapDeSerializer* m_pDZ;                         // not owned: from g_pDeserializerPool, via the engine
  TESK_PROTOCOL_TYPE m_Protocol;                           // stored by the pipeline; nothing reads it back
  std::string m_sUserName;                                 // empty at first
  tesk::InlineText<64> m_sOperationName;                   // empty at first
  const WSDDService* m_Service;                            // not owned: the deployment's entry, or null
  bool m_bPastPivotState;                                  // false until the service has run
  std::map<std::string, std::string, ltstr> m_Properties;  // owned copies of names and values
};

#endif
