// File: CBindingTest.cpp
// The three C function tables against recording stand-ins for the message
// context, the serializer and the deserializer: every entry is filled, calls
// the operation of its own name with its arguments and passes the result
// back; and every entry catches whatever the engine raises, answers its empty
// value and reports the failure's code to the running C service call.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IMessageData.h"
#include "IWrapperSoapDeSerializer.h"
#include "IWrapperSoapSerializer.h"
#include "TeskCBinding.h"
#include "TeskError.h"
#include "TeskException.h"
#include "cbinding/CBindingTables.h"
#include "engine/CServiceCall.h"

namespace {

// How a stand-in's operations end.
enum class Outcome { kReturn, kTeskException, kStdException, kBadAlloc, kOther };

// Records the operation called and its first text argument, then returns a
// value that differs from every entry's empty value, or raises.
class Recorder {
 public:
  // Normal return is the default; a test that sets another outcome makes every later recorded
  // operation on that same object raise.
  Outcome m_eOutcome = Outcome::kReturn;
  // Used only with kTeskException. One test changes it between two calls so that the first failure
  // can be told from the second.
  int m_iCode = TESKC_NODE_VALUE_MISMATCH_EXCEPTION;
  // Holds just the latest operation, so the tests clear it before each entry; otherwise a name
  // left by the previous call could hide an entry that reaches nothing.
  std::string m_sLast;
  std::string m_sArg;

  void hit(const char* pcOperation, const char* pcArg) {
    m_sLast = pcOperation;
    // A null text is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    m_sArg = pcArg ? pcArg : "";
    switch (m_eOutcome) {
      case Outcome::kReturn:
        return;
      case Outcome::kTeskException:
        throw TeskGenException(m_iCode);
      case Outcome::kStdException:
        throw std::runtime_error("broken");
      case Outcome::kBadAlloc:
        throw std::bad_alloc();
      case Outcome::kOther:
        // An int derives from no exception class, so a handler for std::exception does not see it;
        // only a catch-all, or a handler for int itself, does.
        throw 42;
    }
  }
};

// Writable arrays, because the readers return plain char pointers. They are static storage lent to
// the caller, who must not free them.
char g_acText[] = "text";
// The array has four bytes with its terminator, but the binary readers report a size of 3, the
// length of the content alone.
unsigned char g_acBytes[] = "abc";
// The content does not matter to the tests; its address serves as an answer that is not null.
AnyType g_Any = {nullptr, 0};
int g_iItems[2] = {1, 2};

// One field that is not zero is enough to set the result apart from the empty value: with tm_year
// at 99, emptyTm answers false.
struct tm someTime() {
  struct tm t = {};
  t.tm_year = 99;
  return t;
}

// Kind is pasted into the method name and also turned into text, so Element yields
// getElementAsInt, which records "getElementAsInt"; the recorded name has to match the one in the
// entry lists. The comma expression runs hit first and then gives the value, and a raise in hit
// skips the value. Each value differs from its type's empty one: 7, 7.5, 1 for a boolean, a text,
// three bytes or a year of 99. The binary readers need separate statements because a braced list
// cannot follow a comma operator.
#define FAKE_DZ_READERS(Kind)                                                                                         \
  int get##Kind##AsInt(const char* n, const char*) override { return hit("get" #Kind "AsInt", n), 7; }                \
  int get##Kind##AsBoolean(const char* n, const char*) override { return hit("get" #Kind "AsBoolean", n), 1; }        \
  unsigned int get##Kind##AsUnsignedInt(const char* n, const char*) override {                                        \
    return hit("get" #Kind "AsUnsignedInt", n), 7;                                                                    \
  }                                                                                                                   \
  short get##Kind##AsShort(const char* n, const char*) override { return hit("get" #Kind "AsShort", n), 7; }          \
  unsigned short get##Kind##AsUnsignedShort(const char* n, const char*) override {                                    \
    return hit("get" #Kind "AsUnsignedShort", n), 7;                                                                  \
  }                                                                                                                   \
  signed char get##Kind##AsByte(const char* n, const char*) override { return hit("get" #Kind "AsByte", n), 7; }      \
  unsigned char get##Kind##AsUnsignedByte(const char* n, const char*) override {                                      \
    return hit("get" #Kind "AsUnsignedByte", n), 7;                                                                   \
  }                                                                                                                   \
  long get##Kind##AsLong(const char* n, const char*) override { return hit("get" #Kind "AsLong", n), 7; }             \
  long get##Kind##AsInteger(const char* n, const char*) override { return hit("get" #Kind "AsInteger", n), 7; }       \
  unsigned long get##Kind##AsUnsignedLong(const char* n, const char*) override {                                      \
    return hit("get" #Kind "AsUnsignedLong", n), 7;                                                                   \
  }                                                                                                                   \
  float get##Kind##AsFloat(const char* n, const char*) override { return hit("get" #Kind "AsFloat", n), 7.5f; }       \
  double get##Kind##AsDouble(const char* n, const char*) override { return hit("get" #Kind "AsDouble", n), 7.5; }     \
  double get##Kind##AsDecimal(const char* n, const char*) override { return hit("get" #Kind "AsDecimal", n), 7.5; }   \
  char* get##Kind##AsString(const char* n, const char*) override { return hit("get" #Kind "AsString", n), g_acText; } \
  char* get##Kind##AsAnyURI(const char* n, const char*) override { return hit("get" #Kind "AsAnyURI", n), g_acText; } \
  char* get##Kind##AsQName(const char* n, const char*) override { return hit("get" #Kind "AsQName", n), g_acText; }   \
  xsd__hexBinary get##Kind##AsHexBinary(const char* n, const char*) override {                                        \
    hit("get" #Kind "AsHexBinary", n);                                                                                \
    return {g_acBytes, 3};                                                                                            \
  }                                                                                                                   \
  xsd__base64Binary get##Kind##AsBase64Binary(const char* n, const char*) override {                                  \
    hit("get" #Kind "AsBase64Binary", n);                                                                             \
    return {g_acBytes, 3};                                                                                            \
  }                                                                                                                   \
  struct tm get##Kind##AsDateTime(const char* n, const char*) override {                                              \
    return hit("get" #Kind "AsDateTime", n), someTime();                                                              \
  }                                                                                                                   \
  struct tm get##Kind##AsDate(const char* n, const char*) override {                                                  \
    return hit("get" #Kind "AsDate", n), someTime();                                                                  \
  }                                                                                                                   \
  struct tm get##Kind##AsTime(const char* n, const char*) override {                                                  \
    return hit("get" #Kind "AsTime", n), someTime();                                                                  \
  }                                                                                                                   \
  long get##Kind##AsDuration(const char* n, const char*) override { return hit("get" #Kind "AsDuration", n), 7; }

// Recorder is a second base beside the interface, so a pointer to the whole object and one to its
// interface part need not be equal. The tests therefore convert to the interface before the
// pointer becomes a void pointer, which is the type the table entries must get back.
class FakeDeSerializer : public IWrapperSoapDeSerializer, public Recorder {
 public:
  // Status operations answer 0, which the entry lists can tell from the empty value of -1.
  int checkMessageBody(const char* n, const char*) override { return hit("checkMessageBody", n), 0; }
  int checkForFault(const char* n, const char*) override { return hit("checkForFault", n), 0; }
  // The four type-less arguments are ignored, which lets the entry lists pass null for them.
  Tesk_Array getCmplxArray(void*, void*, void*, void*, const char* n, const char*) override {
    hit("getCmplxArray", n);
    return {g_iItems, 2};
  }
  Tesk_Array getBasicArray(XSDTYPETag, const char* n, const char*) override {
    hit("getBasicArray", n);
    return {g_iItems, 2};
  }
  void* getCmplxObject(void*, void*, void*, const char* n, const char*) override {
    return hit("getCmplxObject", n), g_iItems;
  }
  // The pointer is written after hit, so when the operation raises, the caller's pointer stays as
  // it was; the matching entry check relies on finding it still null.
  int getFaultDetail(char** pp) override {
    hit("getFaultDetail", nullptr);
    *pp = g_acText;
    return 0;
  }
  // Each expansion defines 22 readers, 44 in all. The table has the same 44, though
  // getElementAsInt stands apart from the other element readers there.
  FAKE_DZ_READERS(Element)
  FAKE_DZ_READERS(Attribute)
  int getStatus() override { return hit("getStatus", nullptr), 0; }
  // No table entry leads to this operation or to the others here that skip hit; they are defined
  // because the class must override the interface's pure virtual methods before it can be created.
  int setInputStream(SOAPTransport*) override { return 0; }
  int init() override { return 0; }
  PROVIDERTYPE getCurrentProviderType() override { return PROVIDER_C_RPC; }
  void setCurrentProviderType(PROVIDERTYPE) override {}
  TESK_BINDING_STYLE getStyle() override { return STYLE_RPC; }
  void setStyle(TESK_BINDING_STYLE) override {}
  int getVersion() override { return SOAPVER_11; }
  int getHeader() override { return 0; }
  AnyType* getAnyObject() override { return hit("getAnyObject", nullptr), &g_Any; }
  // Answers 1, since 0 is what the entry gives when it fails.
  int isElementPresent(const char* n, const char*) override { return hit("isElementPresent", n), 1; }
};

// Keeps its own record, separate from the deserializer's, so a test can drive both and read each
// one's last operation. Its integer operations answer 0 on success, against -1 from a failing
// entry.
class FakeSerializer : public IWrapperSoapSerializer, public Recorder {
 public:
  int createSoapMethod(const char* n, const char*) override { return hit("createSoapMethod", n), 0; }
  int createSoapFault(const char* n, const char*) override { return hit("createSoapFault", n), 0; }
  // Gives a fixed prefix whatever the namespace; the tests only need it not to be null.
  const char* getNamespacePrefix(const char* n) override { return hit("getNamespacePrefix", n), "ns1"; }
  // With no result to compare, the recorded name is the sole sign that the call arrived.
  void removeNamespacePrefix(const char* n) override { hit("removeNamespacePrefix", n); }
  int addOutputParam(const char* n, void*, XSDTYPETag) override { return hit("addOutputParam", n), 0; }
  int addOutputCmplxArrayParam(const Tesk_Array*, void*, void*, void*, const char* n, const char*) override {
    return hit("addOutputCmplxArrayParam", n), 0;
  }
  int addOutputBasicArrayParam(const Tesk_Array*, XSDTYPETag, const char* n) override {
    return hit("addOutputBasicArrayParam", n), 0;
  }
  int addOutputCmplxParam(void*, void*, void*, const char* n, const char*) override {
    return hit("addOutputCmplxParam", n), 0;
  }
  int addFaultDetail(void*, void*, void*, const char* n, const char*) override { return hit("addFaultDetail", n), 0; }
  int serializeCmplxArray(const Tesk_Array*, void*, void*, void*, const char* n, const char*) override {
    return hit("serializeCmplxArray", n), 0;
  }
  int serializeBasicArray(const Tesk_Array*, XSDTYPETag, const char* n) override {
    return hit("serializeBasicArray", n), 0;
  }
  int serializeAsElement(const char* n, void*, XSDTYPETag) override { return hit("serializeAsElement", n), 0; }
  int serializeAsAttribute(const char* n, const char*, void*, XSDTYPETag) override {
    return hit("serializeAsAttribute", n), 0;
  }
  // Records the whole list of texts, to show that the one text ends it.
  int serialize(const char* first, ...) override {
    // The texts are joined into one string so that a single comparison covers the whole list: the
    // text "<a>" followed by the closing null gives "<a>", while any further text would show up
    // behind it.
    std::string s;
    va_list args;
    va_start(args, first);
    // The list carries no count, so a null pointer has to end it; without one, va_arg would read
    // past the arguments, which is undefined. A null first text gives an empty string.
    for (const char* p = first; p != nullptr; p = va_arg(args, const char*)) s += p;
    va_end(args);
    // The string is local, but hit copies the text into m_sArg before it goes away.
    return hit("serialize", s.c_str()), 0;
  }
  int serializeStartElementOfType(const char* n, const char*, const char*) override {
    return hit("serializeStartElementOfType", n), 0;
  }
  int serializeEndElementOfType(const char* n) override { return hit("serializeEndElementOfType", n), 0; }
  // Like the other operations here without hit, not reachable through the table, so calling it
  // leaves the record untouched.
  int setOutputStream(SOAPTransport*) override { return 0; }
  int markEndOfStream() override { return 0; }
  int init() override { return 0; }
  PROVIDERTYPE getCurrentProviderType() override { return PROVIDER_C_RPC; }
  void setCurrentProviderType(PROVIDERTYPE) override {}
  void setStyle(TESK_BINDING_STYLE) override {}
  TESK_BINDING_STYLE getStyle() override { return STYLE_RPC; }
  // There is no name to record, so m_sArg becomes empty after this call.
  int addOutputAnyObject(AnyType*) override { return hit("addOutputAnyObject", nullptr), 0; }
  int serializeAnyObject(AnyType*) override { return hit("serializeAnyObject", nullptr), 0; }
};

// Three recorders are involved: the message's own and one in each member. An outcome set on the
// message makes its own operations raise and leaves the serializer and deserializer inside it
// working.
class FakeMessage : public IMessageData, public Recorder {
 public:
  // Owned by the message; the getters lend out its address, so the message has to outlive every
  // record filled from it.
  FakeSerializer m_SZ;
  FakeDeSerializer m_DZ;
  std::string m_sUser;

  void getAdminUtils(IAdminUtils** pp) override { *pp = nullptr; }
  int setProperty(char*, const char*) override { return 0; }
  const char* getProperty(char*) override { return ""; }
  const char* getOperationName() override { return hit("getOperationName", nullptr), "add"; }
  // Told apart from the handler version only by the parameter type. As hit comes first, a raise
  // leaves the caller's pointer unwritten.
  void getSoapSerializer(IWrapperSoapSerializer** pp) override {
    hit("getSoapSerializer", nullptr);
    *pp = &m_SZ;
  }
  void getSoapDeSerializer(IWrapperSoapDeSerializer** pp) override {
    hit("getSoapDeSerializer", nullptr);
    *pp = &m_DZ;
  }
  // The handler versions answer null and record nothing, so an entry that picked the wrong
  // overload would leave no getSoapSerializer in the record.
  void getSoapSerializer(IHandlerSoapSerializer** pp) override { *pp = nullptr; }
  void getSoapDeSerializer(IHandlerSoapDeSerializer** pp) override { *pp = nullptr; }
  void setUserName(std::string& s) override { m_sUser = s; }
  // Returns a reference to the member, so a caller can change the stored name through it.
  std::string& getUserName() override { return m_sUser; }
  void setService(const WSDDService*) override {}
  const WSDDService* getService() override { return nullptr; }
  bool isPastPivot() override { return false; }
  void setPastPivotState(bool) override {}
};

// One entry of a table: the operation it must reach, and a call through it
// that answers whether the entry gave its empty value.
struct Entry {
  const char* pcOperation;
  // The argument must be a pointer to the matching interface turned into a void pointer, or null.
  // The same call serves opposite expectations: false when the operation returns, true when it
  // raises or the object is null.
  std::function<bool(void*)> callGivesEmpty;
};

// Compares field by field, because struct tm may have padding or extra platform fields that a
// comparison of raw bytes would include.
bool emptyTm(const struct tm& t) {
  return t.tm_sec == 0 && t.tm_min == 0 && t.tm_hour == 0 && t.tm_mday == 0 && t.tm_mon == 0 && t.tm_year == 0 &&
         t.tm_wday == 0 && t.tm_yday == 0 && t.tm_isdst == 0;
}

// Returns a reference to the shared table, and the entry lambdas call this when they run, not when
// the list is built. They therefore see what the suite's setup has put there.
const IWrapperSoapDeSerializerFunctions& dzTable() { return IWrapperSoapDeSerializer::ms_VFtable; }
const IWrapperSoapSerializerFunctions& szTable() { return IWrapperSoapSerializer::ms_VFtable; }

// The readers after getElementAsInt (element) or all of them (attribute).
#define DZ_READER_ENTRIES(Kind)                                                                                        \
  {"get" #Kind "AsBoolean", [](void* o) { return dzTable().get##Kind##AsBoolean(o, "a", nullptr) == 0; }},             \
      {"get" #Kind "AsUnsignedInt", [](void* o) { return dzTable().get##Kind##AsUnsignedInt(o, "a", nullptr) == 0; }}, \
      {"get" #Kind "AsShort", [](void* o) { return dzTable().get##Kind##AsShort(o, "a", nullptr) == 0; }},             \
      {"get" #Kind "AsUnsignedShort",                                                                                  \
       [](void* o) { return dzTable().get##Kind##AsUnsignedShort(o, "a", nullptr) == 0; }},                            \
      {"get" #Kind "AsByte", [](void* o) { return dzTable().get##Kind##AsByte(o, "a", nullptr) == 0; }},               \
      {"get" #Kind "AsUnsignedByte",                                                                                   \
       [](void* o) { return dzTable().get##Kind##AsUnsignedByte(o, "a", nullptr) == 0; }},                             \
      {"get" #Kind "AsLong", [](void* o) { return dzTable().get##Kind##AsLong(o, "a", nullptr) == 0; }},               \
      {"get" #Kind "AsInteger", [](void* o) { return dzTable().get##Kind##AsInteger(o, "a", nullptr) == 0; }},         \
      {"get" #Kind "AsUnsignedLong",                                                                                   \
       [](void* o) { return dzTable().get##Kind##AsUnsignedLong(o, "a", nullptr) == 0; }},                             \
      {"get" #Kind "AsFloat", [](void* o) { return dzTable().get##Kind##AsFloat(o, "a", nullptr) == 0; }},             \
      {"get" #Kind "AsDouble", [](void* o) { return dzTable().get##Kind##AsDouble(o, "a", nullptr) == 0; }},           \
      {"get" #Kind "AsDecimal", [](void* o) { return dzTable().get##Kind##AsDecimal(o, "a", nullptr) == 0; }},         \
      {"get" #Kind "AsString", [](void* o) { return dzTable().get##Kind##AsString(o, "a", nullptr) == nullptr; }},     \
      {"get" #Kind "AsAnyURI", [](void* o) { return dzTable().get##Kind##AsAnyURI(o, "a", nullptr) == nullptr; }},     \
      {"get" #Kind "AsQName", [](void* o) { return dzTable().get##Kind##AsQName(o, "a", nullptr) == nullptr; }},       \
      {"get" #Kind "AsHexBinary",                                                                                      \
       [](void* o) {                                                                                                   \
         xsd__hexBinary b = dzTable().get##Kind##AsHexBinary(o, "a", nullptr);                                         \
         return b.bytes == nullptr && b.size == 0;                                                                     \
       }},                                                                                                             \
      {"get" #Kind "AsBase64Binary",                                                                                   \
       [](void* o) {                                                                                                   \
         xsd__base64Binary b = dzTable().get##Kind##AsBase64Binary(o, "a", nullptr);                                   \
         return b.bytes == nullptr && b.size == 0;                                                                     \
       }},                                                                                                             \
      {"get" #Kind "AsDateTime", [](void* o) { return emptyTm(dzTable().get##Kind##AsDateTime(o, "a", nullptr)); }},   \
      {"get" #Kind "AsDate", [](void* o) { return emptyTm(dzTable().get##Kind##AsDate(o, "a", nullptr)); }},           \
      {"get" #Kind "AsTime", [](void* o) { return emptyTm(dzTable().get##Kind##AsTime(o, "a", nullptr)); }},           \
      {"get" #Kind "AsDuration", [](void* o) { return dzTable().get##Kind##AsDuration(o, "a", nullptr) == 0; }},

// The deserializer's 53 entries in table order.
std::vector<Entry> deserializerEntries() {
  // Seven entries come first, then 21 element readers, 22 attribute readers and three closing
  // entries: 7 + 21 + 22 + 3 = 53. The macro ends in a comma, which is why the next entry follows
  // it directly.
  return {
      {"checkMessageBody", [](void* o) { return dzTable().checkMessageBody(o, "a", nullptr) == -1; }},
      {"checkForFault", [](void* o) { return dzTable().checkForFault(o, "a", nullptr) == -1; }},
      {"getCmplxArray",
       [](void* o) {
         // After the object come four type-less arguments, then the name and a null namespace.
         // Both fields of the result are checked, so a null pointer with a leftover count would
         // not pass as empty.
         Tesk_Array a = dzTable().getCmplxArray(o, nullptr, nullptr, nullptr, nullptr, "a", nullptr);
         return a.elements == nullptr && a.count == 0;
       }},
      {"getBasicArray",
       [](void* o) {
         Tesk_Array a = dzTable().getBasicArray(o, XSDT_INT, "a", nullptr);
         return a.elements == nullptr && a.count == 0;
       }},
      {"getCmplxObject",
       [](void* o) { return dzTable().getCmplxObject(o, nullptr, nullptr, nullptr, "a", nullptr) == nullptr; }},
      {"getElementAsInt", [](void* o) { return dzTable().getElementAsInt(o, "a", nullptr) == 0; }},
      {"getFaultDetail",
       [](void* o) {
         // Starts null so that one expression covers both ways: a failing entry must answer -1 and
         // leave it null, while a working one answers 0 and points it at the text.
         char* p = nullptr;
         return dzTable().getFaultDetail(o, &p) == -1 && p == nullptr;
       }},
      // getElementAsInt has its own place above; the rest of the element
      // readers follow getFaultDetail.
      DZ_READER_ENTRIES(Element){"getAttributeAsInt",
                                 [](void* o) { return dzTable().getAttributeAsInt(o, "a", nullptr) == 0; }},
      DZ_READER_ENTRIES(Attribute){"getStatus", [](void* o) { return dzTable().getStatus(o) == -1; }},
      {"getAnyObject", [](void* o) { return dzTable().getAnyObject(o) == nullptr; }},
      {"isElementPresent", [](void* o) { return dzTable().isElementPresent(o, "a", nullptr) == 0; }},
  };
}

// The serializer's 18 entries in table order.
std::vector<Entry> serializerEntries() {
  // Static, so the lambdas can use it without capturing it and it still exists when they run,
  // after this function has returned.
  static Tesk_Array array = {g_iItems, 2};
  static int iValue = 5;
  return {
      {"createSoapMethod", [](void* o) { return szTable().createSoapMethod(o, "a", "urn:x") == -1; }},
      {"createSoapFault", [](void* o) { return szTable().createSoapFault(o, "a", "urn:x") == -1; }},
      {"getNamespacePrefix", [](void* o) { return szTable().getNamespacePrefix(o, "a") == nullptr; }},
      {"removeNamespacePrefix",
       [](void* o) {
         // A void entry has no empty value, so the lambda always answers true. Checks for an empty
         // result hold trivially here, and a check for a false answer would fail, so the test of
         // normal calls must not demand one from the serializer's list.
         szTable().removeNamespacePrefix(o, "a");
         return true;
       }},
      {"addOutputParam", [](void* o) { return szTable().addOutputParam(o, "a", &iValue, XSDT_INT) == -1; }},
      {"addOutputCmplxArrayParam",
       [](void* o) {
         return szTable().addOutputCmplxArrayParam(o, &array, nullptr, nullptr, nullptr, "a", "u") == -1;
       }},
      {"addOutputBasicArrayParam",
       [](void* o) { return szTable().addOutputBasicArrayParam(o, &array, XSDT_INT, "a") == -1; }},
      {"addOutputCmplxParam",
       [](void* o) { return szTable().addOutputCmplxParam(o, g_iItems, nullptr, nullptr, "a", "u") == -1; }},
      {"addFaultDetail",
       [](void* o) { return szTable().addFaultDetail(o, g_iItems, nullptr, nullptr, "a", "u") == -1; }},
      {"serializeCmplxArray",
       [](void* o) { return szTable().serializeCmplxArray(o, &array, nullptr, nullptr, nullptr, "a", "u") == -1; }},
      {"serializeBasicArray", [](void* o) { return szTable().serializeBasicArray(o, &array, XSDT_INT, "a") == -1; }},
      {"serializeAsElement", [](void* o) { return szTable().serializeAsElement(o, "a", &iValue, XSDT_INT) == -1; }},
      {"serializeAsAttribute",
       [](void* o) { return szTable().serializeAsAttribute(o, "a", nullptr, &iValue, XSDT_INT) == -1; }},
      {"serialize", [](void* o) { return szTable().serialize(o, "a") == -1; }},
      {"serializeStartElementOfType",
       [](void* o) { return szTable().serializeStartElementOfType(o, "a", "u", "p") == -1; }},
      {"serializeEndElementOfType", [](void* o) { return szTable().serializeEndElementOfType(o, "a") == -1; }},
      {"addOutputAnyObject", [](void* o) { return szTable().addOutputAnyObject(o, &g_Any) == -1; }},
      {"serializeAnyObject", [](void* o) { return szTable().serializeAnyObject(o, &g_Any) == -1; }},
  };
}

class CBindingTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and fills the tables that all its tests read. A
  // new table must be set up here too, before a test calls through it.
  static void SetUpTestSuite() {
    IWrapperSoapDeSerializer::s_Initialize();
    CBinding::initializeSerializerTable();
    CBinding::initializeMessageDataTable();
  }
};

// The entries, read as C reads them: an array of code pointers, none left empty.
template <class Table>
void expectFilled(const Table& table, size_t nEntries) {
  // The table must consist of code pointers and nothing else, or the loop would read at wrong
  // places. A failed assertion leaves this helper but not the calling test, so the other tables
  // are still examined.
  ASSERT_EQ(sizeof(Table), nEntries * sizeof(void (*)(void)));
  for (size_t i = 0; i < nEntries; ++i) {
    void (*pEntry)(void) = nullptr;
    // Copies the bytes instead of reading through a cast pointer, which would break the aliasing
    // rules. With 8-byte pointers, i = 2 reads bytes 16 to 23.
    std::memcpy(&pEntry, reinterpret_cast<const char*>(&table) + i * sizeof pEntry, sizeof pEntry);
    // Reported from 1, so index 11 appears as entry 12, the numbering the other messages here use
    // as well.
    EXPECT_NE(pEntry, nullptr) << "entry " << i + 1;
  }
}

TEST_F(CBindingTest, EveryEntryIsFilled) {
  // The counts are written as plain numbers, so adding or dropping an entry in the header makes
  // the size check fail until the number here is changed as well.
  expectFilled(IMessageData::ms_VFtable, 3);
  expectFilled(IWrapperSoapSerializer::ms_VFtable, 18);
  expectFilled(IWrapperSoapDeSerializer::ms_VFtable, 53);
  // Ties the entry lists to the table size, as the other tests walk these lists: an entry added to
  // the table but not to its list would otherwise go untested.
  EXPECT_EQ(deserializerEntries().size(), 53u);
  EXPECT_EQ(serializerEntries().size(), 18u);
}

// The order of the entries as C code relies on it, written out independently
// of the header.
TEST_F(CBindingTest, EntriesStandInTheirPlaces) {
  typedef IWrapperSoapDeSerializerFunctions D;
  // The position in this array is the expected place in the table. If two members of the same type
  // trade places in the header, C++ callers still compile and work by name, but compiled C code
  // would call the wrong operation; here both offsets would then differ.
  const size_t kDeSerializer[] = {offsetof(D, checkMessageBody),
                                  offsetof(D, checkForFault),
                                  offsetof(D, getCmplxArray),
                                  offsetof(D, getBasicArray),
                                  offsetof(D, getCmplxObject),
                                  offsetof(D, getElementAsInt),
                                  offsetof(D, getFaultDetail),
                                  offsetof(D, getElementAsBoolean),
                                  offsetof(D, getElementAsUnsignedInt),
                                  offsetof(D, getElementAsShort),
                                  offsetof(D, getElementAsUnsignedShort),
                                  offsetof(D, getElementAsByte),
                                  offsetof(D, getElementAsUnsignedByte),
                                  offsetof(D, getElementAsLong),
                                  offsetof(D, getElementAsInteger),
                                  offsetof(D, getElementAsUnsignedLong),
                                  offsetof(D, getElementAsFloat),
                                  offsetof(D, getElementAsDouble),
                                  offsetof(D, getElementAsDecimal),
                                  offsetof(D, getElementAsString),
                                  offsetof(D, getElementAsAnyURI),
                                  offsetof(D, getElementAsQName),
                                  offsetof(D, getElementAsHexBinary),
                                  offsetof(D, getElementAsBase64Binary),
                                  offsetof(D, getElementAsDateTime),
                                  offsetof(D, getElementAsDate),
                                  offsetof(D, getElementAsTime),
                                  offsetof(D, getElementAsDuration),
                                  offsetof(D, getAttributeAsInt),
                                  offsetof(D, getAttributeAsBoolean),
                                  offsetof(D, getAttributeAsUnsignedInt),
                                  offsetof(D, getAttributeAsShort),
                                  offsetof(D, getAttributeAsUnsignedShort),
                                  offsetof(D, getAttributeAsByte),
                                  offsetof(D, getAttributeAsUnsignedByte),
                                  offsetof(D, getAttributeAsLong),
                                  offsetof(D, getAttributeAsInteger),
                                  offsetof(D, getAttributeAsUnsignedLong),
                                  offsetof(D, getAttributeAsFloat),
                                  offsetof(D, getAttributeAsDouble),
                                  offsetof(D, getAttributeAsDecimal),
                                  offsetof(D, getAttributeAsString),
                                  offsetof(D, getAttributeAsAnyURI),
                                  offsetof(D, getAttributeAsQName),
                                  offsetof(D, getAttributeAsHexBinary),
                                  offsetof(D, getAttributeAsBase64Binary),
                                  offsetof(D, getAttributeAsDateTime),
                                  offsetof(D, getAttributeAsDate),
                                  offsetof(D, getAttributeAsTime),
                                  offsetof(D, getAttributeAsDuration),
                                  offsetof(D, getStatus),
                                  offsetof(D, getAnyObject),
                                  offsetof(D, isElementPresent)};
  typedef IWrapperSoapSerializerFunctions S;
  const size_t kSerializer[] = {offsetof(S, createSoapMethod),
                                offsetof(S, createSoapFault),
                                offsetof(S, getNamespacePrefix),
                                offsetof(S, removeNamespacePrefix),
                                offsetof(S, addOutputParam),
                                offsetof(S, addOutputCmplxArrayParam),
                                offsetof(S, addOutputBasicArrayParam),
                                offsetof(S, addOutputCmplxParam),
                                offsetof(S, addFaultDetail),
                                offsetof(S, serializeCmplxArray),
                                offsetof(S, serializeBasicArray),
                                offsetof(S, serializeAsElement),
                                offsetof(S, serializeAsAttribute),
                                offsetof(S, serialize),
                                offsetof(S, serializeStartElementOfType),
                                offsetof(S, serializeEndElementOfType),
                                offsetof(S, addOutputAnyObject),
                                offsetof(S, serializeAnyObject)};
  typedef IMessageDataFunctions M;
  const size_t kMessage[] = {offsetof(M, getOperationName), offsetof(M, getSoapSerializer),
                             offsetof(M, getSoapDeSerializer)};
  // An entry's offset must be its index times the size of a code pointer. For example,
  // getElementAsBoolean is eighth, index 7, so with 8-byte pointers it must stand at byte 56.
  const size_t kWord = sizeof(void (*)(void));
  // Checked before the loop with its fixed bound, so a name missing from the list above stops the
  // test instead of letting the loop run past the array.
  ASSERT_EQ(sizeof kDeSerializer / sizeof kDeSerializer[0], 53u);
  for (size_t i = 0; i < 53; ++i) EXPECT_EQ(kDeSerializer[i], i * kWord) << "deserializer entry " << i + 1;
  for (size_t i = 0; i < 18; ++i) EXPECT_EQ(kSerializer[i], i * kWord) << "serializer entry " << i + 1;
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(kMessage[i], i * kWord) << "message entry " << i + 1;
}

TEST_F(CBindingTest, EachEntryReachesTheOperationOfItsNameWithItsArguments) {
  FakeDeSerializer dz;
  for (const Entry& e : deserializerEntries()) {
    SCOPED_TRACE(e.pcOperation);
    dz.m_sLast.clear();
    EXPECT_FALSE(e.callGivesEmpty(static_cast<IWrapperSoapDeSerializer*>(&dz)));
    EXPECT_EQ(dz.m_sLast, e.pcOperation);
  }
  // The entry before it, getAnyObject, records an empty argument, so an "a" here was put there by
  // isElementPresent.
  EXPECT_EQ(dz.m_sArg, "a");  // the last entry passes a name too
  // A second, different name rules out an entry that passes on a fixed text or leaves the previous
  // one in place.
  dzTable().getElementAsShort(static_cast<IWrapperSoapDeSerializer*>(&dz), "width", nullptr);
  EXPECT_EQ(dz.m_sArg, "width");

  FakeSerializer sz;
  for (const Entry& e : serializerEntries()) {
    SCOPED_TRACE(e.pcOperation);
    sz.m_sLast.clear();
    // The answer is ignored because removeNamespacePrefix always reports empty; for the serializer
    // this loop proves which operation is reached, not what comes back.
    e.callGivesEmpty(static_cast<IWrapperSoapSerializer*>(&sz));
    EXPECT_EQ(sz.m_sLast, e.pcOperation);
  }
  // The one text of s_Serialize ends the interface's list.
  szTable().serialize(static_cast<IWrapperSoapSerializer*>(&sz), "<a>");
  EXPECT_EQ(sz.m_sArg, "<a>");
}

TEST_F(CBindingTest, MessageContextEntriesFillBothWordsOfTheRecords) {
  FakeMessage msg;
  // Converted to the interface first: FakeMessage has two bases, and the entries take the void
  // pointer back as an IMessageData.
  void* pvMsg = static_cast<IMessageData*>(&msg);
  const IMessageDataFunctions& t = IMessageData::ms_VFtable;
  EXPECT_STREQ(t.getOperationName(pvMsg), "add");

  // Both words start null, so finding the right addresses afterwards shows that the entry wrote
  // each of them.
  IWrapperSoapSerializer_C sz = {nullptr, nullptr};
  t.getSoapSerializer(pvMsg, &sz);
  // Compares interface pointers, because a C caller hands this word back unchanged as the first
  // argument of every serializer entry.
  EXPECT_EQ(sz.object, static_cast<IWrapperSoapSerializer*>(&msg.m_SZ));
  EXPECT_EQ(sz.functions, &IWrapperSoapSerializer::ms_VFtable);
  // Entry 12 with the record's object writes through the serializer.
  int iValue = 3;
  // Goes the way C code does, using nothing but the two words of the record. The functions word
  // has no type, so it needs the cast before an entry can be called.
  static_cast<const IWrapperSoapSerializerFunctions*>(sz.functions)
      ->serializeAsElement(sz.object, "b", &iValue, XSDT_INT);
  // Looks at the record of the serializer inside the message, since the message's own would still
  // name getSoapSerializer.
  EXPECT_EQ(msg.m_SZ.m_sLast, "serializeAsElement");

  IWrapperSoapDeSerializer_C dz = {nullptr, nullptr};
  t.getSoapDeSerializer(pvMsg, &dz);
  EXPECT_EQ(dz.object, static_cast<IWrapperSoapDeSerializer*>(&msg.m_DZ));
  EXPECT_EQ(dz.functions, &IWrapperSoapDeSerializer::ms_VFtable);
}

TEST_F(CBindingTest, NoFailureLeavesAnEntryAndTheFirstCodeIsKept) {
  struct Case {
    Outcome eOutcome;
    int iExpected;
  };
  const Case kCases[] = {
      {Outcome::kTeskException, TESKC_NODE_VALUE_MISMATCH_EXCEPTION},  // keeps its own code
      {Outcome::kStdException, SERVER_UNKNOWN_ERROR},
      {Outcome::kBadAlloc, SERVER_UNKNOWN_ERROR},
      {Outcome::kOther, SERVER_UNKNOWN_ERROR},  // not even an exception class
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.eOutcome));
    FakeDeSerializer dz;
    FakeSerializer sz;
    // Set once for the case, so every entry of both tables meets the same kind of failure.
    dz.m_eOutcome = sz.m_eOutcome = c.eOutcome;
    // A void pointer no longer says which interface it came from, so each entry is stored together
    // with the pointer that fits its table; swapping them would call through the wrong class.
    std::vector<std::pair<Entry, void*>> all;
    // The entry is copied into the pair, so it outlives the temporary list it came from.
    for (const Entry& e : deserializerEntries()) all.push_back({e, static_cast<IWrapperSoapDeSerializer*>(&dz)});
    for (const Entry& e : serializerEntries()) all.push_back({e, static_cast<IWrapperSoapSerializer*>(&sz)});
    for (const auto& entry : all) {
      SCOPED_TRACE(entry.first.pcOperation);
      // A new call for each entry, made before the entry runs. The first code is kept for the life
      // of a call, so one shared by the loop could not show whether the later entries report
      // anything. The entries are not handed this object; they find the running call themselves.
      CServiceCall call(nullptr);
      // Reaching this check at all shows that the exception did not cross the entry. For
      // removeNamespacePrefix the answer is true in any case, so the two checks below carry the
      // proof.
      EXPECT_TRUE(entry.first.callGivesEmpty(entry.second));
      EXPECT_TRUE(call.failed());
      EXPECT_EQ(call.failure(), c.iExpected);
    }
  }

  // A later failure does not replace the first.
  FakeDeSerializer dz;
  // Two failures in a row within one call: the first with the default code, the second with
  // SERVER_TEST_ERROR. As both go through the same entry, the code is the only thing that can tell
  // them apart.
  dz.m_eOutcome = Outcome::kTeskException;
  void* pvDZ = static_cast<IWrapperSoapDeSerializer*>(&dz);
  // The calls made in the loop have ended by now, so this one starts with no failure.
  CServiceCall call(nullptr);
  dzTable().getElementAsInt(pvDZ, "a", nullptr);
  dz.m_iCode = SERVER_TEST_ERROR;
  dzTable().getElementAsInt(pvDZ, "b", nullptr);
  EXPECT_EQ(call.failure(), TESKC_NODE_VALUE_MISMATCH_EXCEPTION);
}

TEST_F(CBindingTest, MessageContextEntriesCatchToo) {
  FakeMessage msg;
  // Affects the message's own getters alone; the serializer inside would still work, but its
  // address is never handed out.
  msg.m_eOutcome = Outcome::kBadAlloc;
  void* pvMsg = static_cast<IMessageData*>(&msg);
  CServiceCall call(nullptr);
  EXPECT_EQ(IMessageData::ms_VFtable.getOperationName(pvMsg), nullptr);
  // Starts with pointers that are not null, chosen for no other reason. Null in both words
  // afterwards proves that the entry cleared the record, so a C caller is not left with stale
  // addresses after a failure.
  IWrapperSoapSerializer_C sz = {pvMsg, pvMsg};
  IMessageData::ms_VFtable.getSoapSerializer(pvMsg, &sz);
  EXPECT_EQ(sz.object, nullptr);
  EXPECT_EQ(sz.functions, nullptr);
  // Two entries failed inside this call and both map to the same code, so the check holds
  // whichever of them was kept.
  EXPECT_EQ(call.failure(), SERVER_UNKNOWN_ERROR);
}

TEST_F(CBindingTest, ANullObjectGivesTheEmptyValueAndNoFailure) {
  CServiceCall call(nullptr);
  // The object must be tested before it is used, as there is nothing behind the pointer to call.
  // For removeNamespacePrefix this shows only that the call returns.
  for (const Entry& e : deserializerEntries()) EXPECT_TRUE(e.callGivesEmpty(nullptr)) << e.pcOperation;
  for (const Entry& e : serializerEntries()) EXPECT_TRUE(e.callGivesEmpty(nullptr)) << e.pcOperation;
  // One call spans both loops, so a single entry that treated null as a failure would show up
  // here.
  EXPECT_FALSE(call.failed());
}

TEST_F(CBindingTest, OutsideAServiceCallNothingIsKept) {
  FakeDeSerializer dz;
  dz.m_eOutcome = Outcome::kStdException;
  // No service call is alive at this point, so the entry has nowhere to report to; it must still
  // catch the exception and answer 0.
  EXPECT_EQ(dzTable().getElementAsInt(static_cast<IWrapperSoapDeSerializer*>(&dz), "a", nullptr), 0);
  // Created only after the failure, to show that an error raised outside a call is not held back
  // and charged to the next one.
  CServiceCall call(nullptr);
  EXPECT_FALSE(call.failed());
}

}  // namespace
