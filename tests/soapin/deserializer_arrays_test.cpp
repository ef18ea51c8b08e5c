// File: deserializer_arrays_test.cpp
// Basic and complex arrays in both styles, complex objects through the
// service's callbacks, and the record C services receive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TeskCRecords.h"
#include "deserializer_support.h"

using namespace soapin;

namespace {

// ---------------------------------------------------------------------------
// Basic arrays

// The items printed, comma-separated; frees the storage (and the texts).
std::string items(XSDTYPETag type, Tesk_Array a) {
  // The type must be the one the array was read with, since it alone decides how the untyped block
  // is indexed. A null block gives an empty text whatever its count.
  std::string s;
  char ac[64];
  for (int i = 0; i < a.count && a.elements; ++i) {
    if (i) s += ",";
    switch (type) {
      case XSDT_INT:
        s += std::to_string(static_cast<int*>(a.elements)[i]);
        break;
      case XSDT_LONG:
        s += std::to_string(static_cast<long*>(a.elements)[i]);
        break;
      case XSDT_UNSIGNEDLONG:
        s += std::to_string(static_cast<unsigned long*>(a.elements)[i]);
        break;
      case XSDT_SHORT:
        s += std::to_string(static_cast<short*>(a.elements)[i]);
        break;
      case XSDT_UNSIGNEDBYTE:
        s += std::to_string(static_cast<unsigned char*>(a.elements)[i]);
        break;
      case XSDT_DURATION:
        // A duration item is a long holding seconds: P0Y0M0DT0H1M0S is printed as 60.
        s += std::to_string(static_cast<long*>(a.elements)[i]);
        break;
      case XSDT_DOUBLE:
        std::snprintf(ac, sizeof ac, "%g", static_cast<double*>(a.elements)[i]);
        s += ac;
        break;
      case XSDT_FLOAT:
        std::snprintf(ac, sizeof ac, "%g", static_cast<float*>(a.elements)[i]);
        s += ac;
        break;
      case XSDT_DATETIME: {
        const struct tm& t = static_cast<struct tm*>(a.elements)[i];
        // tm counts years from 1900 and months from 0, so tm_year 104 and tm_mon 1 print as
        // 2004-02. Minutes and seconds are left out and therefore not checked by these cases.
        std::snprintf(ac, sizeof ac, "%04d-%02d-%02d %02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour);
        s += ac;
        break;
      }
      default: {
        // The remaining types are arrays of char pointers, hexBinary included. A null pointer
        // marks a nil item and prints as (null), which keeps it apart from an empty string;
        // freeing null does nothing.
        char* pc = static_cast<char**>(a.elements)[i];
        s += pc ? pc : "(null)";
        std::free(pc);
        break;
      }
    }
  }
  // The block itself comes from the C allocator, unlike the complex arrays below, which go back
  // through the service's delete callback.
  std::free(a.elements);
  return s;
}

// Builds the expected text in the form items() prints: from 5 with count 3 it gives 5,6,7.
std::string intItems(int iFrom, int iCount) {
  std::string s;
  for (int i = 0; i < iCount; ++i) s += (i ? "," : "") + std::to_string(iFrom + i);
  return s;
}

// The matching input: from 4 with count 2 it gives an item element holding 4 and one holding 5,
// without a wrapper.
std::string itemElements(int iFrom, int iCount, const char* pcName = "item") {
  std::string s;
  for (int i = 0; i < iCount; ++i)
    s += std::string("<") + pcName + ">" + std::to_string(iFrom + i) + "</" + pcName + ">";
  return s;
}

// The wrapper is named valuesArray while the RPC cases ask for v. An RPC parameter is taken by
// position, so the names need not agree; faults about an element that was found name valuesArray.
std::string rpcArray(const char* pcArrayType, const std::string& sItems) {
  return std::string("<valuesArray enc:arrayType=\"") + pcArrayType + "\">" + sItems + "</valuesArray>";
}

// One read of a basic array: the XML inside the operation, the arguments of the call, and the
// whole state expected afterwards. That includes the event left current, on which the next reader
// depends.
struct BasicCase {
  const char* title;
  std::string params;
  XSDTYPETag type;
  const char* name;
  std::string items;
  int count;
  const char* storage;  // "null" (nil or refused) or "block" (an array, maybe empty)
  int status;
  const char* reason;  // the input fault, "" for none
  const char* current;
  // Passed to setUntypedParameters before reading, which lets an RPC array without a stated size
  // be read up to its wrapper's end.
  bool untyped;
};

// The test parameter is a value from kChunkSizes that goes to Request, so each table is read once
// for each chunk size and must give the same result.
class DeserializerArrayTest : public ::testing::TestWithParam<int> {
 protected:
  void run(TESK_BINDING_STYLE style, const std::vector<BasicCase>& cases) {
    for (const BasicCase& c : cases) {
      SCOPED_TRACE(c.title);
      Request r(operation(c.params), GetParam(), style);
      // Set before the operation is entered, so that it holds for all the parameters.
      r.dz.setUntypedParameters(c.untyped);
      ASSERT_TRUE(r.enterOperation());
      Tesk_Array a = r.dz.getBasicArray(c.type, c.name, nullptr);
      EXPECT_EQ(c.count, a.count);
      // Separates a null block from an allocated one that holds no items; both have count 0, and
      // only the first stands for a nil or refused array.
      EXPECT_STREQ(c.storage, a.elements ? "block" : "null");
      // Frees the block, so nothing may look into the array after this line.
      EXPECT_EQ(c.items, items(c.type, a));
      EXPECT_EQ(c.status, r.dz.getStatus());
      // A status of -1 does not imply a reason: the unsupported boolean array fails with an empty
      // one.
      EXPECT_STREQ(c.reason, r.dz.getFaultReason());
      EXPECT_EQ(c.current, r.current());
    }
  }
};
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerArrayTest, ::testing::ValuesIn(kChunkSizes));

// Both texts are faults of the wrapper itself, such as a missing or negative size, or a size
// beyond the limit. They are raised before an item is read, so the wrapper's start tag is still
// current.
const char kMismatch[] = "type mismatch: SOAP-ENC:Array expected in element 'valuesArray'";
const char kTooLarge[] = "value out of range: SOAP-ENC:Array expected in element 'valuesArray'";

TEST_P(DeserializerArrayTest, BasicRpc) {
  const char* E = "</valuesArray>";  // the wrapper's end is read and stays current
  // Where a failure occurs shows in the current event: a refused size leaves the wrapper's start
  // tag, while a failure among the items leaves null. A size of [2,3] is read as two items, from
  // its first number alone. The case with too many items sets untyped as well, which shows that a
  // stated size still binds then.
  run(STYLE_RPC,
      {
          {"three ints", rpcArray("xsd:int[3]", itemElements(1, 3)), XSDT_INT, "v", "1,2,3", 3, "block", 0, "", E,
           false},
          {"one", rpcArray("xsd:int[1]", itemElements(7, 1)), XSDT_INT, "v", "7", 1, "block", 0, "", E, false},
          // More than are set aside at first: the storage grows.
          {"a hundred", rpcArray("xsd:int[100]", itemElements(0, 100)), XSDT_INT, "v", intItems(0, 100), 100, "block",
           0, "", E, false},
          {"two dimensions", rpcArray("xsd:int[2,3]", itemElements(1, 2)), XSDT_INT, "v", "1,2", 2, "block", 0, "", E,
           false},
          // An empty array, whatever its item type says: no items, a block.
          {"int[0]", rpcArray("xsd:int[0]", ""), XSDT_INT, "v", "", 0, "block", 0, "", E, false},
          {"string[0]", rpcArray("xsd:string[0]", ""), XSDT_STRING, "v", "", 0, "block", 0, "", E, false},
          {"anyType[0]", rpcArray("xsd:anyType[0]", ""), XSDT_STRING, "v", "", 0, "block", 0, "", E, false},
          {"ur-type[0], typed as an array", "<valuesArray xsi:type=\"enc:Array\" enc:arrayType=\"xsd:ur-type[0]\"/>",
           XSDT_STRING, "v", "", 0, "block", 0, "", E, false},
          {"[] reads to the end", rpcArray("xsd:int[]", itemElements(1, 2)), XSDT_INT, "v", "1,2", 2, "block", 0, "", E,
           false},
          // The SOAP 1.2 encoding states the size in arraySize.
          {"soap 1.2 arraySize",
           "<valuesArray xmlns:e2=\"http://www.w3.org/2003/05/soap-encoding\" e2:itemType=\"xsd:int\" "
           "e2:arraySize=\"2\">" +
               itemElements(4, 2) + "</valuesArray>",
           XSDT_INT, "v", "4,5", 2, "block", 0, "", E, false},
          {"soap 1.2 arraySize 0",
           "<valuesArray xmlns:e2=\"http://www.w3.org/2003/05/soap-encoding\" e2:arraySize=\"0\"/>", XSDT_INT, "v", "",
           0, "block", 0, "", E, false},
          {"soap 1.2 arraySize *",
           "<valuesArray xmlns:e2=\"http://www.w3.org/2003/05/soap-encoding\" e2:arraySize=\"*\">" +
               itemElements(1, 3) + "</valuesArray>",
           XSDT_INT, "v", "1,2,3", 3, "block", 0, "", E, false},
          {"nil array", "<valuesArray xsi:nil=\"true\"/>", XSDT_STRING, "v", "", 0, "null", 0, "", E, false},
          {"negative count", rpcArray("xsd:int[-2]", ""), XSDT_INT, "v", "", 0, "null", -1, kMismatch, "<valuesArray>",
           false},
          {"no arrayType", "<valuesArray>" + itemElements(1, 2) + "</valuesArray>", XSDT_INT, "v", "", 0, "null", -1,
           kMismatch, "<valuesArray>", false},
          // A count from outside sizes nothing: far beyond the limit it is refused,
          // and a count the items do not back fails when they run out.
          {"count too large", rpcArray("xsd:int[2000000000]", itemElements(1, 2)), XSDT_INT, "v", "", 0, "null", -1,
           kTooLarge, "<valuesArray>", false},
          {"count beyond int", rpcArray("xsd:int[99999999999]", itemElements(1, 2)), XSDT_INT, "v", "", 0, "null", -1,
           kTooLarge, "<valuesArray>", false},
          {"fewer items than counted", rpcArray("xsd:int[1000000]", itemElements(1, 2)), XSDT_INT, "v", "", 0, "null",
           -1, "array 'valuesArray' holds fewer items than its size states", "null", false},
          {"more items than counted", rpcArray("xsd:int[2]", itemElements(1, 3)), XSDT_INT, "v", "", 0, "null", -1,
           "array 'valuesArray' holds more items than its size states", "null", true},
          {"empty string item", rpcArray("xsd:string[2]", "<item>a</item><item/>"), XSDT_STRING, "v", "a,", 2, "block",
           0, "", E, false},
          {"nil string item", rpcArray("xsd:string[2]", "<item xsi:nil=\"true\"/><item>b</item>"), XSDT_STRING, "v",
           "(null),b", 2, "block", 0, "", E, false},
          {"nil int item", rpcArray("xsd:int[1]", "<item xsi:nil=\"true\"/>"), XSDT_INT, "v", "", 0, "null", -1,
           "nil value: xsd:int expected in element 'item'", "null", false},
          {"item without text", rpcArray("xsd:int[2]", "<item>1</item><item/>"), XSDT_INT, "v", "", 0, "null", -1,
           "type mismatch: xsd:int expected in element 'item'", "null", false},
          {"item that is no int", rpcArray("xsd:int[2]", "<item>1</item><item>1.5</item>"), XSDT_INT, "v", "", 0,
           "null", -1, "type mismatch: xsd:int expected in element 'item'", "null", false},
          {"booleans unsupported", rpcArray("xsd:boolean[1]", "<item>true</item>"), XSDT_BOOLEAN, "v", "", 0, "null",
           -1, "", "null", false},
          {"strings", rpcArray("xsd:string[2]", "<item>a &amp; b</item><item>c</item>"), XSDT_STRING, "v", "a & b,c", 2,
           "block", 0, "", E, false},
          {"typed items", rpcArray("xsd:double[2]", "<item>1.5</item><item>-2</item>"), XSDT_DOUBLE, "v", "1.5,-2", 2,
           "block", 0, "", E, false},
          {"item sizes", rpcArray("xsd:long[2]", "<item>-9000000000</item><item>3</item>"), XSDT_LONG, "v",
           "-9000000000,3", 2, "block", 0, "", E, false},
          {"dateTimes",
           rpcArray("xsd:dateTime[2]", "<item>2004-02-29T10:20:30Z</item><item>2005-01-02T03:04:05Z</item>"),
           XSDT_DATETIME, "v", "2004-02-29 10,2005-01-02 03", 2, "block", 0, "", E, false},
          // Untyped parameters: items up to the wrapper's end.
          {"untyped", "<valuesArray>" + itemElements(1, 3) + "</valuesArray>", XSDT_INT, "v", "1,2,3", 3, "block", 0,
           "", E, true},
          {"untyped empty", "<valuesArray></valuesArray><b>1</b>", XSDT_INT, "v", "", 0, "block", 0, "", E, true},
          {"missing", "", XSDT_INT, "v", "", 0, "null", -1, "missing element 'v'", "</op>", false},
      });
}

TEST_P(DeserializerArrayTest, BasicDocument) {
  // There is no wrapper in this style, so the array is the run of sibling elements with the
  // requested name, and its size is not stated anywhere. Nil depends on the item type: among
  // strings it becomes a null pointer, among ints it fails the whole array, and a single nil
  // element on its own means the array itself is nil.
  run(STYLE_DOCUMENT,
      {
          // The run ends at the first other element, which stays current.
          {"four then other", itemElements(1, 4) + "<other>9</other>", XSDT_INT, "item", "1,2,3,4", 4, "block", 0, "",
           "<other>", false},
          {"one", itemElements(5, 1), XSDT_INT, "item", "5", 1, "block", 0, "", "</op>", false},
          {"a hundred shorts", itemElements(0, 100), XSDT_SHORT, "item", intItems(0, 100), 100, "block", 0, "", "</op>",
           false},
          // No element of that name: an empty array; the element stays.
          {"none", "<other>9</other>", XSDT_INT, "item", "", 0, "block", 0, "", "<other>", false},
          {"one nil element alone is a nil array", "<item xsi:nil=\"true\"/><other/>", XSDT_INT, "item", "", 0, "null",
           0, "", "<other>", false},
          {"nil among ints", "<item>1</item><item xsi:nil=\"true\"/>", XSDT_INT, "item", "", 0, "null", -1,
           "nil value: xsd:int expected in element 'item'", "null", false},
          {"nil among strings", "<s>a</s><s xsi:nil=\"true\"/>", XSDT_STRING, "s", "a,(null)", 2, "block", 0, "",
           "</op>", false},
          {"item without text", "<item>1</item><item/>", XSDT_INT, "item", "", 0, "null", -1,
           "type mismatch: xsd:int expected in element 'item'", "null", false},
          {"strings", "<s>x</s><s>y &lt; z</s>", XSDT_STRING, "s", "x,y < z", 2, "block", 0, "", "</op>", false},
          {"empty string items", "<s/><s>x</s><s></s>", XSDT_STRING, "s", ",x,", 3, "block", 0, "", "</op>", false},
          {"hex kept as text", "<h>0F</h>", XSDT_HEXBINARY, "h", "0F", 1, "block", 0, "", "</op>", false},
          {"hex of its form", "<h>0F</h><h>0G</h>", XSDT_HEXBINARY, "h", "", 0, "null", -1,
           "type mismatch: xsd:hexBinary expected in element 'h'", "null", false},
          {"durations", "<d>P0Y0M0DT0H1M0S</d>", XSDT_DURATION, "d", "60", 1, "block", 0, "", "</op>", false},
          {"unsigned bytes are not cut", "<b>300</b><b>5</b>", XSDT_UNSIGNEDBYTE, "b", "", 0, "null", -1,
           "value out of range: xsd:unsignedByte expected in element 'b'", "null", false},
          // Items named like the element that holds them: the holder's end tag
          // ends the run, it is no item.
          {"items named like their holder", "<op>1</op><op>2</op>", XSDT_INT, "op", "1,2", 2, "block", 0, "", "</op>",
           false},
      });
}

// After a counted RPC array its wrapper's end is read: the next parameter
// reads on.
TEST(DeserializerArrays, RpcParametersAfterAnArray) {
  Request r(operation(rpcArray("xsd:int[2]", itemElements(1, 2)) + "<b xsi:type=\"xsd:int\">5</b>"), 0, STYLE_RPC);
  ASSERT_TRUE(r.enterOperation());
  // items() also frees the array, so the one expression both checks and releases it.
  EXPECT_EQ("1,2", items(XSDT_INT, r.dz.getBasicArray(XSDT_INT, "v", nullptr)));
  // Gets its value only if the array reader stopped at the wrapper's end tag: stopping earlier
  // would leave an item or that end tag in front of b.
  EXPECT_EQ(5, r.dz.getElementAsInt("b", nullptr));
  EXPECT_EQ("</b>", r.current());
  EXPECT_EQ(0, r.dz.getStatus());
}

// Once the status is -1 the array readers read nothing.
TEST(DeserializerArrays, FailedStatusReadsNothing) {
  Request r(operation("<q/>" + itemElements(1, 2, "p")), 0, STYLE_DOCUMENT);
  ASSERT_TRUE(r.enterOperation());
  // Reading the empty q as a QName fails, which brings about the -1 status this test needs while
  // two readable p elements still follow.
  EXPECT_EQ(nullptr, r.dz.getElementAsQName("q", nullptr));
  ASSERT_EQ(-1, r.dz.getStatus());
  ASSERT_EQ("null", r.current());
  Tesk_Array a = r.dz.getBasicArray(XSDT_INT, "p", nullptr);
  EXPECT_EQ(nullptr, a.elements);
  EXPECT_EQ(0, a.count);
  // One function is passed both as the deserialize and as the create callback, although their
  // signatures differ. That works only because neither may be called once the status is -1.
  auto create = [](void*, bool, int) -> void* { return nullptr; };
  // The lambda has to become a plain function pointer first; reinterpret_cast cannot turn the
  // lambda object itself into void*.
  void* (*pCreate)(void*, bool, int) = create;
  a = r.dz.getCmplxArray(reinterpret_cast<void*>(pCreate), reinterpret_cast<void*>(pCreate), nullptr, nullptr, "p",
                         nullptr);
  EXPECT_EQ(nullptr, a.elements);
  EXPECT_EQ(nullptr, r.dz.getCmplxObject(reinterpret_cast<void*>(pCreate), reinterpret_cast<void*>(pCreate), nullptr,
                                         "p", nullptr));
  EXPECT_EQ("null", r.current());
}

// ---------------------------------------------------------------------------
// Complex values

struct Point {
  // Read from an attribute in document style only. The RPC callback leaves it at 0, which is why
  // RPC results print with a leading 0:.
  int id;
  int x;
  int y;
  // Owned by the point and released with std::free. Null when the element was absent, which the
  // zeroed allocation in createPoint provides for.
  char* label;  // optional
};

// What the callbacks saw, in order.
std::vector<std::string> g_Calls;
// Maps each live array to the number of points allocated for it. The count a caller passes on
// release can be smaller: four items read in document style sit in an array of eight. An entry
// left after a case means an array nobody released.
std::map<void*, int> g_ArraySizes;
void* g_pLastHandle = nullptr;

// Logs whether a previous array was passed rather than its address, which would differ from run to
// run.
std::string arg(void* p) { return p ? "prev" : "null"; }

void* createPoint(void* pOld, bool bArray, int iCount) {
  // Logged before anything else, so the record shows the engine's arguments exactly as they came.
  g_Calls.push_back("create(" + arg(pOld) + "," + (bArray ? "true" : "false") + "," + std::to_string(iCount) + ")");
  if (!bArray) return new Point();
  // Value-initialises the points, so slots that never receive an item have a null label and can go
  // through the same release loop as the others.
  Point* pNew = new Point[iCount]();
  if (pOld) {
    const int iOld = g_ArraySizes[pOld];
    // A bytewise copy is enough since Point has plain fields. It moves the label pointers to the
    // new array, and taking the smaller size keeps the copy inside both blocks.
    std::memcpy(pNew, pOld, sizeof(Point) * (iOld < iCount ? iOld : iCount));
    g_ArraySizes.erase(pOld);
    // Deletes the old array without freeing its labels, because the new array now owns them.
    delete[] static_cast<Point*>(pOld);
  }
  g_ArraySizes[pNew] = iCount;
  return pNew;
}

void deletePoint(void* p, bool bArray, int iCount) {
  g_Calls.push_back(std::string("delete(") + (bArray ? "true" : "false") + "," + std::to_string(iCount) + ")");
  if (!bArray) {
    std::free(static_cast<Point*>(p)->label);
    delete static_cast<Point*>(p);
    return;
  }
  Point* pArray = static_cast<Point*>(p);
  // Walks the allocated size, not iCount, so labels are freed in all slots; unused ones are null.
  for (int i = 0; i < g_ArraySizes[p]; ++i) std::free(pArray[i].label);
  g_ArraySizes.erase(p);
  delete[] pArray;
}

int sizePoint() { return static_cast<int>(sizeof(Point)); }

// Document style: the id attribute first, then x, y and an optional label.
int deserializePointDocument(void* pObject, void* pHandle) {
  g_pLastHandle = pHandle;
  // Valid for the C++ handle these tests receive. A C service gets a record instead, as
  // HandleByProvider below shows.
  IWrapperSoapDeSerializer* dz = static_cast<IWrapperSoapDeSerializer*>(pHandle);
  Point* p = static_cast<Point*>(pObject);
  p->id = dz->getAttributeAsInt("id", nullptr);
  p->x = dz->getElementAsInt("x", nullptr);
  p->y = dz->getElementAsInt("y", nullptr);
  // Asks first because a missing element is an error for the getter. When label is absent, the
  // question leaves the item's end tag current, and the array reader has to accept that as the end
  // of the item.
  if (dz->isElementPresent("label", nullptr)) p->label = dz->getElementAsString("label", nullptr);
  // Returns -1 while the deserializer's own status is still 0, so the cases with a negative x test
  // that the callback's result alone makes the reader give up.
  if (p->x < 0) return -1;  // refused by the service
  return dz->getStatus();
}

// RPC style: x and y by position.
int deserializePointRpc(void* pObject, void* pHandle) {
  g_pLastHandle = pHandle;
  IWrapperSoapDeSerializer* dz = static_cast<IWrapperSoapDeSerializer*>(pHandle);
  Point* p = static_cast<Point*>(pObject);
  p->x = dz->getElementAsInt("x", nullptr);
  p->y = dz->getElementAsInt("y", nullptr);
  // Passes on the status, so a field that could not be read fails the whole item.
  return dz->getStatus();
}

// Prints each point as id:x,y with an optional :label, separated by spaces, then releases the
// array. The release appends a delete entry to g_Calls, so callers compare the calls first.
std::string points(Tesk_Array a) {
  std::string s;
  for (int i = 0; i < a.count; ++i) {
    const Point& p = static_cast<Point*>(a.elements)[i];
    s += (i ? " " : "") + std::to_string(p.id) + ":" + std::to_string(p.x) + "," + std::to_string(p.y) +
         (p.label ? std::string(":") + p.label : std::string());
  }
  if (a.elements) deletePoint(a.elements, true, a.count);
  return s;
}

// The label goes into the XML as it is, so a text with special characters must be passed already
// escaped.
std::string point(int iId, int iX, int iY, const char* pcLabel = nullptr) {
  return "<p id=\"" + std::to_string(iId) + "\"><x>" + std::to_string(iX) + "</x><y>" + std::to_string(iY) + "</y>" +
         (pcLabel ? std::string("<label>") + pcLabel + "</label>" : std::string()) + "</p>";
}

std::string rpcPoint(int iX, int iY) {
  return "<item><x xsi:type=\"xsd:int\">" + std::to_string(iX) + "</x><y xsi:type=\"xsd:int\">" + std::to_string(iY) +
         "</y></item>";
}

struct ComplexCase {
  const char* title;
  TESK_BINDING_STYLE style;
  std::string params;
  std::string points;
  // Holds only what the reader itself caused. On failure that includes its delete call; on success
  // the array goes to the test, which releases it later.
  std::vector<std::string> calls;  // before the result is released
  int status;
  const char* current;
};

class DeserializerComplexTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The log and the size map are globals, so entries left by an earlier test would otherwise
    // show up in this one.
    g_Calls.clear();
    g_ArraySizes.clear();
  }
  void run(const std::vector<ComplexCase>& cases) {
    for (const ComplexCase& c : cases) {
      SCOPED_TRACE(c.title);
      g_Calls.clear();
      Request r(operation(c.params), GetParam(), c.style);
      ASSERT_TRUE(r.enterOperation());
      // The callback has to match the style: the document one reads an attribute and looks fields
      // up by name, while the RPC one takes its two fields in order.
      void* pDz = reinterpret_cast<void*>(c.style == STYLE_RPC ? &deserializePointRpc : &deserializePointDocument);
      Tesk_Array a =
          r.dz.getCmplxArray(pDz, reinterpret_cast<void*>(&createPoint), reinterpret_cast<void*>(&deletePoint),
                             reinterpret_cast<void*>(&sizePoint), "p", nullptr);
      // Must come before points(a) below, which adds its own delete entry to the log.
      EXPECT_EQ(c.calls, g_Calls);
      EXPECT_EQ(c.status, r.dz.getStatus());
      EXPECT_EQ(c.current, r.current());
      EXPECT_EQ(c.points, points(a));
      // Checked after points(a) has released a returned array, so an entry still here is one the
      // reader dropped, for instance while growing or failing.
      EXPECT_TRUE(g_ArraySizes.empty()) << "an array was not released";
    }
  }
};
INSTANTIATE_TEST_SUITE_P(Chunks, DeserializerComplexTest, ::testing::ValuesIn(kChunkSizes));

TEST_P(DeserializerComplexTest, Document) {
  const TESK_BINDING_STYLE D = STYLE_DOCUMENT;
  std::string four;
  // Gives four points with distinct values, 1:10,100 up to 4:40,400, so a slot lost or swapped
  // while the array grows would show.
  for (int i = 1; i <= 4; ++i) four += point(i, i * 10, i * 100);
  // The array is enlarged as soon as it is full, before it is known whether another item follows.
  // One item therefore already causes create calls for 1 and 2, three items for 1, 2 and 4, and
  // four items for 1, 2, 4 and 8. A failure deletes the array at its current size: refusing the
  // second item releases two slots.
  run({
      // The array grows by doubling, each create receiving the previous array.
      {"four",
       D,
       four + "<other/>",
       "1:10,100 2:20,200 3:30,300 4:40,400",
       {"create(null,true,1)", "create(prev,true,2)", "create(prev,true,4)", "create(prev,true,8)"},
       0,
       "<other>"},
      {"one",
       D,
       point(7, 1, 2, "a &amp; b"),
       "7:1,2:a & b",
       {"create(null,true,1)", "create(prev,true,2)"},
       0,
       "</op>"},
      // No element of that name: an empty array (the caller releases it), the
      // element stays.
      {"none", D, "<other/>", "", {"create(null,true,1)"}, 0, "<other>"},
      {"one nil element alone is a nil array",
       D,
       "<p xsi:nil=\"true\"/><other/>",
       "",
       {"create(null,true,1)", "delete(true,1)"},
       0,
       "<other>"},
      // An absent optional last field leaves the item's end where the callback
      // looked: it ends the item, and the next item still reads.
      {"optional last field",
       D,
       point(1, 1, 1) + point(2, 2, 2, "two") + point(3, 3, 3),
       "1:1,1 2:2,2:two 3:3,3",
       {"create(null,true,1)", "create(prev,true,2)", "create(prev,true,4)"},
       0,
       "</op>"},
      // A field the callback reads is required.
      {"empty item", D, "<p/>" + point(2, 2, 2), "", {"create(null,true,1)", "delete(true,1)"}, -1, "null"},
      {"a field the callback does not read",
       D,
       "<p><x>1</x><y>2</y><z/></p>",
       "",
       {"create(null,true,1)", "delete(true,1)"},
       -1,
       "null"},
      // The callback refuses the second item: everything is released.
      {"refused",
       D,
       point(1, 1, 1) + point(2, -1, 1),
       "",
       {"create(null,true,1)", "create(prev,true,2)", "delete(true,2)"},
       -1,
       "null"},
  });
}

TEST_P(DeserializerComplexTest, Rpc) {
  const TESK_BINDING_STYLE R = STYLE_RPC;
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += rpcPoint(i, -i);
  // The first allotment is the stated count but at most 64, and it grows no further than the
  // count. So 3 items need a single create for 3, and 100 items need 64 and then 100. A count of
  // 1000000 backed by one item gets no further than 64 slots before the reader fails and releases
  // them.
  run({
      {"three",
       R,
       "<pArray enc:arrayType=\"ns:P[3]\">" + rpcPoint(1, 2) + rpcPoint(3, 4) + rpcPoint(5, 6) + "</pArray>",
       "0:1,2 0:3,4 0:5,6",
       {"create(null,true,3)"},
       0,
       "</pArray>"},
      // The array grows to the count as the items arrive.
      {"a hundred",
       R,
       "<pArray enc:arrayType=\"ns:P[100]\">" + hundred + "</pArray>",
       [] {
         // Builds 0:0,0 0:1,-1 and so on up to 0:99,-99; the values differ per slot, so items lost
         // in the move from 64 to 100 slots would be noticed.
         std::string s;
         for (int i = 0; i < 100; ++i) s += (i ? " 0:" : "0:") + std::to_string(i) + "," + std::to_string(-i);
         return s;
       }(),
       {"create(null,true,64)", "create(prev,true,100)"},
       0,
       "</pArray>"},
      // An empty array is an array of one made for no items.
      {"count 0", R, "<pArray enc:arrayType=\"ns:P[0]\"/>", "", {"create(null,true,1)"}, 0, "</pArray>"},
      {"nil", R, "<pArray xsi:nil=\"true\"/>", "", {}, 0, "</pArray>"},
      {"count too large",
       R,
       "<pArray enc:arrayType=\"ns:P[2000000000]\">" + rpcPoint(1, 2) + "</pArray>",
       "",
       {},
       -1,
       "<pArray>"},
      // A count the items do not back: only the first allotment is ever made.
      {"fewer items than counted",
       R,
       "<pArray enc:arrayType=\"ns:P[1000000]\">" + rpcPoint(1, 2) + "</pArray>",
       "",
       {"create(null,true,64)", "delete(true,64)"},
       -1,
       "null"},
  });
}

TEST_P(DeserializerComplexTest, UntypedRpc) {
  // The wrapper carries no arrayType, which would be refused for typed parameters; here the reader
  // counts the items up to the wrapper's end tag.
  Request r(operation("<pArray>" + rpcPoint(1, 2) + rpcPoint(3, 4) + "</pArray>"), GetParam(), STYLE_RPC);
  r.dz.setUntypedParameters(true);
  ASSERT_TRUE(r.enterOperation());
  Tesk_Array a =
      r.dz.getCmplxArray(reinterpret_cast<void*>(&deserializePointRpc), reinterpret_cast<void*>(&createPoint),
                         reinterpret_cast<void*>(&deletePoint), reinterpret_cast<void*>(&sizePoint), "p", nullptr);
  EXPECT_EQ("0:1,2 0:3,4", points(a));
  EXPECT_EQ("</pArray>", r.current());
  EXPECT_EQ(0, r.dz.getStatus());
}

TEST_P(DeserializerComplexTest, Objects) {
  struct Case {
    const char* title;
    TESK_BINDING_STYLE style;
    std::string params;
    // Whether a pointer comes back. It is null for nil as well as for failures, so the status is
    // needed to tell the two apart.
    bool object;
    std::vector<std::string> calls;
    int status;
    const char* current;
  };
  // A single object is created with isArray false and count 0. In document style its end tag is
  // consumed, leaving null current, whereas RPC style keeps the end tag. When the callback refuses
  // an object, the reader deletes what it had created and returns null, so the caller has nothing
  // to release.
  const Case kCases[] = {
      {"document", STYLE_DOCUMENT, point(1, 2, 3, "l") + "<next/>", true, {"create(null,false,0)"}, 0, "null"},
      // xsi:nil: no object, the element is consumed.
      {"nil", STYLE_DOCUMENT, "<p xsi:nil=\"true\"/><next/>", false, {}, 0, "null"},
      // A missing object is refused; the element in its place stays.
      {"other name", STYLE_DOCUMENT, "<q/>", false, {}, -1, "<q>"},
      {"refused", STYLE_DOCUMENT, point(1, -1, 3), false, {"create(null,false,0)", "delete(false,0)"}, -1, "</p>"},
      {"rpc",
       STYLE_RPC,
       "<p><x xsi:type=\"xsd:int\">2</x><y xsi:type=\"xsd:int\">3</y></p><n/>",
       true,
       {"create(null,false,0)"},
       0,
       "</p>"},
      {"rpc nil", STYLE_RPC, "<p xsi:nil=\"true\"/><n/>", false, {}, 0, "</p>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    g_Calls.clear();
    Request r(operation(c.params), GetParam(), c.style);
    ASSERT_TRUE(r.enterOperation());
    void* pDz = reinterpret_cast<void*>(c.style == STYLE_RPC ? &deserializePointRpc : &deserializePointDocument);
    Point* p = static_cast<Point*>(r.dz.getCmplxObject(pDz, reinterpret_cast<void*>(&createPoint),
                                                       reinterpret_cast<void*>(&deletePoint), "p", nullptr));
    EXPECT_EQ(c.object, p != nullptr);
    EXPECT_EQ(c.calls, g_Calls);
    EXPECT_EQ(c.status, r.dz.getStatus());
    EXPECT_EQ(c.current, r.current());
    // Only the document callback fills id and label, so these checks do not apply to the RPC
    // object.
    if (p && c.style == STYLE_DOCUMENT) {
      EXPECT_EQ(1, p->id);
      EXPECT_STREQ("l", p->label);
      // The object's end was consumed: the next sibling reads.
      EXPECT_EQ(0, r.dz.getElementAsInt("next", nullptr));
      EXPECT_EQ("null", r.current());
    }
    if (p && c.style == STYLE_RPC) {
      EXPECT_EQ(3, p->y);
    }
    // The log was compared above, so the entry this release adds does no harm.
    if (p) deletePoint(p, false, 0);
  }
}

// A tree whose nodes hold a run of child nodes of the same element name: an
// end tag of that name closes a node, it never starts an item or an object.
struct Node {
  // A node owns the array in kids, and count is the number of children read. The allocated size
  // can be larger and is kept in g_NodeArrays.
  int x;
  Node* kids;
  int count;
};
std::map<void*, int> g_NodeArrays;

// Declared ahead because releaseKids and deleteNode call each other to walk down the tree.
void deleteNode(void* p, bool bArray, int iCount);

void releaseKids(Node& n) {
  if (n.kids) deleteNode(n.kids, true, n.count);
  // Cleared so that releasing the same node again would do nothing.
  n.kids = nullptr;
}

void* createNode(void* pOld, bool bArray, int iCount) {
  // Value-initialised, so a node whose callback fails early has null kids and can still be
  // deleted.
  if (!bArray) return new Node();
  Node* pNew = new Node[iCount]();
  if (pOld) {
    const int iOld = g_NodeArrays[pOld];
    // Copying the bytes hands the kids pointers over to the new array. The old one is then deleted
    // without releasing children, which would otherwise be freed while still in use.
    std::memcpy(pNew, pOld, sizeof(Node) * (iOld < iCount ? iOld : iCount));
    g_NodeArrays.erase(pOld);
    delete[] static_cast<Node*>(pOld);
  }
  g_NodeArrays[pNew] = iCount;
  return pNew;
}

void deleteNode(void* p, bool bArray, int) {
  if (!bArray) {
    releaseKids(*static_cast<Node*>(p));
    delete static_cast<Node*>(p);
    return;
  }
  Node* pArray = static_cast<Node*>(p);
  // Covers all allocated slots, the unused ones having null kids. The entry for p must stay in the
  // map until the loop ends, because the size is looked up on each pass; the recursion erases just
  // the entries of the child arrays.
  for (int i = 0; i < g_NodeArrays[p]; ++i) releaseKids(pArray[i]);
  g_NodeArrays.erase(p);
  delete[] pArray;
}

int sizeNode() { return static_cast<int>(sizeof(Node)); }

int deserializeNode(void* pObject, void* pHandle) {
  IWrapperSoapDeSerializer* dz = static_cast<IWrapperSoapDeSerializer*>(pHandle);
  Node* p = static_cast<Node*>(pObject);
  p->x = dz->getElementAsInt("x", nullptr);
  // Passes itself as the callback, so the deserializer is re-entered once per level of the tree.
  // For a leaf no node element follows and the call returns an empty array, which still has to be
  // released.
  Tesk_Array a =
      dz->getCmplxArray(reinterpret_cast<void*>(&deserializeNode), reinterpret_cast<void*>(&createNode),
                        reinterpret_cast<void*>(&deleteNode), reinterpret_cast<void*>(&sizeNode), "node", nullptr);
  // Stored before the status is returned, so that if this node is refused its children can be
  // reached and released through deleteNode.
  p->kids = static_cast<Node*>(a.elements);
  p->count = a.count;
  return dz->getStatus();
}

// Writes a node's value followed by its children in brackets: 1(2(4) 3) is a root 1 with children
// 2 and 3, where 2 has the child 4.
std::string tree(const Node& n) {
  std::string s = std::to_string(n.x);
  // Tests the count and not the pointer, because a leaf may own an array without items.
  if (n.count > 0) {
    s += "(";
    for (int i = 0; i < n.count; ++i) s += (i ? " " : "") + tree(n.kids[i]);
    s += ")";
  }
  return s;
}

TEST_P(DeserializerComplexTest, TreeOfSameNamedNodes) {
  struct Case {
    const char* title;
    std::string nodes;
    const char* tree;
  };
  const Case kCases[] = {
      {"leaf", "<node><x>1</x></node>", "1"},
      {"children", "<node><x>1</x><node><x>2</x></node><node><x>3</x></node></node>", "1(2 3)"},
      {"grandchildren", "<node><x>1</x><node><x>2</x><node><x>4</x></node></node><node><x>3</x></node></node>",
       "1(2(4) 3)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    // The element after the tree shows where reading stopped: if a node's end tag were taken for a
    // start or left over, after would not be read as 9.
    Request r(operation(c.nodes + "<after>9</after>"), GetParam(), STYLE_DOCUMENT);
    ASSERT_TRUE(r.enterOperation());
    Node* p = static_cast<Node*>(r.dz.getCmplxObject(reinterpret_cast<void*>(&deserializeNode),
                                                     reinterpret_cast<void*>(&createNode),
                                                     reinterpret_cast<void*>(&deleteNode), "node", nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(c.tree, tree(*p));
    // Deleting the root releases the whole tree, which the check for an empty g_NodeArrays below
    // relies on.
    deleteNode(p, false, 0);
    EXPECT_EQ(0, r.dz.getStatus());
    // What follows the tree is read as usual.
    EXPECT_EQ(9, r.dz.getElementAsInt("after", nullptr));
    EXPECT_TRUE(g_NodeArrays.empty()) << "an array was not released";
    // Starts the next case with an empty map, so a leak is reported for the case that caused it
    // and not again for later ones.
    g_NodeArrays.clear();
  }
}

// An end tag held where an optional object of that name was looked for is no
// object: nothing is created, and the end tag stays for the reader of the
// enclosing element.
TEST(DeserializerComplex, EndTagOfThatNameIsNoObject) {
  g_Calls.clear();
  Request r(operation("<p><x>1</x></p><q>2</q>"), 0, STYLE_DOCUMENT);
  ASSERT_TRUE(r.enterOperation());
  // Enters p without reading its content, which puts the test in the position of a callback
  // working inside an object called p.
  ASSERT_EQ(0, r.dz.getElementForAttributes("p", nullptr));
  EXPECT_EQ(1, r.dz.getElementAsInt("x", nullptr));
  // Looks past x for an element that is not there. This makes the deserializer read on to the end
  // tag of p and hold it, which is the state the next question needs.
  EXPECT_EQ(0, r.dz.isElementPresent("absent", nullptr));
  ASSERT_EQ("</p>", r.current());
  // The held tag has the requested name but is an end tag, so the answer must be 0 and the tag
  // must stay where it is.
  EXPECT_EQ(0, r.dz.isElementPresent("p", nullptr));
  EXPECT_TRUE(g_Calls.empty());
  EXPECT_EQ("</p>", r.current());
  EXPECT_EQ(0, r.dz.getStatus());
}

// Services written in C receive the two-word record with the C table.
IWrapperSoapDeSerializer_C g_SeenRecord;
void* g_pSeenHandle = nullptr;

int recordHandle(void*, void* pHandle) {
  // Kept for comparing addresses only; it is not followed after the call.
  g_pSeenHandle = pHandle;
  g_SeenRecord = *static_cast<IWrapperSoapDeSerializer_C*>(pHandle);  // valid during the call
  return 0;
}

TEST(DeserializerComplex, HandleByProvider) {
  // Only the address of this variable matters: the test checks that the same pointer arrives in
  // the record, and nothing is called through it.
  int iTable = 0;
  SoapDeSerializer::ms_pCFunctionTable = &iTable;
  struct Case {
    PROVIDERTYPE provider;
    TESK_BINDING_STYLE style;
    bool record;
  };
  // The record is handed over only when the provider is a C one and its style matches the
  // message's style. A C provider with the other style receives the plain C++ handle, just as the
  // C++ providers do.
  const Case kCases[] = {
      {PROVIDER_C_RPC, STYLE_RPC, true},       {PROVIDER_C_DOCUMENT, STYLE_DOCUMENT, true},
      {PROVIDER_CPP_RPC, STYLE_RPC, false},    {PROVIDER_CPP_DOCUMENT, STYLE_DOCUMENT, false},
      {PROVIDER_C_RPC, STYLE_DOCUMENT, false}, {PROVIDER_C_DOCUMENT, STYLE_RPC, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.provider) + "/" + std::to_string(c.style));
    Request r(operation("<p/>"), 0, c.style);
    // Must be set before the object is read, since it decides which kind of handle the callback
    // gets.
    r.dz.setCurrentProviderType(c.provider);
    ASSERT_TRUE(r.enterOperation());
    void* p = r.dz.getCmplxObject(reinterpret_cast<void*>(&recordHandle), reinterpret_cast<void*>(&createPoint),
                                  reinterpret_cast<void*>(&deletePoint), "p", nullptr);
    ASSERT_TRUE(p);
    deletePoint(p, false, 0);
    // Converted to the interface first, because a base class pointer can differ in address from
    // the object, and the handle is compared as an untyped address.
    IWrapperSoapDeSerializer* pSelf = &r.dz;
    if (c.record) {
      EXPECT_NE(static_cast<void*>(pSelf), g_pSeenHandle);
      EXPECT_EQ(static_cast<void*>(pSelf), g_SeenRecord.object);
      EXPECT_EQ(static_cast<void*>(&iTable), g_SeenRecord.functions);
    } else {
      EXPECT_EQ(static_cast<void*>(pSelf), g_pSeenHandle);
    }
  }
  // The member is static and would otherwise keep the address of the local iTable after this test
  // returns.
  SoapDeSerializer::ms_pCFunctionTable = nullptr;
}

}  // namespace
