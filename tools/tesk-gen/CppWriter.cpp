// File: CppWriter.cpp
// The C++ form of a service: a header with the structs, the fault
// exceptions and an abstract class with one pure virtual function per
// operation, and the dispatch source that reads each operation's parameters
// through the deserializer's typed readers, calls the function and writes its
// result (or a declared fault) through the serializer.
#include <sstream>

#include "Writers.h"

namespace teskgen {

namespace {

// The support code of every generated C++ dispatch source.
const char kCppSupport[] = R"__(// ---- support: reading -------------------------------------------------------

#define TG_FN(f) reinterpret_cast<void*>(&f)

// Texts and byte buffers from the readers are the caller's: taken and freed.
[[maybe_unused]] inline std::string tg_text(char* p) {
  std::string s(p != nullptr ? p : "");
  std::free(p);
  return s;
}

[[maybe_unused]] inline std::optional<std::string> tg_optText(char* p) {
  if (p == nullptr) return std::nullopt;
  return tg_text(p);
}

template <class Record>
std::vector<unsigned char> tg_bytes(Record r) {
  std::vector<unsigned char> v;
  if (r.bytes != nullptr && r.size > 0) v.assign(r.bytes, r.bytes + r.size);
  std::free(r.bytes);
  return v;
}

template <class T>
T tg_or(std::optional<T>&& v) {
  return v ? std::move(*v) : T();
}

// Objects the deserializer makes through the create, delete and size
// callbacks: one object, or an array of objects whose capacity is kept in
// front of the first item, so that a grown array can take over the items of
// the one it replaces.
template <class T>
struct tg_Objects {
  struct alignas(std::max_align_t) Head {
    int capacity;
  };
  static Head* head(void* pItems) {
    return reinterpret_cast<Head*>(static_cast<char*>(pItems) - sizeof(Head));
  }
  static void release(void* pItems) {
    if (pItems == nullptr) return;
    Head* h = head(pItems);
    T* items = static_cast<T*>(pItems);
    for (int i = 0; i < h->capacity; ++i) items[i].~T();
    h->~Head();
    ::operator delete(static_cast<void*>(h));
  }
  static void* create(void* pOld, bool bArray, int iCount) {
    if (!bArray) return new (std::nothrow) T();
    void* raw = iCount < 1 ? nullptr
                           : ::operator new(sizeof(Head) + sizeof(T) * static_cast<std::size_t>(iCount),
                                            std::nothrow);
    if (raw == nullptr) {
      release(pOld);
      return nullptr;
    }
    new (raw) Head{iCount};
    T* items = reinterpret_cast<T*>(static_cast<char*>(raw) + sizeof(Head));
    int keep = 0;
    if (pOld != nullptr) {
      const int oldCapacity = head(pOld)->capacity;
      keep = oldCapacity < iCount ? oldCapacity : iCount;
      for (int i = 0; i < keep; ++i) new (items + i) T(std::move(static_cast<T*>(pOld)[i]));
    }
    for (int i = keep; i < iCount; ++i) new (items + i) T();
    release(pOld);
    return items;
  }
  static void remove(void* pObject, bool bArray, int) {
    if (pObject == nullptr) return;
    if (bArray) {
      release(pObject);
    } else {
      delete static_cast<T*>(pObject);
    }
  }
  static int size() { return static_cast<int>(sizeof(T)); }
};

// One object from getCmplxObject: empty for nil (or nothing read).
template <class T>
std::optional<T> tg_object(void* p) {
  if (p == nullptr) return std::nullopt;
  std::optional<T> v(std::move(*static_cast<T*>(p)));
  delete static_cast<T*>(p);
  return v;
}

// An array of objects from getCmplxArray: empty for nil.
template <class T>
std::optional<std::vector<T>> tg_objects(Tesk_Array a) {
  if (a.elements == nullptr) return std::nullopt;
  std::vector<T> v;
  v.reserve(static_cast<std::size_t>(a.count));
  for (int i = 0; i < a.count; ++i) v.push_back(std::move(static_cast<T*>(a.elements)[i]));
  tg_Objects<T>::release(a.elements);
  return v;
}

// An array of basic values from getBasicArray (one malloc'ed block): empty
// for nil.
template <class T>
std::optional<std::vector<T>> tg_values(Tesk_Array a) {
  if (a.elements == nullptr) return std::nullopt;
  const T* items = static_cast<const T*>(a.elements);
  std::vector<T> v(items, items + a.count);
  std::free(a.elements);
  return v;
}

[[maybe_unused]] inline std::optional<std::vector<std::string>> tg_texts(Tesk_Array a) {
  if (a.elements == nullptr) return std::nullopt;
  char** items = static_cast<char**>(a.elements);
  std::vector<std::string> v;
  v.reserve(static_cast<std::size_t>(a.count));
  for (int i = 0; i < a.count; ++i) v.push_back(tg_text(items[i]));
  std::free(a.elements);
  return v;
}

// ---- support: writing ---------------------------------------------------------

const char kSoapEncoding[] = "http://schemas.xmlsoap.org/soap/encoding/";

// Where a reply part is being written. In RPC style elements carry xsi:type
// and children are unqualified; in document style children are qualified
// with the prefix of their schema's namespace.
struct tg_Out {
  IWrapperSoapSerializer& sz;
  std::string pt;    // the prefix bound to kTypesNamespace
  std::string decl;  // a namespace declaration for the next start tag
  bool bound = false;

  explicit tg_Out(IWrapperSoapSerializer& s) : sz(s) {}
  ~tg_Out() {
    if (bound) sz.removeNamespacePrefix(kTypesNamespace);
  }
  // Binds the types namespace to a prefix that the next start tag declares;
  // always when bDeclare, else when it is not the service's namespace (whose
  // prefix the reply's method element declares).
  void bindTypes(bool bDeclare) {
    const bool bOwn = std::strcmp(kTypesNamespace, kNamespace) != 0;
    pt = sz.getNamespacePrefix(kTypesNamespace);
    if (bOwn || bDeclare) decl = std::string(" xmlns:") + pt + "=\"" + kTypesNamespace + "\"";
    bound = bOwn;
  }
  std::string child(const char* name) const { return kRpc ? std::string(name) : pt + ":" + name; }
  std::string takeDecl() {
    std::string d;
    d.swap(decl);
    return d;
  }
};

[[maybe_unused]] inline void tg_open(tg_Out& o, const std::string& name, const char* type) {
  const std::string d = o.takeDecl();
  if (kRpc && type != nullptr) {
    o.sz.serialize("<", name.c_str(), " xsi:type=\"", o.pt.c_str(), ":", type, "\"", d.c_str(), ">", nullptr);
  } else {
    o.sz.serialize("<", name.c_str(), d.c_str(), ">", nullptr);
  }
}

[[maybe_unused]] inline void tg_close(tg_Out& o, const std::string& name) { o.sz.serialize("</", name.c_str(), ">", nullptr); }

[[maybe_unused]] inline void tg_nil(tg_Out& o, const std::string& name) {
  const std::string d = o.takeDecl();
  o.sz.serialize("<", name.c_str(), d.c_str(), " xsi:nil=\"true\"/>", nullptr);
}

template <class T>
[[maybe_unused]] inline void tg_value(tg_Out& o, const std::string& name, T v, XSDTYPETag type) {
  o.sz.serializeAsElement(name.c_str(), &v, type);
}

[[maybe_unused]] inline void tg_value(tg_Out& o, const std::string& name, bool v, XSDTYPETag type) {
  int i = v ? 1 : 0;
  o.sz.serializeAsElement(name.c_str(), &i, type);
}

[[maybe_unused]] inline void tg_value(tg_Out& o, const std::string& name, const std::string& v, XSDTYPETag type) {
  const char* p = v.c_str();
  o.sz.serializeAsElement(name.c_str(), &p, type);
}

[[maybe_unused]] inline void tg_value(tg_Out& o, const std::string& name, const std::optional<std::string>& v, XSDTYPETag type) {
  const char* p = v ? v->c_str() : nullptr;  // written as nil
  o.sz.serializeAsElement(name.c_str(), &p, type);
}

[[maybe_unused]] inline void tg_value(tg_Out& o, const std::string& name, const std::vector<unsigned char>& v, XSDTYPETag type) {
  static unsigned char none = 0;
  xsd__hexBinary r;  // the two binary records have one layout
  r.bytes = v.empty() ? &none : const_cast<unsigned char*>(v.data());
  r.size = static_cast<int>(v.size());
  o.sz.serializeAsElement(name.c_str(), &r, type);
}

// A value that may be nil, written by f when it is there.
template <class T, class F>
[[maybe_unused]] inline void tg_opt(tg_Out& o, const std::string& name, const std::optional<T>& v, F f) {
  if (!v) {
    tg_nil(o, name);
  } else {
    f(o, name, *v);
  }
}

// The items of an array, each written by f as an element named item.
template <class T, class F>
[[maybe_unused]] inline void tg_items(tg_Out& o, const std::vector<T>& v, F f) {
  const std::string item = o.child("item");
  for (const T& x : v) f(o, item, x);
}

// An array element: in RPC style a SOAP-encoded array whose items are of
// itemType (a schema type, or a struct of the types namespace when bStruct).
template <class T, class F>
[[maybe_unused]] inline void tg_array(tg_Out& o, const std::string& name, const std::vector<T>& v, const char* itemType, bool bStruct,
              F f) {
  const std::string d = o.takeDecl();
  if (kRpc) {
    const std::string type = bStruct ? o.pt + ":" + itemType : std::string(itemType);
    const std::string count = "[" + std::to_string(v.size()) + "]";
    o.sz.serialize("<", name.c_str(), " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"", type.c_str(),
                   count.c_str(), "\" xmlns:soapenc=\"", kSoapEncoding, "\"", d.c_str(), ">", nullptr);
  } else {
    o.sz.serialize("<", name.c_str(), d.c_str(), ">", nullptr);
  }
  tg_items(o, v, f);
  tg_close(o, name);
}

// A reply part (a result or a fault's detail) that the engine writes with the
// reply and deletes afterwards.
struct tg_Part {
  std::function<void(IWrapperSoapSerializer&)> write;
};

[[maybe_unused]] inline int tg_writePart(void* pPart, void* pSerializer, bool) {
  if (pPart != nullptr && pSerializer != nullptr)
    static_cast<tg_Part*>(pPart)->write(*static_cast<IWrapperSoapSerializer*>(pSerializer));
  return 0;
}

[[maybe_unused]] inline void tg_deletePart(void* pPart, bool, int) { delete static_cast<tg_Part*>(pPart); }

[[maybe_unused]] inline tg_Part* tg_part(std::function<void(IWrapperSoapSerializer&)> write) {
  return new (std::nothrow) tg_Part{std::move(write)};
}

[[maybe_unused]] inline int tg_addResult(IWrapperSoapSerializer& sz, const std::string& name, std::function<void(IWrapperSoapSerializer&)> w) {
  tg_Part* part = tg_part(std::move(w));
  if (part == nullptr) return -1;
  return sz.addOutputCmplxParam(part, TG_FN(tg_writePart), TG_FN(tg_deletePart), name.c_str(), nullptr);
}

// Document style, a basic result: the serializer formats it (and frees the
// copy it is given).
[[maybe_unused]] inline char* tg_copy(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p != nullptr) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// The reply's fault: its text and, as detail, the element name of the fault.
[[maybe_unused]] inline int tg_fault(IWrapperSoapSerializer& sz, const std::string& text, const char* name,
             std::function<void(tg_Out&)> fields) {
  sz.createSoapFault(text.c_str(), kNamespace);
  const std::string prefix = sz.getNamespacePrefix(kTypesNamespace);
  const std::string element = prefix + ":" + name;
  tg_Part* part = tg_part([element, fields](IWrapperSoapSerializer& s) {
    tg_Out o(s);
    o.bindTypes(true);
    o.bound = false;  // the fault keeps the prefix it named the detail with
    const std::string d = o.takeDecl();
    if (kRpc) {
      s.serialize("<", element.c_str(), d.c_str(), ">", nullptr);
    } else {
      s.serialize(d.c_str(), ">", nullptr);  // the serializer wrote "<element" and writes its end
    }
    fields(o);
    if (kRpc) tg_close(o, element);
  });
  if (part == nullptr) return -1;
  sz.addFaultDetail(part, TG_FN(tg_writePart), TG_FN(tg_deletePart), element.c_str(), nullptr);
  return 0;
}

)__";

class CppWriter {
 public:
  CppWriter(const Service& s, const std::string& source) : m_S(s), m_sSource(source), m_bRpc(s.style == Style::Rpc) {}

  // ---- types --------------------------------------------------------------
  std::string valueType(const TypeRef& t) const {
    std::string base = t.basic ? t.basic->cppType : t.structName;
    if (t.array) base = "std::vector<" + base + ">";
    if (t.nillable) base = "std::optional<" + base + ">";
    return base;
  }
  static bool byValue(const TypeRef& t) {
    return !t.array && !t.nillable && t.basic && !t.basic->text && !t.basic->binary &&
           std::string(t.basic->xsd).find("date") == std::string::npos && std::string(t.basic->xsd) != "time";
  }
  std::string paramType(const TypeRef& t) const { return byValue(t) ? valueType(t) : "const " + valueType(t) + "&"; }
  static std::string defaultInit(const TypeRef& t) {
    if (t.array || t.nillable || t.isStruct()) return "";
    const std::string c = t.basic->cppType;
    if (c == "bool") return " = false";
    if (c == "std::string" || c.find("vector") != std::string::npos) return "";
    if (c == "std::tm") return "{}";
    return " = 0";
  }
  bool involvesStruct(const TypeRef& t) const {
    return t.isStruct();  // arrays of structs included: their items carry the types prefix
  }

  // ---- reading ------------------------------------------------------------
  // An expression of valueType(t) that reads the next element `name`.
  std::string readExpr(const TypeRef& t, const std::string& name, const char* ns) const {
    const std::string args = "(" + cString(name) + ", " + ns + ")";
    if (!t.array) {
      if (t.isStruct()) {
        const std::string obj = "tg_object<" + t.structName + ">(dz.getCmplxObject(TG_FN(tg_read_" + t.structName +
                                "), TG_FN(tg_Objects<" + t.structName + ">::create), TG_FN(tg_Objects<" + t.structName +
                                ">::remove), " + cString(name) + ", " + ns + "))";
        return t.nillable ? obj : "tg_or(" + obj + ")";
      }
      const std::string call = std::string("dz.getElementAs") + t.basic->reader + args;
      if (t.basic->text) return (t.nillable ? "tg_optText(" : "tg_text(") + call + ")";
      if (t.basic->binary) return "tg_bytes(" + call + ")";
      if (std::string(t.basic->cppType) == "bool") return "(" + call + " != 0)";
      return call;
    }
    std::string arr;
    if (m_bRpc) {
      arr = rpcArrayRead(t, "dz", name, ns);
    } else {
      const std::string holder = "std::vector<" + itemCppType(t) + ">";
      arr = "tg_object<" + holder + ">(dz.getCmplxObject(TG_FN(tg_readArray_" + itemKey(t) + "), TG_FN(tg_Objects<" +
            holder + ">::create), TG_FN(tg_Objects<" + holder + ">::remove), " + cString(name) + ", " + ns + "))";
    }
    return t.nillable ? arr : "tg_or(" + arr + ")";
  }
  std::string itemCppType(const TypeRef& t) const { return t.basic ? t.basic->cppType : t.structName; }
  static std::string itemKey(const TypeRef& t) { return t.basic ? t.basic->xsd : t.structName; }
  // An expression of std::optional<std::vector<item>> reading an RPC array.
  std::string rpcArrayRead(const TypeRef& t, const std::string& dz, const std::string& name, const char* ns) const {
    if (t.isStruct())
      return "tg_objects<" + t.structName + ">(" + dz + ".getCmplxArray(TG_FN(tg_read_" + t.structName +
             "), TG_FN(tg_Objects<" + t.structName + ">::create), TG_FN(tg_Objects<" + t.structName +
             ">::remove), TG_FN(tg_Objects<" + t.structName + ">::size), " + cString(name) + ", " + ns + "))";
    const std::string call = dz + ".getBasicArray(" + t.basic->tag + ", " + cString(name) + ", " + ns + ")";
    if (t.basic->text) return "tg_texts(" + call + ")";
    return "tg_values<" + std::string(t.basic->cppType) + ">(" + call + ")";
  }

  // ---- writing ------------------------------------------------------------
  // A statement writing value v (of valueType(t)) as the whole element n.
  std::string writeStmt(const TypeRef& t, const std::string& n, const std::string& v) const {
    if (t.nillable) {
      TypeRef inner = t;
      inner.nillable = false;
      if (!t.array && t.basic) return "tg_value(o, " + n + ", " + v + ", " + t.basic->tag + ");";
      return "tg_opt(o, " + n + ", " + v + ", [](tg_Out& o, const std::string& n, const " + valueType(inner) +
             "& v) { " + writeStmt(inner, "n", "v") + " });";
    }
    if (t.array) {
      TypeRef item = t;
      item.array = false;
      const std::string itemType = t.basic ? std::string("xsd:") + t.basic->xsd : t.structName;
      return "tg_array(o, " + n + ", " + v + ", " + cString(itemType) + ", " + (t.basic ? "false" : "true") +
             ", [](tg_Out& o, const std::string& n, const " + valueType(item) + "& v) { " + writeStmt(item, "n", "v") +
             " });";
    }
    if (t.isStruct()) return "tg_write_" + t.structName + "(o, " + n + ", " + v + ");";
    return "tg_value(o, " + n + ", " + v + ", " + t.basic->tag + ");";
  }

  // ---- the header ---------------------------------------------------------
  std::string signature(const Operation& op, bool withClass) const {
    std::string r = op.hasResult ? valueType(op.result.type) : "void";
    r += " " + std::string(withClass ? m_S.name + "Service::" : "") + op.name + "(";
    for (std::size_t i = 0; i < op.params.size(); ++i)
      r += (i ? ", " : "") + paramType(op.params[i].type) + " " + op.params[i].name;
    return r + ")";
  }

  std::string header() const {
    std::ostringstream h;
    const std::string cls = m_S.name + "Service";
    const std::string guard = "TESK_GEN_" + upper(cls) + "_H";
    h << "// File: " << headerName(m_S) << "\n";
    h << "// Generated by tesk-gen from " << m_sSource << ": edit that file, not this one.\n";
    h << "//\n";
    h << "// The " << m_S.name << " web service (" << (m_bRpc ? "rpc/encoded" : "document/literal wrapped")
      << ", namespace " << m_S.ns << ").\n";
    h << "// Derive a class from " << cls << ", implement its operations and export it:\n";
    h << "//\n";
    h << "//   class " << m_S.name << " : public " << cls << " {\n";
    h << "//     " << signature(m_S.operations.front(), false) << " override { ... }\n";
    h << "//   };\n";
    h << "//   TESK_EXPORT_OBJECT_HANDLER(" << m_S.name << ")\n";
    h << "//\n";
    h << "// Values: int, short, long (xsd:long and xsd:integer), float, double (also\n";
    h << "// xsd:decimal), bool, the unsigned kinds, signed char (xsd:byte); strings as\n";
    h << "// std::string (also anyURI and QName, the latter with its prefix); hexBinary and\n";
    h << "// base64Binary as the bytes; dateTime, date and time as a std::tm in UTC;\n";
    h << "// duration as a long number of seconds. Arrays are std::vector. A value that\n";
    h << "// may be nil is a std::optional, empty for nil. Where the description allows\n";
    h << "// no nil, a nil number, boolean or duration is refused with a Client fault and\n";
    h << "// any other nil value reads as its empty value.\n";
    h << "//\n";
    h << "// A request the readers refuse never reaches these functions: the client gets\n";
    h << "// the Client fault the reader recorded. A declared fault thrown by an operation\n";
    h << "// that declares it is sent as that fault (faultstring and detail); any other\n";
    h << "// exception becomes a Server fault.\n";
    h << "#ifndef " << guard << "\n#define " << guard << "\n\n";
    h << "#include <ctime>\n#include <exception>\n#include <optional>\n#include <string>\n#include <utility>\n"
         "#include <vector>\n\n";
    h << "#include \"HandlerBase.h\"\n#include \"TeskHandlerExport.h\"\n#include \"TeskTypes.h\"\n\n";
    for (const Struct& st : m_S.structs) {
      h << "struct " << st.name << " {\n";
      for (const Field& f : st.fields) h << "  " << valueType(f.type) << " " << f.name << defaultInit(f.type) << ";\n";
      h << "};\n\n";
    }
    for (const Fault& f : m_S.faults) {
      h << "// The fault " << f.name << ": its text and the fields of its detail.\n";
      h << "struct " << f.name << " : public std::exception {\n";
      h << "  std::string faultstring;\n";
      for (const Field& x : f.fields) h << "  " << valueType(x.type) << " " << x.name << defaultInit(x.type) << ";\n";
      h << "\n  " << f.name << "() = default;\n";
      h << "  explicit " << f.name << "(std::string faultstring_";
      for (const Field& x : f.fields) h << ", " << valueType(x.type) << " " << x.name << "_ = {}";
      h << ")\n      : faultstring(std::move(faultstring_))";
      for (const Field& x : f.fields) h << ", " << x.name << "(std::move(" << x.name << "_))";
      h << " {}\n";
      h << "  const char* what() const noexcept override { return faultstring.c_str(); }\n";
      h << "};\n\n";
    }
    h << "class " << cls << " : public ServiceHandlerBase {\n public:\n";
    for (const Operation& op : m_S.operations) {
      if (!op.doc.empty()) h << "  // " << op.doc << "\n";
      if (!op.faults.empty()) {
        h << "  // May throw";
        for (std::size_t i = 0; i < op.faults.size(); ++i) h << (i ? ", " : " ") << op.faults[i];
        h << ".\n";
      }
      h << "  virtual " << signature(op, false) << " = 0;\n";
    }
    h << "\n  // What the engine calls: the generated dispatch.\n";
    h << "  int invoke(void* pMsg) override;\n";
    h << "  int onFault(void*) override { return 0; }\n";
    h << "  int init() override { return 0; }\n";
    h << "  int fini() override { return 0; }\n";
    h << "  int getType() override { return 0; }\n";
    h << "  TESK_BINDING_STYLE getServiceStyle() override { return " << (m_bRpc ? "STYLE_RPC" : "STYLE_DOCUMENT")
      << "; }\n";
    h << "};\n\n#endif\n";
    return h.str();
  }

  // ---- the dispatch source ------------------------------------------------
  std::string source() const {
    std::ostringstream c;
    c << "// File: " << sourceName(m_S) << "\n";
    c << "// Generated by tesk-gen from " << m_sSource << ": edit that file, not this one.\n";
    c << "// The dispatch of the " << m_S.name << " service: reads each operation's parameters\n";
    c << "// through the deserializer, calls the operation and writes its result or its\n";
    c << "// declared fault through the serializer.\n";
    c << "#include \"" << headerName(m_S) << "\"\n\n";
    c << "#include <cstddef>\n#include <cstdlib>\n#include <cstring>\n#include <functional>\n#include <new>\n\n";
    c << "#include \"IMessageData.h\"\n#include \"IWrapperSoapDeSerializer.h\"\n#include "
         "\"IWrapperSoapSerializer.h\"\n\n";
    c << "namespace {\n\n";
    c << "const char kNamespace[] = " << cString(m_S.ns) << ";\n";
    c << "const char kTypesNamespace[] = " << cString(m_S.typesNs) << ";\n";
    c << "constexpr bool kRpc = " << (m_bRpc ? "true" : "false") << ";\n\n";
    c << kCppSupport;

    if (!m_S.structs.empty())
      c << "// ---- the structs --------------------------------------------------------------\n\n";
    // Declarations first: structs refer to one another in any order.
    for (const Struct& st : m_S.structs) {
      c << "[[maybe_unused]] inline int tg_read_" << st.name << "(void* pObject, void* pDZ);\n";
      c << "[[maybe_unused]] inline void tg_fields_" << st.name << "(tg_Out& o, const " << st.name << "& v);\n";
    }
    if (!m_bRpc)
      for (const TypeRef& item : arrayItemTypes(m_S))
        c << "[[maybe_unused]] inline int tg_readArray_" << itemKey(item) << "(void* pObject, void* pDZ);\n";
    c << "\n";
    for (const Struct& st : m_S.structs) {
      c << "[[maybe_unused]] inline int tg_read_" << st.name << "(void* pObject, void* pDZ) {\n";
      c << "  " << st.name << "& v = *static_cast<" << st.name << "*>(pObject);\n";
      c << "  IWrapperSoapDeSerializer& dz = *static_cast<IWrapperSoapDeSerializer*>(pDZ);\n";
      for (const Field& f : st.fields)
        c << "  v." << f.name << " = " << readExpr(f.type, f.name, "kTypesNamespace") << ";\n";
      c << "  return dz.getStatus() == 0 ? 0 : -1;\n}\n\n";
      c << "[[maybe_unused]] inline void tg_fields_" << st.name << "(tg_Out& o, const " << st.name << "& v) {\n";
      for (const Field& f : st.fields)
        c << "  " << writeStmt(f.type, "o.child(" + cString(f.name) + ")", "v." + f.name) << "\n";
      c << "}\n\n";
      c << "[[maybe_unused]] inline void tg_write_" << st.name << "(tg_Out& o, const std::string& name, const "
        << st.name << "& v) {\n";
      c << "  tg_open(o, name, " << cString(st.name) << ");\n";
      c << "  tg_fields_" << st.name << "(o, v);\n";
      c << "  tg_close(o, name);\n}\n\n";
    }
    if (!m_bRpc) {
      // Document style: an array is an element holding its items, read as
      // one object whose fields are the items.
      for (const TypeRef& item : arrayItemTypes(m_S)) {
        TypeRef arr = item;
        arr.array = true;
        c << "[[maybe_unused]] inline int tg_readArray_" << itemKey(item) << "(void* pObject, void* pDZ) {\n";
        c << "  IWrapperSoapDeSerializer& dz = *static_cast<IWrapperSoapDeSerializer*>(pDZ);\n";
        c << "  *static_cast<std::vector<" << itemCppType(item) << ">*>(pObject) = tg_or("
          << rpcArrayRead(arr, "dz", "item", "kTypesNamespace") << ");\n";
        c << "  return dz.getStatus() == 0 ? 0 : -1;\n}\n\n";
      }
    }
    for (const Fault& f : m_S.faults) {
      c << "[[maybe_unused]] inline int tg_fault_" << f.name << "(IWrapperSoapSerializer& sz, const " << f.name
        << "& f) {\n";
      c << "  return tg_fault(sz, f.faultstring, " << cString(f.name) << ", [f](tg_Out& o) {\n";
      for (const Field& x : f.fields)
        c << "    " << writeStmt(x.type, "o.child(" + cString(x.name) + ")", "f." + x.name) << "\n";
      if (f.fields.empty()) c << "    (void)o;\n";
      c << "  });\n}\n\n";
    }

    c << "// ---- the operations -----------------------------------------------------------\n\n";
    for (const Operation& op : m_S.operations) operation(c, op);
    c << "}  // namespace\n\n";
    c << "int " << m_S.name << "Service::invoke(void* pvMsg) {\n";
    c << "  IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);\n";
    c << "  if (pMsg == nullptr) return -1;\n";
    c << "  IWrapperSoapSerializer* pSZ = nullptr;\n  IWrapperSoapDeSerializer* pDZ = nullptr;\n";
    c << "  pMsg->getSoapSerializer(&pSZ);\n  pMsg->getSoapDeSerializer(&pDZ);\n";
    c << "  const char* pcOperation = pMsg->getOperationName();\n";
    c << "  if (pSZ == nullptr || pDZ == nullptr || pcOperation == nullptr) return -1;\n";
    for (const Operation& op : m_S.operations)
      c << "  if (std::strcmp(pcOperation, " << cString(op.name) << ") == 0) return tg_op_" << op.name
        << "(*this, *pDZ, *pSZ);\n";
    c << "  return -1;\n}\n";
    return c.str();
  }

  void operation(std::ostringstream& c, const Operation& op) const {
    c << "[[maybe_unused]] inline int tg_op_" << op.name << "(" << m_S.name
      << "Service& svc, IWrapperSoapDeSerializer& dz, "
      << "IWrapperSoapSerializer& sz) {\n";
    c << "  // Raises when the body names another operation than the request does.\n";
    c << "  dz.checkMessageBody(" << cString(op.name) << ", kNamespace);\n";
    for (const Field& p : op.params)
      c << "  " << valueType(p.type) << " p_" << p.name << " = " << readExpr(p.type, p.name, "kNamespace") << ";\n";
    c << "  // A refused value: the engine answers the Client fault the reader recorded.\n";
    c << "  if (dz.getStatus() != 0) return -1;\n";
    std::string call = "svc." + op.name + "(";
    for (std::size_t i = 0; i < op.params.size(); ++i) call += (i ? ", " : "") + std::string("p_") + op.params[i].name;
    call += ")";
    if (op.hasResult) c << "  " << valueType(op.result.type) << " tg_result" << defaultInit(op.result.type) << ";\n";
    if (!op.faults.empty()) c << "  try {\n  ";
    c << "  " << (op.hasResult ? "tg_result = " : "") << call << ";\n";
    if (!op.faults.empty()) {
      c << "  }";
      for (const std::string& f : op.faults)
        c << " catch (const " << f << "& f) {\n    return tg_fault_" << f << "(sz, f);\n  }";
      c << "\n";
    }
    c << "  if (sz.createSoapMethod(" << cString(op.name + "Response") << ", kNamespace) != 0) return -1;\n";
    if (!op.hasResult) {
      c << "  return 0;\n}\n\n";
      return;
    }
    const TypeRef& t = op.result.type;
    const std::string name = cString(op.result.name);
    if (m_bRpc) {
      c << "  return tg_addResult(sz, " << name << ", [v = std::move(tg_result)](IWrapperSoapSerializer& s) {\n";
      c << "    tg_Out o(s);\n";
      if (involvesStruct(t)) c << "    o.bindTypes(false);\n";
      c << "    " << writeStmt(t, name, "v") << "\n";
      c << "  });\n}\n\n";
      return;
    }
    // Document style: the result is a child of the reply's wrapper, in the
    // service's namespace.
    c << "  const std::string name = std::string(sz.getNamespacePrefix(kNamespace)) + \":\" + " << name << ";\n";
    if (!t.array && t.basic) {
      const std::string tag = t.basic->text ? "XSDT_STRING" : t.basic->tag;  // no xsi:type in this style
      if (t.basic->text) {
        c << "  char* pcValue = " << (t.nillable ? "tg_result ? tg_copy(*tg_result) : nullptr" : "tg_copy(tg_result)")
          << ";\n";
        c << "  return sz.addOutputParam(name.c_str(), &pcValue, " << tag << ");\n}\n\n";
      } else if (t.basic->binary) {
        c << "  " << t.basic->cType << " value;\n";
        c << "  value.size = static_cast<int>(tg_result.size());\n";
        c << "  value.bytes = static_cast<unsigned char*>(std::malloc(tg_result.size() + 1));\n";
        c << "  if (value.bytes == nullptr) return -1;\n";
        c << "  if (!tg_result.empty()) std::memcpy(value.bytes, tg_result.data(), tg_result.size());\n";
        c << "  return sz.addOutputParam(name.c_str(), &value, " << tag << ");\n}\n\n";
      } else {
        const std::string ctype = t.basic->cType;
        c << "  " << ctype << " value = "
          << (ctype == "int" && std::string(t.basic->xsd) == "boolean" ? "tg_result ? 1 : 0" : "tg_result") << ";\n";
        c << "  return sz.addOutputParam(name.c_str(), &value, " << tag << ");\n}\n\n";
      }
      return;
    }
    // A struct or an array: the serializer writes "<name" and "</name>", the
    // part what is between.
    c << "  return tg_addResult(sz, name, [v = std::move(tg_result)](IWrapperSoapSerializer& s) {\n";
    c << "    tg_Out o(s);\n";
    c << "    o.bindTypes(false);\n";
    std::string value = "v";
    std::string indent = "    ";
    if (t.nillable) {
      c << "    if (!v) {\n      const std::string d = o.takeDecl();\n      s.serialize(d.c_str(), \" "
           "xsi:nil=\\\"true\\\">\", nullptr);\n      return;\n    }\n";
      value = "(*v)";
    }
    c << indent << "const std::string d = o.takeDecl();\n";
    c << indent << "s.serialize(d.c_str(), \">\", nullptr);\n";
    if (t.array) {
      TypeRef item = t;
      item.array = false;
      item.nillable = false;
      c << indent << "tg_items(o, " << value << ", [](tg_Out& o, const std::string& n, const " << valueType(item)
        << "& v) { " << writeStmt(item, "n", "v") << " });\n";
    } else {
      c << indent << "tg_fields_" << t.structName << "(o, " << value << ");\n";
    }
    c << "  });\n}\n\n";
  }

 private:
  const Service& m_S;
  std::string m_sSource;
  bool m_bRpc;
};

}  // namespace

std::string writeCppHeader(const Service& s, const std::string& source) { return CppWriter(s, source).header(); }
std::string writeCppSource(const Service& s, const std::string& source) { return CppWriter(s, source).source(); }

}  // namespace teskgen
