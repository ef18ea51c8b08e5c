// File: gsoap_client.cpp
// Calls every operation of the sample services through C++ proxies that the
// build generates from the shipped WSDL documents (wsdl2h, then soapcpp2 with
// one C++ namespace per service), and checks that each value comes back as it
// was sent. EchoDoc is called through both of its bindings, SOAP 1.1 and 1.2.
// Everything runs twice: with Content-Length bodies, one connection a call,
// and with chunked bodies on kept-alive connections.
//
//   gsoap_client http://127.0.0.1:PORT
//
// Prints one line per case ("ok", or "FAIL" with what came back; "xfail" with
// its cause for a case known to fail) and exits 1 when any case fails or a
// case known to fail passes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The fault record first: the proxies' headers mark it as declared.
#include "envStub.h"
#include "CCalculatorCCalculatorBindingProxy.h"
#include "CalculatorCalculatorBindingProxy.h"
#include "EchoDocEchoDocBindingProxy.h"
#include "InteropBaseInteropTestBindingProxy.h"
// The runtime library wants one global namespace table; each proxy sets its own.
#include "soap.nsmap"

namespace {

struct Result {
  std::string name;
  bool ok;
  std::string detail;
  const char* known;  // not null: an expected failure, and why it fails
};
std::vector<Result> g_results;

// The cause of the case recorded next when it is known to fail; a case that
// then passes fails the run, so that the mark is removed.
const char* g_pcKnown = nullptr;

// How the proxies talk HTTP in this round: 0 for a Content-Length body and a
// connection per call, or SOAP_IO_CHUNK | SOAP_IO_KEEPALIVE for chunked
// bodies on a kept connection.
soap_mode g_iHttpMode = 0;
std::string g_sRound;  // the round's name, before every case name

void record(const std::string& name, bool ok, const std::string& detail) {
  g_results.push_back({g_sRound + name, ok, detail, g_pcKnown});
  g_pcKnown = nullptr;
}

// Every proxy gets bounded waits: a server that does not answer fails the case.
template <class Proxy>
void bound(Proxy& p) {
  p.soap->connect_timeout = 10;
  p.soap->send_timeout = 30;
  p.soap->recv_timeout = 30;
  if (g_iHttpMode != 0) soap_set_mode(p.soap, g_iHttpMode);
}

// What a failed call reports: the fault string, or the transport error.
template <class Proxy>
std::string error(Proxy& p) {
  const char* s = p.soap_fault_string();
  return std::string("soap error ") + std::to_string(p.soap->error) + ": " + (s != nullptr ? s : "(none)");
}

// One call that must succeed; check() then judges the value it left behind.
template <class Proxy>
void expectOk(Proxy& p, const std::string& name, int rc, const std::function<std::string()>& check) {
  if (rc != SOAP_OK) {
    record(name, false, error(p));
  } else {
    std::string problem = check();
    record(name, problem.empty(), problem);
  }
  p.destroy();  // frees what the reply was read into
}

// The fault's code as the reply has it: faultcode in SOAP 1.1, Code/Value in
// SOAP 1.2 (qualified either way).
template <class Proxy>
std::string faultCode(Proxy& p) {
  const SOAP_ENV__Fault* f = p.soap->fault;
  if (f == nullptr) return "";
  if (f->SOAP_ENV__Code != nullptr && f->SOAP_ENV__Code->SOAP_ENV__Value != nullptr)
    return f->SOAP_ENV__Code->SOAP_ENV__Value;
  return f->faultcode != nullptr ? f->faultcode : "";
}

// One call that must come back as a SOAP fault whose faultstring holds text
// and, when code is given, whose code's local name is code.
template <class Proxy>
void expectFault(Proxy& p, const std::string& name, int rc, const char* text, const char* code = nullptr) {
  if (rc == SOAP_OK) {
    record(name, false, "no fault");
  } else {
    const char* s = p.soap_fault_string();
    const std::string sCode = faultCode(p);
    const bool bCode =
        code == nullptr || (sCode.size() > std::strlen(code) &&
                            sCode.compare(sCode.size() - std::strlen(code), std::string::npos, code) == 0 &&
                            sCode[sCode.size() - std::strlen(code) - 1] == ':');
    record(name, s != nullptr && std::strstr(s, text) != nullptr && bCode, error(p) + " code " + sCode);
  }
  p.destroy();
}

std::string differs(const std::string& got, const std::string& want) {
  return got == want ? std::string() : "got '" + got + "', want '" + want + "'";
}
std::string differs(long long got, long long want) {
  return got == want ? std::string() : "got " + std::to_string(got) + ", want " + std::to_string(want);
}
std::string differsF(double got, double want) {
  return std::fabs(got - want) < 1e-6 ? std::string() : "got " + std::to_string(got) + ", want " + std::to_string(want);
}

template <class Proxy>
void calculator(const std::string& service, const std::string& base) {
  const std::string url = base + "/tesk/" + service;
  Proxy p(url.c_str());
  bound(p);
  struct Case {
    const char* op;
    int a, b, want;
  };
  const Case kCases[] = {{"add", 2, 3, 5}, {"sub", 2, 3, -1}, {"mul", 6, 7, 42}, {"div", 7, 2, 3}, {"div", -7, 2, -3}};
  for (const Case& c : kCases) {
    int got = 0;
    const std::string op = c.op;
    const int rc = op == "add"   ? p.add(c.a, c.b, got)
                   : op == "sub" ? p.sub(c.a, c.b, got)
                   : op == "mul" ? p.mul(c.a, c.b, got)
                                 : p.div(c.a, c.b, got);
    expectOk(p, service + " " + op + "(" + std::to_string(c.a) + "," + std::to_string(c.b) + ")", rc,
             [&] { return differs(got, c.want); });
  }
  int ignored = 0;
  expectFault(p, service + " div by zero", p.div(1, 0, ignored), "Division by zero");
  expectFault(p, service + " add overflow", p.add(2147483647, 1, ignored), "Integer overflow");
}

void interopBase(const std::string& base) {
  using namespace InteropBase;
  const std::string url = base + "/tesk/InteropBase";
  InteropTestBindingProxy p(url.c_str());
  bound(p);
  const std::string tag = "InteropBase ";

  {
    const std::string in = "Hello <&> w\xc3\xb6rld";
    std::string got;
    expectOk(p, tag + "echoString", p.echoString(in, got), [&] { return differs(got, in); });
  }
  {
    std::string items[] = {"a", "b c", "<&>"};
    ArrayOfstring in;
    in.__ptr = items;
    in.__size = 3;
    i__echoStringArrayResponse r;
    expectOk(p, tag + "echoStringArray", p.echoStringArray(&in, r), [&]() -> std::string {
      if (r.return_ == nullptr || r.return_->__size != 3) return "not three items";
      for (int i = 0; i < 3; ++i) {
        if (r.return_->__ptr[i] != items[i]) return "item " + std::to_string(i) + ": " + r.return_->__ptr[i];
      }
      return "";
    });
  }
  {
    int got = 0;
    expectOk(p, tag + "echoInteger", p.echoInteger(-42, got), [&] { return differs(got, -42); });
  }
  {
    int items[] = {1, -2, 3};
    ArrayOfint in;
    in.__ptr = items;
    in.__size = 3;
    i__echoIntegerArrayResponse r;
    expectOk(p, tag + "echoIntegerArray", p.echoIntegerArray(&in, r), [&]() -> std::string {
      if (r.return_ == nullptr || r.return_->__size != 3) return "not three items";
      for (int i = 0; i < 3; ++i) {
        if (r.return_->__ptr[i] != items[i])
          return "item " + std::to_string(i) + ": " + std::to_string(r.return_->__ptr[i]);
      }
      return "";
    });
  }
  {
    float got = 0;
    expectOk(p, tag + "echoFloat", p.echoFloat(1.5f, got), [&] { return differsF(got, 1.5); });
  }
  {
    float items[] = {1.5f, -2.25f};
    ArrayOffloat in;
    in.__ptr = items;
    in.__size = 2;
    i__echoFloatArrayResponse r;
    expectOk(p, tag + "echoFloatArray", p.echoFloatArray(&in, r), [&]() -> std::string {
      if (r.return_ == nullptr || r.return_->__size != 2) return "not two items";
      for (int i = 0; i < 2; ++i) {
        std::string d = differsF(r.return_->__ptr[i], items[i]);
        if (!d.empty()) return "item " + std::to_string(i) + ": " + d;
      }
      return "";
    });
  }
  auto sameStruct = [](const s__SOAPStruct* got, const s__SOAPStruct& want) -> std::string {
    if (got == nullptr) return "no struct";
    std::string d = differs(got->varString, want.varString);
    if (d.empty()) d = differs(got->varInt, want.varInt);
    if (d.empty()) d = differsF(got->varFloat, want.varFloat);
    return d;
  };
  s__SOAPStruct st;
  st.varString = "struct <&>";
  st.varInt = 7;
  st.varFloat = 1.5f;
  {
    i__echoStructResponse r;
    expectOk(p, tag + "echoStruct", p.echoStruct(&st, r), [&] { return sameStruct(r.return_, st); });
  }
  {
    s__SOAPStruct second = st;
    second.varString = "second";
    second.varInt = -8;
    second.varFloat = 0.25f;
    s__SOAPStruct* items[] = {&st, &second};
    ArrayOfSOAPStruct in;
    in.__ptr = items;
    in.__size = 2;
    i__echoStructArrayResponse r;
    expectOk(p, tag + "echoStructArray", p.echoStructArray(&in, r), [&]() -> std::string {
      if (r.return_ == nullptr || r.return_->__size != 2) return "not two items";
      for (int i = 0; i < 2; ++i) {
        std::string d = sameStruct(r.return_->__ptr[i], *items[i]);
        if (!d.empty()) return "item " + std::to_string(i) + ": " + d;
      }
      return "";
    });
  }
  {
    i__echoVoidResponse r;
    expectOk(p, tag + "echoVoid", p.echoVoid(r), [] { return std::string(); });
  }
  {
    unsigned char bytes[] = {0x00, 0x01, 'b', 'i', 'n', 'a', 'r', 'y', 0xff};
    xsd__base64Binary in, got;
    in.__ptr = bytes;
    in.__size = sizeof(bytes);
    expectOk(p, tag + "echoBase64", p.echoBase64(in, got), [&]() -> std::string {
      if (got.__size != in.__size || std::memcmp(got.__ptr, bytes, sizeof(bytes)) != 0) return "bytes differ";
      return "";
    });
  }
  {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 10;
    t.tm_min = 11;
    t.tm_sec = 12;
    const time_t in = timegm(&t);
    time_t got = 0;
    expectOk(p, tag + "echoDate", p.echoDate(in, got),
             [&] { return differs(static_cast<long long>(got), static_cast<long long>(in)); });
  }
  {
    unsigned char bytes[] = {0xde, 0xad, 0xbe, 0xef};
    xsd__hexBinary in, got;
    in.__ptr = bytes;
    in.__size = sizeof(bytes);
    expectOk(p, tag + "echoHexBinary", p.echoHexBinary(in, got), [&]() -> std::string {
      if (got.__size != in.__size || std::memcmp(got.__ptr, bytes, sizeof(bytes)) != 0) return "bytes differ";
      return "";
    });
  }
  {
    std::string got;
    // The decimal comes back as text; only its value has to be the same.
    expectOk(p, tag + "echoDecimal", p.echoDecimal("123.456", got), [&] { return differsF(std::stod(got), 123.456); });
  }
  for (bool in : {true, false}) {
    bool got = !in;
    expectOk(p, tag + "echoBoolean(" + (in ? "true" : "false") + ")", p.echoBoolean(in, got),
             [&] { return differs(got, in); });
  }
  {
    // An empty array: arrayType xsd:string[0], and an empty array back.
    ArrayOfstring in;
    in.__ptr = nullptr;
    in.__size = 0;
    i__echoStringArrayResponse r;
    expectOk(p, tag + "echoStringArray(empty)", p.echoStringArray(&in, r), [&]() -> std::string {
      if (r.return_ == nullptr) return "no array";
      return r.return_->__size == 0 ? "" : std::to_string(r.return_->__size) + " items";
    });
  }
  {
    const std::string in = "a\r\nb\tc\r";
    std::string got;
    expectOk(p, tag + "echoString(CR LF TAB)", p.echoString(in, got), [&] { return differs(got, in); });
  }
  {
    // The decimal is text to gSOAP: one that is no decimal is sent as it is.
    std::string got;
    expectFault(p, tag + "echoDecimal type mismatch", p.echoDecimal("12abc", got),
                "type mismatch: xsd:decimal expected in element 'inputDecimal'", "Client");
  }
}

// The generated EchoDoc table puts the SOAP 1.2 namespaces first, since the
// WSDL has a SOAP 1.2 binding; with this one the proxy writes SOAP 1.1.
const struct Namespace kEchoDocSoap11[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"s", "http://soapinterop.org/xsd", nullptr, nullptr},
    {"ns1", "http://tesk.example.org/EchoDoc", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void echoDoc(const std::string& base) {
  using namespace EchoDoc;
  const std::string url = base + "/tesk/EchoDoc";
  // The proxy has both bindings: echoString/echoStruct for SOAP 1.1 and the
  // same names with a trailing '_' for SOAP 1.2.
  for (short version : {1, 2}) {
    EchoDocBindingProxy p(url.c_str());
    bound(p);
    if (version == 1) soap_set_namespaces(p.soap, kEchoDocSoap11);
    const std::string tag = std::string("EchoDoc SOAP 1.") + (version == 1 ? "1 " : "2 ");
    // The reply comes in the version of the request.
    auto sameVersion = [&]() -> std::string {
      return p.soap->version == version ? std::string() : "reply in SOAP version " + std::to_string(p.soap->version);
    };
    {
      std::string text = "literal <&>";
      _ns1__echoString in;
      in.input = &text;
      _ns1__echoStringResponse r;
      const int rc = version == 1 ? p.echoString(&in, r) : p.echoString_(&in, r);
      expectOk(p, tag + "echoString", rc, [&] {
        return r.return_ == nullptr ? std::string("nil return") : sameVersion() + differs(*r.return_, text);
      });
    }
    {
      s__SOAPStruct st;
      st.varString = "doc";
      st.varInt = -3;
      st.varFloat = 0.25f;
      _ns1__echoStruct in;
      in.input = &st;
      _ns1__echoStructResponse r;
      const int rc = version == 1 ? p.echoStruct(&in, r) : p.echoStruct_(&in, r);
      expectOk(p, tag + "echoStruct", rc, [&]() -> std::string {
        if (r.return_ == nullptr) return "nil return";
        std::string d = sameVersion();
        if (d.empty()) d = differs(r.return_->varString, st.varString);
        if (d.empty()) d = differs(r.return_->varInt, st.varInt);
        if (d.empty()) d = differsF(r.return_->varFloat, st.varFloat);
        return d;
      });
    }
    {
      _ns1__echoString in;  // input null: sent as <input xsi:nil="true"/>
      _ns1__echoStringResponse r;
      const int rc = version == 1 ? p.echoString(&in, r) : p.echoString_(&in, r);
      expectOk(p, tag + "echoString(nil)", rc,
               [&] { return r.return_ == nullptr ? std::string() : "got '" + *r.return_ + "'"; });
    }
    {
      std::string text = "x\r\ny\tz";
      _ns1__echoString in;
      in.input = &text;
      _ns1__echoStringResponse r;
      const int rc = version == 1 ? p.echoString(&in, r) : p.echoString_(&in, r);
      expectOk(p, tag + "echoString(CR LF TAB)", rc,
               [&] { return r.return_ == nullptr ? std::string("nil return") : differs(*r.return_, text); });
    }
    {
      // A body whose wrapper names another operation than the action does: a
      // Client fault (Sender in SOAP 1.2) naming the element.
      std::string text = "x";
      _ns1__echoString in;
      in.input = &text;
      _ns1__echoStringResponse r;
      const char* action = "http://tesk.example.org/EchoDoc#echoStruct";
      const int rc = version == 1 ? p.echoString(nullptr, action, &in, r) : p.echoString_(nullptr, action, &in, r);
      expectFault(p, tag + "fault for a body of another operation", rc,
                  "missing element 'echoStruct' (found 'echoString')", version == 1 ? "Client" : "Sender");
    }
    {
      _ns1__echoStruct in;  // a nil struct is read as such and echoed nil
      _ns1__echoStructResponse r;
      const int rc = version == 1 ? p.echoStruct(&in, r) : p.echoStruct_(&in, r);
      expectOk(p, tag + "echoStruct(nil)", rc, [&] { return r.return_ == nullptr ? std::string() : "got a struct"; });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s http://127.0.0.1:PORT\n", argv[0]);
    return 2;
  }
  std::string base = argv[1];
  while (!base.empty() && base.back() == '/') base.pop_back();

  struct Round {
    const char* name;
    soap_mode mode;
  };
  const Round kRounds[] = {{"", 0}, {"[chunked, keep-alive] ", SOAP_IO_CHUNK | SOAP_IO_KEEPALIVE}};
  for (const Round& round : kRounds) {
    g_sRound = round.name;
    g_iHttpMode = round.mode;
    calculator<Calculator::CalculatorBindingProxy>("Calculator", base);
    calculator<CCalculator::CCalculatorBindingProxy>("CCalculator", base);
    interopBase(base);
    echoDoc(base);
  }

  int passed = 0, failed = 0, expected = 0;
  for (const Result& r : g_results) {
    if (r.known == nullptr) {
      (r.ok ? passed : failed)++;
      std::printf("%-4s %s%s%s\n", r.ok ? "ok" : "FAIL", r.name.c_str(), r.ok ? "" : ": ",
                  r.ok ? "" : r.detail.c_str());
    } else if (!r.ok) {
      ++expected;
      std::printf("xfail %s: %s (%s)\n", r.name.c_str(), r.known, r.detail.c_str());
    } else {
      ++failed;
      std::printf("FAIL %s: passes now; it is still marked as failing because %s\n", r.name.c_str(), r.known);
    }
  }
  std::printf("gsoap: %d of %d cases passed, %d known failures\n", passed, passed + failed, expected);
  return failed > 0 || g_results.empty() ? 1 : 0;
}
