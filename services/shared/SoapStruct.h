// File: SoapStruct.h
// Pieces shared by the InteropBase and EchoDoc services (header only, compiled
// into each service library):
//   SOAPStruct     {varString, varInt, varFloat}, the struct of the "base"
//                  interoperability tests, in http://soapinterop.org/xsd, with
//                  the create, delete, size and deserialize functions the
//                  deserializer calls for single structs and struct arrays;
//   ReplyPart      a reply part that the service writes itself, handed to the
//                  serializer with addOutputCmplxParam(part, writeReplyPart,
//                  deleteReplyPart, name, uri): the engine calls write() while
//                  it writes the reply and releases the part afterwards.
#ifndef TESK_SERVICES_SOAPSTRUCT_H
#define TESK_SERVICES_SOAPSTRUCT_H

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "TeskTypes.h"

namespace teskservices {

const char kStructNamespace[] = "http://soapinterop.org/xsd";

// varString is a malloc'ed text owned by the struct (null when absent).
struct SOAPStruct {
  char* varString;
  int varInt;
  float varFloat;
};

// Struct arrays made by createSOAPStruct carry their capacity in a header in
// front of the first item, so that a grown array can take over the items of
// the one it replaces and delete can release every item whatever count it is
// given. Items beyond those read are zero.
struct StructArrayHeader {
  alignas(std::max_align_t) int capacity;
};

inline StructArrayHeader* structArrayHeader(void* pItems) {
  return reinterpret_cast<StructArrayHeader*>(static_cast<char*>(pItems) - sizeof(StructArrayHeader));
}

inline void freeStructArray(void* pItems) {
  if (pItems == nullptr) return;
  StructArrayHeader* pHeader = structArrayHeader(pItems);
  SOAPStruct* pStructs = static_cast<SOAPStruct*>(pItems);
  for (int i = 0; i < pHeader->capacity; ++i) std::free(pStructs[i].varString);
  std::free(pHeader);
}

// (null, false, 0): one zeroed struct. (old or null, true, count): an array of
// count zeroed structs holding the items of old, which is released; when that
// fails, old is released all the same and null returned.
inline void* createSOAPStruct(void* pOld, bool bArray, int iCount) {
  if (!bArray) return std::calloc(1, sizeof(SOAPStruct));
  void* pRaw = iCount < 1
                   ? nullptr
                   : std::calloc(1, sizeof(StructArrayHeader) + sizeof(SOAPStruct) * static_cast<std::size_t>(iCount));
  if (pRaw == nullptr) {
    freeStructArray(pOld);
    return nullptr;
  }
  StructArrayHeader* pHeader = static_cast<StructArrayHeader*>(pRaw);
  pHeader->capacity = iCount;
  void* pItems = static_cast<char*>(pRaw) + sizeof(StructArrayHeader);
  if (pOld != nullptr) {
    StructArrayHeader* pOldHeader = structArrayHeader(pOld);
    const int iKeep = pOldHeader->capacity < iCount ? pOldHeader->capacity : iCount;
    std::memcpy(pItems, pOld, sizeof(SOAPStruct) * static_cast<std::size_t>(iKeep));
    // The texts moved with the items; drop only what did not fit.
    SOAPStruct* pOldStructs = static_cast<SOAPStruct*>(pOld);
    for (int i = iKeep; i < pOldHeader->capacity; ++i) std::free(pOldStructs[i].varString);
    std::free(pOldHeader);
  }
  return pItems;
}

// Releases one struct (bArray false) or a whole array made by createSOAPStruct
// (bArray true; the count is not needed).
inline void deleteSOAPStruct(void* pObject, bool bArray, int /*iCount*/) {
  if (pObject == nullptr) return;
  if (bArray) {
    freeStructArray(pObject);
    return;
  }
  SOAPStruct* pStruct = static_cast<SOAPStruct*>(pObject);
  std::free(pStruct->varString);
  std::free(pStruct);
}

inline int sizeOfSOAPStruct() { return static_cast<int>(sizeof(SOAPStruct)); }

// Reads the three fields with the typed readers: by position in RPC style, by
// name in document style. 0, or -1 when a field could not be read.
inline int deserializeSOAPStruct(void* pObject, void* pDeserializer) {
  SOAPStruct* pStruct = static_cast<SOAPStruct*>(pObject);
  IWrapperSoapDeSerializer* pDZ = static_cast<IWrapperSoapDeSerializer*>(pDeserializer);
  if (pStruct == nullptr || pDZ == nullptr) return -1;
  std::free(pStruct->varString);
  pStruct->varString = pDZ->getElementAsString("varString", kStructNamespace);
  pStruct->varInt = pDZ->getElementAsInt("varInt", kStructNamespace);
  pStruct->varFloat = pDZ->getElementAsFloat("varFloat", kStructNamespace);
  return pDZ->getStatus() == 0 ? 0 : -1;
}

// Writes the three fields as elements named prefix:field (or field without a
// prefix). The serializer escapes the text and adds xsi:type in RPC style.
inline void writeSOAPStructFields(IWrapperSoapSerializer& rSZ, const SOAPStruct& rStruct, const char* pcPrefix) {
  struct Field {
    const char* name;
    const void* value;
    XSDTYPETag type;
  };
  const Field kFields[] = {{"varString", &rStruct.varString, XSDT_STRING},
                           {"varInt", &rStruct.varInt, XSDT_INT},
                           {"varFloat", &rStruct.varFloat, XSDT_FLOAT}};
  for (const Field& f : kFields) {
    char acName[64] = "";
    if (pcPrefix != nullptr && *pcPrefix != '\0') {
      std::strncat(acName, pcPrefix, 40);
      std::strcat(acName, ":");
    }
    std::strcat(acName, f.name);
    rSZ.serializeAsElement(acName, const_cast<void*>(f.value), f.type);
  }
}

// A reply part the service writes itself (see the file comment).
class ReplyPart {
 public:
  virtual ~ReplyPart() {}
  virtual void write(IWrapperSoapSerializer& rSZ) = 0;
};

inline int writeReplyPart(void* pObject, void* pSerializer, bool /*bArrayItem*/) {
  if (pObject != nullptr && pSerializer != nullptr)
    static_cast<ReplyPart*>(pObject)->write(*static_cast<IWrapperSoapSerializer*>(pSerializer));
  return 0;
}

inline void deleteReplyPart(void* pObject, bool /*bArray*/, int /*iCount*/) { delete static_cast<ReplyPart*>(pObject); }

}  // namespace teskservices

#endif
