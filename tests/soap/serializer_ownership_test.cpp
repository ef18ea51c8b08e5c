// File: serializer_ownership_test.cpp
// Who releases what a service hands over, with the engine running as a server
// and loaded into a client program. Each case hands values over, lets the
// serializer write and start the next message, then checks which release
// functions ran. In client mode the test releases the values itself, so that
// under AddressSanitizer a value the engine also released shows up as a double
// free, and in server mode a value the engine forgot shows up as a leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "TeskError.h"
#include "serializer_support.h"
#include "soap/HeaderBlock.h"

using namespace sertest;

namespace {

// Runs a table of cases against the serializer, each one twice: with the server flag set and with
// it cleared. A case's handOver function builds fresh values, passes them to the serializer and
// returns a Handed that states which delete calls to expect and how the test itself frees the
// values. The loop then writes the reply, calls init() for the next message and compares the calls
// that deleteInts logged in g_deletes. Values released with free or a plain delete[] leave no
// entry there, so for those the memory checker is what notices a leak or a double release.
struct DeleteCall {
  void* object;
  bool isArray;
  int count;
  // Pointers are compared by address and not followed, because the object has already been deleted
  // when the expected and logged calls are compared.
  bool operator==(const DeleteCall& o) const { return object == o.object && isArray == o.isArray && count == o.count; }
};
// A global, because the delete callback receives no context argument through which it could reach
// the running case. It is cleared before each run.
std::vector<DeleteCall> g_deletes;

// The service's functions for its complex type, an int array made with new[].
void deleteInts(void* object, bool isArray, int count) {
  g_deletes.push_back({object, isArray, count});
  // Uses delete[] even when isArray is false, so the single-object cases must also allocate with
  // new int[1] rather than new int.
  delete[] static_cast<int*>(object);
}
// Reports success without output; the cases that pass it check who releases the object, not what
// is written for it.
int writeNothing(void*, void*, bool) { return 0; }
int intSize() { return sizeof(int); }
// A service's function that writes the array it is given at once, both ways.
int writeArrays(void* object, void* serializer, bool) {
  // The handle arrives as void*, so it has to be cast to the interface type it was passed as, not
  // to SoapSerializer.
  auto* pSer = static_cast<IWrapperSoapSerializer*>(serializer);
  const Tesk_Array* pArray = static_cast<const Tesk_Array*>(object);
  pSer->serializeBasicArray(pArray, XSDT_INT, "a");
  // deleteInts is passed here although the array stays with the caller: if the engine called it,
  // the call would be logged and the empty list the case expects would not match.
  pSer->serializeCmplxArray(pArray, reinterpret_cast<void*>(&writeNothing), reinterpret_cast<void*>(&deleteInts),
                            reinterpret_cast<void*>(&intSize), "T", "urn:t");
  return 0;
}
// The three overloads turn a callback into the void* the serializer takes. Since they accept just
// these signatures, a callback of another shape fails to compile instead of being called wrongly
// later.
void* fn(int (*f)(void*, void*, bool)) { return reinterpret_cast<void*>(f); }
void* fn(void (*f)(void*, bool, int)) { return reinterpret_cast<void*>(f); }
void* fn(int (*f)()) { return reinterpret_cast<void*>(f); }

// What a case handed over.
struct Handed {
  // Compared as a list, so the order of the calls counts as well as their content.
  std::vector<DeleteCall> serverDeletes;  // the service's delete calls expected in server mode
  // Left empty when the test has nothing to free in either mode, so it must be checked before it
  // is called.
  std::function<void()> releaseByCaller;  // frees what the engine left to the caller
  bool engineReleasesAsServer = true;     // false: the caller keeps it in both modes
};

// Makes one allocation for the pointer array and one for each text: two texts give three blocks.
// Each must be released with free, the texts before the array that holds their addresses.
char** mallocTexts(std::initializer_list<const char*> texts) {
  char** pp = static_cast<char**>(malloc(texts.size() * sizeof(char*)));
  int i = 0;
  for (const char* t : texts) pp[i++] = strdup(t);
  return pp;
}

TEST(Ownership, ValuesAreReleasedOnceAndOnlyAsAServer) {
  initTables();
  struct Case {
    const char* what;
    std::function<Handed(SoapSerializer&)> handOver;
  };
  // The table holds functions rather than ready values because a run ends with its values freed;
  // each mode needs newly allocated ones.
  const Case kCases[] = {
      {"string parameter (free)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         char* p = strdup("text");
         s.addOutputParam("p", &p, XSDT_STRING);
         // Captures the pointer by value: the local p is gone when the release function runs, and
         // the text's address must outlive it.
         return Handed{{}, [p] { free(p); }};
       }},
      {"hexBinary and base64Binary parameters (free)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         xsd__hexBinary hex = {static_cast<unsigned char*>(malloc(2)), 2};
         memset(hex.bytes, 1, 2);
         xsd__base64Binary b64 = {static_cast<unsigned char*>(malloc(3)), 3};
         memset(b64.bytes, 2, 3);
         s.addOutputParam("h", &hex, XSDT_HEXBINARY);
         s.addOutputParam("b", &b64, XSDT_BASE64BINARY);
         return Handed{{}, [hex, b64] {
                         free(hex.bytes);
                         free(b64.bytes);
                       }};
       }},
      {"int array (delete[])",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         int* a = new int[3]{1, 2, 3};
         Tesk_Array array = {a, 3};
         s.addOutputBasicArrayParam(&array, XSDT_INT, "a");
         return Handed{{}, [a] { delete[] a; }};
       }},
      {"double and dateTime arrays (delete[])",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         double* d = new double[2]{1, 2};
         // The parentheses zero the tm records, so the writer does not read indeterminate date
         // fields.
         struct tm* t = new struct tm[2]();
         Tesk_Array da = {d, 2};
         Tesk_Array ta = {t, 2};
         s.addOutputBasicArrayParam(&da, XSDT_DOUBLE, "d");
         s.addOutputBasicArrayParam(&ta, XSDT_DATETIME, "t");
         return Handed{{}, [d, t] {
                         delete[] d;
                         delete[] t;
                       }};
       }},
      {"string array (free each, then the array)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         char** pp = mallocTexts({"a", "b"});
         Tesk_Array array = {pp, 2};
         s.addOutputBasicArrayParam(&array, XSDT_STRING, "s");
         return Handed{{}, [pp] {
                         free(pp[0]);
                         free(pp[1]);
                         free(pp);
                       }};
       }},
      {"hexBinary array (free each byte buffer, then the array)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         auto* items = static_cast<xsd__hexBinary*>(malloc(2 * sizeof(xsd__hexBinary)));
         for (int i = 0; i < 2; ++i) items[i] = {static_cast<unsigned char*>(malloc(1)), 1};
         // malloc leaves the buffers uninitialised, and the writer reads these bytes to print
         // them.
         items[0].bytes[0] = items[1].bytes[0] = 7;
         Tesk_Array array = {items, 2};
         s.addOutputBasicArrayParam(&array, XSDT_HEXBINARY, "h");
         return Handed{{}, [items] {
                         free(items[0].bytes);
                         free(items[1].bytes);
                         free(items);
                       }};
       }},
      {"complex object (deleteFn once, not an array)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         int* o = new int[1]{4};
         s.addOutputCmplxParam(o, fn(writeNothing), fn(deleteInts), "o", nullptr);
         // A single object is expected to be deleted by one call with isArray false and count 0,
         // in contrast to the true and 3 of the array case below.
         return Handed{{{o, false, 0}}, [o] { delete[] o; }};
       }},
      {"complex array (deleteFn once, the whole array)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         int* a = new int[3]{1, 2, 3};
         Tesk_Array array = {a, 3};
         s.addOutputCmplxArrayParam(&array, fn(writeNothing), fn(deleteInts), fn(intSize), "T", "urn:t");
         return Handed{{{a, true, 3}}, [a] { delete[] a; }};
       }},
      {"fault detail object",
       [](SoapSerializer& s) {
         s.createSoapFault("F", "urn:f");
         int* o = new int[1]{4};
         s.addFaultDetail(o, fn(writeNothing), fn(deleteInts), "d", nullptr);
         return Handed{{{o, false, 0}}, [o] { delete[] o; }};
       }},
      {"objects handed over with nothing to attach them to",
       [](SoapSerializer& s) {
         // No method or fault has been created at this point, so the values have no place in a
         // reply. The server still has to release them, including the text whose addOutputParam
         // call returned -1.
         int* o = new int[1]{4};
         int* d = new int[1]{5};
         char** pp = mallocTexts({"x"});
         Tesk_Array array = {pp, 1};
         char* text = strdup("lone");
         s.addOutputCmplxParam(o, fn(writeNothing), fn(deleteInts), "o", nullptr);
         s.addFaultDetail(d, fn(writeNothing), fn(deleteInts), "d", nullptr);
         s.addOutputBasicArrayParam(&array, XSDT_STRING, "s");
         EXPECT_EQ(s.addOutputParam("t", &text, XSDT_STRING), -1);
         return Handed{{{o, false, 0}, {d, false, 0}}, [o, d, pp, text] {
                         delete[] o;
                         delete[] d;
                         free(pp[0]);
                         free(pp);
                         free(text);
                       }};
       }},
      {"arrays written at once stay the caller's",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         int* a = new int[2]{1, 2};
         // Static because writeArrays reads this record while the reply is written, after this
         // function has returned; a local one would no longer exist.
         static Tesk_Array array;
         array = {a, 2};
         s.addOutputCmplxParam(&array, fn(writeArrays), nullptr, "o", nullptr);
         Handed h{{}, [a] { delete[] a; }};
         h.engineReleasesAsServer = false;
         return h;
       }},
      {"raw XML (always released)",
       [](SoapSerializer& s) {
         s.createSoapMethod("m", "urn:m");
         // The record, its pointer array and both texts all come from malloc. The returned Handed
         // has no release function, so the engine must free them in client mode too.
         auto* any = static_cast<AnyType*>(malloc(sizeof(AnyType)));
         any->texts = mallocTexts({"<a/>", "<b/>"});
         any->count = 2;
         s.addOutputAnyObject(any);
         return Handed{};
       }},
      {"the engine's own copies: fault texts, header blocks, replaced faults",
       [](SoapSerializer& s) {
         s.createSoapFault("First", "urn:f");
         // This fault takes the place of the one created above, so the serializer has two faults
         // to dispose of, besides one header block it made itself and one allocated here.
         SoapFault* pFault = SoapFault::getSoapFault(SERVER_ENGINE_WEBSERVICEFAILED);
         pFault->setFaultDetail(std::string("detail"));
         s.setSoapFault(pFault);
         s.createHeaderBlock("A", "urn:a")->createAttribute("x", nullptr, "1");
         s.addHeaderBlock(new HeaderBlock("B", "urn:b"));
         return Handed{};
       }},
  };
  for (const Case& c : kCases) {
    for (bool bServer : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (bServer ? ", server" : ", client"));
      // Declared outside the inner block so that the flag still has its value while the serializer
      // is destroyed.
      ServerMode mode(bServer);
      g_deletes.clear();
      // Outlives the serializer, because the caller's release below runs after the serializer is
      // gone.
      Handed handed;
      size_t afterInit = 0;
      {
        SoapSerializer s;
        start(s, SOAPVER_11, STYLE_RPC);
        handed = c.handOver(s);
        // The values must be written before init() is called, since init() may free them.
        write(s);
        s.init();  // the next message: the previous reply's values are released
        if (bServer)
          EXPECT_EQ(g_deletes, handed.engineReleasesAsServer ? handed.serverDeletes : std::vector<DeleteCall>{});
        else
          EXPECT_TRUE(g_deletes.empty());
        afterInit = g_deletes.size();
      }
      EXPECT_EQ(g_deletes.size(), afterInit);  // destroying the serializer releases nothing more
      // The test frees the values in client mode, and in both modes when the engine leaves them to
      // the caller. Doing it after the serializer's destruction means a release by init() or the
      // destructor would already have happened, and this one would be the second.
      if ((!bServer || !handed.engineReleasesAsServer) && handed.releaseByCaller) handed.releaseByCaller();
    }
  }
}

}  // namespace
