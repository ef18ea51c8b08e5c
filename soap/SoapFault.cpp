// File: SoapFault.cpp
#include "soap/SoapFault.h"

#include <cstdlib>
#include <cstring>

#include "TeskError.h"
#include "soap/Param.h"
#include "soap/SoapSerializer.h"
#include "values/BasicTypeSerializer.h"
#include "values/SoapEnvVersions.h"

namespace {
// Indexed by error code. Codes 52 to 55 have no record.
constexpr int kFaultRecords = 56;
// Bound for direct table lookups. The table has 56 slots but only 0 to 51 hold texts; the rest are
// zero-initialized to null pointers, which must not reach the string operations in getSoapFault.
constexpr int kFilledRecords = SERVER_UNKNOWN_ERROR + 1;

// Position is the error code, so the order of the records matters: inserting or removing one
// shifts the code of every record after it. For example, code 5 gives "Client" with "No method to
// invoke", and code 11 is the first of the "Server" records.
const SoapFaultStruct kSoapFaultTable[kFaultRecords] = {
    {"VersionMismatch", "Soap Version Mismatch error", "", ""},
    {"MustUnderstand", "Soap Must Understand  error", "", ""},
    {"Client", "Soap message is incorrect or incomplete", "", ""},
    {"Client", "Soap Action header empty", "", ""},
    {"Client", "Soap content is not valid", "", ""},
    {"Client", "No method to invoke", "", ""},
    {"Client", "Content is not Soap", "", ""},
    {"Client", "Requested service is not registerd at the server", "", ""},
    {"Client", "Soap method is not allowed to invoke", "", ""},
    {"Client", "Parameter type mismatch", "", ""},
    {"Client", "A client handler failed", "", ""},
    {"Server", "Unknown Engine Exception", "", ""},
    {"Server", "Cannot load web service", "", ""},
    {"Server", "Cannot load service handlers", "", ""},
    {"Server", "DLOPEN FAILED in loading transport library", "", ""},
    {"Server", "DLOPEN FAILED in loading parser library", "", ""},
    {"Server", "A service handler failed", "", ""},
    {"Server", "Webservice failed", "", ""},
    {"Server", "Handler initialization failed", "", ""},
    {"Server", "Handler creation failed", "", ""},
    {"Server", "Library loading failed", "", ""},
    {"Server", "Handler not loaded", "", ""},
    {"Server", "Handler is being used", "", ""},
    {"Server", "Get hander failed", "", ""},
    {"Server", "Wrong handler type", "", ""},
    {"Server", "Unknown Tesk Configuration Exception", "", ""},
    {"Server", "Transport configuration error", "", ""},
    {"Server", "Library path is empty", "", ""},
    {"Server", "Unknown Wsdd Exception", "", ""},
    {"Server", "No handlers configured", "", ""},
    {"Server", "Unknown Soap Exception", "", ""},
    {"Server", "Unknown Transport Exception", "", ""},
    {"Server", "Receive from transport failed", "", ""},
    {"Server", "Send to transport failed", "", ""},
    {"Server", "HTTP Error, cannot process response message", "", ""},
    {"Server", "Unknow HTTP response, cannot process response message", "", ""},
    {"Server", "Http transport exception", "", ""},
    {"Server", "Unexpected string", "", ""},
    {"Server", "Cannot initialize a channel to the remote end", "", ""},
    {"Server", "Sockets error Couldn't create socket", "", ""},
    {"Server", "Cannot open a channel to the remote end, shutting down the channel", "", ""},
    {"Server", "Invalid socket. Socket may not be open", "", ""},
    {"Server", "Output streaming error on Channel while writing data", "", ""},
    {"Server", "Input streaming error while getting data", "", ""},
    {"Server", "Channel error while waiting for timeout", "", ""},
    {"Server", "Channel error connection timeout before receving", "", ""},
    {"Server", "Transport buffer is empty", "", ""},
    {"Server", "Buffer received from the parser is empty", "", ""},
    {"Server", "XML_STATUS_ERROR thrown from parser", "", ""},
    {"Server", "Error when getting the byte stream from the transport", "", ""},
    {"Server", "Test exception", "", ""},
    {"Server", "Unknown exception", "", ""},
    // 52 to 55: no record.
};
// Stops the build when SERVER_UNKNOWN_ERROR is no longer 51, since the table and its bound would
// then need to be brought back in line with the error codes.
static_assert(kFilledRecords == 52, "records 0 to 51 are filled");

// For codes without a record.
const SoapFaultStruct kNodeValueMismatch = {"Client", "Cannot deserialize the requested element", "", ""};
const SoapFaultStruct kUnknownCode = {"Server", "Unknown exception", "", ""};

// Prefix put on codes taken from the table, whatever version the reply will have. It does not
// reach the output: codeLocalName cuts it off and serialize puts the version's own prefix in its
// place.
constexpr char kSoap11FaultPrefix[] = "SOAP-ENV";
}  // namespace

bool SoapFault::m_bInit = false;
const SoapFaultStruct* SoapFault::s_parrSoapFaultStruct = nullptr;

// Starts with no texts and no parameters. The setters keep each text twice, as a string and as a
// Param. Serialization and comparison read the strings; the Param matters to the output only when
// it is a detail element.
SoapFault::SoapFault()
    : m_pFaultcodeParam(nullptr),
      m_pFaultstringParam(nullptr),
      m_pFaultactorParam(nullptr),
      m_pFaultDetail(nullptr),
      m_bIsSimpleDetail(false) {}

// Because the parameters stay null and the simple flag false, serialize recognizes the detail as
// text by the null m_pFaultDetail rather than by the flag.
SoapFault::SoapFault(const std::string& faultcode, const std::string& faultstring, const std::string& faultactor,
                     const std::string& detail)
    : m_sFaultDetail(detail),
      m_sFaultactor(faultactor),
      m_sFaultstring(faultstring),
      m_sFaultcode(faultcode),
      m_pFaultcodeParam(nullptr),
      m_pFaultstringParam(nullptr),
      m_pFaultactorParam(nullptr),
      m_pFaultDetail(nullptr),
      m_bIsSimpleDetail(false) {}

SoapFault::~SoapFault() {
  delete m_pFaultcodeParam;
  delete m_pFaultstringParam;
  delete m_pFaultactorParam;
  delete m_pFaultDetail;
}

// Only publishes the pointer for outside readers. getSoapFault reads the table directly and so
// works before this has run.
void SoapFault::initialize() {
  if (m_bInit) return;
  s_parrSoapFaultStruct = kSoapFaultTable;
  m_bInit = true;
}

SoapFault* SoapFault::getSoapFault(int code) {
  const SoapFaultStruct* pRecord;
  // The lower bound matters as well, because code is a signed int used as an index. Codes 52 to 55
  // fail the upper bound and go on to the fallback records.
  if (code >= 0 && code < kFilledRecords)
    pRecord = &kSoapFaultTable[code];
  else if (code == TESKC_NODE_VALUE_MISMATCH_EXCEPTION)
    pRecord = &kNodeValueMismatch;
  else
    pRecord = &kUnknownCode;
  // The fault is filled through the setters, so its strings and parameters agree. Code 9, for
  // instance, yields "SOAP-ENV:Client" and "Parameter type mismatch".
  SoapFault* pFault = new SoapFault();
  std::string sCode = kSoap11FaultPrefix;
  sCode += ":";
  sCode += pRecord->pcFaultcode;
  pFault->setFaultcode(sCode);
  pFault->setFaultstring(pRecord->pcFaultstring);
  // No actor: the engine knows no URI that would tell the client more.
  pFault->setFaultDetail(std::string(pRecord->pcFaultDetail));
  return pFault;
}

Param* SoapFault::makeTextParam(const char* name, const std::string& text) {
  Param* pParam = new Param();
  const char* pcText = text.c_str();
  // setParam expects the address of a character pointer, not the characters themselves, hence the
  // local variable. It copies the text, so the pointer need only stay valid during this call.
  setParam(pParam, name, &pcText, XSDT_STRING);
  return pParam;
}

// Shared by the four text setters. The new parameter is complete before the old one is deleted, so
// an exception while building it leaves the fault as it was.
void SoapFault::replaceTextParam(Param*& rpParam, std::string& rsText, const char* name, const std::string& text) {
  Param* pParam = makeTextParam(name, text);
  delete rpParam;
  rpParam = pParam;
  rsText = text;
}

int SoapFault::setFaultcode(const std::string& text) {
  replaceTextParam(m_pFaultcodeParam, m_sFaultcode, "faultcode", text);
  return 0;
}

int SoapFault::setFaultstring(const std::string& text) {
  replaceTextParam(m_pFaultstringParam, m_sFaultstring, "faultstring", text);
  return 0;
}

int SoapFault::setFaultactor(const std::string& text) {
  replaceTextParam(m_pFaultactorParam, m_sFaultactor, "faultactor", text);
  return 0;
}

// Replaces whatever detail was there, including an element given through the other overload, which
// is destroyed. The flag makes serialize write the escaped string instead of calling the
// parameter.
int SoapFault::setFaultDetail(const std::string& text) {
  replaceTextParam(m_pFaultDetail, m_sFaultDetail, "faultdetail", text);
  m_bIsSimpleDetail = true;
  return 0;
}

int SoapFault::setFaultDetail(const Param* detail) {
  // The fault becomes the owner and later deletes and serializes the parameter through a non-const
  // pointer, so the caller must hand over a heap object and not delete it.
  Param* pDetail = const_cast<Param*>(detail);
  // Setting the same parameter again must not destroy it, as the member would then point to freed
  // memory. Passing null destroys the current one and leaves none.
  if (pDetail != m_pFaultDetail) delete m_pFaultDetail;
  m_pFaultDetail = pDetail;
  return 0;
}

// Takes value as a pointer to a char pointer and stores a duplicate of the text it leads to. A
// null value or a null text is passed on as a null string. Besides a null parameter, a type or
// value that setValue refuses also gives -1, with the name already changed.
int SoapFault::setParam(Param* param, const char* name, const void* value, XSDTYPETag type) {
  if (param == nullptr) return -1;
  uParamValue uValue;
  memset(&uValue, 0, sizeof(uValue));
  const char* pcText = value ? *static_cast<const char* const*>(value) : nullptr;
  uValue.pStrValue = pcText ? strdup(pcText) : nullptr;
  param->setName(name);
  if (param->setValue(type, uValue) != 0) {
    // A refused copy still belongs to this function. After success the parameter is told to own
    // it, so it must not be freed here as well.
    free(uValue.pStrValue);
    return -1;
  }
  // The copy is the engine's own, released whatever the mode.
  param->setOwnsText();
  return 0;
}

int SoapFault::setPrefix(const char* prefix) {
  m_sPrefix = prefix ? prefix : "";
  return 0;
}

int SoapFault::setLocalName(const char* localName) {
  m_sLocalName = localName ? localName : "";
  return 0;
}

int SoapFault::setUri(const char* uri) {
  m_sUri = uri ? uri : "";
  return 0;
}

// Compares the stored strings only. Detail elements, prefix, local name and URI play no part, so
// faults that differ only in those are equal.
bool SoapFault::operator==(const SoapFault& other) const {
  return m_sFaultcode == other.m_sFaultcode && m_sFaultstring == other.m_sFaultstring &&
         m_sFaultactor == other.m_sFaultactor && m_sFaultDetail == other.m_sFaultDetail;
}

// Works in two cuts: the part after the last colon, then the class before the first dot.
// "SOAP-ENV:Client.Auth" gives "Client.Auth" and then "Client", so SOAP 1.2 gets "Sender" and SOAP
// 1.1 gets "Client.Auth".
std::string SoapFault::codeLocalName(SOAP_VERSIONTag version) const {
  // The local part of the code as it was set ("SOAP-ENV:Client", "Client").
  const size_t iColon = m_sFaultcode.rfind(':');
  std::string sLocal = iColon == std::string::npos ? m_sFaultcode : m_sFaultcode.substr(iColon + 1);
  // Covers both an unset code and one ending in a colon. The fault then counts as the server's,
  // which becomes "Receiver" in SOAP 1.2.
  if (sLocal.empty()) sLocal = "Server";
  // A SOAP 1.1 code "Client.Detail" keeps its dotted detail in SOAP 1.1 only.
  const std::string sClass = sLocal.substr(0, sLocal.find('.'));
  if (version == SOAPVER_12) {
    // What the client got wrong and what the server did: Sender and Receiver;
    // the other codes of SOAP 1.2 as they are, and anything else is the
    // server's own failure.
    if (sClass == "Client" || sClass == "Sender") return "Sender";
    if (sClass == "VersionMismatch" || sClass == "MustUnderstand" || sClass == "DataEncodingUnknown") return sClass;
    return "Receiver";
  }
  // Translates SOAP 1.2 names back for a SOAP 1.1 reply. A dotted detail is lost on this path:
  // "Sender.Auth" becomes plain "Client".
  if (sClass == "Sender") return "Client";
  if (sClass == "Receiver") return "Server";
  return sLocal;
}

int SoapFault::serialize(SoapSerializer& serializer, SOAP_VERSIONTag version) {
  // The version indexes the table on the next line, so other values are turned away first and
  // nothing has been written yet.
  if (version != SOAPVER_11 && version != SOAPVER_12) return -1;
  const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[version];
  const char* P = row.pchPrefix;
  const std::string sCode = std::string(P) + ":" + codeLocalName(version);
  std::string sString;
  // Texts are escaped into local strings before output starts, so characters such as "<" in a
  // message cannot break the markup around them.
  BasicTypeSerializer::appendEscapedText(sString, m_sFaultstring.data(), m_sFaultstring.size());
  std::string sActor;
  BasicTypeSerializer::appendEscapedText(sActor, m_sFaultactor.data(), m_sFaultactor.size());
  // A text detail is written when there is one; a detail element of the
  // service's is written by its function inside the detail element.
  const bool bTextDetail = m_bIsSimpleDetail || m_pFaultDetail == nullptr;
  std::string sDetail;
  if (bTextDetail) BasicTypeSerializer::appendEscapedText(sDetail, m_sFaultDetail.data(), m_sFaultDetail.size());
  // An empty text leaves the detail element out altogether, whereas a detail parameter gets its
  // element without a check of what it will write.
  const bool bDetail = bTextDetail ? !sDetail.empty() : true;

  serializer << "<" << P << ":" << row.pchWords[KW_FAULT] << ">";
  if (version == SOAPVER_12) {
    // Code, Reason, Role, Detail, all in the envelope's namespace.
    serializer << "<" << P << ":Code><" << P << ":Value>" << sCode.c_str() << "</" << P << ":Value></" << P << ":Code><"
               << P << ":Reason><" << P << ":Text xml:lang=\"en\">" << sString.c_str() << "</" << P << ":Text></" << P
               << ":Reason>";
    if (!sActor.empty()) serializer << "<" << P << ":Role>" << sActor.c_str() << "</" << P << ":Role>";
  } else {
    // The children of a SOAP 1.1 fault are unqualified; the code is a
    // qualified name in the envelope's namespace.
    serializer << "<faultcode>" << sCode.c_str() << "</faultcode><faultstring>" << sString.c_str() << "</faultstring>";
    if (!sActor.empty()) serializer << "<faultactor>" << sActor.c_str() << "</faultactor>";
  }
  if (bDetail) {
    // SOAP 1.2 qualifies the detail name with the envelope prefix, while SOAP 1.1 uses the bare
    // "detail". The same string closes the element, so the two tags match.
    const std::string sDetailTag =
        version == SOAPVER_12 ? std::string(P) + ":" + row.pchWords[KW_DETAIL] : std::string("detail");
    serializer << "<" << sDetailTag.c_str() << ">";
    // The other branch can use m_pFaultDetail without a null check, because a null pointer already
    // made bTextDetail true.
    if (bTextDetail)
      serializer << sDetail.c_str();
    else
      m_pFaultDetail->serialize(serializer);
    serializer << "</" << sDetailTag.c_str() << ">";
  }
  serializer << "</" << P << ":" << row.pchWords[KW_FAULT] << ">";
  return 0;
}
