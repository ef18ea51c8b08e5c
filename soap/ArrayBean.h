// File: ArrayBean.h
// The holder of a SOAP-encoded array: either the caller's array of basic
// values of one type, or (type XSDT_USERTYPE) a ComplexObjectHandler over the
// caller's array of complex objects.
//
// What destruction releases, only when the engine runs as a server (else
// nothing): complex arrays: the service's deleteFn(object, true, count);
// text kinds: each text, then the array, with free; hexBinary and
// base64Binary: each byte buffer, then the array, with free; other basic
// types: the array with delete[]. The handler of a complex array is always
// destroyed (with its object cleared, so its own rule does not apply).
#ifndef TESK_SOAP_ARRAYBEAN_H
#define TESK_SOAP_ARRAYBEAN_H

#include <cstddef>
#include <string>

#include "TeskTypes.h"
#include "soap/IArrayBean.h"

class ComplexObjectHandler;

class ArrayBean : public IArrayBean {
 public:
  ArrayBean();
  ~ArrayBean() override;
  ArrayBean(const ArrayBean&) = delete;
  ArrayBean& operator=(const ArrayBean&) = delete;

  void SetDimension(int count) override;
  void SetItemName(const char* name) override;
  void SetTypeName(const char* name) override;
  void SetUri(const char* uri) override;
  // Writes the items (not the enclosing element); 0.
  int Serialize(SoapSerializer& serializer) override;

  int GetArraySize() const { return m_nSize; }
  // True when the array has no storage (a NULL array, written as nil); an
  // array of no items with storage is empty, not nil.
  bool isNil() const;
  // Detaches the caller's data so that destruction releases none of it.
  void RemoveArrayPointer();

  // The bytes one element of a basic array of that type takes; 0 for a type
  // that has no basic elements.
  static size_t elementSize(XSDTYPETag type);

  XSDTYPETag m_type;       // XSDT_UNKNOWN after construction; XSDT_USERTYPE for complex arrays
  int m_nSize;             // number of elements
  std::string m_ItemName;  // element name of each item
  void* m_pElements;       // basic: the caller's array (see above); complex: the owned ComplexObjectHandler*
  std::string m_TypeName;  // complex arrays: the item type name in the array type
  std::string m_URI;       // complex arrays: the namespace of that type
};

#endif
