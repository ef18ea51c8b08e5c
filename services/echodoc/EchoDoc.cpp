// File: EchoDoc.cpp
// A document/literal wrapped echo service (provider CPP:DOCUMENT, namespace
// http://tesk.example.org/EchoDoc), shaped as .NET and Java services are: its
// schema is elementFormDefault="qualified", so the wrapper children input and
// return are in the service's namespace on the wire, in the request and in the
// reply.
//   echoString  <echoString><input>text</input></echoString>
//            -> <echoStringResponse><return>text</return></echoStringResponse>
//   echoStruct  the same with a SOAPStruct (http://soapinterop.org/xsd, whose
//               fields are qualified in that namespace as well).
// Elements are read by local name and namespace; each is required, so an
// absent one, one in another namespace or a value that is not of its type is
// answered with a Client fault naming it. A nil string or struct is echoed as
// a nil return, an empty string as an empty one.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "SoapStruct.h"
#include "TeskTypes.h"
#include "TeskHandlerExport.h"

namespace {

using teskservices::ReplyPart;
using teskservices::SOAPStruct;

const char kNamespace[] = "http://tesk.example.org/EchoDoc";

// The rest of <P:return ...>: the struct's namespace, its fields and nothing
// after them (the serializer writes the start of the element and its end tag).
class LiteralStruct : public ReplyPart {
 public:
  explicit LiteralStruct(SOAPStruct* pStruct) : m_pStruct(pStruct) {}
  ~LiteralStruct() override { teskservices::deleteSOAPStruct(m_pStruct, false, 0); }

  void write(IWrapperSoapSerializer& rSZ) override {
    if (m_pStruct == nullptr) {
      rSZ.serialize(" xsi:nil=\"true\">", nullptr);
      return;
    }
    const std::string sPrefix = rSZ.getNamespacePrefix(teskservices::kStructNamespace);
    rSZ.serialize(" xmlns:", sPrefix.c_str(), "=\"", teskservices::kStructNamespace, "\">", nullptr);
    teskservices::writeSOAPStructFields(rSZ, *m_pStruct, sPrefix.c_str());
    rSZ.removeNamespacePrefix(teskservices::kStructNamespace);
  }

 private:
  SOAPStruct* m_pStruct;  // owned; null for a nil struct
};

// The reply's method element and the name of its qualified return element.
std::string startReply(IWrapperSoapSerializer& rSZ, const char* pcResponse) {
  rSZ.createSoapMethod(pcResponse, kNamespace);
  return std::string(rSZ.getNamespacePrefix(kNamespace)) + ":return";
}

int echoString(IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  char* pcValue = rDZ.getElementAsString("input", kNamespace);
  if (rDZ.getStatus() != 0) {
    std::free(pcValue);
    return -1;
  }
  // The reply takes the text over and frees it (a null text is written nil).
  const std::string sReturn = startReply(rSZ, "echoStringResponse");
  return rSZ.addOutputParam(sReturn.c_str(), &pcValue, XSDT_STRING);
}

int echoStruct(IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  void* pStruct = rDZ.getCmplxObject(reinterpret_cast<void*>(&teskservices::deserializeSOAPStruct),
                                     reinterpret_cast<void*>(&teskservices::createSOAPStruct),
                                     reinterpret_cast<void*>(&teskservices::deleteSOAPStruct), "input", kNamespace);
  LiteralStruct* pPart = new (std::nothrow) LiteralStruct(static_cast<SOAPStruct*>(pStruct));
  if (pPart == nullptr || rDZ.getStatus() != 0) {
    if (pPart == nullptr) teskservices::deleteSOAPStruct(pStruct, false, 0);
    delete pPart;
    return -1;
  }
  // The reply releases the part once it is written.
  const std::string sReturn = startReply(rSZ, "echoStructResponse");
  return rSZ.addOutputCmplxParam(pPart, reinterpret_cast<void*>(&teskservices::writeReplyPart),
                                 reinterpret_cast<void*>(&teskservices::deleteReplyPart), sReturn.c_str(), kNamespace);
}

struct Operation {
  const char* name;  // the operation, also the request's wrapper element
  int (*echo)(IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ);
};

const Operation kOperations[] = {
    {"echoString", echoString},
    {"echoStruct", echoStruct},
};

class EchoDoc : public ServiceHandlerBase {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    IWrapperSoapSerializer* pSZ = nullptr;
    IWrapperSoapDeSerializer* pDZ = nullptr;
    pMsg->getSoapSerializer(&pSZ);
    pMsg->getSoapDeSerializer(&pDZ);
    const char* pcOperation = pMsg->getOperationName();
    if (pSZ == nullptr || pDZ == nullptr || pcOperation == nullptr) return -1;
    for (const Operation& op : kOperations) {
      if (std::strcmp(op.name, pcOperation) != 0) continue;
      // Raises TESKC_NODE_VALUE_MISMATCH_EXCEPTION when the wrapper element
      // names another operation than the request does.
      pDZ->checkMessageBody(op.name, kNamespace);
      return op.echo(*pDZ, *pSZ);
    }
    return -1;
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
  TESK_BINDING_STYLE getServiceStyle() override { return STYLE_DOCUMENT; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(EchoDoc)
