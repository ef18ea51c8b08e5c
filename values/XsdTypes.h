// File: XsdTypes.h
// What the engine knows about each XML Schema basic type, from the table in
// include/TeskXsdTypes.def:
// a constexpr table indexed by XSDTYPETag (name, size of the C type, how the
// value is written and read, flags) and visit(), the one switch over the
// types, which hands a callable a null pointer of the type's C type.
//
// Tags that are no basic type (XSDT_UNKNOWN, XSDT_ARRAY, XSDT_USERTYPE,
// XSDT_ANYTYPE, unassigned values) have the empty entry: no name, size 0,
// format and read kNone, no flags.
#ifndef TESK_VALUES_XSDTYPES_H
#define TESK_VALUES_XSDTYPES_H

#include <time.h>

#include <cstddef>
#include <utility>

#include "TeskTypes.h"

namespace XsdTypes {

// How a value is written (format) or read (read).
enum Kind : unsigned char {
  kNone = 0,  // no text form / not read
  kSigned,    // decimal integer of a signed C type
  kUnsigned,  // decimal integer of an unsigned C type
  kFloat,
  kDouble,
  kDecimal,   // a double written and read without exponent
  kBoolean,   // an int: "true" / "false" written, also "1" / "0" read
  kText,      // a C text, escaped when written
  kHex,       // hexBinary record; hex digits
  kBase64,    // base64Binary record; Base64
  kDuration,  // long seconds; the duration form
  kTime       // struct tm, UTC; dateTime, date or time by tag
};

enum Flag : unsigned {
  kOutput = 1u,   // addOutputParam takes a value of the type
  kArrayIn = 2u,  // the deserializer reads arrays of the type
};

struct Info {
  const char* name;        // schema local name; null for none
  std::size_t nameLength;  // its length
  std::size_t size;        // sizeof the C type; 0 for no basic type
  Kind format;
  Kind read;
  unsigned flags;
};

// One past the largest tag.
constexpr int kTagLimit = XSDT_ANYTYPE + 1;

struct Table {
  static constexpr std::size_t length(const char* pc) {
    std::size_t n = 0;
    while (pc != nullptr && pc[n] != '\0') ++n;
    return n;
  }
  Info entry[kTagLimit];
  // The tag of the line before, for the check of the table's order.
  int iLast = 0;
  constexpr Table() : entry{} {
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags) add(tag, name, sizeof(ctype), format, read, flags);
#include "TeskXsdTypes.def"
  }
  constexpr void add(XSDTYPETag tag, const char* name, std::size_t size, Kind format, Kind read, unsigned flags) {
    // Each tag once, in the order of the enumeration: a line out of place
    // or twice stops the build here.
    if (static_cast<int>(tag) <= iLast || static_cast<int>(tag) >= kTagLimit)
      throw "TeskXsdTypes.def: tag out of order";
    iLast = tag;
    entry[tag] = Info{*name != '\0' ? name : nullptr, length(name), size, format, read, flags};
  }
};

inline constexpr Table kTable{};

constexpr const Info& info(XSDTYPETag type) {
  const unsigned i = static_cast<unsigned>(type);
  return i < static_cast<unsigned>(kTagLimit) ? kTable.entry[i] : kTable.entry[0];
}

// A basic type: one with a C type of its own.
constexpr bool isBasic(XSDTYPETag type) { return info(type).size != 0; }
// A basic type that has a text form.
constexpr bool hasTextForm(XSDTYPETag type) { return info(type).format != kNone; }
// A type whose value is a C text (char*).
constexpr bool isText(XSDTYPETag type) { return info(type).format == kText; }
// A type whose received array items are kept as texts (char*).
constexpr bool readsAsText(XSDTYPETag type) {
  const Kind k = info(type).read;
  return k == kText || k == kHex || k == kBase64;
}
constexpr bool hasFlag(XSDTYPETag type, Flag flag) { return (info(type).flags & flag) != 0; }
// The schema name written after "xsd:"; " " for a type without one.
constexpr const char* nameOf(XSDTYPETag type) {
  const char* pc = info(type).name;
  return pc != nullptr ? pc : " ";
}

// Calls f(static_cast<C*>(nullptr)) with the C type C of the basic type, or
// f(static_cast<void*>(nullptr)) for any other tag; returns what f returns.
template <class F>
[[gnu::always_inline]] inline decltype(auto) visit(XSDTYPETag type, F&& f) {
  switch (type) {
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags) \
  case tag:                                                          \
    return std::forward<F>(f)(static_cast<ctype*>(nullptr));
#include "TeskXsdTypes.def"
    default:
      return std::forward<F>(f)(static_cast<void*>(nullptr));
  }
}

}  // namespace XsdTypes

#endif
