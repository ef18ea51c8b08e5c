// File: DescriptionWriter.cpp
// A description as YAML, in the layout people write by hand: the form
// --from-wsdl prints.
#include <sstream>

#include "Description.h"

namespace teskgen {

namespace {

// A scalar as YAML: plain when it is a simple word or type, else quoted.
std::string yamlScalar(const std::string& s) {
  // Starts false for the empty string, which therefore comes out as "" in quotes, and which also
  // keeps s[0] below from being read when there is no first character.
  bool plain = !s.empty();
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '[' || c == ']' || c == '?' || c == '.'))
      plain = false;
  // A first character that is a digit or a dot forces quotes, so 1.1 is not taken for a YAML
  // number. SOAPStruct[] and string? pass as they are, while a namespace such as urn:calc is
  // quoted for its colon.
  if (plain && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return s;
  std::string out = "\"";
  // Unsigned, so that bytes of 0x80 and above do not compare as below 0x20: UTF-8 sequences are
  // copied through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      // Two hex digits, high half first: byte 0x1b gives 1 and 11, written as \x1b.
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes a list and not a mapping, one "- name: type" item per field in the order of the vector.
void fieldList(std::ostringstream& y, const std::string& indent, const std::vector<Field>& fields) {
  for (const Field& f : fields) y << indent << "- " << f.name << ": " << yamlScalar(f.type.spelling()) << "\n";
}

}  // namespace

std::string writeDescription(const Service& s) {
  std::ostringstream y;
  y << "service: " << yamlScalar(s.name) << "\n";
  y << "namespace: " << yamlScalar(s.ns) << "\n";
  if (s.typesNs != s.ns) y << "types_namespace: " << yamlScalar(s.typesNs) << "\n";
  y << "style: " << (s.style == Style::Rpc ? "rpc" : "document") << "\n";
  y << "language: " << (s.language == Language::C ? "c" : "c++") << "\n";
  if (s.portName != s.name) y << "port: " << yamlScalar(s.portName) << "\n";
  // Compares with the literal placeholder text, which is what the WSDL reader stores when the
  // actions are the target namespace, # and the operation's name.
  if (s.soapAction != "{namespace}#{operation}") y << "soap_action: " << yamlScalar(s.soapAction) << "\n";
  // Written only when a version is missing. The quotes keep 1.1 and 1.2 strings.
  if (!(s.soap11 && s.soap12)) y << "soap_versions: [\"" << (s.soap11 ? "1.1" : "1.2") << "\"]\n";
  if (!s.doc.empty()) y << "doc: " << yamlScalar(s.doc) << "\n";
  if (!s.structs.empty()) {
    y << "types:\n";
    for (const Struct& st : s.structs) {
      y << "  " << st.name << ":\n";
      fieldList(y, "    ", st.fields);
    }
  }
  if (!s.faults.empty()) {
    y << "faults:\n";
    for (const Fault& f : s.faults) {
      // A key with nothing after it would be null in YAML, so a fault without fields gets an
      // explicit empty list.
      y << "  " << f.name << ":" << (f.fields.empty() ? " []" : "") << "\n";
      fieldList(y, "    ", f.fields);
    }
  }
  y << "operations:\n";
  for (const Operation& op : s.operations) {
    // Must cover each key written below: an operation with none of them becomes "name: {}", and a
    // {} followed by indented keys would not be valid YAML.
    const bool empty = op.doc.empty() && op.params.empty() && !op.hasResult && op.faults.empty();
    y << "  " << op.name << ":" << (empty ? " {}" : "") << "\n";
    if (!op.doc.empty()) y << "    doc: " << yamlScalar(op.doc) << "\n";
    if (!op.params.empty()) {
      y << "    params:\n";
      fieldList(y, "      ", op.params);
    }
    if (op.hasResult) {
      // The usual name is implied by the short form "result: int"; another name needs the nested
      // form, with "count: int" on a line of its own below.
      if (op.result.name == "return") {
        y << "    result: " << yamlScalar(op.result.type.spelling()) << "\n";
      } else {
        y << "    result:\n      " << op.result.name << ": " << yamlScalar(op.result.type.spelling()) << "\n";
      }
    }
    if (!op.faults.empty()) {
      y << "    faults: [";
      for (std::size_t i = 0; i < op.faults.size(); ++i) y << (i ? ", " : "") << op.faults[i];
      y << "]\n";
    }
  }
  return y.str();
}

}  // namespace teskgen
