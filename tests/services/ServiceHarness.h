// File: ServiceHarness.h
// Runs one request through a service or handler library the way the request
// pipeline does, without the pipeline: the library is opened with dlopen and
// its instance made through GetClassInstance; the request is read by a real
// deserializer over FakeTransport and the reply written by a real serializer.
// A C service gets a message-context record whose tables forward to the same
// objects (only the entries the sample services use are filled).
#ifndef TESK_TESTS_SERVICEHARNESS_H
#define TESK_TESTS_SERVICEHARNESS_H

#include <functional>
#include <map>
#include <string>

#include "BasicHandler.h"
#include "IMessageData.h"
#include "TeskTypes.h"

class SoapSerializer;
class SoapDeSerializer;

namespace servicetest {

extern const char kEnv11[];
extern const char kEnv12[];
extern const char kXsd[];
extern const char kXsi[];
extern const char kEnc11[];

// Sets up what start-up does for the layers the harness uses (configuration
// with the parser library, the name tables, the server flag). Once per process.
void initializeEngineLayers(const char* pcParserLibrary);

// An open library and one instance of what it exports; closed at destruction.
class Library {
 public:
  explicit Library(const std::string& sPath);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool ok() const { return m_pRecord != nullptr; }
  const std::string& error() const { return m_sError; }
  BasicHandler* record() const { return m_pRecord; }

 private:
  void* m_pHandle = nullptr;
  BasicHandler* m_pRecord = nullptr;
  DELETE_OBJECT1 m_pDestroy = nullptr;
  std::string m_sError;
};

// The message context handed to services and handlers.
class FakeMessageData : public IMessageData {
 public:
  FakeMessageData(const std::string& sOperation, SoapSerializer* pSZ, SoapDeSerializer* pDZ);
  void getAdminUtils(IAdminUtils** ppAdminUtils) override { *ppAdminUtils = nullptr; }
  int setProperty(char* pcName, const char* pcValue) override;
  const char* getProperty(char* pcName) override;
  const char* getOperationName() override { return m_sOperation.c_str(); }
  void getSoapSerializer(IWrapperSoapSerializer** pp) override;
  void getSoapDeSerializer(IWrapperSoapDeSerializer** pp) override;
  void getSoapSerializer(IHandlerSoapSerializer** pp) override;
  void getSoapDeSerializer(IHandlerSoapDeSerializer** pp) override;
  void setUserName(std::string& s) override { m_sUser = s; }
  std::string& getUserName() override { return m_sUser; }
  void setService(const WSDDService* p) override { m_pService = p; }
  const WSDDService* getService() override { return m_pService; }
  bool isPastPivot() override { return m_bPastPivot; }
  void setPastPivotState(bool b) override { m_bPastPivot = b; }

  const std::map<std::string, std::string>& properties() const { return m_Properties; }

 private:
  std::string m_sOperation;
  SoapSerializer* m_pSZ;
  SoapDeSerializer* m_pDZ;
  std::string m_sUser;
  const WSDDService* m_pService = nullptr;
  bool m_bPastPivot = false;
  std::map<std::string, std::string> m_Properties;
};

struct Call {
  std::string library;  // the service library
  PROVIDERTYPE provider = PROVIDER_CPP_RPC;
  std::string operation;  // as the transport names it
  std::string request;    // the whole envelope
  bool untyped = true;    // the service's "untypedParameters" "accept"
  int chunk = 0;          // FakeTransport's chunk size
  // Handler libraries run before and after the service, each with its
  // parameters (name to value).
  std::map<std::string, std::string> responseHandlerOptions;
  std::string requestHandler;
  std::string responseHandler;
};

struct Outcome {
  // 0: the reply was written (a service fault included); otherwise the error
  // code the pipeline would answer with: what the service raised, or
  // SERVER_ENGINE_WEBSERVICEFAILED when it returned non-zero; -1 when the
  // library could not be used.
  // A refused read of the request (the deserializer's input fault) gives
  // its code (the pipeline's Client fault), with reason its faultstring.
  int code = -1;
  std::string reason;
  bool serviceFault = false;  // the service raised TESKC_SERVICE_THROWN_EXCEPTION
  std::string reply;          // the bytes the transport received
  std::string error;          // why the library could not be used
  int handlerResult = 0;      // the response handler's result
};

Outcome run(const Call& call);

// The reply as the serializer writes it: the XML declaration, the envelope
// with its three standard declarations, the header blocks and the body.
std::string reply(const std::string& sBody, SOAP_VERSIONTag version = SOAPVER_11, const std::string& sHeader = "");

// A request envelope with the given body content (SOAP 1.1 unless told).
std::string request(const std::string& sBody, SOAP_VERSIONTag version = SOAPVER_11);

}  // namespace servicetest

#endif
