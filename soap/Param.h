// File: Param.h
// One output parameter of the reply's method, or one part of a fault: a name
// and a typed value. Basic values are copied in; composite values are held
// through an ArrayBean (XSDT_ARRAY), a ComplexObjectHandler (XSDT_USERTYPE) or
// an AnyType (XSDT_ANYTYPE).
//
// What destruction releases: text kinds, with free, and hexBinary or
// base64Binary bytes, with free, only when the engine runs as a server (a
// text the engine copied itself is always freed); the ArrayBean, the
// ComplexObjectHandler (whose own rule then applies) and the whole AnyType
// (each text, the list and the record, with free) always.
#ifndef TESK_SOAP_PARAM_H
#define TESK_SOAP_PARAM_H

#include <string>

#include "TeskParamValue.h"
#include "TeskTypes.h"
#include "soap/IParam.h"

class SoapSerializer;

class Param : public IParam {
 public:
  Param();
  ~Param() override;
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  int setArrayElements(void* elements) override;
  int setArrayElements(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int),
                       int (*sizeFn)()) override;
  int setUserType(void* object, int (*deserializeFn)(void*, void*), void (*deleteFn)(void*, bool, int)) override;
  void setName(const char* name) override;

  void setPrefix(const char* prefix);
  void setUri(const char* uri);
  // Records the type and copies the matching alternative of value: 0. -1, and
  // nothing changed, for a type that has no basic or holder value (0,
  // XSDT_UNKNOWN, the g-types, anything above XSDT_USERTYPE).
  int setValue(XSDTYPETag type, uParamValue value);
  // Holds any (owned from then on) as an XSDT_ANYTYPE value.
  void setAnyObject(AnyType* any);
  // Marks the text value as the engine's own copy, released whatever the mode.
  void setOwnsText() { m_bOwnsText = true; }

  XSDTYPETag getType() const { return m_Type; }
  const char* getName() const { return m_sName.c_str(); }
  const uParamValue& getValue() const { return m_Value; }

  // Releases the value as destruction would and empties the parameter, as
  // constructed, keeping the storage of its texts for reuse.
  void clear();

  // Writes the parameter: 0, or -1 for an array parameter without its holder.
  int serialize(SoapSerializer& serializer);

 private:
  void releaseValue();

  uParamValue m_Value;    // the value or the composite holder; see the header note
  std::string m_sName;    // element name
  XSDTYPETag m_Type;      // XSDT_USERTYPE after construction
  std::string m_sPrefix;  // optional element prefix (the RPC array element only)
  std::string m_sURI;     // namespace declared with that prefix
  bool m_bOwnsText;       // the text value is the engine's own copy
};

#endif
