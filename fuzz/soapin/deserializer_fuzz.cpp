// File: deserializer_fuzz.cpp
// Arbitrary bytes as a SOAP request through the deserializer and a fixed
// sequence of readers, with the real parser library loaded as at start-up.
// The first byte picks the style, the untyped-parameter switch and a C
// provider; the second the transport's chunk size; the rest is the request.
// The contract checked for every input:
//  - nothing crashes, leaks or reads out of bounds (the sanitizers watch);
//  - the status is always 0 or -1;
//  - every text is NUL-terminated (strlen runs inside its block) and every
//    binary buffer has its zero byte after the data;
//  - arrays with items come back with storage, and a null array (nil or a
//    refusal) has no items;
//  - a recorded input fault (a refusal of the request) keeps the status at
//    -1 and says what was wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "TeskCRecords.h"
#include "TeskError.h"
#include "TeskException.h"
#include "frame/TeskConfig.h"
#include "soap/SoapDeSerializer.h"
#include "soap/xml/XMLParserFactory.h"
#include "values/TypeMapping.h"
#include "values/URIMapping.h"

namespace {

void check(bool bOk, const char* pcWhat) {
  if (bOk) return;
  std::fprintf(stderr, "contract broken: %s\n", pcWhat);
  std::abort();
}

void takeText(char* pc) {
  if (pc) (void)std::strlen(pc);
  std::free(pc);
}

void takeBytes(unsigned char* p, int iSize) {
  check(iSize >= 0, "binary size");
  if (p) check(p[iSize] == 0, "binary zero byte");
  std::free(p);
}

// A complex type: an array block remembers its item count in front of it.
struct Item {
  int id;
  int a;
  char* s;
  void* child;  // a nested Item, or null
};

void deleteItem(void* p, bool bArray, int iCount);

void releaseItem(Item& it) {
  std::free(it.s);
  if (it.child) deleteItem(it.child, false, 0);
}

void* createItem(void* pOld, bool bArray, int iCount) {
  if (!bArray) return std::calloc(1, sizeof(Item));
  if (iCount < 1 || iCount > SoapDeSerializer::kMaxArrayItems) std::abort();
  size_t* pBlock = static_cast<size_t*>(std::calloc(1, sizeof(size_t) + sizeof(Item) * iCount));
  if (!pBlock) return nullptr;
  pBlock[0] = static_cast<size_t>(iCount);
  Item* pNew = reinterpret_cast<Item*>(pBlock + 1);
  if (pOld) {
    size_t* pOldBlock = static_cast<size_t*>(pOld) - 1;
    const size_t iOld = pOldBlock[0];
    check(iOld <= static_cast<size_t>(iCount), "a grown array is larger");
    std::memcpy(pNew, pOld, sizeof(Item) * iOld);
    std::free(pOldBlock);
  }
  return pNew;
}

void deleteItem(void* p, bool bArray, int iCount) {
  if (!bArray) {
    releaseItem(*static_cast<Item*>(p));
    std::free(p);
    return;
  }
  size_t* pBlock = static_cast<size_t*>(p) - 1;
  check(static_cast<size_t>(iCount) == pBlock[0], "arrays are released with their size");
  for (size_t i = 0; i < pBlock[0]; ++i) releaseItem(static_cast<Item*>(p)[i]);
  std::free(pBlock);
}

int sizeItem() { return static_cast<int>(sizeof(Item)); }

bool g_bCProvider = false;

int deserializeItem(void* pObject, void* pHandle) {
  IWrapperSoapDeSerializer* dz =
      g_bCProvider ? static_cast<IWrapperSoapDeSerializer*>(static_cast<IWrapperSoapDeSerializer_C*>(pHandle)->object)
                   : static_cast<IWrapperSoapDeSerializer*>(pHandle);
  Item* p = static_cast<Item*>(pObject);
  p->id = dz->getAttributeAsInt("id", nullptr);
  takeText(dz->getAttributeAsString("name", nullptr));
  p->a = dz->getElementAsInt("a", nullptr);
  std::free(p->s);
  p->s = dz->getElementAsString("s", nullptr);
  if (!p->child)
    p->child = dz->getCmplxObject(reinterpret_cast<void*>(&deserializeItem), reinterpret_cast<void*>(&createItem),
                                  reinterpret_cast<void*>(&deleteItem), "child", nullptr);
  return dz->getStatus();
}

void takeBasicArray(XSDTYPETag type, Tesk_Array a) {
  check(a.count >= 0 && (a.elements != nullptr || a.count == 0), "basic array storage");
  if (a.count > 0 && (type == XSDT_STRING || type == XSDT_HEXBINARY))
    for (int i = 0; i < a.count; ++i) takeText(static_cast<char**>(a.elements)[i]);
  std::free(a.elements);
}

void checkStatus(SoapDeSerializer& dz) {
  const int s = dz.getStatus();
  check(s == 0 || s == -1, "status is 0 or -1");
  if (dz.getFaultCode() != 0) check(s == -1 && *dz.getFaultReason() != '\0', "an input fault fails the status");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pConfig = new TeskConfig;
  const std::string sPath = TESK_XMLPARSER_PATH;
  std::vector<char> path(sPath.begin(), sPath.end());
  path.push_back('\0');
  g_pConfig->setValue(static_cast<int>(sPath.size()), CONF_XML_PARSER, path.data());
  XMLParserFactory::initialize();
  TypeMapping::initialize();
  URIMapping::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const int iChunk = data[1] % 9;
  FakeTransport transport(std::string(reinterpret_cast<const char*>(data + 2), size - 2), iChunk);

  static SoapDeSerializer* s_pDz = new SoapDeSerializer();  // reused, as the pool does
  SoapDeSerializer& dz = *s_pDz;
  dz.init();
  const TESK_BINDING_STYLE style = (mode & 1) ? STYLE_RPC : STYLE_DOCUMENT;
  dz.setStyle(style);
  dz.setUntypedParameters((mode & 2) != 0);
  g_bCProvider = (mode & 4) != 0;
  dz.setCurrentProviderType(g_bCProvider ? (style == STYLE_RPC ? PROVIDER_C_RPC : PROVIDER_C_DOCUMENT)
                                         : PROVIDER_CPP_RPC);
  if (dz.setInputStream(&transport) != 0) return 0;

  // The engine stops on an unknown version; reading on anyway exercises more.
  dz.getVersion();
  checkStatus(dz);
  dz.getHeader();
  dz.setUnderstoodHeaders((mode & 16) ? "{urn:h}a b {}c" : nullptr);
  (void)dz.isAnyMustUnderstandHeadersLeft();
  while (IHeaderBlock* pBlock = dz.takeEchoHeaderBlock()) delete pBlock;
  while (IHeaderBlock* pBlock = dz.getHeaderBlock()) delete pBlock;
  try {
    dz.checkMessageBody("op", nullptr);
  } catch (TeskException&) {
  }
  checkStatus(dz);

  // In RPC style a failed read ends the readers; start each group afresh so
  // that the later ones are reached too.
  // (init() lets the readers go on from where the parser is.)
  auto group = [&](auto fn) {
    if (mode & 32) (void)dz.isElementPresent("i", nullptr);
    fn();
    checkStatus(dz);
    if (mode & 8) dz.checkForFault("x", nullptr);  // skips an event
    if ((mode & 64) && dz.getStatus() != 0) dz.init();
  };
  group([&] { (void)dz.getElementAsInt("i", nullptr); });
  group([&] { takeText(dz.getElementAsString("s", nullptr)); });
  group([&] { (void)dz.getElementAsBoolean("b", nullptr); });
  group([&] { (void)dz.getElementAsDouble("d", nullptr); });
  group([&] { (void)dz.getElementAsFloat("f", nullptr); });
  group([&] { (void)dz.getElementAsShort("h", nullptr); });
  group([&] { (void)dz.getElementAsUnsignedInt("u", nullptr); });
  group([&] { takeText(dz.getElementAsQName("q", nullptr)); });
  group([&] {
    xsd__hexBinary h = dz.getElementAsHexBinary("x", nullptr);
    takeBytes(h.bytes, h.size);
  });
  group([&] {
    xsd__base64Binary b = dz.getElementAsBase64Binary("y", nullptr);
    takeBytes(b.bytes, b.size);
  });
  group([&] { (void)dz.getElementAsDateTime("t", nullptr); });
  group([&] { (void)dz.getElementAsDuration("du", nullptr); });
  group([&] {
    if (dz.getElementForAttributes("e", nullptr) == 0) {
      (void)dz.getAttributeAsInt("n", nullptr);
      takeText(dz.getAttributeAsString("s", nullptr));
      xsd__hexBinary h = dz.getAttributeAsHexBinary("h", nullptr);
      takeBytes(h.bytes, h.size);
      xsd__base64Binary b = dz.getAttributeAsBase64Binary("b", nullptr);
      takeBytes(b.bytes, b.size);
      (void)dz.getAttributeAsDate("d", nullptr);
    }
  });
  group([&] { takeBasicArray(XSDT_INT, dz.getBasicArray(XSDT_INT, "n", nullptr)); });
  group([&] { takeBasicArray(XSDT_STRING, dz.getBasicArray(XSDT_STRING, "item", nullptr)); });
  group([&] { takeBasicArray(XSDT_DATETIME, dz.getBasicArray(XSDT_DATETIME, "t", nullptr)); });
  group([&] {
    Tesk_Array a =
        dz.getCmplxArray(reinterpret_cast<void*>(&deserializeItem), reinterpret_cast<void*>(&createItem),
                         reinterpret_cast<void*>(&deleteItem), reinterpret_cast<void*>(&sizeItem), "p", nullptr);
    check(a.count >= 0 && (a.elements != nullptr || a.count == 0), "complex array storage");
    if (a.elements) {
      size_t* pBlock = static_cast<size_t*>(a.elements) - 1;
      check(static_cast<size_t>(a.count) <= pBlock[0], "count within the array");
      deleteItem(a.elements, true, static_cast<int>(pBlock[0]));
    }
  });
  group([&] {
    void* p = dz.getCmplxObject(reinterpret_cast<void*>(&deserializeItem), reinterpret_cast<void*>(&createItem),
                                reinterpret_cast<void*>(&deleteItem), "o", nullptr);
    if (p) deleteItem(p, false, 0);
  });
  group([&] {
    AnyType* pAny = dz.getAnyObject();
    check(pAny != nullptr, "any record");
    check((pAny->texts != nullptr) == (pAny->count > 0), "any texts");
    for (int i = 0; i < pAny->count; ++i) takeText(pAny->texts[i]);
    std::free(pAny->texts);
    std::free(pAny);
  });
  const int iEnd = dz.readToEnd();
  check(iEnd == 0 || (iEnd == -1 && dz.getFaultCode() == CLIENT_SOAP_SOAP_CONTENT_ERROR),
        "a refused document is the input fault");
  checkStatus(dz);
  check(dz.flushInputStream() == 0, "flush with a transport");
  return 0;
}
