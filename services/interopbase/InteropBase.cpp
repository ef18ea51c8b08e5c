// File: InteropBase.cpp
// The "base" echo operations of the SOAP interoperability tests (provider
// CPP:RPC, SOAP-encoded, namespace http://soapinterop.org/): each operation
// reads its one input (inputString, inputStringArray, inputInteger, ...) and
// answers <opResponse> with the same value as the one part "return"; echoVoid
// reads nothing and answers an empty <echoVoidResponse>.
//
// Arrays and structs are written by the service itself, so that the reply
// carries them as the SOAP-encoded types the service's WSDL names: a "return"
// element of xsi:type soapenc:Array with a soapenc:arrayType of the SOAP 1.1
// encoding, holding "item" elements, and SOAPStruct values in
// http://soapinterop.org/xsd with unqualified fields.
//
// Nil comes back as nil: a nil string, array, struct, binary or date is
// answered with <return xsi:nil="true"/> (an empty array with an array of no
// items); a nil int, float, decimal or boolean has no value in C, and the
// reader refuses it with a Client fault.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <type_traits>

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

const char kNamespace[] = "http://soapinterop.org/";
const char kEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kReturn[] = "return";

// ---------------------------------------------------------------------------
// Reply parts written by the service

// The C type and the schema name of each basic type (TeskXsdTypes.def).
template <XSDTYPETag Type>
struct Xsd;
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags) \
  template <>                                                        \
  struct Xsd<tag> {                                                  \
    typedef ctype Value;                                             \
    static constexpr const char* kItemType = "xsd:" name;            \
  };
#include "TeskXsdTypes.def"

// The items of a basic-type array as the deserializer hands them over: an
// array of the type's C type; texts are owned one by one.
template <XSDTYPETag Type>
struct BasicItems {
  typedef typename Xsd<Type>::Value Value;
  static_assert(Type != XSDT_HEXBINARY && Type != XSDT_BASE64BINARY, "binary items are handed over as texts");

  void writeType(IWrapperSoapSerializer& rSZ) { rSZ.serialize(Xsd<Type>::kItemType, nullptr); }
  void writeDeclarations(IWrapperSoapSerializer&) {}
  void writeItem(IWrapperSoapSerializer& rSZ, const Tesk_Array& items, int i) {
    rSZ.serializeAsElement("item", static_cast<Value*>(items.elements) + i, Type);
  }
  void finish(IWrapperSoapSerializer&) {}
  static void release(const Tesk_Array& items) {
    if constexpr (std::is_same_v<Value, char*>)
      for (int i = 0; i < items.count; ++i) std::free(static_cast<char**>(items.elements)[i]);
    std::free(items.elements);
  }
};

// SOAPStruct items, written in http://soapinterop.org/xsd under a prefix
// taken from the serializer and declared on the array.
struct StructItems {
  void writeType(IWrapperSoapSerializer& rSZ) {
    m_sPrefix = rSZ.getNamespacePrefix(teskservices::kStructNamespace);
    rSZ.serialize(m_sPrefix.c_str(), ":SOAPStruct", nullptr);
  }
  void writeDeclarations(IWrapperSoapSerializer& rSZ) {
    rSZ.serialize(" xmlns:", m_sPrefix.c_str(), "=\"", teskservices::kStructNamespace, "\"", nullptr);
  }
  void writeItem(IWrapperSoapSerializer& rSZ, const Tesk_Array& items, int i) {
    rSZ.serialize("<item xsi:type=\"", m_sPrefix.c_str(), ":SOAPStruct\">", nullptr);
    teskservices::writeSOAPStructFields(rSZ, static_cast<SOAPStruct*>(items.elements)[i], nullptr);
    rSZ.serialize("</item>", nullptr);
  }
  void finish(IWrapperSoapSerializer& rSZ) { rSZ.removeNamespacePrefix(teskservices::kStructNamespace); }
  static void release(const Tesk_Array& items) { teskservices::deleteSOAPStruct(items.elements, true, items.count); }

  std::string m_sPrefix;
};

// <return xsi:type="soapenc:Array" soapenc:arrayType="TYPE[N]" xmlns:soapenc=...
// [declarations]>, then the items, then </return>; Items says the type, the
// declarations and how an item is written and released.
template <class Items>
class EncodedArray : public ReplyPart {
 public:
  explicit EncodedArray(Tesk_Array items) : m_Items(items) {}
  ~EncodedArray() override { Items::release(m_Items); }

  void write(IWrapperSoapSerializer& rSZ) override {
    if (m_Items.elements == nullptr) {  // a nil array
      rSZ.serialize("<", kReturn, " xsi:nil=\"true\"/>", nullptr);
      return;
    }
    char acCount[16];
    std::snprintf(acCount, sizeof(acCount), "[%d]", m_Items.count);
    rSZ.serialize("<", kReturn, " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"", nullptr);
    m_Kind.writeType(rSZ);
    rSZ.serialize(acCount, "\" xmlns:soapenc=\"", kEncodingNamespace, "\"", nullptr);
    m_Kind.writeDeclarations(rSZ);
    rSZ.serialize(">", nullptr);
    for (int i = 0; i < m_Items.count; ++i) m_Kind.writeItem(rSZ, m_Items, i);
    rSZ.serialize("</", kReturn, ">", nullptr);
    m_Kind.finish(rSZ);
  }

 private:
  Items m_Kind;
  Tesk_Array m_Items;  // owned: the items as the deserializer made them
};

// <return xsi:type="P:SOAPStruct" xmlns:P="http://soapinterop.org/xsd">, the
// fields, </return>; a struct that was not read is written as a nil element.
class EncodedStruct : public ReplyPart {
 public:
  explicit EncodedStruct(SOAPStruct* pStruct) : m_pStruct(pStruct) {}
  ~EncodedStruct() override { teskservices::deleteSOAPStruct(m_pStruct, false, 0); }

  void write(IWrapperSoapSerializer& rSZ) override {
    if (m_pStruct == nullptr) {
      rSZ.serialize("<", kReturn, " xsi:nil=\"true\"/>", nullptr);
      return;
    }
    const std::string sPrefix = rSZ.getNamespacePrefix(teskservices::kStructNamespace);
    rSZ.serialize("<", kReturn, " xsi:type=\"", sPrefix.c_str(), ":SOAPStruct\" xmlns:", sPrefix.c_str(), "=\"",
                  teskservices::kStructNamespace, "\">", nullptr);
    teskservices::writeSOAPStructFields(rSZ, *m_pStruct, nullptr);
    rSZ.serialize("</", kReturn, ">", nullptr);
    rSZ.removeNamespacePrefix(teskservices::kStructNamespace);
  }

 private:
  SOAPStruct* m_pStruct;  // owned; null for a nil struct
};

// <return xsi:nil="true"/>: the answer to a nil value of a type whose reply
// parameter cannot say nil itself.
class NilReturn : public ReplyPart {
 public:
  void write(IWrapperSoapSerializer& rSZ) override { rSZ.serialize("<", kReturn, " xsi:nil=\"true\"/>", nullptr); }
};

// Hands a part to the reply; the engine releases it once the reply is written.
int addPart(IWrapperSoapSerializer& rSZ, ReplyPart* pPart) {
  if (pPart == nullptr) return -1;
  return rSZ.addOutputCmplxParam(pPart, reinterpret_cast<void*>(&teskservices::writeReplyPart),
                                 reinterpret_cast<void*>(&teskservices::deleteReplyPart), kReturn, nullptr);
}

// ---------------------------------------------------------------------------
// The operations

struct Operation;
// Reads the input, answers the method and its part: 0, or -1 when the input
// could not be read.
typedef int (*Echo)(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ);

struct Operation {
  const char* name;      // the operation, also the request's body element
  const char* response;  // the reply's method element
  const char* input;     // the one input part (null for echoVoid)
  Echo echo;
};

// Values that the reply copies and that own nothing.
template <typename T, T (IWrapperSoapDeSerializer::*Read)(const char*, const char*), XSDTYPETag Type>
int echoValue(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  T value = (rDZ.*Read)(rOp.input, kNamespace);
  if (rDZ.getStatus() != 0) return -1;
  rSZ.createSoapMethod(rOp.response, kNamespace);
  return rSZ.addOutputParam(kReturn, &value, Type);
}

// A date: a nil one reads as the struct tm of zeros (no date has day 0).
int echoDate(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  struct tm value = rDZ.getElementAsDateTime(rOp.input, kNamespace);
  if (rDZ.getStatus() != 0) return -1;
  rSZ.createSoapMethod(rOp.response, kNamespace);
  if (value.tm_mday == 0) return addPart(rSZ, new (std::nothrow) NilReturn());
  return rSZ.addOutputParam(kReturn, &value, XSDT_DATETIME);
}

// A text: the reply takes it over and frees it.
int echoString(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  char* pcValue = rDZ.getElementAsString(rOp.input, kNamespace);
  if (rDZ.getStatus() != 0) {
    std::free(pcValue);
    return -1;
  }
  rSZ.createSoapMethod(rOp.response, kNamespace);
  return rSZ.addOutputParam(kReturn, &pcValue, XSDT_STRING);
}

// Binary records: the reply takes the bytes over and frees them.
template <typename T, T (IWrapperSoapDeSerializer::*Read)(const char*, const char*), XSDTYPETag Type>
int echoBinary(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  T value = (rDZ.*Read)(rOp.input, kNamespace);
  if (rDZ.getStatus() != 0) {
    std::free(value.bytes);
    return -1;
  }
  rSZ.createSoapMethod(rOp.response, kNamespace);
  // Nil bytes are null; no text at all is a buffer of no bytes.
  if (value.bytes == nullptr) return addPart(rSZ, new (std::nothrow) NilReturn());
  return rSZ.addOutputParam(kReturn, &value, Type);
}

// Answers the items as the part "return"; owns them from the start, also
// when the read failed or the reply cannot take the part.
template <class Items>
int answerArray(const Operation& rOp, Tesk_Array items, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  EncodedArray<Items>* pPart = new (std::nothrow) EncodedArray<Items>(items);
  if (pPart == nullptr) Items::release(items);
  if (pPart == nullptr || rDZ.getStatus() != 0) {
    delete pPart;
    return -1;
  }
  rSZ.createSoapMethod(rOp.response, kNamespace);
  return addPart(rSZ, pPart);
}

template <XSDTYPETag Type>
int echoBasicArray(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  return answerArray<BasicItems<Type>>(rOp, rDZ.getBasicArray(Type, rOp.input, kNamespace), rDZ, rSZ);
}

int echoStructArray(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  const Tesk_Array items =
      rDZ.getCmplxArray(reinterpret_cast<void*>(&teskservices::deserializeSOAPStruct),
                        reinterpret_cast<void*>(&teskservices::createSOAPStruct),
                        reinterpret_cast<void*>(&teskservices::deleteSOAPStruct),
                        reinterpret_cast<void*>(&teskservices::sizeOfSOAPStruct), rOp.input, kNamespace);
  return answerArray<StructItems>(rOp, items, rDZ, rSZ);
}

int echoStruct(const Operation& rOp, IWrapperSoapDeSerializer& rDZ, IWrapperSoapSerializer& rSZ) {
  void* pStruct = rDZ.getCmplxObject(reinterpret_cast<void*>(&teskservices::deserializeSOAPStruct),
                                     reinterpret_cast<void*>(&teskservices::createSOAPStruct),
                                     reinterpret_cast<void*>(&teskservices::deleteSOAPStruct), rOp.input, kNamespace);
  EncodedStruct* pPart = new (std::nothrow) EncodedStruct(static_cast<SOAPStruct*>(pStruct));
  if (pPart == nullptr || rDZ.getStatus() != 0) {
    if (pPart == nullptr) teskservices::deleteSOAPStruct(pStruct, false, 0);
    delete pPart;
    return -1;
  }
  rSZ.createSoapMethod(rOp.response, kNamespace);
  return addPart(rSZ, pPart);
}

int echoVoid(const Operation& rOp, IWrapperSoapDeSerializer&, IWrapperSoapSerializer& rSZ) {
  return rSZ.createSoapMethod(rOp.response, kNamespace);
}

const Operation kOperations[] = {
    {"echoString", "echoStringResponse", "inputString", echoString},
    {"echoStringArray", "echoStringArrayResponse", "inputStringArray", echoBasicArray<XSDT_STRING>},
    {"echoInteger", "echoIntegerResponse", "inputInteger",
     echoValue<int, &IWrapperSoapDeSerializer::getElementAsInt, XSDT_INT>},
    {"echoIntegerArray", "echoIntegerArrayResponse", "inputIntegerArray", echoBasicArray<XSDT_INT>},
    {"echoFloat", "echoFloatResponse", "inputFloat",
     echoValue<float, &IWrapperSoapDeSerializer::getElementAsFloat, XSDT_FLOAT>},
    {"echoFloatArray", "echoFloatArrayResponse", "inputFloatArray", echoBasicArray<XSDT_FLOAT>},
    {"echoStruct", "echoStructResponse", "inputStruct", echoStruct},
    {"echoStructArray", "echoStructArrayResponse", "inputStructArray", echoStructArray},
    {"echoVoid", "echoVoidResponse", nullptr, echoVoid},
    {"echoBase64", "echoBase64Response", "inputBase64",
     echoBinary<xsd__base64Binary, &IWrapperSoapDeSerializer::getElementAsBase64Binary, XSDT_BASE64BINARY>},
    {"echoDate", "echoDateResponse", "inputDate", echoDate},
    {"echoHexBinary", "echoHexBinaryResponse", "inputHexBinary",
     echoBinary<xsd__hexBinary, &IWrapperSoapDeSerializer::getElementAsHexBinary, XSDT_HEXBINARY>},
    {"echoDecimal", "echoDecimalResponse", "inputDecimal",
     echoValue<double, &IWrapperSoapDeSerializer::getElementAsDecimal, XSDT_DECIMAL>},
    {"echoBoolean", "echoBooleanResponse", "inputBoolean",
     echoValue<int, &IWrapperSoapDeSerializer::getElementAsBoolean, XSDT_BOOLEAN>},
};

const Operation* findOperation(const char* pcName) {
  if (pcName == nullptr) return nullptr;
  for (const Operation& op : kOperations)
    if (std::strcmp(op.name, pcName) == 0) return &op;
  return nullptr;
}

class InteropBase : public ServiceHandlerBase {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    IWrapperSoapSerializer* pSZ = nullptr;
    IWrapperSoapDeSerializer* pDZ = nullptr;
    pMsg->getSoapSerializer(&pSZ);
    pMsg->getSoapDeSerializer(&pDZ);
    const Operation* pOp = findOperation(pMsg->getOperationName());
    if (pSZ == nullptr || pDZ == nullptr || pOp == nullptr) return -1;
    // Raises TESKC_NODE_VALUE_MISMATCH_EXCEPTION when the body names another
    // operation than the request does.
    pDZ->checkMessageBody(pOp->name, kNamespace);
    return pOp->echo(*pOp, *pDZ, *pSZ);
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
  TESK_BINDING_STYLE getServiceStyle() override { return STYLE_RPC; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(InteropBase)
