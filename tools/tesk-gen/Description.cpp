// File: Description.cpp
// The basic type table, the YAML reader of descriptions and the checks every
// description passes.
#include "Description.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace teskgen {

namespace {

// The read kinds and flags of the type table (TeskXsdTypes.def), which say
// how generated code holds a value.
enum Kind { kNone, kSigned, kUnsigned, kFloat, kDouble, kDecimal, kBoolean, kText, kHex, kBase64, kDuration, kTime };
// Each flag is a bit of its own, so one table row can carry both. kArrayIn is the one basicType
// tests.
enum Flag : unsigned { kOutput = 1u, kArrayIn = 2u };

// Texts, binary values, booleans and times get a C++ type of their own; the other kinds keep the
// table's C type. The switch names every kind and has no default, so a compiler that warns about
// unhandled enumerators points here when a kind is added.
const char* cppTypeOf(Kind read, const char* cType) {
  switch (read) {
    case kText:
      return "std::string";
    case kHex:
    case kBase64:
      return "std::vector<unsigned char>";
    case kBoolean:
      return "bool";
    case kTime:
      return "std::tm";
    case kNone:
    case kSigned:
    case kUnsigned:
    case kFloat:
    case kDouble:
    case kDecimal:
    case kDuration:
      break;
  }
  return cType;
}

// Turns one row of the type table into a BasicType. The C type goes in twice: once through
// cppTypeOf for the C++ form and once as it stands for the C form. A kHex row, for example, holds
// std::vector<unsigned char> in C++, is binary and never has arrays, even with kArrayIn set.
BasicType basicType(const char* xsd, const char* tag, const char* reader, const char* cType, Kind read,
                    unsigned flags) {
  const bool binary = read == kHex || read == kBase64;
  // The engine hands the items of a binary array over as texts still to be
  // decoded: generated code reads no such arrays.
  const bool arrays = (flags & kArrayIn) != 0 && !binary;
  // The values are matched to BasicType's members by position, so a change in the order of those
  // members has to be made here too.
  return BasicType{xsd, tag, reader, cppTypeOf(read, cType), cType, read == kText, binary, arrays};
}

// The types with typed readers, in the order of the table.
const std::vector<BasicType> kBasicTypes = {
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags) \
  basicType(name, #tag, #reader, #ctype, read, flags),
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"
};

// The types of the table that have no typed readers.
const std::set<std::string> kTableUnread = {
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags)
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags) name,
#include "TeskXsdTypes.def"
};

// Schema types that exist but that the engine has no reader for, beside
// those of the table.
const std::set<std::string> kUnreadTypes = {"anyType",
                                            "anySimpleType",
                                            "NOTATION",
                                            "normalizedString",
                                            "token",
                                            "language",
                                            "Name",
                                            "NCName",
                                            "ID",
                                            "IDREF",
                                            "IDREFS",
                                            "ENTITY",
                                            "ENTITIES",
                                            "NMTOKEN",
                                            "NMTOKENS",
                                            "nonPositiveInteger",
                                            "negativeInteger",
                                            "nonNegativeInteger",
                                            "positiveInteger"};

// Beside the keywords, the set holds macros and library names such as NULL, EOF, errno and assert:
// the preprocessor could replace a member of that name in the generated code. The comparison is
// exact, so Int passes where int is refused.
const std::set<std::string> kCppKeywords = {
    "alignas",     "alignof",  "and",      "and_eq",    "asm",       "auto",         "bitand",
    "bitor",       "bool",     "break",    "case",      "catch",     "char",         "char16_t",
    "char32_t",    "class",    "compl",    "const",     "constexpr", "const_cast",   "continue",
    "decltype",    "default",  "delete",   "do",        "double",    "dynamic_cast", "else",
    "enum",        "explicit", "export",   "extern",    "false",     "float",        "for",
    "friend",      "goto",     "if",       "inline",    "int",       "long",         "mutable",
    "namespace",   "new",      "noexcept", "not",       "not_eq",    "nullptr",      "operator",
    "or",          "or_eq",    "private",  "protected", "public",    "register",     "reinterpret_cast",
    "restrict",    "return",   "short",    "signed",    "sizeof",    "static",       "static_assert",
    "static_cast", "struct",   "switch",   "template",  "this",      "thread_local", "throw",
    "true",        "try",      "typedef",  "typeid",    "typename",  "union",        "unsigned",
    "using",       "virtual",  "void",     "volatile",  "wchar_t",   "while",        "xor",
    "xor_eq",      "_Bool",    "_Complex", "main",      "errno",     "assert",       "NULL",
    "EOF",         "stdin",    "stdout",   "stderr"};

// Names the generated code uses for itself, and those of the engine's
// interfaces that a generated class inherits.
const std::set<std::string> kReservedNames = {"invoke",  "onFault",         "init",        "fini",
                                              "getType", "getServiceStyle", "faultstring", "what"};

std::string mark(const std::string& source, const YAML::Mark& m) {
  if (m.is_null()) return source;
  return source + ":" + std::to_string(m.line + 1) + ":" + std::to_string(m.column + 1);
}

// Turns the YAML tree into a Service and throws Refusal at the first thing it cannot take. It
// judges the shape of the description and the spelling of types; whether names are usable and
// struct types exist is left to checkService. The declared names collect in m_Names, so one Reader
// serves one description: a second read would find the names of the first already taken.
class Reader {
 public:
  explicit Reader(std::string source) : m_sSource(std::move(source)) {}

  Service read(const YAML::Node& root) {
    if (!root.IsMap()) fail(root, "a description is a mapping of keys (service, namespace, style, operations, ...)");
    Service s;
    // This comes before any key is read, since a misspelled optional key would otherwise pass
    // unnoticed and its default would be used.
    checkKeys(root,
              {"service", "namespace", "types_namespace", "style", "language", "port", "soap_action", "soap_versions",
               "doc", "types", "faults", "operations"},
              "description");
    s.name = scalar(root, "service", true);
    s.ns = scalar(root, "namespace", true);
    s.typesNs = scalar(root, "types_namespace", false);
    // The types share the service's namespace unless told otherwise, and checkService then has to
    // keep operations and types apart by name in document style.
    if (s.typesNs.empty()) s.typesNs = s.ns;
    const std::string style = scalar(root, "style", true);
    if (style == "rpc") {
      s.style = Style::Rpc;
    } else if (style == "document") {
      s.style = Style::Document;
    } else {
      fail(root["style"], "style '" + style + "' is none of rpc (rpc/encoded) and document (document/literal wrapped)");
    }
    const std::string language = scalar(root, "language", false);
    if (language.empty() || language == "c++" || language == "cpp") {
      s.language = Language::Cpp;
    } else if (language == "c") {
      s.language = Language::C;
    } else {
      fail(root["language"], "language '" + language + "' is none of c++ and c");
    }
    s.portName = scalar(root, "port", false);
    if (s.portName.empty()) s.portName = s.name;
    s.soapAction = scalar(root, "soap_action", false);
    // The placeholders stay in the text here; soapActionOf fills them in for each operation.
    if (s.soapAction.empty()) s.soapAction = "{namespace}#{operation}";
    s.doc = scalar(root, "doc", false);
    // Without the key, the Service keeps the versions it was constructed with. A key with no value
    // is still a defined node and is refused, as it is no list.
    if (const YAML::Node versions = root["soap_versions"]) {
      if (!versions.IsSequence() || versions.size() == 0)
        fail(versions, "soap_versions is a list of the SOAP versions the WSDL binds: [\"1.1\", \"1.2\"]");
      // A given list replaces the defaults instead of adding to them, so both versions are cleared
      // before the entries set them again. Naming a version twice does no harm.
      s.soap11 = s.soap12 = false;
      for (const auto& v : versions) {
        // Scalar() gives the text as written, so 1.1 matches with or without quotes and no number
        // is parsed or rounded.
        if (v.IsScalar() && v.Scalar() == "1.1") {
          s.soap11 = true;
        } else if (v.IsScalar() && v.Scalar() == "1.2") {
          s.soap12 = true;
        } else {
          fail(v, "soap_versions: '" + (v.IsScalar() ? v.Scalar() : std::string("?")) + "' is none of 1.1 and 1.2");
        }
      }
    }

    if (const YAML::Node types = root["types"]) {
      if (!types.IsMap()) fail(types, "types is a mapping from each struct's name to its fields");
      for (const auto& kv : types) {
        Struct st;
        st.name = kv.first.Scalar();
        st.where = mark(m_sSource, kv.first.Mark());
        remember(kv.first, "type", st.name);
        // A struct with nothing after its name gets no fields here. checkService then refuses it,
        // whereas it accepts a fault without fields.
        if (!kv.second.IsNull()) st.fields = fields(kv.second, "struct '" + st.name + "'");
        s.structs.push_back(std::move(st));
      }
    }
    if (const YAML::Node faults = root["faults"]) {
      if (!faults.IsMap()) fail(faults, "faults is a mapping from each fault's name to the fields of its detail");
      for (const auto& kv : faults) {
        Fault f;
        f.name = kv.first.Scalar();
        f.where = mark(m_sSource, kv.first.Mark());
        // Faults are remembered as types, like structs, so a fault and a struct cannot share a
        // name.
        remember(kv.first, "type", f.name);
        if (!kv.second.IsNull()) f.fields = fields(kv.second, "fault '" + f.name + "'");
        s.faults.push_back(std::move(f));
      }
    }
    const YAML::Node ops = root["operations"];
    // A missing node has no position to report, so the message then points at the whole
    // description. An operations key that is there but empty or of the wrong form is reported at
    // its own place.
    if (!ops || !ops.IsMap() || ops.size() == 0)
      fail(ops ? ops : root, "operations is a mapping from each operation's name to its params, result and faults");
    for (const auto& kv : ops) {
      Operation op;
      op.name = kv.first.Scalar();
      op.where = mark(m_sSource, kv.first.Mark());
      remember(kv.first, "operation", op.name);
      const YAML::Node body = kv.second;
      // An operation may be a bare name with no body: it then has no parameters, no result and no
      // faults.
      if (!body.IsNull()) {
        if (!body.IsMap()) fail(body, "operation '" + op.name + "' is a mapping (doc, params, result, faults)");
        checkKeys(body, {"doc", "params", "result", "faults"}, "operation '" + op.name + "'");
        op.doc = scalar(body, "doc", false);
        if (const YAML::Node params = body["params"])
          if (!params.IsNull()) op.params = fields(params, "operation '" + op.name + "'", "parameters");
        // The presence of the key decides hasResult. A result key without a value is neither a
        // scalar nor a mapping and is refused, so an operation that returns nothing leaves the key
        // out.
        if (const YAML::Node result = body["result"]) {
          op.hasResult = true;
          if (result.IsScalar()) {
            // A result given as a bare type, as in result: int, is named return. That is a C++
            // keyword, for which checkService makes an exception. The long form, result:
            // {addReturn: int}, goes through field() and brings its own name.
            op.result.name = "return";
            op.result.where = mark(m_sSource, result.Mark());
            op.result.type = type(result, result.Scalar());
          } else if (result.IsMap() && result.size() == 1) {
            op.result = field(result);
          } else {
            fail(result, "the result of '" + op.name + "' is a type, or one name with its type (addReturn: int)");
          }
        }
        if (const YAML::Node faults = body["faults"]) {
          if (!faults.IsSequence()) fail(faults, "the faults of '" + op.name + "' are a list of fault names");
          for (const auto& f : faults) {
            if (!f.IsScalar()) fail(f, "a fault of '" + op.name + "' is a fault's name");
            if (std::find(op.faults.begin(), op.faults.end(), f.Scalar()) != op.faults.end())
              fail(f, "operation '" + op.name + "' names fault '" + f.Scalar() + "' twice");
            // The operation keeps its faults as plain strings, without positions. Looking them up
            // here lets the message point at the fault's name; the same test in checkService can
            // point only at the operation.
            bool known = false;
            if (const YAML::Node declared = root["faults"])
              for (const auto& d : declared) known = known || d.first.Scalar() == f.Scalar();
            if (!known)
              fail(f, "operation '" + op.name + "' names fault '" + f.Scalar() + "', which faults does not declare");
            op.faults.push_back(f.Scalar());
          }
        }
      }
      s.operations.push_back(std::move(op));
    }
    return s;
  }

 private:
  // Being noreturn tells the compiler that no path goes on after a refusal, so callers need no
  // return or else behind it.
  [[noreturn]] void fail(const YAML::Node& node, const std::string& what) const {
    throw Refusal(mark(m_sSource, node.Mark()) + ": " + what);
  }

  // Refuses unknown and repeated keys of one mapping. The repeated ones matter because a lookup by
  // key yields a single value, and the other entry would be lost without a word.
  void checkKeys(const YAML::Node& map, std::initializer_list<const char*> keys, const std::string& what) {
    std::set<std::string> seen;
    for (const auto& kv : map) {
      const std::string key = kv.first.Scalar();
      if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) == keys.end()) {
        std::string all;
        for (const char* k : keys) all += std::string(all.empty() ? "" : ", ") + k;
        fail(kv.first, "unknown key '" + key + "' in " + what + " (known: " + all + ")");
      }
      if (!seen.insert(key).second) fail(kv.first, "key '" + key + "' appears twice in " + what);
    }
  }

  // A missing key and a key without a value both give an empty text, so callers cannot tell them
  // from a quoted empty one and apply their defaults to all three. A required key given as a
  // quoted empty text passes here; the style test in read() or the name and namespace tests in
  // checkService refuse it.
  std::string scalar(const YAML::Node& map, const char* key, bool required) {
    const YAML::Node n = map[key];
    if (!n || n.IsNull()) {
      if (required) fail(map, std::string("the description needs '") + key + "'");
      return "";
    }
    if (!n.IsScalar()) fail(n, std::string("'") + key + "' is a text");
    return n.Scalar();
  }

  // Names of one kind (operations, types) are unique; the YAML reader keeps
  // a repeated key, so it is caught here.
  void remember(const YAML::Node& node, const std::string& kind, const std::string& name) {
    // The prefix keeps the two kinds apart in one set: type:Point and operation:Point can both be
    // there, while a second type:Point cannot.
    const std::string space = kind == "operation" ? "operation" : "type";
    if (!m_Names.insert(space + ":" + name).second)
      fail(node, (space == "type" ? "struct or fault '" : "operation '") + name + "' is declared twice");
  }

  // Reads a list of fields or parameters in the order written and refuses a repeated name within
  // it. The last argument serves just the wording of that message. An absent list has to be
  // handled by the caller, since a null node is no sequence.
  std::vector<Field> fields(const YAML::Node& list, const std::string& owner, const char* what = "fields") {
    if (!list.IsSequence()) fail(list, "the fields of " + owner + " are a list of 'name: type' entries (- a: int)");
    std::vector<Field> out;
    for (const auto& item : list) {
      Field f = field(item);
      for (const Field& other : out)
        if (other.name == f.name) fail(item, owner + " has two " + what + " named '" + f.name + "'");
      out.push_back(std::move(f));
    }
    return out;
  }

  // Each entry is a mapping of exactly one pair. Two pairs under one dash, as when the second dash
  // was forgotten, are refused here instead of losing one.
  Field field(const YAML::Node& item) {
    if (!item.IsMap() || item.size() != 1) fail(item, "a field or parameter is one 'name: type' entry (- a: int)");
    const auto kv = *item.begin();
    Field f;
    f.name = kv.first.Scalar();
    f.where = mark(m_sSource, kv.first.Mark());
    if (!kv.second.IsScalar()) fail(kv.second, "the type of '" + f.name + "' is a text such as int, string?, Point[]");
    f.type = type(kv.second, kv.second.Scalar());
    return f;
  }

  // Takes the spelling apart from the outside in: a last '?', then one '[]', then the xsd: prefix.
  // Point[]? becomes a nillable array of the struct Point. The text is a copy because it is cut
  // down on the way; the untouched spelling is kept for messages.
  TypeRef type(const YAML::Node& node, std::string text) {
    TypeRef t;
    const std::string spelled = text;
    if (!text.empty() && text.back() == '?') {
      t.nillable = true;
      text.pop_back();
    }
    // More than two characters are asked for so that an item name remains. A bare '[]' is left
    // whole and falls to the bracket test below.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "[]") == 0) {
      t.array = true;
      text.erase(text.size() - 2);
    }
    // The outer marks are gone by now, so any left over are misplaced: int?[] leaves int? and is
    // refused here, int[][] leaves int[] and is refused by the next test.
    if (text.find('?') != std::string::npos)
      fail(node, "type '" + spelled + "': only a whole value can be nillable ('?' goes last, as in int[]?)");
    if (text.find('[') != std::string::npos || text.find(']') != std::string::npos)
      fail(node, "type '" + spelled + "': arrays of arrays are not supported; use an array of a struct");
    if (text.compare(0, 4, "xsd:") == 0) text.erase(0, 4);
    // Basic types are looked up first, so a struct named like one of them cannot be reached
    // through a field's type.
    t.basic = findBasicType(text);
    if (t.basic == nullptr) {
      // A schema type without a reader gets its own message here. Taken for a struct's name, it
      // would be reported later as an unknown type, which would mislead.
      if (kUnreadTypes.count(text) || (!text.empty() && kTableUnread.count(text)))
        fail(node, "type '" + text + "' is not supported: the engine has no reader for it");
      t.structName = text;
    }
    return t;
  }

  std::string m_sSource;
  // Names declared so far, each with the prefix that remember() gives it.
  std::set<std::string> m_Names;
};

// The casts to unsigned char are needed because isalpha and isalnum are undefined for negative
// values, which bytes beyond ASCII have where char is signed. The empty test comes first as it
// guards s[0].
bool isIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

const std::vector<BasicType>& basicTypes() { return kBasicTypes; }

// Expects the name without the xsd: prefix and returns null when the table has no reader for it.
// The pointer leads into a constant vector, so a TypeRef can keep it, and two references to one
// basic type hold the same pointer.
const BasicType* findBasicType(const std::string& xsdName) {
  for (const BasicType& b : kBasicTypes)
    if (xsdName == b.xsd) return &b;
  return nullptr;
}

// Puts the marks back in the order in which Reader::type takes them off, '[]' before '?'. An xsd:
// prefix in the description does not come back.
std::string TypeRef::spelling() const {
  std::string s = basic ? basic->xsd : structName;
  if (array) s += "[]";
  if (nillable) s += "?";
  return s;
}

// Returns null when there is no such struct. The pointer leads into the vector of structs and is
// lost when that vector grows or is moved from.
const Struct* Service::findStruct(const std::string& n) const {
  for (const Struct& st : structs)
    if (st.name == n) return &st;
  return nullptr;
}

const Fault* Service::findFault(const std::string& n) const {
  for (const Fault& f : faults)
    if (f.name == n) return &f;
  return nullptr;
}

// Fills the template for one operation: with the namespace urn:calc and the operation add,
// {namespace}#{operation} gives urn:calc#add.
std::string Service::soapActionOf(const Operation& op) const {
  std::string a = soapAction;
  // The operation goes in first, so a namespace that itself contains the text {operation} is left
  // as it is.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{operation}", op.name}, {"{namespace}", ns}}) {
    // The search goes on behind the inserted value. Starting over from the same place would never
    // end if the value contained the placeholder.
    for (std::size_t at = a.find(key); at != std::string::npos; at = a.find(key, at + value.size()))
      a.replace(at, key.size(), value);
  }
  return a;
}

// An array of int is named ArrayOfint and an array of the struct Point ArrayOfPoint. Whether the
// array is nillable makes no difference to the name.
std::string arrayTypeName(const TypeRef& t) { return std::string("ArrayOf") + (t.basic ? t.basic->xsd : t.structName); }

// Lists each item type once, in the order of first use through structs, faults and operations, so
// the same description gives the same order each time.
std::vector<TypeRef> arrayItemTypes(const Service& s) {
  std::vector<TypeRef> out;
  auto use = [&](const TypeRef& t) {
    if (!t.array) return;
    TypeRef item = t;
    item.array = false;
    // Nil belongs to the array and not to its items. With both marks cleared, int[] and int[]?
    // give one entry.
    item.nillable = false;
    for (const TypeRef& o : out)
      if (o.basic == item.basic && o.structName == item.structName) return;
    out.push_back(item);
  };
  for (const Struct& st : s.structs)
    for (const Field& f : st.fields) use(f.type);
  for (const Fault& f : s.faults)
    for (const Field& x : f.fields) use(x.type);
  for (const Operation& op : s.operations) {
    for (const Field& p : op.params) use(p.type);
    if (op.hasResult) use(op.result.type);
  }
  return out;
}

// Each character is looked at once, so the ampersands it writes are not escaped again; a text that
// comes in already escaped is, however. The single quote passes unchanged, so the result fits
// element content and attributes in double quotes.
std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Checks a finished Service for what the generated code and the WSDL demand, and throws Refusal at
// the first breach. The order matters: the types of all struct fields are checked before the
// search for cycles follows them.
void checkService(const Service& s, const std::string& where) {
  // Each message names the place of the item it is about, when known.
  auto fail = [&](const std::string& at, const std::string& what) {
    throw Refusal((at.empty() ? where : at) + ": " + what);
  };
  auto checkName = [&](const std::string& at, const std::string& name, const std::string& what) {
    if (!isIdentifier(name))
      fail(at, what + " '" + name + "' is no name: letters, digits and '_', not starting with a digit");
    if (kCppKeywords.count(name)) fail(at, what + " '" + name + "' is a word of C or C++ and cannot name anything");
    // The comparison with tg_ covers the first three characters: tg_x is refused, while tg and tgx
    // pass.
    if (kReservedNames.count(name) || name.compare(0, 3, "tg_") == 0)
      fail(at, what + " '" + name + "' is taken by the generated code (so are names starting with tg_)");
  };
  checkName("", s.name, "service");
  checkName("", s.portName, "port");
  if (s.ns.find(':') == std::string::npos) fail("", "namespace '" + s.ns + "' is no absolute URI");
  if (s.typesNs.find(':') == std::string::npos) fail("", "types_namespace '" + s.typesNs + "' is no absolute URI");

  auto checkType = [&](const std::string& at, const TypeRef& t, const std::string& owner) {
    if (t.isStruct() && !s.findStruct(t.structName)) {
      if (s.findFault(t.structName))
        fail(at, owner + ": '" + t.structName + "' is a fault, which only an operation's faults can name");
      fail(at, owner + ": unknown type '" + t.structName + "'");
    }
    // These two tests depend on each other's marks: int? is refused, but int[]? passes because
    // there the array is nil and not the number. An array of a binary type is refused whether
    // nillable or not.
    if (t.array && t.basic && !t.basic->arrays)
      fail(at, owner + ": arrays of " + t.basic->xsd + " are not supported: the engine reads no such arrays");
    if (t.nillable && !t.array && t.basic && !t.basic->text)
      fail(at, owner + ": type '" + t.spelling() +
                   "' cannot be nillable: only texts (string, anyURI, QName), structs and arrays can be nil");
  };
  // Does not look for repeated names; Reader::fields has refused those while reading.
  auto checkFields = [&](const std::vector<Field>& fields, const std::string& owner) {
    for (const Field& f : fields) {
      checkName(f.where, f.name, owner + ": field");
      checkType(f.where, f.type, owner + ", field '" + f.name + "'");
    }
  };
  // For a service named Calc these are Calc, CalcService and Calc_Fault.
  const std::set<std::string> serviceNames = {s.name, s.name + "Service", s.name + "_Fault"};
  for (const Struct& st : s.structs) {
    checkName(st.where, st.name, "struct");
    if (serviceNames.count(st.name)) fail(st.where, "struct '" + st.name + "' has the name of the service's class");
    if (st.name.compare(0, 7, "ArrayOf") == 0)
      fail(st.where, "struct '" + st.name + "': names starting with ArrayOf are the arrays' own");
    if (st.fields.empty()) fail(st.where, "struct '" + st.name + "' has no fields");
    checkFields(st.fields, "struct '" + st.name + "'");
  }
  for (const Fault& f : s.faults) {
    checkName(f.where, f.name, "fault");
    if (serviceNames.count(f.name)) fail(f.where, "fault '" + f.name + "' has the name of the service's class");
    if (f.name.compare(0, 7, "ArrayOf") == 0)
      fail(f.where, "fault '" + f.name + "': names starting with ArrayOf are the arrays' own");
    if (s.findStruct(f.name)) fail(f.where, "fault '" + f.name + "' has the name of a struct");
    checkFields(f.fields, "fault '" + f.name + "'");
  }
  // A struct may not hold itself, directly or through others: its C++ and C
  // forms hold their members by value.
  std::map<std::string, int> state;  // 1 visiting, 2 done
  // A depth-first walk in which path holds the structs from the start down to the current one.
  // Meeting a struct still marked 1 means that it is its own ancestor. If A holds B and B holds A,
  // path is A, B, A when the cycle is found, and the message reads A -> B -> A. It is a
  // std::function because a lambda cannot call itself by name.
  std::function<void(const Struct&, std::vector<std::string>&)> visit = [&](const Struct& st,
                                                                            std::vector<std::string>& path) {
    // A name not met before is created with state 0. Finished structs return before path is
    // touched, so pushes and pops stay in balance and shared structs are not walked again.
    if (state[st.name] == 2) return;
    path.push_back(st.name);
    if (state[st.name] == 1) {
      std::string cycle;
      // Starts at the first occurrence of the name, which leaves out structs that merely lead to
      // the cycle: the path C, A, B, A is reported as A -> B -> A.
      for (auto it = std::find(path.begin(), path.end(), st.name); it != path.end(); ++it)
        cycle += (cycle.empty() ? "" : " -> ") + *it;
      fail(st.where, "struct '" + st.name + "' holds itself (" + cycle + "): recursive structs are not supported");
    }
    state[st.name] = 1;
    // The pointer can be followed without a test because checkFields has already refused struct
    // types that do not exist.
    for (const Field& f : st.fields)
      if (f.type.isStruct()) visit(*s.findStruct(f.type.structName), path);
    state[st.name] = 2;
    path.pop_back();
  };
  for (const Struct& st : s.structs) {
    std::vector<std::string> path;
    visit(st, path);
  }

  if (s.operations.empty()) fail("", "the service has no operations");
  std::set<std::string> opNames;
  for (const Operation& op : s.operations) {
    checkName(op.where, op.name, "operation");
    if (!opNames.insert(op.name).second) fail(op.where, "operation '" + op.name + "' is declared twice");
    // In rpc style, or with a types_namespace of its own, an operation may share its name with a
    // struct or fault.
    if (s.style == Style::Document && (s.findStruct(op.name) || s.findFault(op.name)) && s.typesNs == s.ns)
      fail(op.where, "operation '" + op.name +
                         "' has the name of a struct or fault: in document style both are "
                         "elements of one namespace");
    std::set<std::string> params;
    for (const Field& p : op.params) {
      checkName(p.where, p.name, "operation '" + op.name + "': parameter");
      if (!params.insert(p.name).second)
        fail(p.where, "operation '" + op.name + "' has two parameters named '" + p.name + "'");
      checkType(p.where, p.type, "operation '" + op.name + "', parameter '" + p.name + "'");
    }
    if (op.hasResult) {
      // The unnamed result is called return, which checkName would refuse as a keyword.
      if (op.result.name != "return") checkName(op.result.where, op.result.name, "operation '" + op.name + "': result");
      checkType(op.result.where, op.result.type, "operation '" + op.name + "', result");
    }
    for (const std::string& f : op.faults)
      if (!s.findFault(f))
        fail(op.where, "operation '" + op.name + "' names fault '" + f + "', which faults does not declare");
  }
  // The reply to an operation is named after it with Response added, so add and addResponse cannot
  // stand together. All pairs are compared because either may be declared first.
  for (const Operation& op : s.operations)
    for (const Operation& other : s.operations)
      if (op.name + "Response" == other.name)
        fail(other.where,
             "operations '" + op.name + "' and '" + other.name + "': the reply of the first has the second's name");
}

// Parsing and reading are guarded separately, since either can throw yaml-cpp's exceptions. The
// message is built from e.msg and the mark, as what() would bring yaml-cpp's own wording of the
// position. An empty text loads as a null node, which read() refuses because it is no mapping.
Service readDescriptionText(const std::string& text, const std::string& sourceName) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw Refusal(mark(sourceName, e.mark) + ": " + e.msg);
  }
  Service s;
  try {
    s = Reader(sourceName).read(root);
  } catch (const YAML::Exception& e) {
    throw Refusal(mark(sourceName, e.mark) + ": " + e.msg);
  }
  // Runs after the Service is complete, because a field may name a struct that is declared further
  // down.
  checkService(s, sourceName);
  return s;
}

Service readDescription(const std::string& path) {
  // Binary mode hands the bytes to the parser as they are in the file, without translating line
  // ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal(path + ": cannot be read");
  std::ostringstream text;
  // An empty file inserts nothing and sets the fail bit of text, but str() still gives an empty
  // string, which is then refused like any empty description.
  text << in.rdbuf();
  return readDescriptionText(text.str(), path);
}

}  // namespace teskgen
