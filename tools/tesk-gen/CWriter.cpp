// File: CWriter.cpp
// The C form of a service: a header with the structs, the arrays and one
// plain function per operation for the author to write, and a C99 dispatch
// source that reaches the engine only through the function tables of
// TeskCBinding.h: it reads each operation's parameters, calls the function,
// writes its result or its fault and frees what it read and what it was
// given.
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Writers.h"

namespace teskgen {

namespace {

// This text is pasted unchanged into each generated source by source(), right after kNamespace,
// kTypesNamespace and kRpc, because its helpers read those three constants and would not compile
// ahead of them. It is a raw string so that quotes and backslashes reach the C file as written.
// Keep each function head on one line that starts at column zero with "static ": the last pass of
// source() finds helpers by that shape and makes them inline.
const char kCSupport[] = R"__(/* ---- support ----------------------------------------------------------------- */

#define TG_NAME 320 /* room for a prefix, a colon and a name */

static char* tg_strdup(const char* s) {
  size_t n = strlen(s) + 1;
  char* p = (char*)malloc(n);
  if (p != NULL) memcpy(p, s, n);
  return p;
}

/* Arrays of structs that the deserializer grows: the capacity is kept in
 * front of the first item, so that a grown array can take over the items of
 * the one it replaces. */
typedef union {
  int capacity;
  long double alignLongDouble;
  void* alignPointer;
  long long alignLongLong;
} tg_Head;

static tg_Head* tg_head(void* items) { return (tg_Head*)((char*)items - sizeof(tg_Head)); }

static void tg_arrayRelease(void* items, size_t size, void (*freeItem)(void*)) {
  tg_Head* h;
  int i;
  if (items == NULL) return;
  h = tg_head(items);
  for (i = 0; i < h->capacity; ++i) freeItem((char*)items + size * (size_t)i);
  free(h);
}

static void* tg_arrayCreate(void* old, int count, size_t size, void (*freeItem)(void*)) {
  tg_Head* h;
  char* items;
  if (count < 1 || (h = (tg_Head*)calloc(1, sizeof(tg_Head) + size * (size_t)count)) == NULL) {
    tg_arrayRelease(old, size, freeItem);
    return NULL;
  }
  h->capacity = count;
  items = (char*)h + sizeof(tg_Head);
  if (old != NULL) {
    tg_Head* oldHead = tg_head(old);
    int keep = oldHead->capacity < count ? oldHead->capacity : count;
    int i;
    memcpy(items, old, size * (size_t)keep); /* the items move with what they own */
    for (i = keep; i < oldHead->capacity; ++i) freeItem((char*)old + size * (size_t)i);
    free(oldHead);
  }
  return items;
}

/* The items of such an array as one plain malloc'ed block; the array is
 * released, the items keep what they own. */
static void* tg_plainItems(void* items, int count, size_t size) {
  void* plain;
  if (items == NULL) return NULL;
  plain = malloc(size * (size_t)(count > 0 ? count : 1));
  if (plain != NULL && count > 0) memcpy(plain, items, size * (size_t)count);
  free(tg_head(items));
  return plain;
}

/* Where a reply part is being written. In RPC style elements carry xsi:type
 * and children are unqualified; in document style children are qualified
 * with the prefix of their schema's namespace. */
typedef struct {
  const IWrapperSoapSerializerFunctions* fn;
  void* sz;
  char pt[64];     /* the prefix bound to kTypesNamespace */
  char decl[1024]; /* a namespace declaration for the next start tag */
  int bound;
} tg_Out;

static void tg_outInit(tg_Out* o, void* record) {
  const IWrapperSoapSerializer_C* r = (const IWrapperSoapSerializer_C*)record;
  o->fn = (const IWrapperSoapSerializerFunctions*)r->functions;
  o->sz = r->object;
  o->pt[0] = '\0';
  o->decl[0] = '\0';
  o->bound = 0;
}

static void tg_outDone(tg_Out* o) {
  if (o->bound) o->fn->removeNamespacePrefix(o->sz, kTypesNamespace);
}

static void tg_w(tg_Out* o, const char* text) { o->fn->serialize(o->sz, text); }

/* Binds the types namespace to a prefix that the next start tag declares;
 * always when declare, else when it is not the service's namespace (whose
 * prefix the reply's method element declares). */
static void tg_bindTypes(tg_Out* o, int declare) {
  int own = strcmp(kTypesNamespace, kNamespace) != 0;
  snprintf(o->pt, sizeof(o->pt), "%s", o->fn->getNamespacePrefix(o->sz, kTypesNamespace));
  if (own || declare) snprintf(o->decl, sizeof(o->decl), " xmlns:%s=\"%s\"", o->pt, kTypesNamespace);
  o->bound = own;
}

static void tg_child(const tg_Out* o, const char* name, char* out) {
  if (kRpc) {
    snprintf(out, TG_NAME, "%s", name);
  } else {
    snprintf(out, TG_NAME, "%s:%s", o->pt, name);
  }
}

static void tg_takeDecl(tg_Out* o) {
  tg_w(o, o->decl);
  o->decl[0] = '\0';
}

static void tg_open(tg_Out* o, const char* name, const char* type) {
  tg_w(o, "<");
  tg_w(o, name);
  if (kRpc && type != NULL) {
    tg_w(o, " xsi:type=\"");
    tg_w(o, o->pt);
    tg_w(o, ":");
    tg_w(o, type);
    tg_w(o, "\"");
  }
  tg_takeDecl(o);
  tg_w(o, ">");
}

static void tg_close(tg_Out* o, const char* name) {
  tg_w(o, "</");
  tg_w(o, name);
  tg_w(o, ">");
}

static void tg_nil(tg_Out* o, const char* name) {
  tg_w(o, "<");
  tg_w(o, name);
  tg_takeDecl(o);
  tg_w(o, " xsi:nil=\"true\"/>");
}

static void tg_value(tg_Out* o, const char* name, const void* value, XSDTYPETag type) {
  o->fn->serializeAsElement(o->sz, name, (void*)value, type);
}

/* A text; null is nil when the value may be nil, else the empty text. */
static void tg_text(tg_Out* o, const char* name, const char* value, int nillable, XSDTYPETag type) {
  const char* p = value != NULL || nillable ? value : "";
  o->fn->serializeAsElement(o->sz, name, &p, type);
}

static const char kSoapEncoding[] = "http://schemas.xmlsoap.org/soap/encoding/";

/* The start of an array element: in RPC style a SOAP-encoded array whose
 * items are of itemType (a schema type, or a struct of the types namespace
 * when isStruct). */
static void tg_arrayOpen(tg_Out* o, const char* name, int count, const char* itemType, int isStruct) {
  char text[TG_NAME + 32];
  tg_w(o, "<");
  tg_w(o, name);
  if (kRpc) {
    tg_w(o, " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"");
    if (isStruct) {
      tg_w(o, o->pt);
      tg_w(o, ":");
    }
    snprintf(text, sizeof(text), "%s[%d]\" xmlns:soapenc=\"", itemType, count);
    tg_w(o, text);
    tg_w(o, kSoapEncoding);
    tg_w(o, "\"");
  }
  tg_takeDecl(o);
  tg_w(o, ">");
}

/* The serializer of a service's complex-type callbacks, as the table sees it. */
typedef struct {
  const IWrapperSoapDeSerializerFunctions* fn;
  void* dz;
} tg_In;

static tg_In tg_in(void* record) {
  tg_In in;
  in.fn = (const IWrapperSoapDeSerializerFunctions*)((const IWrapperSoapDeSerializer_C*)record)->functions;
  in.dz = ((const IWrapperSoapDeSerializer_C*)record)->object;
  return in;
}

/* A text read for a value that may not be nil: the empty text for nil. */
static char* tg_notNil(char* p) { return p != NULL ? p : tg_strdup(""); }

)__";

// Builds the C text by joining strings. The *Stmt methods return C statements as text, and that
// text expects certain names to be in scope where it is pasted: rc for copyStmt, in for readStmt
// and o for writeStmt. The emitters below declare those names first, so a new caller has to do the
// same.
class CWriter {
 public:
  CWriter(const Service& s, const std::string& source) : m_S(s), m_sSource(source), m_bRpc(s.style == Style::Rpc) {}

  // ---- names and types ----------------------------------------------------
  std::string arrayName(const TypeRef& t) const {
    // Only the item decides the name, so an array type and its bare item type give the same
    // result. For a service Shop, items of xsd:int give Shop_intArray and items of a struct Item
    // give Shop_ItemArray. The header and the array helpers later cut the service name and the
    // underscore off again.
    return m_S.name + "_" + (t.basic ? t.basic->xsd : t.structName) + "Array";
  }
  // The suffix of the per-item helpers, as in tg_freeArray_int or tg_copyArray_Item. The service
  // name is left out because those helpers are static in the generated source.
  static std::string itemKey(const TypeRef& t) { return t.basic ? t.basic->xsd : t.structName; }
  std::string itemCType(const TypeRef& t) const { return t.basic ? t.basic->cType : t.structName; }
  // The array test has to come first: an array of structs also answers true to isStruct(), and
  // would otherwise be declared as a single struct. Arrays and structs turn into pointers when
  // they may be nil. A basic type keeps its C type either way, since a text is already a pointer
  // that can be NULL.
  std::string fieldType(const TypeRef& t) const {
    if (t.array) return arrayName(t) + (t.nillable ? "*" : "");
    if (t.isStruct()) return t.structName + (t.nillable ? "*" : "");
    return t.basic->cType;
  }
  // Date and time values are recognised by their C type, because they are the one basic kind that
  // is passed to the author's function by pointer.
  static bool isTm(const TypeRef& t) { return t.basic && std::string(t.basic->cType) == "struct tm"; }
  // Arrays and structs are const pointers whether or not they may be nil, so the signature does
  // not change with nillability; only the chance of a NULL does. The argument list in operation()
  // has to produce exactly these forms, so the two must be changed together.
  std::string paramDecl(const TypeRef& t, const std::string& name) const {
    if (t.array) return "const " + arrayName(t) + "* " + name;
    if (t.isStruct()) return "const " + t.structName + "* " + name;
    if (t.basic->text) return "const char* " + name;
    if (isTm(t)) return "const struct tm* " + name;
    return std::string(t.basic->cType) + " " + name;
  }
  std::string function(const Operation& op) const { return m_S.name + "_" + op.name; }
  std::string faultType() const { return m_S.name + "_Fault"; }
  // The order is parameters, then result, then fault, and operation() pushes its arguments in the
  // same order. For a service Shop, an operation Price with an int id and a double result gives
  // "int Shop_Price(int id, double* result)".
  std::string prototype(const Operation& op) const {
    std::string r = "int " + function(op) + "(";
    std::vector<std::string> args;
    for (const Field& p : op.params) args.push_back(paramDecl(p.type, p.name));
    if (op.hasResult) args.push_back(fieldType(op.result.type) + "* result");
    if (!op.faults.empty()) args.push_back(faultType() + "* fault");
    // An operation without arguments needs the word void, as empty parentheses in C99 declare a
    // function with unspecified parameters and not one that takes none.
    if (args.empty()) return r + "void)";
    for (std::size_t i = 0; i < args.size(); ++i) r += (i ? ", " : "") + args[i];
    return r + ")";
  }

  // ---- freeing --------------------------------------------------------------
  // Statements that release what lvalue x (of fieldType(t)) owns.
  std::string freeStmt(const TypeRef& t, const std::string& x) const {
    // What may be nil lives in a block of its own, so its contents are released first and the
    // block after them. What is held by value has only its contents released, through its address.
    // With x as v->tags, an int array gives "tg_freeArray_int(&v->tags);", where & applies to the
    // whole member expression.
    if (t.array) {
      if (t.nillable) return "if (" + x + " != NULL) { tg_freeArray_" + itemKey(t) + "(" + x + "); free(" + x + "); }";
      return "tg_freeArray_" + itemKey(t) + "(&" + x + ");";
    }
    if (t.isStruct()) {
      if (t.nillable) return "if (" + x + " != NULL) { tg_free_" + t.structName + "(" + x + "); free(" + x + "); }";
      return "tg_free_" + t.structName + "(&" + x + ");";
    }
    // No NULL test is needed here or for byte buffers, since free accepts NULL.
    if (t.basic->text) return "free(" + x + ");";
    if (t.basic->binary) return "free(" + x + ".bytes);";
    // The empty string means that the type owns no memory, as with numbers and struct tm. Callers
    // test for it to leave out the statement, the loop or the warning guard around it.
    return "";
  }

  // Statements copying lvalue src into lvalue dst (of fieldType(t)); a failed
  // allocation sets rc to -1.
  std::string copyStmt(const TypeRef& t, const std::string& dst, const std::string& src) const {
    // Every owning form gives dst a NULL or empty value before it allocates, so that dst can be
    // released whatever happens next. A failure only sets rc and does not return: the remaining
    // fields are still copied, and the caller frees the partial copy in the usual way.
    if (t.array || t.isStruct()) {
      const std::string copy = t.array ? "tg_copyArray_" + itemKey(t) : "tg_copy_" + t.structName;
      const std::string type = t.array ? arrayName(t) : t.structName;
      // The || makes the order matter: the block is allocated and checked before the copy helper
      // writes into it. If that helper fails, the block stays attached to dst with whatever was
      // copied, so freeStmt can still reach it.
      if (t.nillable)
        return dst + " = NULL; if (" + src + " != NULL) { if ((" + dst + " = (" + type + "*)calloc(1, sizeof(" + type +
               "))) == NULL || " + copy + "(" + dst + ", " + src + ") != 0) rc = -1; }";
      return "if (" + copy + "(&" + dst + ", &" + src + ") != 0) rc = -1;";
    }
    if (t.basic->text)
      return dst + " = NULL; if (" + src + " != NULL && (" + dst + " = tg_strdup(" + src + ")) == NULL) rc = -1;";
    // The size is stored last, once the bytes are in place, so a failed allocation leaves NULL
    // bytes with size 0 and not a length without data. A source with size 0 is copied as NULL
    // bytes even when its own pointer is set.
    if (t.basic->binary)
      return dst + ".size = 0; " + dst + ".bytes = NULL; if (" + src + ".bytes != NULL && " + src +
             ".size > 0) { if ((" + dst + ".bytes = (unsigned char*)malloc((size_t)" + src +
             ".size + 1)) == NULL) { rc = -1; } else { memcpy(" + dst + ".bytes, " + src + ".bytes, (size_t)" + src +
             ".size); " + dst + ".size = " + src + ".size; } }";
    // Numbers and struct tm own nothing, so plain assignment is already a deep copy.
    return dst + " = " + src + ";";
  }

  // ---- reading --------------------------------------------------------------
  // Statements reading element `name` into lvalue x (of fieldType(t)) through tg_In `in`.
  std::string readStmt(const TypeRef& t, const std::string& x, const std::string& name, const char* ns) const {
    const std::string n = cString(name);
    if (t.array) {
      const std::string arr = arrayName(t);
      // In document style an array is one element around its items, so it is read like a struct:
      // the holder callbacks make and delete an array record and tg_readArray_ fills it. The
      // namespace given here belongs to the outer element; the items inside are looked up in
      // kTypesNamespace.
      if (!m_bRpc) {
        const std::string call = "(" + arr + "*)in.fn->getCmplxObject(in.dz, (void*)&tg_readArray_" + itemKey(t) +
                                 ", (void*)&tg_createHolder_" + itemKey(t) + ", (void*)&tg_deleteHolder_" + itemKey(t) +
                                 ", " + n + ", " + ns + ")";
        if (t.nillable) return x + " = " + call + ";";
        // The record is copied into x by value and then only the holder block is freed, since x
        // now owns the items. Releasing the contents as well would leave x with dangling pointers.
        // When no holder comes back x is not touched, so the caller must have zeroed it
        // beforehand.
        return "{ " + arr + "* h = " + call + "; if (h != NULL) { " + x + " = *h; free(h); } }";
      }
      std::string s = "{ Tesk_Array a = " + rpcArrayCall(t, name, ns) + "; ";
      // Struct items come from tg_arrayCreate, which puts a tg_Head in front of the first item, so
      // their pointer is not one that free accepts. tg_plainItems moves them into a block without
      // that head, as tg_freeArray_ later calls free on items. Basic items need no such step and
      // are taken over as they are.
      const std::string items =
          t.isStruct() ? "(" + t.structName + "*)tg_plainItems(a.elements, a.count, sizeof(" + t.structName + "))"
                       : "(" + itemCType(t) + "*)a.elements";
      if (t.nillable) {
        // The items go into a temporary first, because they are already owned while the record for
        // x is still to be allocated. If that allocation fails, the temporary is released and x
        // stays NULL. A NULL elements pointer is taken as nil.
        s += x + " = NULL; if (a.elements != NULL) { " + arr + " tmp; tmp.items = " + items +
             "; tmp.count = a.count; if ((" + x + " = (" + arr + "*)malloc(sizeof(" + arr + "))) != NULL) *" + x +
             " = tmp; else tg_freeArray_" + itemKey(t) + "(&tmp); } }";
      } else {
        s += x + ".items = " + items + "; " + x + ".count = a.elements != NULL ? a.count : 0; }";
      }
      return s;
    }
    if (t.isStruct()) {
      // The callbacks divide the work: tg_create_ makes a zeroed struct, tg_read_ fills it from
      // the child elements and tg_delete_ releases it. They are cast to void* because the function
      // table takes them in that form.
      const std::string call = "(" + t.structName + "*)in.fn->getCmplxObject(in.dz, (void*)&tg_read_" + t.structName +
                               ", (void*)&tg_create_" + t.structName + ", (void*)&tg_delete_" + t.structName + ", " +
                               n + ", " + ns + ")";
      if (t.nillable) return x + " = " + call + ";";
      // As with array holders, the struct moves into x and only its block is freed. A NULL leaves
      // the zeroed x alone, which is how a nil that is not allowed reads as an empty struct.
      return "{ " + t.structName + "* h = " + call + "; if (h != NULL) { " + x + " = *h; free(h); } }";
    }
    // The basic type supplies the end of the reader's name, so a reader called Int would give
    // in.fn->getElementAsInt. A text that may not be nil passes through tg_notNil, which turns
    // NULL into an allocated empty string that can be freed like any other text.
    const std::string call = "in.fn->getElementAs" + std::string(t.basic->reader) + "(in.dz, " + n + ", " + ns + ")";
    if (t.basic->text && !t.nillable) return x + " = tg_notNil(" + call + ");";
    return x + " = " + call + ";";
  }
  // Used in both styles despite its name: RPC calls it with the array's own name, and the document
  // style reader calls it for the repeated "item" children. Struct items need four callbacks,
  // among them tg_size_ for the item size, while basic items are described by their type tag
  // alone.
  std::string rpcArrayCall(const TypeRef& t, const std::string& name, const char* ns) const {
    if (t.isStruct())
      return "in.fn->getCmplxArray(in.dz, (void*)&tg_read_" + t.structName + ", (void*)&tg_create_" + t.structName +
             ", (void*)&tg_delete_" + t.structName + ", (void*)&tg_size_" + t.structName + ", " + cString(name) + ", " +
             ns + ")";
    return "in.fn->getBasicArray(in.dz, " + std::string(t.basic->tag) + ", " + cString(name) + ", " + ns + ")";
  }

  // ---- writing --------------------------------------------------------------
  // A statement writing lvalue v (of fieldType(t)) as the whole element whose
  // name is the C string expression n.
  std::string writeStmt(const TypeRef& t, const std::string& n, const std::string& v) const {
    // The result has to be a single C statement, because arrayFunctions pastes it as the body of a
    // for loop without braces. The if/else pair used for values that may be nil counts as one; two
    // statements in a row would put the second outside the loop.
    if (t.array) {
      if (t.nillable)
        return "if (" + v + " != NULL) tg_writeArray_" + itemKey(t) + "(o, " + n + ", " + v + "); else tg_nil(o, " + n +
               ");";
      return "tg_writeArray_" + itemKey(t) + "(o, " + n + ", &" + v + ");";
    }
    if (t.isStruct()) {
      if (t.nillable)
        return "if (" + v + " != NULL) tg_write_" + t.structName + "(o, " + n + ", " + v + "); else tg_nil(o, " + n +
               ");";
      return "tg_write_" + t.structName + "(o, " + n + ", &" + v + ");";
    }
    // The digit tells tg_text what a NULL means: with 1 it is passed on as nil, with 0 it is
    // replaced by the empty text.
    if (t.basic->text)
      return "tg_text(o, " + n + ", " + v + ", " + (t.nillable ? "1" : "0") + ", " + t.basic->tag + ");";
    return "tg_value(o, " + n + ", &" + v + ", " + t.basic->tag + ");";
  }
  // The braces give each field its own name buffer, so that many fields can be written in one
  // function without clashing declarations. tg_child fills it at run time, because the prefix used
  // in document style is not known when the code is generated.
  std::string childWrite(const Field& f, const std::string& owner) const {
    return "{ char n[TG_NAME]; tg_child(o, " + cString(f.name) + ", n); " + writeStmt(f.type, "n", owner + f.name) +
           " }";
  }

  // ---- the header -----------------------------------------------------------
  // Structs in an order where each comes after those it holds by value.
  std::vector<const Struct*> structOrder() const {
    // A depth-first walk that adds a struct after the ones it contains. If Order is listed first
    // and holds an Item by value, visiting Order visits Item first and the result is Item, Order.
    // C needs this order because a member held by value must have a complete type.
    std::vector<const Struct*> out;
    std::set<std::string> done;
    std::function<void(const Struct&)> visit = [&](const Struct& st) {
      if (done.count(st.name)) return;
      // Marked before its fields are visited and not after, so that structs that hold each other
      // by value cannot make the walk recurse without end.
      done.insert(st.name);
      for (const Field& f : st.fields)
        if (f.type.isStruct() && !f.type.array && !f.type.nillable) visit(*m_S.findStruct(f.type.structName));
      out.push_back(&st);
    };
    for (const Struct& st : m_S.structs) visit(st);
    return out;
  }

  // The sections are ordered by what C must have seen already: struct names, array records,
  // structs, fault details, the common fault record, and then the functions that use them. Moving
  // a section up can leave it with unknown or incomplete types.
  std::string header() const {
    std::ostringstream h;
    // For a service named Shop the guard is TESK_GEN_SHOPSERVICE_H, so the headers of several
    // services can be included together.
    const std::string guard = "TESK_GEN_" + upper(m_S.name) + "SERVICE_H";
    h << "/*\n * File: " << headerName(m_S) << "\n";
    h << " * Generated by tesk-gen from " << m_sSource << ": edit that file, not this one.\n *\n";
    h << " * The " << m_S.name << " web service in C (" << (m_bRpc ? "rpc/encoded" : "document/literal wrapped")
      << ", namespace " << m_S.ns << ").\n";
    h << " * Write the functions declared at the end of this file; the generated\n";
    h << " * " << sourceName(m_S) << " holds everything else the library exports.\n *\n";
    h << " * Values: the C type of each XML Schema type (int, short, long for xsd:long and\n";
    h << " * xsd:integer, double also for xsd:decimal, int 0 or 1 for xsd:boolean, signed\n";
    h << " * char for xsd:byte); texts as char* (anyURI and QName too); hexBinary and\n";
    h << " * base64Binary as the byte records of TeskTypes.h; dateTime, date and time as a\n";
    h << " * struct tm in UTC; duration as a long number of seconds. A value that may be nil\n";
    h << " * is a pointer, NULL for nil (texts: a NULL char*). Where the description allows\n";
    h << " * no nil, a nil number, boolean or duration is refused with a Client fault and\n";
    h << " * any other nil value reads as its empty value.\n *\n";
    h << " * Memory. Parameters belong to the dispatch and live until the function\n";
    h << " * returns. The function fills *result with memory from malloc (texts, byte\n";
    h << " * buffers, array items, structs that may be nil), which the dispatch frees once\n";
    h << " * the reply is written.\n *\n";
    h << " * Result. 0 for success; -1 for a failure (the client gets a Server fault);\n";
    h << " * for a declared fault, its code below, with fault->faultstring (malloc'ed; the\n";
    // The explanation uses the service's first fault as its example, or the word NAME when no
    // fault is declared.
    h << " * fault's name when NULL) and the fault's detail in fault->"
      << (m_S.faults.empty() ? "NAME" : m_S.faults.front().name)
      << ". A request the\n * readers refuse never reaches the functions: the client gets the Client fault\n";
    h << " * the reader recorded.\n */\n";
    h << "#ifndef " << guard << "\n#define " << guard << "\n\n";
    h << "#include <time.h>\n\n#include \"TeskTypes.h\"\n\n";
    h << "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    // These incomplete types let the array records and the pointer members below name any struct,
    // whatever the order in which the structs are defined.
    for (const Struct& st : m_S.structs) h << "typedef struct " << st.name << " " << st.name << ";\n";
    if (!m_S.structs.empty()) h << "\n";
    // The records come before the structs because a struct can hold one by value. They themselves
    // contain just a pointer to their items, so an item struct may still be incomplete at this
    // point.
    for (const TypeRef& item : arrayItemTypes(m_S)) {
      h << "typedef struct {\n  " << (item.basic ? std::string(item.basic->cType) : "struct " + item.structName)
        << "* items;\n  int count;\n} " << arrayName(item) << ";\n\n";
    }
    for (const Struct* st : structOrder()) {
      h << "struct " << st->name << " {\n";
      for (const Field& f : st->fields) h << "  " << fieldType(f.type) << " " << f.name << ";\n";
      h << "};\n\n";
    }
    if (!m_S.faults.empty()) {
      for (const Fault& f : m_S.faults) {
        h << "/* The detail of the fault " << f.name << ". */\ntypedef struct {\n";
        for (const Field& x : f.fields) h << "  " << fieldType(x.type) << " " << x.name << ";\n";
        // Standard C has no struct without members, so a fault without detail fields gets a
        // placeholder.
        if (f.fields.empty()) h << "  int unused;\n";
        h << "} " << f.name << ";\n\n";
      }
      h << "/* The codes of the declared faults. */\nenum {\n";
      // Codes start at 1 because 0 is success and -1 is failure. Two faults NotFound and Busy of a
      // service Shop become Shop_FAULT_NotFound = 1 and Shop_FAULT_Busy = 2. The numbers follow
      // the order of the service's fault list, so reordering that list changes them, and functions
      // should use the names.
      int i = 1;
      for (const Fault& f : m_S.faults) h << "  " << m_S.name << "_FAULT_" << f.name << " = " << i++ << ",\n";
      h << "};\n\n";
      h << "/* A declared fault, as an operation that declares it answers it. */\ntypedef struct {\n";
      h << "  char* faultstring;\n";
      for (const Fault& f : m_S.faults) h << "  " << f.name << " " << f.name << ";\n";
      h << "} " << faultType() << ";\n\n";
    }
    if (!m_S.structs.empty() || !arrayItemTypes(m_S).empty()) {
      h << "/* Helpers: free releases what a value owns (not the value itself); copy\n";
      h << " * makes a deep copy into dst (0, or -1 when memory ran out; dst can be freed\n";
      h << " * either way). */\n";
      for (const Struct& st : m_S.structs) {
        h << "void " << m_S.name << "_free_" << st.name << "(" << st.name << "* v);\n";
        h << "int " << m_S.name << "_copy_" << st.name << "(" << st.name << "* dst, const " << st.name << "* src);\n";
      }
      for (const TypeRef& item : arrayItemTypes(m_S)) {
        const std::string arr = arrayName(item);
        // Drops the service name and its underscore: Shop_intArray becomes intArray, which gives
        // Shop_free_intArray and not a name with the service in it twice. arrayFunctions cuts the
        // name the same way when it defines these helpers, so declaration and definition have to
        // stay in step.
        const std::string tail = arr.substr(m_S.name.size() + 1);
        h << "void " << m_S.name << "_free_" << tail << "(" << arr << "* a);\n";
        h << "int " << m_S.name << "_copy_" << tail << "(" << arr << "* dst, const " << arr << "* src);\n";
      }
      h << "\n";
    }
    h << "/* The operations. */\n";
    for (const Operation& op : m_S.operations) {
      if (!op.doc.empty()) h << "/* " << op.doc << " */\n";
      if (!op.faults.empty()) {
        h << "/* Declared faults:";
        for (std::size_t i = 0; i < op.faults.size(); ++i)
          h << (i ? ", " : " ") << m_S.name << "_FAULT_" << op.faults[i];
        h << ". */\n";
      }
      h << prototype(op) << ";\n";
    }
    h << "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return h.str();
  }

  // ---- the dispatch source --------------------------------------------------
  std::string source() const {
    std::ostringstream c;
    c << "/*\n * File: " << sourceName(m_S) << "\n";
    c << " * Generated by tesk-gen from " << m_sSource << ": edit that file, not this one.\n";
    c << " * The dispatch of the " << m_S.name << " service, through the engine's C function\n";
    c << " * tables: reads each operation's parameters, calls its function, writes its\n";
    c << " * result or its declared fault and frees what it read and what it was given.\n */\n";
    c << "#include \"" << headerName(m_S) << "\"\n\n";
    c << "#include <stdbool.h>\n#include <stddef.h>\n#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n";
    c << "#include \"BasicHandler.h\"\n#include \"IMessageData.h\"\n#include \"TeskCBinding.h\"\n"
         "#include \"TeskCRecords.h\"\n#include \"TeskGDefine.h\"\n\n";
    // These constants come ahead of the support text, which compares the two namespaces to decide
    // whether a types prefix has to be declared, and tests kRpc wherever the two styles write
    // different XML.
    c << "static const char kNamespace[] = " << cString(m_S.ns) << ";\n";
    c << "static const char kTypesNamespace[] = " << cString(m_S.typesNs) << ";\n";
    c << "static const int kRpc = " << (m_bRpc ? 1 : 0) << ";\n\n";
    c << "/* Every helper may go unused in a given service. */\n";
    c << "#if defined(__GNUC__)\n#define TG_UNUSED __attribute__((unused))\n#else\n#define TG_UNUSED\n#endif\n\n";
    c << kCSupport;

    const std::vector<TypeRef> arrays = arrayItemTypes(m_S);
    c << "/* ---- declarations ------------------------------------------------------------ */\n\n";
    for (const Struct& st : m_S.structs) {
      c << "static void tg_free_" << st.name << "(" << st.name << "* v);\n";
      c << "static void tg_write_" << st.name << "(tg_Out* o, const char* name, const " << st.name << "* v);\n";
      c << "static int tg_read_" << st.name << "(void* object, void* record);\n";
      c << "static int tg_copy_" << st.name << "(" << st.name << "* dst, const " << st.name << "* src);\n";
    }
    // Struct functions are emitted before array functions but call them for their array fields, so
    // the prototypes have to be out by now.
    for (const TypeRef& item : arrays) {
      // Holders exist in document style alone. In RPC style readStmt fetches the items directly,
      // and nothing would define or call these three functions.
      if (!m_bRpc) {
        c << "static void* tg_createHolder_" << itemKey(item) << "(void* old, bool isArray, int count);\n";
        c << "static void tg_deleteHolder_" << itemKey(item) << "(void* object, bool isArray, int count);\n";
        c << "static int tg_readArray_" << itemKey(item) << "(void* object, void* record);\n";
      }
      c << "static void tg_freeArray_" << itemKey(item) << "(" << arrayName(item) << "* a);\n";
      c << "static int tg_copyArray_" << itemKey(item) << "(" << arrayName(item) << "* dst, const " << arrayName(item)
        << "* src);\n";
      c << "static void tg_writeArray_" << itemKey(item) << "(tg_Out* o, const char* name, const " << arrayName(item)
        << "* a);\n";
    }
    c << "\n/* ---- structs ------------------------------------------------------------------ */\n\n";
    for (const Struct& st : m_S.structs) structFunctions(c, st);
    c << "/* ---- arrays ------------------------------------------------------------------- */\n\n";
    for (const TypeRef& item : arrays) arrayFunctions(c, item);
    for (const Fault& f : m_S.faults) faultFunctions(c, f);
    c << "/* ---- operations --------------------------------------------------------------- */\n\n";
    for (const Operation& op : m_S.operations) operation(c, op);
    dispatch(c);
    // Every helper is static inline: a service that uses only some of them
    // compiles without warnings.
    std::string text = c.str();
    // Working on the finished text spares each emitter from adding the specifiers itself. "static
    // void tg_x(" becomes "static inline TG_UNUSED void tg_x(", for prototypes and definitions
    // alike.
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The tests pick out function heads. The namespace constants contain no tg_, the handler
      // table is left out by its " = ", and a line that is already inline is not changed twice.
      // Position 7 is just behind "static ", so a head that is indented or split before its
      // parenthesis would be missed.
      if (line.compare(0, 7, "static ") == 0 && line.find("tg_") != std::string::npos &&
          line.find('(') != std::string::npos && line.find(" = ") == std::string::npos &&
          line.compare(0, 14, "static inline ") != 0)
        line.insert(7, "inline TG_UNUSED ");
      out += line + "\n";
    }
    return out;
  }

  // Emits everything one struct needs: release and copy with their public wrappers, the callbacks
  // the deserializer uses, and the writers. The private and public versions share one body, so the
  // library and the author's code follow the same ownership rules.
  void structFunctions(std::ostringstream& c, const Struct& st) const {
    const std::string& n = st.name;
    c << "static void tg_free_" << n << "(" << n << "* v) {\n";
    bool any = false;
    for (const Field& f : st.fields) {
      const std::string s = freeStmt(f.type, "v->" + f.name);
      if (!s.empty()) {
        c << "  " << s << "\n";
        any = true;
      }
    }
    // Without an owning field the parameter would be unused, and the C compiler would warn about
    // it.
    if (!any) c << "  (void)v;\n";
    c << "}\n\n";
    c << "static int tg_copy_" << n << "(" << n << "* dst, const " << n << "* src) {\n  int rc = 0;\n";
    // The old contents of dst are overwritten and not released, so dst must not own anything when
    // it is passed in. Zeroing it also makes it fit to be freed after a failure.
    c << "  memset(dst, 0, sizeof(*dst));\n";
    for (const Field& f : st.fields) c << "  " << copyStmt(f.type, "dst->" + f.name, "src->" + f.name) << "\n";
    c << "  return rc;\n}\n\n";
    c << "void " << m_S.name << "_free_" << n << "(" << n << "* v) { tg_free_" << n << "(v); }\n\n";
    c << "int " << m_S.name << "_copy_" << n << "(" << n << "* dst, const " << n << "* src) { return tg_copy_" << n
      << "(dst, src); }\n\n";
    c << "static void tg_freeItem_" << n << "(void* item) { tg_free_" << n << "((" << n << "*)item); }\n\n";
    // A single object starts zeroed, which tg_read_ depends on because it frees the old contents
    // before reading. For an array, old is the array being outgrown: tg_arrayCreate takes over its
    // items and releases the old block, so the caller must not use old again.
    c << "static void* tg_create_" << n << "(void* old, bool isArray, int count) {\n";
    c << "  if (!isArray) return calloc(1, sizeof(" << n << "));\n";
    c << "  return tg_arrayCreate(old, count, sizeof(" << n << "), tg_freeItem_" << n << ");\n}\n\n";
    // The count is ignored on purpose. tg_arrayRelease goes by the capacity stored in front of the
    // items, so it reaches every slot, and slots that were never filled are zero and release
    // nothing.
    c << "static void tg_delete_" << n << "(void* object, bool isArray, int count) {\n";
    c << "  (void)count;\n  if (object == NULL) return;\n";
    c << "  if (isArray) {\n    tg_arrayRelease(object, sizeof(" << n << "), tg_freeItem_" << n
      << ");\n    return;\n  }\n";
    c << "  tg_free_" << n << "((" << n << "*)object);\n  free(object);\n}\n\n";
    c << "static int tg_size_" << n << "(void) { return (int)sizeof(" << n << "); }\n\n";
    c << "static int tg_read_" << n << "(void* object, void* record) {\n";
    c << "  " << n << "* v = (" << n << "*)object;\n  tg_In in = tg_in(record);\n";
    // An object may be read into again, so what it owned is released first. The memset then clears
    // the freed pointers and gives a defined value to fields that readStmt leaves alone. This
    // works only if the object was zeroed or valid on entry.
    c << "  tg_free_" << n << "(v);\n  memset(v, 0, sizeof(*v));\n";
    for (const Field& f : st.fields) c << "  " << readStmt(f.type, "v->" + f.name, f.name, "kTypesNamespace") << "\n";
    // The status is looked at once, after all the fields, and not after each one. On failure the
    // fields read so far stay in the object, for the delete callback to release.
    c << "  return in.fn->getStatus(in.dz) == 0 ? 0 : -1;\n}\n\n";
    // The fields are written by a function apart from the surrounding tags, because a document
    // style result needs the fields alone: there the serializer writes the outer element, and
    // tg_writeResult_ calls tg_fields_ directly.
    c << "static void tg_fields_" << n << "(tg_Out* o, const " << n << "* v) {\n";
    for (const Field& f : st.fields) c << "  " << childWrite(f, "v->") << "\n";
    c << "}\n\n";
    c << "static void tg_write_" << n << "(tg_Out* o, const char* name, const " << n << "* v) {\n";
    c << "  tg_open(o, name, " << cString(n) << ");\n  tg_fields_" << n << "(o, v);\n  tg_close(o, name);\n}\n\n";
  }

  void arrayFunctions(std::ostringstream& c, const TypeRef& item) const {
    const std::string k = itemKey(item);
    const std::string arr = arrayName(item);
    c << "static void tg_freeArray_" << k << "(" << arr << "* a) {\n";
    const std::string each = freeStmt(item, "a->items[i]");
    // Items that own nothing need no loop, and then i is not declared either. The NULL test covers
    // a record that has a count but no items.
    if (!each.empty()) c << "  int i;\n  for (i = 0; a->items != NULL && i < a->count; ++i) " << each << "\n";
    // Resetting the record makes a second release harmless, and lets the record be filled again.
    c << "  free(a->items);\n  a->items = NULL;\n  a->count = 0;\n}\n\n";
    c << "static int tg_copyArray_" << k << "(" << arr << "* dst, const " << arr << "* src) {\n";
    c << "  int rc = 0;\n  int i;\n  dst->count = 0;\n  dst->items = NULL;\n";
    // An empty or missing array is a success and gives an empty copy. The check also keeps a
    // negative count from being converted to a huge size_t in the allocation below.
    c << "  if (src->count < 1 || src->items == NULL) return 0;\n";
    c << "  dst->items = (" << (item.basic ? std::string(item.basic->cType) : item.structName)
      << "*)calloc((size_t)src->count, sizeof(*dst->items));\n";
    // The count is set before the items are copied, which is possible because calloc zeroed them.
    // If a copy fails midway, tg_freeArray_ can go over the whole array, and the items not yet
    // filled have nothing to release.
    c << "  if (dst->items == NULL) return -1;\n  dst->count = src->count;\n";
    c << "  for (i = 0; i < src->count; ++i) { " << copyStmt(item, "dst->items[i]", "src->items[i]") << " }\n";
    c << "  return rc;\n}\n\n";
    c << "void " << m_S.name << "_free_" << arr.substr(m_S.name.size() + 1) << "(" << arr << "* a) { tg_freeArray_" << k
      << "(a); }\n\n";
    c << "int " << m_S.name << "_copy_" << arr.substr(m_S.name.size() + 1) << "(" << arr << "* dst, const " << arr
      << "* src) { return tg_copyArray_" << k << "(dst, src); }\n\n";
    c << "static void tg_items_" << k << "(tg_Out* o, const " << arr << "* a) {\n";
    // The name is the same for all the items, so it is built once before the loop.
    c << "  char n[TG_NAME];\n  int i;\n  tg_child(o, \"item\", n);\n";
    c << "  for (i = 0; i < a->count; ++i) " << writeStmt(item, "n", "a->items[i]") << "\n}\n\n";
    // A basic type carries its xsd prefix here, while a struct gets the types prefix at run time,
    // which the last argument of tg_arrayOpen asks for. Three ints give an arrayType of
    // xsd:int[3]; three Items under a prefix ns1 give ns1:Item[3].
    const std::string itemType = item.basic ? std::string("xsd:") + item.basic->xsd : item.structName;
    c << "static void tg_writeArray_" << k << "(tg_Out* o, const char* name, const " << arr << "* a) {\n";
    c << "  tg_arrayOpen(o, name, a->count, " << cString(itemType) << ", " << (item.basic ? 0 : 1) << ");\n";
    c << "  tg_items_" << k << "(o, a);\n  tg_close(o, name);\n}\n\n";
    if (!m_bRpc) {
      // Document style: an array is an element holding its items, read as
      // one object whose fields are the items.
      TypeRef arrType = item;
      arrType.array = true;
      c << "static void* tg_createHolder_" << k << "(void* old, bool isArray, int count) {\n";
      // A holder stands for one whole array element, so a request for an array of holders is
      // answered with NULL. The zeroed record is already a valid empty array.
      c << "  (void)old;\n  (void)count;\n  return isArray ? NULL : calloc(1, sizeof(" << arr << "));\n}\n\n";
      c << "static void tg_deleteHolder_" << k << "(void* object, bool isArray, int count) {\n";
      c << "  (void)isArray;\n  (void)count;\n  if (object == NULL) return;\n";
      c << "  tg_freeArray_" << k << "((" << arr << "*)object);\n  free(object);\n}\n\n";
      c << "static int tg_readArray_" << k << "(void* object, void* record) {\n";
      c << "  " << arr << "* v = (" << arr << "*)object;\n  tg_In in = tg_in(record);\n";
      c << "  { Tesk_Array a = " << rpcArrayCall(arrType, "item", "kTypesNamespace") << "; ";
      if (item.isStruct())
        c << "v->items = (" << item.structName << "*)tg_plainItems(a.elements, a.count, sizeof(" << item.structName
          << ")); ";
      else
        c << "v->items = (" << itemCType(item) << "*)a.elements; ";
      c << "v->count = a.elements != NULL ? a.count : 0; }\n";
      c << "  return in.fn->getStatus(in.dz) == 0 ? 0 : -1;\n}\n\n";
    }
  }

  // Emits the callbacks for a fault's detail. operation() hands them to addFaultDetail together
  // with a heap copy of the detail, so the writing and the release happen under the serializer's
  // control and not in the operation itself.
  void faultFunctions(std::ostringstream& c, const Fault& f) const {
    const std::string& n = f.name;
    c << "static void tg_freeFault_" << n << "(" << n << "* v) {\n";
    for (const Field& x : f.fields) {
      const std::string s = freeStmt(x.type, "v->" + x.name);
      if (!s.empty()) c << "  " << s << "\n";
    }
    c << "  (void)v;\n}\n\n";
    c << "static void tg_deleteFault_" << n << "(void* object, bool isArray, int count) {\n";
    c << "  (void)isArray;\n  (void)count;\n  if (object == NULL) return;\n";
    c << "  tg_freeFault_" << n << "((" << n << "*)object);\n  free(object);\n}\n\n";
    c << "static int tg_writeFault_" << n << "(void* object, void* record, bool isItem) {\n";
    c << "  const " << n << "* v = (const " << n << "*)object;\n  tg_Out out;\n  tg_Out* o = &out;\n  (void)isItem;\n";
    // The declaration is forced with 1, even when the types namespace equals the service's. A
    // fault takes the place of the method element that would otherwise have declared the prefix.
    c << "  tg_outInit(o, record);\n  tg_bindTypes(o, 1);\n  o->bound = 0; /* the fault keeps the prefix it named the "
         "detail with */\n";
    // The two styles share the end of the start tag but not its beginning: in RPC style this
    // callback writes the element name and the closing tag, in document style it only completes
    // what is open. Both conditions on kRpc have to agree, or the tags will not balance.
    c << "  if (kRpc) {\n    tg_w(o, \"<\");\n    tg_w(o, o->pt);\n    tg_w(o, \":" << n << "\");\n  }\n";
    c << "  tg_takeDecl(o);\n  tg_w(o, \">\"); /* in document style the serializer wrote the start */\n";
    // Each field becomes a child element, unqualified in RPC style and with the types prefix in
    // document style, just like the fields of a struct.
    for (const Field& x : f.fields) c << "  " << childWrite(x, "v->") << "\n";
    c << "  (void)v;\n";
    c << "  if (kRpc) {\n    tg_w(o, \"</\");\n    tg_w(o, o->pt);\n    tg_w(o, \":" << n << ">\");\n  }\n";
    c << "  return 0;\n}\n\n";
  }

  // Emits the callbacks for the result, if they are needed, and then tg_op_, which runs in a fixed
  // order: zero the locals, read, call, free the parameters, answer a fault or a result, and clean
  // up at done. Ownership moves along that path, and each handover zeroes the local so that the
  // final cleanup releases nothing twice.
  void operation(std::ostringstream& c, const Operation& op) const {
    const bool hasResult = op.hasResult;
    const TypeRef& t = op.result.type;
    const std::string holder = "tg_Result_" + op.name;
    // Document style, a basic result: handed to the serializer as it is.
    const bool basicDoc = hasResult && !m_bRpc && !t.array && t.basic;
    // Other results are written by a callback, which gets a single void pointer. The holder is
    // that object: it wraps values of any kind, even a plain number in RPC style, in one heap
    // block that the delete callback can free.
    if (hasResult && !basicDoc) {
      c << "typedef struct {\n  " << fieldType(t) << " value;\n} " << holder << ";\n\n";
      c << "static void tg_deleteResult_" << op.name << "(void* object, bool isArray, int count) {\n";
      c << "  " << holder << "* h = (" << holder
        << "*)object;\n  (void)isArray;\n  (void)count;\n  if (h == NULL) return;\n";
      const std::string s = freeStmt(t, "h->value");
      if (!s.empty()) c << "  " << s << "\n";
      c << "  free(h);\n}\n\n";
      c << "static int tg_writeResult_" << op.name << "(void* object, void* record, bool isItem) {\n";
      c << "  " << holder << "* h = (" << holder << "*)object;\n  tg_Out out;\n  tg_Out* o = &out;\n  (void)isItem;\n";
      c << "  tg_outInit(o, record);\n";
      if (m_bRpc) {
        // Only structs and arrays of structs mention a type of the types namespace in their
        // xsi:type or arrayType, so other RPC results need no prefix for it.
        if (t.isStruct()) c << "  tg_bindTypes(o, 0);\n";
        c << "  " << writeStmt(t, cString(op.result.name), "h->value") << "\n";
      } else {
        // Document style: the serializer writes "<name" and "</name>".
        c << "  tg_bindTypes(o, 0);\n";
        std::string v = "h->value";
        // The start tag is still open at this point, so nil becomes an attribute and the callback
        // ends early, with the serializer writing the end tag. The early return has to call
        // tg_outDone itself, or the prefix would stay bound.
        if (t.nillable) {
          c << "  if (h->value == NULL) {\n    tg_takeDecl(o);\n    tg_w(o, \" xsi:nil=\\\"true\\\">\");\n"
               "    tg_outDone(o);\n    return 0;\n  }\n";
          // A result that may be nil is a pointer, so it is dereferenced. The parentheses keep the
          // & added below applied to the whole value.
          v = "(*h->value)";
        }
        c << "  tg_takeDecl(o);\n  tg_w(o, \">\");\n";
        // Only the children are written. Calling tg_writeArray_ or tg_write_ here would put a
        // second element of its own inside the result.
        if (t.array)
          c << "  tg_items_" << itemKey(t) << "(o, &" << v << ");\n";
        else
          c << "  tg_fields_" << t.structName << "(o, &" << v << ");\n";
      }
      c << "  tg_outDone(o);\n  return 0;\n}\n\n";
    }

    c << "static int tg_op_" << op.name << "(tg_In in, const IWrapperSoapSerializerFunctions* sfn, void* sz) {\n";
    // The p_ prefix keeps the description's parameter names apart from the locals of the generated
    // function, such as in, sz, rc or result.
    for (std::size_t i = 0; i < op.params.size(); ++i)
      c << "  " << fieldType(op.params[i].type) << " p_" << op.params[i].name << ";\n";
    if (hasResult) c << "  " << fieldType(t) << " result;\n";
    if (!op.faults.empty()) c << "  " << faultType() << " fault;\n";
    c << "  int rc;\n";
    // Everything is zeroed before the first read. A reader that finds nothing may leave its
    // variable alone, and the release statements run even when the request was refused.
    for (const Field& p : op.params) c << "  memset(&p_" << p.name << ", 0, sizeof(p_" << p.name << "));\n";
    if (hasResult) c << "  memset(&result, 0, sizeof(result));\n";
    if (!op.faults.empty()) c << "  memset(&fault, 0, sizeof(fault));\n";
    c << "  /* A body that names another operation leaves the status at -1. */\n";
    c << "  in.fn->checkMessageBody(in.dz, " << cString(op.name) << ", kNamespace);\n";
    // Parameters are looked up in the service's namespace, while the fields inside a struct are
    // looked up in kTypesNamespace.
    for (const Field& p : op.params) c << "  " << readStmt(p.type, "p_" + p.name, p.name, "kNamespace") << "\n";
    c << "  /* A refused value: the engine answers the Client fault the reader recorded. */\n";
    // The function runs only when the body check and all the reads left the status at 0, so the
    // author never sees half-read parameters. A refusal gives -1 and goes on through the same
    // release of the parameters.
    c << "  rc = in.fn->getStatus(in.dz) != 0 ? -1 : " << function(op) << "(";
    std::vector<std::string> args;
    for (const Field& p : op.params) {
      const TypeRef& pt = p.type;
      // These forms follow paramDecl. A value that may be nil is already a pointer and is passed
      // as it is; a value held by the dispatch is passed by address, so it can never be NULL for
      // the function.
      if (pt.array || pt.isStruct()) {
        args.push_back(pt.nillable ? "p_" + p.name : "&p_" + p.name);
      } else if (pt.basic->text) {
        // tg_notNil still gives NULL when its own allocation fails. The fallback to "" keeps the
        // promise that a text that may not be nil is never NULL.
        args.push_back(pt.nillable ? "p_" + p.name : "(p_" + p.name + " != NULL ? p_" + p.name + " : \"\")");
      } else if (isTm(pt)) {
        args.push_back("&p_" + p.name);
      } else {
        args.push_back("p_" + p.name);
      }
    }
    if (hasResult) args.push_back("&result");
    if (!op.faults.empty()) args.push_back("&fault");
    for (std::size_t i = 0; i < args.size(); ++i) c << (i ? ", " : "") << args[i];
    c << ");\n";
    // The parameters are released as soon as the function returns, before the result is written. A
    // result must therefore not point into them: to give back a parameter's text, the function has
    // to make its own copy.
    for (const Field& p : op.params) {
      const std::string s = freeStmt(p.type, "p_" + p.name);
      if (!s.empty()) c << "  " << s << "\n";
    }
    // A declared fault: the reply carries it in place of a method.
    for (const std::string& fname : op.faults) {
      c << "  if (rc == " << m_S.name << "_FAULT_" << fname << ") {\n";
      c << "    " << fname << "* detail = (" << fname << "*)malloc(sizeof(" << fname << "));\n";
      c << "    char element[TG_NAME];\n";
      c << "    sfn->createSoapFault(sz, fault.faultstring != NULL ? fault.faultstring : " << cString(fname)
        << ", kNamespace);\n";
      c << "    snprintf(element, sizeof(element), \"%s:" << fname
        << "\", sfn->getNamespacePrefix(sz, kTypesNamespace));\n";
      // The detail moves to the heap copy, and the local is zeroed so that the release at done
      // does not free the same texts again. When malloc fails the detail stays in fault, and is
      // released there.
      c << "    if (detail != NULL) {\n      *detail = fault." << fname << ";\n      memset(&fault." << fname
        << ", 0, sizeof(fault." << fname << "));\n";
      c << "      sfn->addFaultDetail(sz, detail, (void*)&tg_writeFault_" << fname << ", (void*)&tg_deleteFault_"
        << fname << ", element, NULL);\n    }\n";
      // A declared fault is a complete reply, so the operation reports success to its caller. Only
      // a detail that could not be allocated counts as a failure.
      c << "    rc = detail != NULL ? 0 : -1;\n";
      c << "    goto done;\n  }\n";
    }
    // The author's function may return any nonzero value for a failure, and all of them are
    // reduced to -1. Jumping to done still releases a result that was partly filled in.
    c << "  if (rc != 0) {\n    rc = -1;\n    goto done;\n  }\n";
    // The response element is created only after the call has succeeded, and before any result is
    // added to it. An operation Price answers with PriceResponse.
    c << "  if (sfn->createSoapMethod(sz, " << cString(op.name + "Response")
      << ", kNamespace) != 0) {\n    rc = -1;\n    goto done;\n  }\n";
    if (hasResult) {
      if (basicDoc) {
        // Document style, a basic result: the serializer formats it and frees
        // what it is given.
        const std::string tag = t.basic->text ? "XSDT_STRING" : t.basic->tag;  // no xsi:type in this style
        c << "  {\n    char name[TG_NAME];\n";
        c << "    snprintf(name, sizeof(name), \"%s:%s\", sfn->getNamespacePrefix(sz, kNamespace), "
          << cString(op.result.name) << ");\n";
        // A NULL from the function means nil only if the description allows it; otherwise an empty
        // text is sent in its place.
        if (t.basic->text && !t.nillable) c << "    if (result == NULL) result = tg_strdup(\"\");\n";
        if (t.basic->binary) c << "    if (result.bytes == NULL) result.size = 0;\n";
        c << "    rc = sfn->addOutputParam(sz, name, &result, " << tag << ");\n";
        // The local is cleared whatever addOutputParam returned, so the release at done cannot
        // free what was handed over. Numbers own nothing and need no clearing.
        if (t.basic->text || t.basic->binary) c << "    memset(&result, 0, sizeof(result)); /* the engine's now */\n";
        c << "  }\n";
      } else {
        c << "  {\n    " << holder << "* h = (" << holder << "*)malloc(sizeof(" << holder << "));\n";
        c << "    char name[TG_NAME];\n";
        if (m_bRpc)
          c << "    snprintf(name, sizeof(name), \"%s\", " << cString(op.result.name) << ");\n";
        else
          c << "    snprintf(name, sizeof(name), \"%s:%s\", sfn->getNamespacePrefix(sz, kNamespace), "
            << cString(op.result.name) << ");\n";
        // Until the value is moved, result still owns its memory, so a failed allocation can
        // simply jump to done and have it released there.
        c << "    if (h == NULL) {\n      rc = -1;\n      goto done;\n    }\n";
        // The value moves into the holder, and from then on tg_deleteResult_ is responsible for
        // it. Without the memset, both that callback and the cleanup at done would free it.
        c << "    h->value = result;\n    memset(&result, 0, sizeof(result));\n";
        c << "    rc = sfn->addOutputCmplxParam(sz, h, (void*)&tg_writeResult_" << op.name
          << ", (void*)&tg_deleteResult_" << op.name << ", name, NULL);\n";
        c << "  }\n";
      }
    }
    // The common way out for success, fault and failure. Whatever was handed over is zero by now
    // and releases nothing, so these statements only act on memory that is still owned here.
    c << "done:\n";
    if (hasResult) {
      const std::string s = freeStmt(t, "result");
      if (!s.empty()) c << "  " << s << "\n";
    }
    if (!op.faults.empty()) {
      c << "  free(fault.faultstring);\n";
      for (const std::string& fname : op.faults) c << "  tg_freeFault_" << fname << "(&fault." << fname << ");\n";
    }
    c << "  return rc;\n}\n\n";
  }

  // Emits the library's entry points: tg_invoke, which picks the operation by name, the remaining
  // functions of the handler table, and the two exports that create and destroy an instance.
  void dispatch(std::ostringstream& c) const {
    const std::string n = lower(m_S.name);
    c << "/* ---- the service ----------------------------------------------------------------- */\n\n";
    c << "static int tg_invoke(void* state, IMessageData_C* msg) {\n";
    c << "  const IMessageDataFunctions* mfn;\n  IWrapperSoapSerializer_C sz = {NULL, NULL};\n";
    c << "  IWrapperSoapDeSerializer_C dz = {NULL, NULL};\n  const char* operation;\n  (void)state;\n";
    c << "  if (msg == NULL || msg->functions == NULL) return -1;\n";
    c << "  mfn = (const IMessageDataFunctions*)msg->functions;\n";
    // Both records start as NULL, so a getter that fills nothing in is noticed by the test below,
    // before any function table is used.
    c << "  mfn->getSoapSerializer(msg->object, &sz);\n  mfn->getSoapDeSerializer(msg->object, &dz);\n";
    c << "  operation = mfn->getOperationName(msg->object);\n";
    c << "  if (sz.functions == NULL || dz.functions == NULL || operation == NULL) return -1;\n";
    // One comparison per operation, in the order of the description and sensitive to case. A name
    // that matches none of them falls through to the final -1.
    for (const Operation& op : m_S.operations)
      c << "  if (strcmp(operation, " << cString(op.name) << ") == 0)\n    return tg_op_" << op.name
        << "(tg_in(&dz), (const IWrapperSoapSerializerFunctions*)sz.functions, sz.object);\n";
    c << "  return -1;\n}\n\n";
    c << "static void tg_onFault(void* state, IMessageData_C* msg) {\n  (void)state;\n  (void)msg;\n}\n";
    c << "static int tg_init(void* state) {\n  (void)state;\n  return 0;\n}\n";
    c << "static void tg_fini(void* state) { (void)state; }\n";
    c << "static int tg_getType(void* state) {\n  (void)state;\n  return 0;\n}\n";
    c << "static TESK_BINDING_STYLE tg_getBindingStyle(void* state) {\n  (void)state;\n  return "
      << (m_bRpc ? "STYLE_RPC" : "STYLE_DOCUMENT") << ";\n}\n\n";
    // The table is filled by position, so this order has to match the members of
    // BasicHandlerFunctions.
    c << "static BasicHandlerFunctions tg_functions = {tg_invoke, tg_onFault, tg_init, tg_fini, tg_getType,\n"
         "                                             tg_getBindingStyle};\n\n";
    c << "/* The service keeps no state; each instance is a small block of its own. */\n";
    c << "TESK_API int GetClassInstance(BasicHandler** out) {\n  BasicHandler* record;\n";
    // The caller's pointer is cleared before anything is allocated, so each later failure leaves
    // it NULL.
    c << "  if (out == NULL) return -1;\n  *out = NULL;\n  record = (BasicHandler*)malloc(sizeof(BasicHandler));\n";
    // One zeroed byte is enough to give every instance a pointer of its own that is not NULL.
    // DestroyInstance frees that byte and then the record, the reverse of how they were made.
    c << "  if (record == NULL) return -1;\n  record->instance = calloc(1, 1);\n";
    c << "  if (record->instance == NULL) {\n    free(record);\n    return -1;\n  }\n";
    c << "  record->cTable = &tg_functions;\n  *out = record;\n  return 0;\n}\n\n";
    c << "TESK_API int DestroyInstance(BasicHandler* record) {\n  if (record == NULL) return -1;\n";
    c << "  free(record->instance);\n  free(record);\n  return 0;\n}\n";
    (void)n;
  }

 private:
  // A reference and not a copy, so the service has to outlive the writer. The two functions below
  // keep to this by using a temporary writer within a single expression.
  const Service& m_S;
  std::string m_sSource;
  bool m_bRpc;
};

}  // namespace

std::string writeCHeader(const Service& s, const std::string& source) { return CWriter(s, source).header(); }
std::string writeCSource(const Service& s, const std::string& source) { return CWriter(s, source).source(); }

}  // namespace teskgen
