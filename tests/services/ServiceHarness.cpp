// File: ServiceHarness.cpp
#include "ServiceHarness.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "FakeTransport.h"
#include "HandlerBase.h"
#include "TeskCBinding.h"
#include "TeskError.h"
#include "TeskException.h"
#include "frame/TeskConfig.h"
#include "soap/SoapDeSerializer.h"
#include "soap/SoapFault.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapSerializer.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

namespace servicetest {

// Runs one SOAP call through a service library loaded at run time, with optional handler libraries
// before and after it, and collects what came out. run() joins a real serializer and deserializer
// in one FakeMessageData; a C++ service uses that object directly, a C service reaches it through
// function tables. A failure in either kind of service ends up in the global g_iKeptCode, so calls
// must not overlap. initializeEngineLayers() belongs before the first run(). reply() and request()
// build envelope text for callers.
const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";
const char kXsd[] = "http://www.w3.org/2001/XMLSchema";
const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kEnc11[] = "http://schemas.xmlsoap.org/soap/encoding/";

// Only the first call has an effect: a later one returns at once, even with another parser
// library. The library path is stored in g_pConfig before the parser factory is initialized.
void initializeEngineLayers(const char* pcParserLibrary) {
  static bool s_bDone = false;
  if (s_bDone) return;
  s_bDone = true;
  g_pConfig = new TeskConfig();
  std::string sPath = pcParserLibrary;
  // The local string supplies writable characters, and the size passed leaves out the terminating
  // null.
  g_pConfig->setValue(static_cast<int>(sPath.size()), CONF_XML_PARSER, &sPath[0]);
  XMLParserFactory::initialize();
  TypeMapping::initialize();
  URIMapping::initialize();
  SoapKeywordMapping::initialize();
  SoapFault::initialize();
  SoapSerializer::ms_bServer = true;  // values handed to the reply are released
}

// ---------------------------------------------------------------------------
// Libraries

Library::Library(const std::string& sPath) {
  // With RTLD_LAZY, functions are resolved when first called, so an unresolved function may show
  // up only during the call and not here.
  m_pHandle = dlopen(sPath.c_str(), RTLD_LAZY);
  if (m_pHandle == nullptr) {
    m_sError = dlerror();
    return;
  }
  CREATE_OBJECT1 pCreate = reinterpret_cast<CREATE_OBJECT1>(dlsym(m_pHandle, "GetClassInstance"));
  m_pDestroy = reinterpret_cast<DELETE_OBJECT1>(dlsym(m_pHandle, "DestroyInstance"));
  // The handle stays open on this path and the destructor closes it; ok() is false because
  // m_pRecord is still null.
  if (pCreate == nullptr || m_pDestroy == nullptr) {
    m_sError = "GetClassInstance or DestroyInstance is missing";
    return;
  }
  pCreate(&m_pRecord);
  if (m_pRecord == nullptr) m_sError = "GetClassInstance made no record";
}

// The record goes first, because the code that destroys it lives in the library that dlclose may
// unmap. A non-null record implies a non-null m_pDestroy, since the constructor returns before
// creating one otherwise.
Library::~Library() {
  if (m_pRecord != nullptr) m_pDestroy(m_pRecord);
  if (m_pHandle != nullptr) dlclose(m_pHandle);
}

// ---------------------------------------------------------------------------
// The message context

FakeMessageData::FakeMessageData(const std::string& sOperation, SoapSerializer* pSZ, SoapDeSerializer* pDZ)
    : m_sOperation(sOperation), m_pSZ(pSZ), m_pDZ(pDZ) {}

// Name and value are copied into strings, so neither may be null; a repeated name replaces the
// earlier value.
int FakeMessageData::setProperty(char* pcName, const char* pcValue) {
  m_Properties[pcName] = pcValue;
  return 0;
}

// An absent property and an empty one look the same to the caller. The pointer refers to the
// stored string and may dangle once that property is set again.
const char* FakeMessageData::getProperty(char* pcName) {
  auto it = m_Properties.find(pcName);
  return it == m_Properties.end() ? "" : it->second.c_str();
}

// The four overloads hand out the same two objects under different interfaces. Ownership stays
// with the unique_ptrs in run().
void FakeMessageData::getSoapSerializer(IWrapperSoapSerializer** pp) { *pp = m_pSZ; }
void FakeMessageData::getSoapDeSerializer(IWrapperSoapDeSerializer** pp) { *pp = m_pDZ; }
void FakeMessageData::getSoapSerializer(IHandlerSoapSerializer** pp) { *pp = m_pSZ; }
void FakeMessageData::getSoapDeSerializer(IHandlerSoapDeSerializer** pp) { *pp = m_pDZ; }

// ---------------------------------------------------------------------------
// Tables for services written in C, in the engine's order; only the entries
// the sample services call are filled. A forwarder never lets an exception
// into the C code: it keeps the code, stops the deserializer and returns the
// empty value, and the harness answers with the kept code.

namespace {

// Zero means that nothing was caught. run() clears it before the service starts, and a later
// exception overwrites an earlier one.
int g_iKeptCode = 0;

// A cast from void* adjusts no base offset, so p must have been stored as exactly this interface
// pointer, as s_GetSoapSerializer does.
IWrapperSoapSerializer* serializerOf(void* p) { return static_cast<IWrapperSoapSerializer*>(p); }
IWrapperSoapDeSerializer* deserializerOf(void* p) { return static_cast<IWrapperSoapDeSerializer*>(p); }

int s_CreateSoapMethod(void* p, const char* n, const char* u) { return serializerOf(p)->createSoapMethod(n, u); }
int s_CreateSoapFault(void* p, const char* n, const char* u) { return serializerOf(p)->createSoapFault(n, u); }
const char* s_GetNamespacePrefix(void* p, const char* u) { return serializerOf(p)->getNamespacePrefix(u); }
int s_AddOutputParam(void* p, const char* n, void* v, XSDTYPETag t) { return serializerOf(p)->addOutputParam(n, v, t); }

// Runs f and turns an exception into a kept code plus a status of -1, which C code can see through
// getStatus. For example, a throwing getElementAsInt returns 0, which is also a valid element
// value; only the status tells them apart.
template <typename R, typename F>
R guarded(void* p, F f, R empty) {
  try {
    return f();
  } catch (TeskException& e) {
    g_iKeptCode = e.getExceptionCode();
  } catch (...) {
    g_iKeptCode = SERVER_UNKNOWN_ERROR;
  }
  // The downcast holds because run() always supplies a SoapDeSerializer behind this interface.
  static_cast<SoapDeSerializer*>(deserializerOf(p))->setStatus(-1);
  return empty;
}

int s_CheckMessageBody(void* p, const char* n, const char* u) {
  return guarded<int>(
      p, [&] { return deserializerOf(p)->checkMessageBody(n, u); }, -1);
}
int s_GetElementAsInt(void* p, const char* n, const char* u) {
  return guarded<int>(
      p, [&] { return deserializerOf(p)->getElementAsInt(n, u); }, 0);
}
int s_GetStatus(void* p) { return deserializerOf(p)->getStatus(); }

IWrapperSoapSerializerFunctions g_SerializerTable;
IWrapperSoapDeSerializerFunctions g_DeSerializerTable;

void fillTables() {
  g_SerializerTable.createSoapMethod = s_CreateSoapMethod;
  g_SerializerTable.createSoapFault = s_CreateSoapFault;
  g_SerializerTable.getNamespacePrefix = s_GetNamespacePrefix;
  g_SerializerTable.addOutputParam = s_AddOutputParam;
  g_DeSerializerTable.checkMessageBody = s_CheckMessageBody;
  g_DeSerializerTable.getElementAsInt = s_GetElementAsInt;
  g_DeSerializerTable.getStatus = s_GetStatus;
}

FakeMessageData* messageOf(void* p) { return static_cast<FakeMessageData*>(p); }

const char* s_GetOperationName(void* p) { return messageOf(p)->getOperationName(); }
void s_GetSoapSerializer(void* p, IWrapperSoapSerializer_C* pOut) {
  // The typed local selects the wrapper overload and fixes the pointer type that serializerOf
  // later casts back to.
  IWrapperSoapSerializer* pSZ = nullptr;
  messageOf(p)->getSoapSerializer(&pSZ);
  pOut->object = pSZ;
  pOut->functions = &g_SerializerTable;
}
void s_GetSoapDeSerializer(void* p, IWrapperSoapDeSerializer_C* pOut) {
  IWrapperSoapDeSerializer* pDZ = nullptr;
  messageOf(p)->getSoapDeSerializer(&pDZ);
  pOut->object = pDZ;
  pOut->functions = &g_DeSerializerTable;
}

// Initialized by position, so the order must match the members of IMessageDataFunctions.
IMessageDataFunctions g_MessageTable = {s_GetOperationName, s_GetSoapSerializer, s_GetSoapDeSerializer};

// For C++ libraries only; a record with a cTable is driven through that table instead.
HandlerBase* objectOf(const Library& lib) { return static_cast<HandlerBase*>(lib.record()->instance); }

// Runs a handler library's instance with its parameters; its result.
int runHandler(const std::string& sPath, const std::map<std::string, std::string>* pOptions, FakeMessageData& rMsg,
               std::string* pError) {
  // The handler lives for this one invocation: it is destroyed and its library closed on return.
  Library lib(sPath);
  if (!lib.ok()) {
    *pError = lib.error();
    return -1;
  }
  HandlerBase* pHandler = objectOf(lib);
  // Either refusal gives -1 without setting *pError; for a request handler, run() then supplies a
  // general text.
  if (pHandler->init() != 0 || pHandler->getType() != 0) return -1;
  // Handlers placed in chains derive from ConfiguredHandler.
  static_cast<ConfiguredHandler*>(pHandler)->setOptionList(pOptions);
  return pHandler->invoke(&rMsg);
}

}  // namespace

// ---------------------------------------------------------------------------
// One call

Outcome run(const Call& call) {
  Outcome out;
  // Opened first and so closed last: the reply may hold values that the
  // service's own functions release.
  Library service(call.library);
  if (!service.ok()) {
    out.error = service.error();
    return out;
  }
  // The two document providers select STYLE_DOCUMENT; any other, such as the default
  // PROVIDER_CPP_RPC, gets STYLE_RPC.
  const TESK_BINDING_STYLE style =
      call.provider == PROVIDER_C_DOCUMENT || call.provider == PROVIDER_CPP_DOCUMENT ? STYLE_DOCUMENT : STYLE_RPC;
  std::unique_ptr<SoapSerializer> pSZ(new SoapSerializer());
  std::unique_ptr<SoapDeSerializer> pDZ(new SoapDeSerializer());
  FakeTransport transport(call.request, call.chunk);
  pSZ->init();
  pDZ->init();
  pDZ->setInputStream(&transport);
  pSZ->setCurrentProviderType(call.provider);
  pDZ->setCurrentProviderType(call.provider);
  pSZ->setStyle(style);
  pDZ->setStyle(style);
  pDZ->setUntypedParameters(call.untyped);
  // The input stream has to be attached before this point, as the version comes from the request's
  // envelope. The reply then uses the same SOAP version.
  const int iVersion = pDZ->getVersion();
  if (iVersion == SOAPVER_UNKNOWN || pDZ->getStatus() != 0) {
    out.error = "not an envelope";
    return out;
  }
  pSZ->setSoapVersion(static_cast<SOAP_VERSIONTag>(iVersion));
  if (pDZ->getHeader() != 0) {
    out.error = "the header could not be read";
    return out;
  }

  FakeMessageData msg(call.operation, pSZ.get(), pDZ.get());
  // The request handler runs after the header has been read and before the service; a non-zero
  // result means the service is never invoked.
  if (!call.requestHandler.empty() && runHandler(call.requestHandler, nullptr, msg, &out.error) != 0) {
    if (out.error.empty()) out.error = "the request handler failed";
    return out;
  }

  BasicHandler* pRecord = service.record();
  int iResult = -1;
  g_iKeptCode = 0;
  try {
    if (pRecord->cTable != nullptr) {
      fillTables();
      IMessageData_C record = {&msg, &g_MessageTable};
      // A failed init leaves code at its initial -1, with error empty.
      if (pRecord->cTable->init(pRecord->instance) != 0) return out;
      iResult = pRecord->cTable->invoke(pRecord->instance, &record);
      if (g_iKeptCode != 0) iResult = -1;
    } else {
      HandlerBase* pService = objectOf(service);
      if (pService->init() != 0) return out;
      iResult = pService->invoke(&msg);
    }
  } catch (TeskException& e) {
    g_iKeptCode = e.getExceptionCode();
  }
  // As the pipeline does: the request is read to its end, and a refused read
  // is answered as the Client fault it recorded, whatever the service said.
  if (g_iKeptCode == 0) pDZ->readToEnd();
  // Taken after readToEnd(), so a refusal met only in the rest of the request is included.
  out.reason = pDZ->getFaultReason();
  // The order decides which failure wins: a service fault continues to the reply, then come other
  // kept codes, then a refused read, and last the service's own result. For example, a result of
  // -1 together with a recorded fault code reports the fault code.
  if (g_iKeptCode == TESKC_SERVICE_THROWN_EXCEPTION) {
    out.serviceFault = true;
  } else if (g_iKeptCode != 0) {
    out.code = g_iKeptCode;
    return out;
  } else if (pDZ->getStatus() != 0) {
    out.code = pDZ->getFaultCode() != 0 ? pDZ->getFaultCode() : SERVER_ENGINE_WEBSERVICEFAILED;
    return out;
  } else if (iResult != 0) {
    out.code = SERVER_ENGINE_WEBSERVICEFAILED;
    return out;
  }

  // Set before the response handler runs, so that isPastPivot() tells it the service is done.
  msg.setPastPivotState(true);
  if (!out.serviceFault && !call.responseHandler.empty())
    out.handlerResult = runHandler(call.responseHandler, &call.responseHandlerOptions, msg, &out.error);

  FakeTransport output;
  // Attaching the stream is what makes the serializer write, so it must follow the response
  // handler; the output is collected right after.
  pSZ->setOutputStream(&output);
  out.reply = output.output();
  // A failed response handler does not change this; its result is only in handlerResult.
  out.code = 0;
  return out;
}

// The body and header are inserted unescaped, so they must already be XML. With 1.1 and the body
// "<a/>", the text ends in "<SOAP-ENV:Body><a/></SOAP-ENV:Body></SOAP-ENV:Envelope>"; an empty
// header adds no Header element.
std::string reply(const std::string& sBody, SOAP_VERSIONTag version, const std::string& sHeader) {
  const std::string p = version == SOAPVER_12 ? "env" : "SOAP-ENV";
  std::string s = "<?xml version='1.0' encoding='utf-8' ?><" + p + ":Envelope xmlns:" + p + "=\"" +
                  (version == SOAPVER_12 ? kEnv12 : kEnv11) + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi +
                  "\">";
  if (!sHeader.empty()) s += "<" + p + ":Header>" + sHeader + "</" + p + ":Header>";
  return s + "<" + p + ":Body>" + sBody + "</" + p + ":Body></" + p + ":Envelope>";
}

// Differs from reply() in the 1.1 prefix, "soap", in the quotes of the declaration and in the
// added soapenc namespace, so the two are not interchangeable in text comparisons.
std::string request(const std::string& sBody, SOAP_VERSIONTag version) {
  const std::string p = version == SOAPVER_12 ? "env" : "soap";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p + "=\"" +
         (version == SOAPVER_12 ? kEnv12 : kEnv11) + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:xsi=\"" + kXsi +
         "\" xmlns:soapenc=\"" + kEnc11 + "\"><" + p + ":Body>" + sBody + "</" + p + ":Body></" + p + ":Envelope>";
}

}  // namespace servicetest
