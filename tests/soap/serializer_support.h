// File: serializer_support.h
// Helpers for the serializer tests: the class-wide tables, the server-mode
// switch, writing a whole reply to the in-memory transport, and the pieces of
// the envelope around a body.
#ifndef TESK_TESTS_SOAP_SERIALIZER_SUPPORT_H
#define TESK_TESTS_SOAP_SERIALIZER_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "FakeTransport.h"
#include "soap/SoapFault.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapSerializer.h"
#include "values/SoapNamespaces.h"

namespace sertest {

// The start-up tables the serializer reads.
inline void initTables() {
  SoapKeywordMapping::initialize();
  SoapFault::initialize();
}

// Sets the engine's server flag for one scope.
class ServerMode {
 public:
  explicit ServerMode(bool bServer) : m_bSaved(SoapSerializer::ms_bServer) { SoapSerializer::ms_bServer = bServer; }
  ~ServerMode() { SoapSerializer::ms_bServer = m_bSaved; }
  ServerMode(const ServerMode&) = delete;
  ServerMode& operator=(const ServerMode&) = delete;

 private:
  bool m_bSaved;
};

inline const char* prefixOf(SOAP_VERSIONTag v) { return v == SOAPVER_11 ? "SOAP-ENV" : "env"; }
inline const char* envUriOf(SOAP_VERSIONTag v) { return v == SOAPVER_11 ? SOAP11_ENVELOPE_URI : SOAP12_ENVELOPE_URI; }

// The XML declaration and the envelope start tag of a reply in version v.
inline std::string envelopeStart(SOAP_VERSIONTag v) {
  const std::string p = prefixOf(v);
  return std::string("<?xml version='1.0' encoding='utf-8' ?><") + p + ":Envelope xmlns:" + p + "=\"" + envUriOf(v) +
         "\" xmlns:xsd=\"" + XSD_NAMESPACE_URI + "\" xmlns:xsi=\"" + XSI_NAMESPACE_URI + "\">";
}

inline std::string envelopeEnd(SOAP_VERSIONTag v) { return std::string("</") + prefixOf(v) + ":Envelope>"; }

// A whole reply whose body holds inner (and whose header, when given, holds
// headerInner).
inline std::string replyWithBody(SOAP_VERSIONTag v, const std::string& inner,
                                 const std::string* headerInner = nullptr) {
  const std::string p = prefixOf(v);
  std::string s = envelopeStart(v);
  if (headerInner) s += "<" + p + ":Header>" + *headerInner + "</" + p + ":Header>";
  return s + "<" + p + ":Body>" + inner + "</" + p + ":Body>" + envelopeEnd(v);
}

// Replaces every "$P" of text by the envelope prefix of v and every "$D" by
// the encoding namespace that arrays declare.
inline std::string expand(std::string text, SOAP_VERSIONTag v) {
  const std::pair<const char*, const char*> kVars[] = {{"$P", prefixOf(v)}, {"$D", SOAP12_DRAFT_ENCODING_URI}};
  for (const auto& var : kVars)
    for (size_t at = text.find(var.first); at != std::string::npos;
         at = text.find(var.first, at + std::strlen(var.second)))
      text.replace(at, 2, var.second);
  return text;
}

// Prepares s for a new message in version v and style.
inline void start(SoapSerializer& s, SOAP_VERSIONTag v, TESK_BINDING_STYLE style) {
  s.init();
  s.setSoapVersion(v);
  s.setStyle(style);
}

// Writes the message to a fresh consuming transport and returns the bytes.
inline std::string write(SoapSerializer& s, int* pStatus = nullptr) {
  FakeTransport t;
  const int iStatus = s.setOutputStream(&t);
  if (pStatus) *pStatus = iStatus;
  return t.output();
}

// Prepares a SOAP 1.1 RPC reply of n int parameters in s; returns the bytes
// it must produce.
inline std::string intReply(SoapSerializer& s, int n) {
  start(s, SOAPVER_11, STYLE_RPC);
  s.createSoapMethod("m", "urn:m");
  std::string inner = "<ns1:m xmlns:ns1=\"urn:m\">";
  for (int i = 0; i < n; ++i) {
    s.addOutputParam("p", &i, XSDT_INT);
    inner += "<p xsi:type=\"xsd:int\">" + std::to_string(i) + "</p>";
  }
  return replyWithBody(SOAPVER_11, inner + "</ns1:m>");
}

// What a piece of code writes directly through the serializer, captured from
// inside a complex object's serialize function (where services write). The
// serializer is in SOAP 1.1 and the given style; its method took ns1.
inline const std::function<void(SoapSerializer&)>*& currentCode() {
  static const std::function<void(SoapSerializer&)>* pCode = nullptr;
  return pCode;
}
inline int runCurrentCode(void*, void* serializer, bool) {
  auto* pWrapper = static_cast<IWrapperSoapSerializer*>(serializer);
  (*currentCode())(*static_cast<SoapSerializer*>(pWrapper));
  return 0;
}
inline std::string writtenBy(const std::function<void(SoapSerializer&)>& code, TESK_BINDING_STYLE style = STYLE_RPC) {
  SoapSerializer s;
  start(s, SOAPVER_11, style);
  s.createSoapMethod("m", "urn:m");
  static int object;
  s.addOutputCmplxParam(&object, reinterpret_cast<void*>(&runCurrentCode), nullptr, "x", nullptr);
  currentCode() = &code;
  std::string out = write(s);
  currentCode() = nullptr;
  // Strip the reply around what the code wrote.
  std::string head = replyWithBody(SOAPVER_11, "\x01");
  const size_t at = head.find('\x01');
  std::string before = head.substr(0, at) + "<ns1:m xmlns:ns1=\"urn:m\">";
  std::string after = "</ns1:m>" + head.substr(at + 1);
  if (style != STYLE_RPC) {
    before += "<x";
    after = "</x>" + after;
  }
  EXPECT_EQ(out.compare(0, before.size(), before), 0) << out;
  EXPECT_GE(out.size(), before.size() + after.size()) << out;
  if (out.size() < before.size() + after.size()) return out;
  EXPECT_EQ(out.substr(out.size() - after.size()), after) << out;
  return out.substr(before.size(), out.size() - before.size() - after.size());
}

}  // namespace sertest

#endif
