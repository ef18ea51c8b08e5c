// File: ArrayBean.cpp
#include "soap/ArrayBean.h"

#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "soap/ComplexObjectHandler.h"
#include "soap/SoapSerializer.h"
#include "values/XsdTypes.h"

namespace {
// delete[] needs the element type, which the void pointer has lost, so the destructor's visit
// supplies it as T.
template <typename T>
void deleteArray(void* pElements) {
  delete[] static_cast<T*>(pElements);
}

// Each item owns its own bytes buffer, so the buffers go before the array that points to them; an
// item with null bytes is harmless to free.
template <typename Binary>
void freeBinaryArray(void* pElements, int count) {
  Binary* pItems = static_cast<Binary*>(pElements);
  for (int i = 0; i < count; ++i) free(pItems[i].bytes);
  free(pItems);
}
}  // namespace

ArrayBean::ArrayBean() : m_type(XSDT_UNKNOWN), m_nSize(0), m_pElements(nullptr) {}

// The handler of a user-type array is deleted in either mode, but the items themselves are
// released only when ms_bServer is set; otherwise they stay with whoever supplied them.
ArrayBean::~ArrayBean() {
  if (m_type == XSDT_USERTYPE) {
    ComplexObjectHandler* pHandler = static_cast<ComplexObjectHandler*>(m_pElements);
    if (pHandler == nullptr) return;
    if (pHandler->m_pObject && SoapSerializer::ms_bServer && pHandler->m_pDelFunct)
      pHandler->m_pDelFunct(pHandler->m_pObject, true, m_nSize);
    // The whole array went with deleteFn; the handler must not release it again.
    pHandler->m_pObject = nullptr;
    delete pHandler;
    return;
  }
  if (m_pElements == nullptr || !SoapSerializer::ms_bServer) return;
  XsdTypes::visit(m_type, [this](auto* pTyped) {
    using T = std::remove_pointer_t<decltype(pTyped)>;
    // Texts are owned one by one, so m_nSize must match the number of pointers really stored.
    if constexpr (std::is_same_v<T, char*>) {
      char** ppTexts = static_cast<char**>(m_pElements);
      for (int i = 0; i < m_nSize; ++i) free(ppTexts[i]);
      free(ppTexts);
    } else if constexpr (std::is_same_v<T, xsd__hexBinary> || std::is_same_v<T, xsd__base64Binary>) {
      freeBinaryArray<T>(m_pElements, m_nSize);
    } else if constexpr (!std::is_void_v<T>) {
      deleteArray<T>(m_pElements);
    }
    // XSDT_UNKNOWN, unassigned values and the composite kinds hold nothing
  });
}

// Only records the count and allocates nothing; Serialize and the destructor walk this many items,
// so it must not exceed what the elements hold.
void ArrayBean::SetDimension(int count) { m_nSize = count; }

// An array of no items whose pointer is set is empty, not nil; the count plays no part.
bool ArrayBean::isNil() const {
  if (m_type == XSDT_USERTYPE) {
    const ComplexObjectHandler* pHandler = static_cast<const ComplexObjectHandler*>(m_pElements);
    return pHandler == nullptr || pHandler->m_pObject == nullptr;
  }
  return m_pElements == nullptr;
}

void ArrayBean::SetItemName(const char* name) { m_ItemName = name ? name : ""; }

void ArrayBean::SetTypeName(const char* name) { m_TypeName = name ? name : ""; }

void ArrayBean::SetUri(const char* uri) { m_URI = uri ? uri : ""; }

// Gives up the items so that the destructor leaves them alone. For a user type only the handler's
// object is cleared, because the handler still has to be deleted.
void ArrayBean::RemoveArrayPointer() {
  if (m_type == XSDT_USERTYPE) {
    if (m_pElements) static_cast<ComplexObjectHandler*>(m_pElements)->m_pObject = nullptr;
  } else {
    m_pElements = nullptr;
  }
}

size_t ArrayBean::elementSize(XSDTYPETag type) { return XsdTypes::info(type).size; }

// Answers 0 whether or not anything was written, so a nil array cannot be told from the result.
int ArrayBean::Serialize(SoapSerializer& serializer) {
  if (m_type == XSDT_USERTYPE) {
    ComplexObjectHandler* pHandler = static_cast<ComplexObjectHandler*>(m_pElements);
    if (pHandler == nullptr || pHandler->m_pObject == nullptr || pHandler->m_pSZFunct == nullptr ||
        pHandler->m_pSizeFunct == nullptr)
      return 0;
    // The item type is unknown here, so the service's size is the stride: with 16, item 2 starts
    // at byte 32.
    const int iItemSize = pHandler->m_pSizeFunct();
    if (iItemSize <= 0) return 0;
    IWrapperSoapSerializer_C record;
    void* pArg = serializer.userSerializerArg(record);
    const bool bDocument = serializer.getStyle() == STYLE_DOCUMENT;
    char* pItem = static_cast<char*>(pHandler->m_pObject);
    for (int i = 0; i < m_nSize; ++i, pItem += iItemSize) {
      if (bDocument) {
        // The start tag is left open for the service's function.
        serializer << "<" << m_ItemName.c_str();
        pHandler->m_pSZFunct(pItem, pArg, true);
        serializer << "</" << m_ItemName.c_str() << ">";
      } else {
        // Outside document style the service's function writes the item's tags too.
        pHandler->m_pSZFunct(pItem, pArg, true);
      }
    }
    return 0;
  }

  const size_t step = elementSize(m_type);
  if (m_pElements == nullptr || step == 0) return 0;
  // Items of an RPC array carry no xsi:type of their own.
  const bool bRpc = serializer.getStyle() == STYLE_RPC;
  // The style is shared serializer state, so it is put back after the loop; otherwise whatever
  // follows would be written as array items.
  if (bRpc) serializer.setStyle(STYLE_ARRAY_ITEMS);
  char* pItem = static_cast<char*>(m_pElements);
  for (int i = 0; i < m_nSize; ++i, pItem += step) serializer.serializeAsElement(m_ItemName.c_str(), pItem, m_type);
  if (bRpc) serializer.setStyle(STYLE_RPC);
  return 0;
}
