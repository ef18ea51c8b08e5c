// File: WsdlReader.cpp
// A WSDL 1.1 document read back into a service description: one service with
// SOAP 1.1 and/or SOAP 1.2 ports on bindings of one port type, rpc/encoded or
// document/literal wrapped, operations with an input and an output, faults
// with an element, and schema types that are sequences of elements (structs)
// or arrays (SOAP-encoded, or a sequence of one repeated element). Every other
// construct is refused with its name and line.
#include "WsdlReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "WsdlNames.h"

namespace teskgen {

namespace {

// A name with its prefix already resolved to a namespace, so two prefixes for one namespace
// compare equal. The ordering, namespace first and then local name, is what lets it be a map key.
struct QN {
  std::string ns, local;
  bool operator<(const QN& o) const { return ns != o.ns ? ns < o.ns : local < o.local; }
};

// Holds the state of one reading. The type and element maps are filled first, then the service is
// followed from its ports to bindings, operations, messages and types, and structs and faults are
// gathered on the way as they are met. A schema type that no operation reaches is therefore left
// out of the description.
class WsdlReader {
 public:
  WsdlReader(std::string path, Language language) : m_sPath(std::move(path)), m_Language(language) {}

  // The order matters: readTypes must have indexed each schema before readService runs, because
  // messages and fields look their types up in those maps. Each refusal is thrown as a Refusal, so
  // a Service is returned complete or not at all.
  Service read() {
    // Binary mode keeps the bytes as they are in the file, so parser offsets and the text in
    // m_sText agree.
    std::ifstream in(m_sPath, std::ios::binary);
    if (!in) throw Refusal(m_sPath + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    m_sText = text.str();
    // load_buffer parses a copy of its own, which leaves m_sText whole for where() to count lines
    // in.
    const pugi::xml_parse_result r = m_Doc.load_buffer(m_sText.data(), m_sText.size());
    if (!r) throw Refusal(where(r.offset) + ": not well-formed XML: " + r.description());

    const pugi::xml_node defs = m_Doc.document_element();
    // A null root has an empty name and fails this test too, so an input without a root element is
    // refused here.
    if (!is(defs, kWsdlNs, "definitions")) fail(defs, "the document is no WSDL 1.1 definitions");
    Service s;
    s.language = m_Language;
    s.ns = defs.attribute("targetNamespace").value();
    if (s.ns.empty()) fail(defs, "definitions has no targetNamespace");
    s.doc = documentation(defs);

    // Looks at the direct children only and indexes the schemas; messages, port types, bindings
    // and the service are fetched by name later, so their order in the document does not matter.
    for (pugi::xml_node child : defs.children()) {
      if (child.type() != pugi::node_element) continue;
      const QN n = name(child);
      if (n.ns != kWsdlNs)
        fail(child, "element " + std::string(child.name()) + " (an extension of the WSDL) is not supported");
      if (n.local == "import") fail(child, "wsdl:import is not supported: give the whole document");
      if (n.local == "types") readTypes(child);
    }
    readService(defs, s);
    return s;
  }

 private:
  // ---- places and names -------------------------------------------------------
  std::string where(std::ptrdiff_t offset) const {
    const std::size_t end =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), m_sText.size());
    return m_sPath + ":" + std::to_string(1 + std::count(m_sText.begin(), m_sText.begin() + end, '\n'));
  }
  std::string where(const pugi::xml_node& n) const { return where(n.offset_debug()); }
  [[noreturn]] void fail(const pugi::xml_node& n, const std::string& what) const {
    throw Refusal(where(n) + ": " + what);
  }

  // Walks from the node up to the root, so the innermost declaration wins, as XML namespaces
  // require. An undeclared prefix gives an empty string, which qname() turns into a refusal; with
  // an empty prefix it just means that no default namespace is in force.
  std::string nsOfPrefix(pugi::xml_node n, const std::string& prefix) const {
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (; n; n = n.parent())
      if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    return "";
  }
  QN name(const pugi::xml_node& n) const {
    const std::string full = n.name();
    const std::size_t colon = full.find(':');
    const std::string prefix = colon == std::string::npos ? "" : full.substr(0, colon);
    return {nsOfPrefix(n, prefix), colon == std::string::npos ? full : full.substr(colon + 1)};
  }
  bool is(const pugi::xml_node& n, const char* ns, const char* local) const {
    const QN q = name(n);
    return q.ns == ns && q.local == local;
  }
  // Resolves an attribute's value, not the attribute's name: type="xsd:int" becomes the XML Schema
  // namespace and "int". A value without a prefix takes the default namespace. A missing attribute
  // yields an empty local name, which is not refused here but by the lookup that follows.
  QN qname(const pugi::xml_node& n, const char* attr) const {
    const std::string v = n.attribute(attr).value();
    const std::size_t colon = v.find(':');
    if (colon == std::string::npos) return {nsOfPrefix(n, ""), v};
    const std::string prefix = v.substr(0, colon);
    const std::string ns = nsOfPrefix(n, prefix);
    if (ns.empty()) fail(n, "prefix '" + prefix + "' of " + attr + "=\"" + v + "\" is not declared");
    return {ns, v.substr(colon + 1)};
  }
  std::vector<pugi::xml_node> children(const pugi::xml_node& n, const char* ns, const char* local) const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : n.children())
      if (c.type() == pugi::node_element && is(c, ns, local)) out.push_back(c);
    return out;
  }
  // Returns a null node when there is no match. pugixml lets a null node be asked for children and
  // attributes and answers with empty ones, so callers may chain calls and test the result once.
  pugi::xml_node child(const pugi::xml_node& n, const char* ns, const char* local) const {
    const std::vector<pugi::xml_node> all = children(n, ns, local);
    return all.empty() ? pugi::xml_node() : all.front();
  }
  static std::string documentation(const pugi::xml_node& n) {
    for (pugi::xml_node c : n.children()) {
      const std::string nm = c.name();
      // Compares the end of the name and ignores which namespace the prefix stands for; 14 is the
      // length of ":documentation".
      if (nm == "documentation" || (nm.size() > 14 && nm.compare(nm.size() - 14, 14, ":documentation") == 0)) {
        // Splitting into words and joining them with single spaces drops the line breaks and
        // indentation of the XML, so the text fits on one line of a description.
        std::istringstream words(c.text().get());
        std::string w, out;
        while (words >> w) out += (out.empty() ? "" : " ") + w;
        return out;
      }
    }
    return "";
  }
  // Compares the local part of the name alone. It throws when nothing matches and never returns a
  // null node, so callers use the result without a test.
  pugi::xml_node named(const pugi::xml_node& defs, const char* local, const QN& q) const {
    for (pugi::xml_node c : children(defs, kWsdlNs, local))
      if (c.attribute("name").value() == q.local) return c;
    fail(defs, std::string("no ") + local + " named '" + q.local + "'");
  }

  // ---- schema types --------------------------------------------------------------
  void readTypes(const pugi::xml_node& types) {
    // Only files the nodes under their names and resolves nothing, so a type may refer to one that
    // stands later or in another schema of the same document.
    for (pugi::xml_node schema : types.children()) {
      if (schema.type() != pugi::node_element) continue;
      if (!is(schema, kXsdNs, "schema"))
        fail(schema, "types holds " + std::string(schema.name()) + ", which is no XML Schema");
      const std::string tns = schema.attribute("targetNamespace").value();
      const bool qualified = std::string(schema.attribute("elementFormDefault").value()) == "qualified";
      for (pugi::xml_node item : schema.children()) {
        if (item.type() != pugi::node_element) continue;
        const QN n = name(item);
        if (n.ns != kXsdNs) fail(item, "schema element " + std::string(item.name()) + " is not supported");
        // An import is passed over, not followed. A type that would have come from it is refused
        // later, in typeOf(), if something uses it.
        if (n.local == "import" || n.local == "annotation") continue;
        if (n.local == "complexType") {
          m_Types[{tns, item.attribute("name").value()}] = item;
        } else if (n.local == "element") {
          m_Elements[{tns, item.attribute("name").value()}] = item;
        } else {
          fail(item, "xsd:" + n.local + " '" + item.attribute("name").value() +
                         "' is not supported (only complex types that are sequences of elements, and elements)");
        }
        m_Qualified[tns] = qualified;
      }
    }
  }

  // The description's type for a schema type name (array/nillable left out).
  TypeRef typeOf(const pugi::xml_node& at, const QN& q) {
    // Recursive: a struct's fields come back here through sequence() and element(). The result is
    // a fresh value each time, so the caller can set nillable on it without touching other uses of
    // the same type.
    TypeRef t;
    if (q.ns == kXsdNs) {
      t.basic = findBasicType(q.local);
      if (t.basic == nullptr) fail(at, "type xsd:" + q.local + " is not supported: the engine has no reader for it");
      return t;
    }
    if (q.ns == kSoapEncNs) fail(at, "type soapenc:" + q.local + " is not supported: use the XML Schema type");
    auto it = m_Types.find(q);
    if (it == m_Types.end()) fail(at, "type {" + q.ns + "}" + q.local + " is not defined in the document");
    const pugi::xml_node ct = it->second;
    // Asked before the struct branch, so an array type is not recorded as a struct and does not
    // take part in the check for a single types namespace. The array's own name is dropped: what
    // is kept is the item type with array set.
    if (const pugi::xml_node item = arrayItem(ct)) {
      t = typeOf(item, itemType(item));
      if (t.array) fail(ct, "complexType '" + q.local + "': arrays of arrays are not supported");
      t.array = true;
      return t;
    }
    useTypesNamespace(ct, q.ns);
    t.structName = q.local;
    // Each struct is read once. A struct with a field of its own type finds its entry here while
    // it is still being read, and the field gets just the name, which ends the recursion.
    if (!m_Structs.count(q.local)) {
      m_Structs[q.local];  // placeholder against recursion
      Struct st;
      st.name = q.local;
      st.where = where(ct);
      st.fields = sequence(ct, "complexType '" + q.local + "'");
      m_Structs[q.local] = st;
      // Runs after the fields are read, so a nested struct is pushed before the one that contains
      // it. readService() sorts the list by m_Offsets afterwards to restore the order of the
      // document.
      m_StructOrder.push_back(q.local);
      m_Offsets[q.local] = ct.offset_debug();
    }
    return t;
  }

  // The item element of an array type, or none for a struct.
  pugi::xml_node arrayItem(const pugi::xml_node& ct) {
    // The encoded form must be tried first, as its content lies below complexContent and not in a
    // direct sequence. The result is one of two kinds of node: an xsd:attribute that carries the
    // array type, or an xsd:element with a type. itemType() tells them apart by m_ArrayTypes, so
    // it has to be called after this method.
    if (const pugi::xml_node cc = child(ct, kXsdNs, "complexContent")) {
      const pugi::xml_node r = child(cc, kXsdNs, "restriction");
      if (!r || qname(r, "base").ns != kSoapEncNs || qname(r, "base").local != "Array")
        fail(cc, "complexType '" + std::string(ct.attribute("name").value()) +
                     "': type derivation (xsd:complexContent) other than a SOAP-encoded array is not supported");
      for (pugi::xml_node a : children(r, kXsdNs, "attribute"))
        for (pugi::xml_attribute x : a.attributes()) {
          const std::string an = x.name();
          // Accepts another prefix if it is bound to the WSDL namespace: for "w:arrayType" the
          // last 10 characters match and "w" is looked up.
          if (an == "wsdl:arrayType" || (an.size() > 10 && an.compare(an.size() - 10, 10, ":arrayType") == 0 &&
                                         nsOfPrefix(a, an.substr(0, an.size() - 10)) == kWsdlNs)) {
            // Keyed by the node's offset in the text, which is unique to the element and which
            // itemType() can compute again from the node it is given.
            m_ArrayTypes[a.offset_debug()] = x.value();
            return a;
          }
        }
      // Without an arrayType attribute, the first element of the restriction's sequence names the
      // item type.
      if (const pugi::xml_node seq = child(r, kXsdNs, "sequence"))
        if (const pugi::xml_node e = child(seq, kXsdNs, "element")) return e;
      fail(r, "SOAP-encoded array '" + std::string(ct.attribute("name").value()) + "' names no item type");
    }
    const pugi::xml_node seq = child(ct, kXsdNs, "sequence");
    if (!seq) return pugi::xml_node();
    const std::vector<pugi::xml_node> els = children(seq, kXsdNs, "element");
    // A single element with maxOccurs="unbounded" makes the type an array. The same element with
    // maxOccurs absent or "1" leaves it a struct of one field, and with two or more elements it is
    // a struct as well.
    if (els.size() == 1) {
      const std::string max = els[0].attribute("maxOccurs").value();
      if (!max.empty() && max != "1") return els[0];
    }
    return pugi::xml_node();
  }

  QN itemType(const pugi::xml_node& item) {
    // Nodes that arrayItem() did not register are elements, whose type attribute is an ordinary
    // qualified name.
    auto it = m_ArrayTypes.find(item.offset_debug());
    if (it == m_ArrayTypes.end()) return qname(item, "type");
    std::string v = it->second;
    // For "xsd:int[]" the bracket is at 7 and the rest is exactly "[]", which leaves "xsd:int" to
    // be split at the colon. "xsd:int[5]" and "xsd:int[][]" have another rest and are refused.
    const std::size_t bracket = v.find('[');
    if (bracket == std::string::npos || v.substr(bracket) != "[]")
      fail(item, "arrayType '" + v + "': only one-dimensional arrays of any size (T[]) are supported");
    v.erase(bracket);
    const std::size_t colon = v.find(':');
    const std::string prefix = colon == std::string::npos ? "" : v.substr(0, colon);
    return {nsOfPrefix(item, prefix), colon == std::string::npos ? v : v.substr(colon + 1)};
  }

  // The first struct or fault met fixes the namespace and each later one must match it, because a
  // Service has a single typesNs.
  void useTypesNamespace(const pugi::xml_node& at, const std::string& ns) {
    if (m_sTypesNs.empty()) m_sTypesNs = ns;
    if (m_sTypesNs != ns) fail(at, "types in two namespaces (" + m_sTypesNs + " and " + ns + ") are not supported");
  }

  // The fields of a sequence of elements.
  std::vector<Field> sequence(const pugi::xml_node& ct, const std::string& owner) {
    std::vector<Field> out;
    // Anything beside a sequence is refused, xsd:attribute and xsd:all included, so no part of a
    // type is lost silently. A type without children gives an empty list, which is how a wrapper
    // without parameters reads.
    for (pugi::xml_node c : ct.children()) {
      if (c.type() != pugi::node_element) continue;
      const QN n = name(c);
      if (n.local == "annotation") continue;
      if (n.local != "sequence")
        fail(c, owner + ": xsd:" + n.local + " is not supported (only a sequence of elements)");
      for (pugi::xml_node e : c.children()) {
        if (e.type() != pugi::node_element) continue;
        const QN en = name(e);
        if (en.local != "element") fail(e, owner + ": xsd:" + en.local + " in a sequence is not supported");
        out.push_back(element(e, owner));
      }
    }
    return out;
  }

  Field element(const pugi::xml_node& e, const std::string& owner) {
    Field f;
    f.where = where(e);
    f.name = e.attribute("name").value();
    if (e.attribute("ref")) fail(e, owner + ": element references (ref=) are not supported");
    if (!e.attribute("type"))
      fail(e, owner + ": element '" + f.name + "' has an anonymous type, which is not supported");
    const std::string minOccurs = e.attribute("minOccurs").value();
    const std::string maxOccurs = e.attribute("maxOccurs").value();
    // A field has no way to say "may be absent", so minOccurs="0" is refused; nil is a different
    // thing and is kept below.
    if (!minOccurs.empty() && minOccurs != "1")
      fail(e, owner + ": element '" + f.name + "' with minOccurs=\"" + minOccurs +
                  "\": optional elements are not supported");
    // A struct type with a lone repeated element does not get here, since typeOf() has already
    // taken it as an array. Wrappers and faults call sequence() directly, so there even a lone
    // repeated element is refused.
    if (!maxOccurs.empty() && maxOccurs != "1")
      fail(e, owner + ": element '" + f.name + "' with maxOccurs=\"" + maxOccurs +
                  "\": repeated elements are supported only as an array type of their own");
    f.type = typeOf(e, qname(e, "type"));
    // Nillable belongs to the element and not to its type, so it is set after typeOf(). Both
    // spellings of true in XML Schema count, and an absent attribute means false.
    const std::string nillable = e.attribute("nillable").value();
    f.type.nillable = nillable == "true" || nillable == "1";
    return f;
  }

  // ---- the service -------------------------------------------------------------
  void readService(const pugi::xml_node& defs, Service& s) {
    const std::vector<pugi::xml_node> services = children(defs, kWsdlNs, "service");
    if (services.size() != 1)
      fail(defs, "the document has " + std::to_string(services.size()) + " services; one is supported");
    const pugi::xml_node svc = services.front();
    s.name = svc.attribute("name").value();
    // Service starts with both versions on; they are cleared here so that only ports found in the
    // document turn them on.
    s.soap11 = s.soap12 = false;
    std::string portType, style;
    bool any = false;
    for (pugi::xml_node port : children(svc, kWsdlNs, "port")) {
      // The namespace of the port's address element decides the SOAP version, and the binding is
      // then searched for elements of that same namespace.
      const bool b11 = bool(child(port, kSoapNs, "address"));
      const bool b12 = bool(child(port, kSoap12Ns, "address"));
      if (!b11 && !b12)
        fail(port, "port '" + std::string(port.attribute("name").value()) + "' is no SOAP port (HTTP or MIME)");
      const pugi::xml_node binding = named(defs, "binding", qname(port, "binding"));
      const char* sns = b11 ? kSoapNs : kSoap12Ns;
      const pugi::xml_node sb = child(binding, sns, "binding");
      if (!sb) fail(binding, "binding '" + std::string(binding.attribute("name").value()) + "' is no SOAP binding");
      if (std::string(sb.attribute("transport").value()) != kHttpTransport)
        fail(sb, "transport '" + std::string(sb.attribute("transport").value()) +
                     "' is not supported (only SOAP over HTTP)");
      std::string st = sb.attribute("style").value();
      // WSDL 1.1 makes document the default style of a SOAP binding. It is filled in before the
      // comparison, so a port that leaves it out agrees with one that spells it out.
      if (st.empty()) st = "document";
      const std::string pt = qname(binding, "type").local;
      // The first port sets the port type and style, and each later port is held against them,
      // since the description has room for one of each.
      if (any && (pt != portType || st != style))
        fail(binding, "bindings of two port types or two styles are not supported");
      // Has to stand before the flags are updated, or every port would collide with itself.
      if ((b11 && s.soap11) || (b12 && s.soap12)) fail(port, "two ports of one SOAP version are not supported");
      s.soap11 = s.soap11 || b11;
      s.soap12 = s.soap12 || b12;
      portType = pt;
      style = st;
      // Operations are taken from the first port's binding alone; a second port adds its SOAP
      // version and must pass the checks above.
      if (!any) readOperations(defs, binding, sns, s);
      any = true;
    }
    if (!any) fail(svc, "service '" + s.name + "' has no port");
    if (style == "rpc") {
      s.style = Style::Rpc;
    } else if (style == "document") {
      s.style = Style::Document;
    } else {
      fail(svc, "binding style '" + style + "' is none of rpc and document");
    }
    // Strips the ending "PortType", 8 characters long: CalcPortType becomes Calc. A port type
    // named just PortType is kept whole, as the base would be empty otherwise.
    s.portName = portType.size() > 8 && portType.compare(portType.size() - 8, 8, "PortType") == 0
                     ? portType.substr(0, portType.size() - 8)
                     : portType;
    // With no struct and no fault there is no types namespace to learn, so it equals the target
    // namespace, and writeDescription() then leaves the key out.
    s.typesNs = m_sTypesNs.empty() ? s.ns : m_sTypesNs;
    // In the order of the document, which is the order of the description
    // the document was written from.
    auto byPlace = [this](const std::string& a, const std::string& b) { return m_Offsets[a] < m_Offsets[b]; };
    // Sorting is possible only now, when all operations have been read and each name in the two
    // lists has its offset in m_Offsets.
    std::sort(m_StructOrder.begin(), m_StructOrder.end(), byPlace);
    std::sort(m_FaultOrder.begin(), m_FaultOrder.end(), byPlace);
    for (const std::string& n : m_StructOrder) s.structs.push_back(m_Structs[n]);
    for (const std::string& n : m_FaultOrder) s.faults.push_back(m_Faults[n]);
    // Comes last because it needs the finished model. The same checks apply to a description from
    // YAML, so a WSDL is held to the same rules.
    checkService(s, m_sPath);
  }

  void readOperations(const pugi::xml_node& defs, const pugi::xml_node& binding, const char* sns, Service& s) {
    const pugi::xml_node portType = named(defs, "portType", qname(binding, "type"));
    const pugi::xml_node sb = child(binding, sns, "binding");
    const bool rpc = std::string(sb.attribute("style").value()) == "rpc";
    // Runs parallel to s.operations: each pass of the loop pushes exactly one entry, an empty one
    // if the binding gives no action, because the pattern check below pairs the two by index.
    std::vector<std::string> actions;
    for (pugi::xml_node bop : children(binding, kWsdlNs, "operation")) {
      Operation op;
      op.name = bop.attribute("name").value();
      op.where = where(bop);
      if (const pugi::xml_node so = child(bop, sns, "operation")) {
        actions.push_back(so.attribute("soapAction").value());
        const std::string st = so.attribute("style").value();
        // An operation may repeat the binding's style but not change it, as the style is stored
        // once for the whole service.
        if (!st.empty() && st != (rpc ? "rpc" : "document"))
          fail(so, "operation '" + op.name + "' has a style of its own, which is not supported");
      } else {
        actions.push_back("");
      }
      // Checks the binding side only: how each message is encoded. The content of the messages is
      // read from the port type further down.
      for (const char* dir : {"input", "output"}) {
        const pugi::xml_node io = child(bop, kWsdlNs, dir);
        if (!io)
          fail(bop,
               "operation '" + op.name + "' has no " + dir + ": one-way and notification operations are not supported");
        for (pugi::xml_node c : io.children()) {
          if (c.type() != pugi::node_element) continue;
          const QN q = name(c);
          if (q.ns == sns && q.local == "header")
            fail(c, "soap:header in operation '" + op.name + "' is not supported");
          if (q.ns != sns || q.local != "body")
            fail(c, std::string(c.name()) + " in operation '" + op.name + "' is not supported");
          const std::string use = c.attribute("use").value();
          // Only two pairings get through: rpc with encoded and document with literal. An absent
          // use attribute is an empty string and is refused with either style.
          if (rpc && use != "encoded")
            fail(c, "rpc/literal (operation '" + op.name + "') is not supported: rpc is rpc/encoded");
          if (!rpc && use != "literal") fail(c, "document/encoded (operation '" + op.name + "') is not supported");
          if (c.attribute("parts")) fail(c, "soap:body parts= in operation '" + op.name + "' is not supported");
        }
      }
      pugi::xml_node pop;
      for (pugi::xml_node o : children(portType, kWsdlNs, "operation"))
        if (op.name == o.attribute("name").value()) pop = o;
      if (!pop) fail(bop, "operation '" + op.name + "' is not in the port type");
      op.doc = documentation(pop);
      const pugi::xml_node in = child(pop, kWsdlNs, "input");
      const pugi::xml_node out = child(pop, kWsdlNs, "output");
      if (!in || !out)
        fail(pop, "operation '" + op.name + "' is not request-response: one-way operations are not supported");
      const pugi::xml_node inMsg = named(defs, "message", qname(in, "message"));
      const pugi::xml_node outMsg = named(defs, "message", qname(out, "message"));
      std::vector<Field> outs;
      if (rpc) {
        op.params = rpcParts(inMsg, op.name);
        outs = rpcParts(outMsg, op.name);
      } else {
        // A request wrapper must carry the operation's name. The response passes an empty name,
        // which switches that test off, so its wrapper may be called anything.
        op.params = wrapper(inMsg, op.name, op.name);
        outs = wrapper(outMsg, op.name, "");
      }
      if (outs.size() > 1)
        fail(outMsg,
             "operation '" + op.name + "' answers " + std::to_string(outs.size()) + " values: one result is supported");
      if (!outs.empty()) {
        op.hasResult = true;
        // The result keeps the name of its part or element. If that is "return",
        // writeDescription() uses the short form.
        op.result = outs.front();
      }
      for (pugi::xml_node f : children(pop, kWsdlNs, "fault")) op.faults.push_back(fault(defs, f));
      s.operations.push_back(op);
    }
    // The SOAPAction of every operation follows one pattern.
    std::string pattern;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      std::string p = actions[i];
      const std::string& n = s.operations[i].name;
      // Turns a trailing operation name into the placeholder: "urn:calc#add" for operation add
      // keeps its first 9 characters and becomes "urn:calc#{operation}".
      if (p.size() >= n.size() && p.compare(p.size() - n.size(), n.size(), n) == 0)
        p = p.substr(0, p.size() - n.size()) + "{operation}";
      if (i == 0) pattern = p;
      if (p != pattern && actions[i] != pattern)
        fail(binding, "the operations' soapActions follow no one pattern ('" + actions[0] + "', '" + actions[i] + "')");
    }
    // With the target namespace urn:calc, the pattern "urn:calc#{operation}" is stored as the
    // general form, which no longer spells out the namespace and which writeDescription() omits.
    const std::string dflt = s.ns + "#{operation}";
    s.soapAction = pattern == dflt ? "{namespace}#{operation}" : pattern;
    if (actions.size() > 1 && pattern.find("{operation}") != std::string::npos) {
      // A constant action that happens to end in an operation's name.
      bool constant = true;
      for (const std::string& a : actions) constant = constant && a == actions[0];
      if (constant) s.soapAction = actions[0];
    }
  }

  std::vector<Field> rpcParts(const pugi::xml_node& msg, const std::string& op) {
    std::vector<Field> out;
    for (pugi::xml_node part : children(msg, kWsdlNs, "part")) {
      // An rpc part names a type directly; a part that names an element belongs to the document
      // style and has no type to resolve.
      if (part.attribute("element"))
        fail(part, "part '" + std::string(part.attribute("name").value()) + "' of operation '" + op +
                       "' has element=: an rpc part has a type");
      Field f;
      f.where = where(part);
      f.name = part.attribute("name").value();
      f.type = typeOf(part, qname(part, "type"));
      out.push_back(f);
    }
    return out;
  }

  // Document/literal wrapped: one part, an element named as the operation
  // (the request) whose type is a sequence.
  std::vector<Field> wrapper(const pugi::xml_node& msg, const std::string& op, const std::string& elementName) {
    // The single part only points to an element. The parameters are the fields in that element's
    // own sequence, so the wrapper itself does not show up in the description.
    const std::vector<pugi::xml_node> parts = children(msg, kWsdlNs, "part");
    if (parts.size() != 1 || !parts[0].attribute("element"))
      fail(msg, "message '" + std::string(msg.attribute("name").value()) + "' of operation '" + op +
                    "' is not one part with an element: only document/literal wrapped is supported");
    const QN q = qname(parts[0], "element");
    if (!elementName.empty() && q.local != elementName)
      fail(parts[0], "element '" + q.local + "' is not named as its operation '" + op +
                         "': only wrapped operations are supported");
    auto it = m_Elements.find(q);
    if (it == m_Elements.end()) fail(parts[0], "element {" + q.ns + "}" + q.local + " is not defined in the document");
    // Wrappers are held to the target namespace and do not go through useTypesNamespace(), so
    // structs and faults may live in a different one.
    if (q.ns != m_Doc.document_element().attribute("targetNamespace").value())
      fail(it->second, "wrapper element '" + q.local + "' is not in the target namespace");
    // The type must be written inside the element. A wrapper that refers to a named type by type=
    // has no such child and is refused.
    const pugi::xml_node ct = child(it->second, kXsdNs, "complexType");
    if (!ct) fail(it->second, "wrapper element '" + q.local + "' has no complexType of its own");
    return sequence(ct, "element '" + q.local + "'");
  }

  std::string fault(const pugi::xml_node& defs, const pugi::xml_node& f) {
    const std::string fname = f.attribute("name").value();
    // Several operations may declare the same fault. It is read at the first and later ones just
    // get the name back, so m_FaultOrder holds no name twice.
    if (m_Faults.count(fname)) return fname;
    const pugi::xml_node msg = named(defs, "message", qname(f, "message"));
    const std::vector<pugi::xml_node> parts = children(msg, kWsdlNs, "part");
    if (parts.size() != 1 || !parts[0].attribute("element"))
      fail(msg, "fault '" + fname + "': its message is not one part with an element");
    const QN q = qname(parts[0], "element");
    auto it = m_Elements.find(q);
    if (it == m_Elements.end()) fail(parts[0], "element {" + q.ns + "}" + q.local + " is not defined in the document");
    // An element without a type attribute resolves to an empty local name; the lookup then finds
    // no such type and the refusal below applies.
    const QN t = qname(it->second, "type");
    auto ct = m_Types.find(t);
    if (ct == m_Types.end()) fail(it->second, "fault '" + fname + "': its element has no complexType of the document");
    // A Fault has one name that serves for the declaration, the element and the type, so all three
    // must agree or the names could not be written back.
    if (q.local != fname || t.local != fname)
      fail(it->second,
           "fault '" + fname + "': its element and type are named otherwise ('" + q.local + "', '" + t.local + "')");
    useTypesNamespace(it->second, q.ns);
    Fault out;
    out.name = fname;
    out.where = where(f);
    // May add structs as a side effect: a field of struct type goes through typeOf(), which
    // records it in m_Structs.
    out.fields = sequence(ct->second, "fault '" + fname + "'");
    m_Faults[fname] = out;
    m_FaultOrder.push_back(fname);
    // The place of the complexType, not of the fault declaration, as for structs.
    m_Offsets[fname] = ct->second.offset_debug();
    return fname;
  }

  std::string m_sPath;
  Language m_Language;
  // Kept for the life of the reader, since every message needs it to turn an offset into a line.
  std::string m_sText;
  pugi::xml_document m_Doc;
  // The nodes in these maps are plain handles into m_Doc and own nothing; they are valid only
  // while that document exists unchanged.
  std::map<QN, pugi::xml_node> m_Types;
  std::map<QN, pugi::xml_node> m_Elements;
  std::map<std::string, bool> m_Qualified;
  std::map<std::ptrdiff_t, std::string> m_ArrayTypes;  // wsdl:arrayType values, by attribute element
  std::map<std::string, Struct> m_Structs;
  std::vector<std::string> m_StructOrder;
  std::map<std::string, Fault> m_Faults;
  std::vector<std::string> m_FaultOrder;
  std::map<std::string, std::ptrdiff_t> m_Offsets;  // of each struct's and fault's complexType
  // Empty until useTypesNamespace() sees the first struct or fault.
  std::string m_sTypesNs;
};

}  // namespace

// A new reader for each call, because its maps and lists fill up during read() and are not
// cleared. The Service holds copied strings and no XML nodes, so it outlives the reader.
Service readWsdl(const std::string& path, Language language) { return WsdlReader(path, language).read(); }

}  // namespace teskgen
