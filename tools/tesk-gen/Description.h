// File: Description.h
// What a service description says, once read and checked: the service, its
// namespaces and style, its structs, faults and operations. Every writer of
// tesk-gen works from this model alone, so a description read from YAML and
// one read back from a WSDL generate the same files.
#ifndef TESK_GEN_DESCRIPTION_H
#define TESK_GEN_DESCRIPTION_H

#include <stdexcept>
#include <string>
#include <vector>

namespace teskgen {

// A refused description or WSDL: where (file:line:column, as far as known)
// and what is wrong.
class Refusal : public std::runtime_error {
 public:
  explicit Refusal(const std::string& what) : std::runtime_error(what) {}
};

// One XML Schema basic type the engine reads and writes.
struct BasicType {
  const char* xsd;      // the schema name: "int", "dateTime", ...
  const char* tag;      // its XSDTYPETag: "XSDT_INT", ...
  const char* reader;   // the deserializer's reader suffix: getElementAs<reader>
  const char* cppType;  // what C++ code holds it in
  const char* cType;    // what C code holds it in
  bool text;            // a char* in C (string, anyURI, QName)
  bool binary;          // an xsd__hexBinary / xsd__base64Binary record in C
  bool arrays;          // generated code reads arrays of it
};

// The basic types, in the order of XSDTYPETag; null when the name is none.
const std::vector<BasicType>& basicTypes();
const BasicType* findBasicType(const std::string& xsdName);

struct TypeRef {
  const BasicType* basic = nullptr;  // a basic type, or
  std::string structName;            // a struct of the description
  bool array = false;                // a list of such values
  bool nillable = false;             // may be nil (xsi:nil)

  bool isStruct() const { return basic == nullptr; }
  // The text the description writes: "int", "SOAPStruct[]", "string?".
  std::string spelling() const;
};

// `where` is the place the item was read from (file:line:column), for messages.
struct Field {
  std::string name;
  TypeRef type;
  std::string where;
};

struct Struct {
  std::string name;
  std::vector<Field> fields;
  std::string where;
};

// A fault an operation declares: its detail is a struct of the same name.
struct Fault {
  std::string name;
  std::vector<Field> fields;
  std::string where;
};

struct Operation {
  std::string name;
  std::string doc;
  std::vector<Field> params;
  bool hasResult = false;
  Field result;  // name "return" unless the description names it
  std::vector<std::string> faults;
  std::string where;
};

enum class Style { Rpc, Document };
enum class Language { Cpp, C };

struct Service {
  std::string name;
  std::string ns;       // the target namespace
  std::string typesNs;  // where structs, arrays and faults live
  Style style = Style::Rpc;
  Language language = Language::Cpp;
  std::string portName;    // base of the port type, binding and port names
  std::string soapAction;  // "{operation}" stands for the operation's name
  bool soap11 = true;      // the WSDL has a SOAP 1.1 binding and port
  bool soap12 = true;      // ... and a SOAP 1.2 one
  std::string doc;
  std::vector<Struct> structs;
  std::vector<Fault> faults;
  std::vector<Operation> operations;

  const Struct* findStruct(const std::string& name) const;
  const Fault* findFault(const std::string& name) const;
  std::string soapActionOf(const Operation& op) const;
};

// The schema name of an array of t's items: "ArrayOfint", "ArrayOfSOAPStruct".
std::string arrayTypeName(const TypeRef& t);
// The distinct item types of the arrays the service uses (nillable cleared,
// array cleared), in the order of first use: structs, faults, operations.
std::vector<TypeRef> arrayItemTypes(const Service& s);
// XML text with &, <, > and " escaped.
std::string xmlEscape(const std::string& text);

// Reads and checks a YAML description; throws Refusal naming the place and
// the reason.
Service readDescription(const std::string& path);
Service readDescriptionText(const std::string& text, const std::string& sourceName);

// The checks that every description passes, whatever it was read from:
// names, references, types that can be nil, arrays the engine reads. Throws
// Refusal with `where` in front of the message.
void checkService(const Service& s, const std::string& where);

// The description as YAML, in the form readDescription reads.
std::string writeDescription(const Service& s);

}  // namespace teskgen

#endif
