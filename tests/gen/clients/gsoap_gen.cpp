// File: gsoap_gen.cpp
// Calls the generated AllTypes (rpc/encoded) and AllTypesDoc
// (document/literal) services through C++ proxies that the build makes from
// the WSDL documents tesk-gen wrote (wsdl2h, then soapcpp2 with one C++
// namespace per service), and checks that each value comes back exactly as
// it was sent: every basic type at once in the struct Basics, arrays of
// several types, nested structs with nil fields, several parameters, an
// operation without either and a declared fault.
//
//   gsoap_gen http://127.0.0.1:PORT SERVICE...
//
// Prints one line per case ("ok", or "FAIL" with what came back) and exits 1
// when any case fails. Services other than AllTypes and AllTypesDoc (their C
// twins) are called through the same proxies at their own address.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "AllTypesAllTypesBindingProxy.h"
#include "AllTypesDocAllTypesDocBindingProxy.h"
// The runtime library wants one global namespace table; each proxy sets its own.
#include "soap.nsmap"

namespace {

// record() is the one place that changes these counters, so passed and failed always add up to the
// cases. main() takes the summary line and the exit code from them.
int g_iFailed = 0;
int g_iCases = 0;
int g_iPassed = 0;

void record(const std::string& name, bool ok, const std::string& detail) {
  ++g_iCases;
  if (ok) {
    ++g_iPassed;
  } else {
    ++g_iFailed;
  }
  // The first column is four wide, so names line up after "ok" as well as after "FAIL". The detail
  // is printed only for a failure.
  std::printf("%-4s %s%s%s\n", ok ? "ok" : "FAIL", name.c_str(), ok ? "" : ": ", ok ? "" : detail.c_str());
}

template <class Proxy>
void bound(Proxy& p, const std::string& url) {
  // Positive values are seconds. Without these limits a server that accepts the call but never
  // answers would hang the whole run.
  p.soap->connect_timeout = 10;
  p.soap->send_timeout = 30;
  p.soap->recv_timeout = 30;
  // Only the pointer is stored, so url must outlive the proxy. It does: it belongs to main(), and
  // the proxies are locals of the functions main() calls.
  p.soap_endpoint = url.c_str();
}

template <class Proxy>
std::string error(Proxy& p) {
  // The fault string can be null, and building a std::string from null is undefined. Callers must
  // come here before destroy(), while the proxy still holds the error.
  const char* s = p.soap_fault_string();
  return std::string("soap error ") + std::to_string(p.soap->error) + ": " + (s != nullptr ? s : "(none)");
}

// One call that must succeed; check() judges what it left behind (empty: ok).
template <class Proxy>
void expectOk(Proxy& p, const std::string& name, int rc, const std::function<std::string()>& check) {
  // The call itself has already run as the argument rc. The check is passed as a function because
  // the order in which arguments are evaluated is not fixed: a finished result could have been
  // computed before the response was filled.
  if (rc != SOAP_OK) {
    record(name, false, error(p));
  } else {
    const std::string problem = check();
    record(name, problem.empty(), problem);
  }
  // Frees the data the proxy allocated for the response, so it must come after the check. The
  // pointers in the caller's response object are dead from here on.
  p.destroy();
}

template <class Proxy>
void expectFault(Proxy& p, const std::string& name, int rc, const char* text) {
  // Only a failed call has a fault to look at. A connection error also gets this far, but its text
  // does not match the expected one, so the case still fails and shows the error.
  const char* s = rc == SOAP_OK ? nullptr : p.soap_fault_string();
  record(name, s != nullptr && std::strcmp(s, text) == 0, rc == SOAP_OK ? "no fault" : error(p));
  p.destroy();
}

std::string differs(const std::string& what, const std::string& got, const std::string& want) {
  // Empty means equal, so callers can join several results and treat the whole as "no problem"
  // when nothing was added.
  return got == want ? "" : what + ": got '" + got + "', want '" + want + "'";
}

template <class T>
std::string differsN(const std::string& what, T got, T want) {
  // Both values must have the same type T, which is why callers cast narrow and 64-bit fields.
  // Floating-point values are compared exactly too, since they have to survive the trip unchanged.
  // The message shows only six decimals, so two values that differ slightly can look equal in it.
  return got == want ? "" : what + ": got " + std::to_string(got) + ", want " + std::to_string(want);
}

// The zero byte at the front would cut the data short wherever it was handled as a C string, and
// 0xff is not valid in UTF-8 text, so only true binary handling returns all six bytes.
const unsigned char kBytes[] = {0x00, 0x01, 'b', 'i', 'n', 0xff};

time_t when() {
  struct tm t = {};
  // The year counts from 1900 and the month from 0, so 11 is December. timegm reads the fields as
  // UTC, which makes the result independent of the machine's time zone.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 20;
  t.tm_hour = 10;
  t.tm_min = 11;
  t.tm_sec = 12;
  return timegm(&t);
}

// The values of every field of Basics, the same in both namespaces.
template <class Basics, class Hex, class B64>
void fillBasics(Basics& b, Hex& hex, B64& b64) {
  // Written as a subtraction because 2147483648 does not fit in an int, so its negation would have
  // a wider type. The integer fields mostly take the limit of their type, where a wrong width or
  // sign shows at once.
  b.vInt = -2147483647 - 1;
  b.vBoolean = true;
  b.vUnsignedInt = 4294967295u;
  b.vShort = -32768;
  b.vUnsignedShort = 65535;
  b.vByte = -128;
  b.vUnsignedByte = 255;
  b.vLong = -9223372036854775807LL - 1;
  // A string in the proxy, with more digits than 32 bits can hold, so a service that squeezed it
  // into an int would return something else.
  b.vInteger = "123456789012";
  b.vUnsignedLong = 18446744073709551615ULL;
  // Equal to -5/32 and therefore exact in binary, so comparing with == is fair.
  b.vFloat = -0.15625f;
  b.vDouble = 1.25e300;
  b.vDecimal = "-123.5";
  // Markup characters and both kinds of quote test the escaping, and the two bytes c3 b6 are one
  // UTF-8 letter.
  b.vString = "Hello <&> w\xc3\xb6rld \"'";
  b.vAnyURI = "http://example.org/a?b=1&c=2";
  // The prefix is part of the value, so the namespace table in use has to declare xsd.
  b.vQName = "xsd:int";
  // The proxy's pointer type is not const, hence the cast. The callers pass the binary fields of b
  // itself as hex and b64, just to let the compiler deduce types whose names differ between the
  // two namespaces.
  hex.__ptr = const_cast<unsigned char*>(kBytes);
  hex.__size = sizeof(kBytes);
  b64.__ptr = const_cast<unsigned char*>(kBytes);
  b64.__size = sizeof(kBytes);
  b.vHexBinary = hex;
  b.vBase64Binary = b64;
  b.vDateTime = when();
  b.vDate = "2026-12-20Z";
  b.vTime = "10:11:12Z";
  b.vDuration = "P1DT1H2M3S";
}

template <class Basics>
std::string checkBasics(const Basics* g) {
  // The remaining lines read through the pointer, so an absent struct has to end the check here.
  if (g == nullptr) return "no Basics";
  std::string p;
  p += differsN("vInt", g->vInt, -2147483647 - 1);
  // The narrow types are cast to int so that both arguments agree on one type and a byte prints as
  // a number.
  p += differsN("vBoolean", static_cast<int>(g->vBoolean), 1);
  p += differsN("vUnsignedInt", g->vUnsignedInt, 4294967295u);
  p += differsN("vShort", static_cast<int>(g->vShort), -32768);
  p += differsN("vUnsignedShort", static_cast<int>(g->vUnsignedShort), 65535);
  p += differsN("vByte", static_cast<int>(g->vByte), -128);
  p += differsN("vUnsignedByte", static_cast<int>(g->vUnsignedByte), 255);
  p += differsN("vLong", static_cast<long long>(g->vLong), -9223372036854775807LL - 1);
  p += differs("vInteger", g->vInteger, "123456789012");
  p += differsN("vUnsignedLong", static_cast<unsigned long long>(g->vUnsignedLong), 18446744073709551615ULL);
  p += differsN("vFloat", g->vFloat, -0.15625f);
  p += differsN("vDouble", g->vDouble, 1.25e300);
  // Compared as a number, because the same decimal may come back spelled differently, for example
  // with a trailing zero.
  if (std::stod(g->vDecimal) != -123.5) p += "vDecimal: got " + g->vDecimal;
  p += differs("vString", g->vString, "Hello <&> w\xc3\xb6rld \"'");
  p += differs("vAnyURI", g->vAnyURI, "http://example.org/a?b=1&c=2");
  p += differs("vQName", g->vQName, "xsd:int");
  // The explicit length keeps the zero byte; building the string from the pointer alone would stop
  // at once.
  auto bytes = [](const unsigned char* ptr, int size) { return std::string(reinterpret_cast<const char*>(ptr), size); };
  const std::string want = bytes(kBytes, sizeof(kBytes));
  if (bytes(g->vHexBinary.__ptr, g->vHexBinary.__size) != want) p += "vHexBinary differs; ";
  if (bytes(g->vBase64Binary.__ptr, g->vBase64Binary.__size) != want) p += "vBase64Binary differs; ";
  p += differsN("vDateTime", static_cast<long long>(g->vDateTime), static_cast<long long>(when()));
  // Only the ten characters of the date count, so the time zone may be written in another way. The
  // time below is likewise compared on its first eight characters.
  if (g->vDate.compare(0, 10, "2026-12-20") != 0) p += "vDate: got " + g->vDate;
  if (g->vTime.compare(0, 8, "10:11:12") != 0) p += "vTime: got " + g->vTime;
  // Both spellings are the same duration; the second one writes out the zero years and months.
  if (g->vDuration != "P1DT1H2M3S" && g->vDuration != "P0Y0M1DT1H2M3S") p += "vDuration: got " + g->vDuration;
  return p;
}

// The generated tables put the SOAP 1.2 namespaces first, since the WSDLs
// have a SOAP 1.2 binding; with these the proxies write SOAP 1.1.
#define TESK_GEN_SOAP11_TABLE(name, ns)                                                                        \
  const struct Namespace name[] = {                                                                            \
      {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr}, \
      {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr}, \
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr}, \
      {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},                   \
      {"ns2", ns "/types", nullptr, nullptr},                                                                  \
      {"ns1", ns, nullptr, nullptr},                                                                           \
      {nullptr, nullptr, nullptr, nullptr},                                                                    \
  };
// The same with SOAP 1.2 first, for the C twins' own namespaces.
#define TESK_GEN_SOAP12_TABLE(name, ns)                                                                              \
  const struct Namespace name[] = {                                                                                  \
      {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/", nullptr}, \
      {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", "http://schemas.xmlsoap.org/soap/encoding/", nullptr}, \
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},       \
      {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},                         \
      {"ns2", ns "/types", nullptr, nullptr},                                                                        \
      {"ns1", ns, nullptr, nullptr},                                                                                 \
      {nullptr, nullptr, nullptr, nullptr},                                                                          \
  };
// In each row the second column is the namespace written and the third an alternative accepted
// when reading, so the first row decides the SOAP version sent. The prefixes ns1 and ns2 must stay
// as the proxies use them. The macro appends "/types" to its argument by joining literals, so the
// argument must be a literal as well, and the null row ends the table.
TESK_GEN_SOAP11_TABLE(kAllTypesSoap11, "http://tesk.example.org/gen/AllTypes")
TESK_GEN_SOAP11_TABLE(kAllTypesDocSoap11, "http://tesk.example.org/gen/AllTypesDoc")
TESK_GEN_SOAP11_TABLE(kAllTypesCSoap11, "http://tesk.example.org/gen/AllTypesC")
TESK_GEN_SOAP11_TABLE(kAllTypesCDocSoap11, "http://tesk.example.org/gen/AllTypesCDoc")
TESK_GEN_SOAP12_TABLE(kAllTypesCDocSoap12, "http://tesk.example.org/gen/AllTypesCDoc")

// ---- rpc/encoded -----------------------------------------------------------

// SOAP 1.1, the version SOAP-encoded services are called in.
void rpc(const std::string& url, const std::string& name, const struct Namespace* table) {
  using namespace AllTypes;
  AllTypesBindingProxy p;
  bound(p, url);
  // Replaces the table the proxy set for itself, which would make it write SOAP 1.2.
  soap_set_namespaces(p.soap, table);
  const std::string tag = name + " SOAP 1.1 ";

  {
    // Request and response live in a block of their own and have to last until expectOk returns,
    // since the check reads the response through a reference.
    ns2__Basics b;
    fillBasics(b, b.vHexBinary, b.vBase64Binary);
    ns1__echoBasicsResponse r;
    expectOk(p, tag + "echoBasics", p.echoBasics(&b, r), [&] { return checkBasics(r.return_); });
  }
  {
    int ints[] = {1, -2, 2147483647};
    ArrayOfint a;
    // The generated array only points at the caller's data and holds a count; it does not own the
    // elements.
    a.__ptr = ints;
    a.__size = 3;
    ns1__echoIntArrayResponse r;
    expectOk(p, tag + "echoIntArray", p.echoIntArray(&a, r), [&] {
      // The count is tested first, so the items read next are known to exist.
      if (r.return_ == nullptr || r.return_->__size != 3) return std::string("not three items");
      return differsN("item 2", r.return_->__ptr[2], 2147483647) + differsN("item 1", r.return_->__ptr[1], -2);
    });
  }
  {
    // The empty text sits in the middle on purpose: if it were dropped, the count and the position
    // of the last item would both be wrong.
    std::string texts[] = {"a", "", "<&>"};
    ArrayOfstring s;
    s.__ptr = texts;
    s.__size = 3;
    double doubles[] = {1.5, -0.25};
    ArrayOfdouble d;
    d.__ptr = doubles;
    d.__size = 2;
    // The smallest 64-bit value, which any step through 32 bits or a double-based text form with
    // too few digits would damage.
    LONG64 longs[] = {-9223372036854775807LL - 1};
    ArrayOflong l;
    l.__ptr = longs;
    l.__size = 1;
    time_t dates[] = {when()};
    ArrayOfdateTime t;
    t.__ptr = dates;
    t.__size = 1;
    std::string uris[] = {"urn:a"};
    ArrayOfanyURI u;
    u.__ptr = uris;
    u.__size = 1;
    int four[] = {4};
    ArrayOfint ints;
    ints.__ptr = four;
    ints.__size = 1;
    ns2__Lists lists;
    lists.ints = &ints;
    lists.strings = &s;
    lists.doubles = &d;
    lists.longs = &l;
    lists.dates = &t;
    lists.uris = &u;
    ns1__echoListsResponse r;
    expectOk(p, tag + "echoLists", p.echoLists(&lists, r), [&] {
      const ns2__Lists* g = r.return_;
      // ints is not tested here because its own line below handles null.
      if (g == nullptr || !g->strings || !g->doubles || !g->longs || !g->dates || !g->uris)
        return std::string("missing");
      std::string problem;
      if (g->strings->__size != 3 || g->strings->__ptr[2] != "<&>" || g->strings->__ptr[1] != "")
        problem += "strings differ; ";
      if (g->doubles->__size != 2 || g->doubles->__ptr[1] != -0.25) problem += "doubles differ; ";
      if (g->longs->__size != 1 || g->longs->__ptr[0] != -9223372036854775807LL - 1) problem += "longs differ; ";
      if (g->dates->__size != 1 || g->dates->__ptr[0] != when()) problem += "dates differ; ";
      if (g->uris->__size != 1 || g->uris->__ptr[0] != "urn:a") problem += "uris differ; ";
      if (g->ints == nullptr || g->ints->__size != 1 || g->ints->__ptr[0] != 4) problem += "ints differ; ";
      return problem;
    });
  }
  {
    // An empty array is not the same as nil: it must come back as an array that is present and has
    // no items.
    ArrayOfint none;
    none.__ptr = nullptr;
    none.__size = 0;
    ns1__echoIntArrayResponse r;
    expectOk(p, tag + "echoIntArray empty", p.echoIntArray(&none, r),
             [&] { return r.return_ != nullptr && r.return_->__size == 0 ? "" : std::string("not empty"); });
  }
  {
    // Three objects: one object referred to twice would be sent as a
    // multi-reference (href/id), which the engine does not read.
    ns2__Inner inner, item1, item2;
    inner.x = 7;
    inner.label = "seven";
    item1.x = 1;
    item1.label = "one";
    item2.x = 2;
    item2.label = "seven";
    // Structs are held by pointer, so the array lists the addresses of the objects above.
    ns2__Inner* items[] = {&item1, &item2};
    ArrayOfInner list;
    list.__ptr = items;
    list.__size = 2;
    ns2__Outer outer;
    outer.name = "outer";
    outer.inner = &inner;
    outer.items = &list;
    outer.tags = nullptr;  // nil
    // An optional text is a pointer, which lets the proxy tell nil from an empty string.
    std::string note = "a note";
    outer.note = &note;
    outer.extra = nullptr;  // nil
    ns1__echoOuterResponse r;
    expectOk(p, tag + "echoOuter", p.echoOuter(&outer, r), [&] {
      const ns2__Outer* g = r.return_;
      if (g == nullptr || g->inner == nullptr || g->items == nullptr) return std::string("missing");
      std::string problem = differs("name", g->name, "outer") + differsN("inner.x", g->inner->x, 7);
      if (g->items->__size != 2 || g->items->__ptr[1]->label != "seven") problem += "items differ; ";
      if (g->extra != nullptr) problem += "extra is not nil; ";
      // In this encoding a nil array may come back either as null or as an array without items;
      // both are accepted. The nil struct above must be null.
      if (g->tags != nullptr && g->tags->__size != 0) problem += "tags not nil; ";
      if (g->note == nullptr || *g->note != "a note") problem += "note differs; ";
      return problem;
    });
  }
  {
    double doubles[] = {1.5, 2};
    ArrayOfdouble d;
    d.__ptr = doubles;
    d.__size = 2;
    std::string joined;
    // The service joins its three parameters with bars. The double 2 has to appear as "2", without
    // decimals, to give "3|x|1.5|2".
    expectOk(p, tag + "combine", p.combine(3, "x", &d, joined), [&] { return differs("joined", joined, "3|x|1.5|2"); });
  }
  {
    ns1__pingResponse r;
    // There is nothing to compare, so a call that succeeds is the whole test.
    expectOk(p, tag + "ping", p.ping(r), [] { return std::string(); });
  }
  {
    int got = 0;
    expectOk(p, tag + "check", p.check(5, got), [&] { return differsN("check", got, 5); });
    // The same operation returns 5 for 5 but answers a negative value with its declared fault,
    // whose text names the value.
    expectFault(p, tag + "check fault", p.check(-2, got), "negative: -2");
  }
}

// ---- document/literal --------------------------------------------------------

// In SOAP 1.1 (version 1) and 1.2 (2).
// table: the namespaces to write, or null for the proxy's own (SOAP 1.2 first).
void document(const std::string& url, const std::string& name, int version, const struct Namespace* table) {
  using namespace AllTypesDoc;
  AllTypesDocBindingProxy p;
  bound(p, url);
  // The table, not the version argument, decides what is sent; version only chooses the label
  // printed. Callers must therefore pass a pair that belongs together.
  if (table != nullptr) soap_set_namespaces(p.soap, table);
  const std::string tag = name + (version == 1 ? " SOAP 1.1 " : " SOAP 1.2 ");
  {
    ns2__Basics b;
    fillBasics(b, b.vHexBinary, b.vBase64Binary);
    // In this style an operation takes one wrapper object. It points at the parameter, so the
    // parameter has to stay alive until the call is over.
    _ns1__echoBasics in;
    in.v = &b;
    _ns1__echoBasicsResponse r;
    expectOk(p, tag + "echoBasics", p.echoBasics(&in, r), [&] { return checkBasics(r.return_); });
  }
  {
    ns2__ArrayOfint a;
    // Arrays are vectors here, so their size goes with them and a check can compare whole arrays
    // at once.
    a.item = {1, -2, 2147483647};
    _ns1__echoIntArray in;
    in.v = &a;
    _ns1__echoIntArrayResponse r;
    expectOk(p, tag + "echoIntArray", p.echoIntArray(&in, r), [&] {
      if (r.return_ == nullptr || r.return_->item != std::vector<int>{1, -2, 2147483647}) return std::string("differs");
      return std::string();
    });
  }
  {
    ns2__ArrayOfstring s;
    // The second text has a blank inside, to show that white space within an item is kept.
    s.item = {"a", "b c", "<&>"};
    ns2__ArrayOfdouble d;
    d.item = {1.5, -0.25};
    ns2__ArrayOflong l;
    l.item = {-9223372036854775807LL - 1};
    ns2__ArrayOfdateTime t;
    t.item = {when()};
    ns2__ArrayOfanyURI u;
    u.item = {"urn:a"};
    ns2__ArrayOfint i;
    i.item = {4};
    ns2__Lists lists;
    lists.ints = &i;
    lists.strings = &s;
    lists.doubles = &d;
    lists.longs = &l;
    lists.dates = &t;
    lists.uris = &u;
    _ns1__echoLists in;
    in.v = &lists;
    _ns1__echoListsResponse r;
    expectOk(p, tag + "echoLists", p.echoLists(&in, r), [&] {
      const ns2__Lists* g = r.return_;
      if (g == nullptr || !g->ints || !g->strings || !g->doubles || !g->longs || !g->dates || !g->uris)
        return std::string("missing");
      std::string problem;
      // The vectors that were sent are still in scope and serve as the expected values. Null
      // members were ruled out above, so reading through the pointers is fine.
      if (g->ints->item != i.item) problem += "ints differ; ";
      if (g->strings->item != s.item) problem += "strings differ; ";
      if (g->doubles->item != d.item) problem += "doubles differ; ";
      if (g->longs->item != l.item) problem += "longs differ; ";
      if (g->dates->item != t.item) problem += "dates differ; ";
      if (g->uris->item != u.item) problem += "uris differ; ";
      return problem;
    });
  }
  {
    ns2__Inner inner;
    inner.x = 7;
    inner.label = "seven";
    ns2__ArrayOfInner list;
    // One object stands in three places, as inner and as both items, which the rpc version has to
    // avoid. Each place must come back filled in.
    list.item = {&inner, &inner};
    ns2__Outer outer;
    outer.name = "outer";
    outer.inner = &inner;
    outer.items = &list;
    outer.tags = nullptr;  // nil
    std::string note = "a note";
    outer.note = &note;
    outer.extra = nullptr;  // nil
    _ns1__echoOuter in;
    in.v = &outer;
    _ns1__echoOuterResponse r;
    expectOk(p, tag + "echoOuter", p.echoOuter(&in, r), [&] {
      const ns2__Outer* g = r.return_;
      if (g == nullptr || g->inner == nullptr || g->items == nullptr) return std::string("missing");
      std::string problem = differs("name", g->name, "outer") + differsN("inner.x", g->inner->x, 7);
      if (g->items->item.size() != 2 || g->items->item[1]->label != "seven") problem += "items differ; ";
      if (g->extra != nullptr) problem += "extra is not nil; ";
      // Stricter than in rpc: an empty array is not accepted for nil here.
      if (g->tags != nullptr) problem += "tags not nil; ";
      if (g->note == nullptr || *g->note != "a note") problem += "note differs; ";
      return problem;
    });
  }
  {
    ns2__ArrayOfdouble d;
    d.item = {1.5, 2};
    _ns1__combine in;
    in.a = 3;
    in.b = "x";
    in.c = &d;
    _ns1__combineResponse r;
    expectOk(p, tag + "combine", p.combine(&in, r), [&] { return differs("joined", r.joined, "3|x|1.5|2"); });
  }
  {
    _ns1__ping in;
    _ns1__pingResponse r;
    expectOk(p, tag + "ping", p.ping(&in, r), [] { return std::string(); });
  }
  {
    _ns1__check in;
    in.v = 5;
    _ns1__checkResponse r;
    expectOk(p, tag + "check", p.check(&in, r), [&] { return differsN("check", r.return_, 5); });
    // The wrapper and the response are used again; only the value changes, from one the service
    // accepts to one it refuses.
    in.v = -2;
    expectFault(p, tag + "check fault", p.check(&in, r), "negative: -2");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // At least one service must be named. Wrong usage exits with 2, which keeps it apart from failed
  // cases, which exit with 1.
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s http://127.0.0.1:PORT SERVICE...\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    // The base must come without a slash at its end, since one is added here.
    const std::string url = base + "/tesk/" + name;
    // The C twins are described alike in namespaces of their own: they are
    // called through the proxies of the C++ pair with their namespaces.
    if (name == "AllTypesDoc") {
      document(url, name, 1, kAllTypesDocSoap11);
      // Null keeps the proxy's own table, which already names this service and puts SOAP 1.2
      // first.
      document(url, name, 2, nullptr);
    } else if (name == "AllTypesCDoc") {
      document(url, name, 1, kAllTypesCDocSoap11);
      // Null would not do here: the proxy's own table carries the namespace of the C++ service, so
      // the twin needs a table for SOAP 1.2 as well.
      document(url, name, 2, kAllTypesCDocSoap12);
    } else if (name == "AllTypes") {
      rpc(url, name, kAllTypesSoap11);
    } else if (name == "AllTypesC") {
      rpc(url, name, kAllTypesCSoap11);
    } else {
      // An unknown name counts as a failed case, so a misspelled service cannot pass unnoticed.
      record(name, false, "no proxy for this service");
    }
  }
  std::printf("gSOAP: %d of %d cases passed\n", g_iPassed, g_iCases);
  // Success needs at least one case that ran, not merely the absence of failures.
  return g_iFailed == 0 && g_iCases > 0 ? 0 : 1;
}
