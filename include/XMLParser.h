/*
 * File: XMLParser.h
 * The pull parser that reads every XML document of the engine. It lives in a
 * library of its own that exports
 *   int CreateInstance(XMLParser** out)   stores a new parser in *out, 0 on success
 *   int DestroyInstance(XMLParser* p)     releases a parser made by CreateInstance
 * with C linkage.
 */
#ifndef TESK_XMLPARSER_H
#define TESK_XMLPARSER_H

#include "AnyElement.h"
#include "TeskIOStream.h"

#ifdef __cplusplus
// The order of these operations is part of the ABI: never insert or reorder.
// Every returned record or text stays valid until the next read on the parser.
class TESK_API XMLParser {
 public:
  virtual ~XMLParser() {}
  // Binds the byte source and starts a new document; 0 on success.
  virtual int setInputStream(TeskIOStream* pInputStream) = 0;
  // The URI bound to the prefix (NULL: the default namespace) in the current
  // scope, or NULL.
  virtual const char* getNamespaceOfPrefix(const char* pcPrefix) = 0;
  // -1 after a parse failure (no events follow); end of input is a NULL event
  // with a status other than -1.
  virtual int getStatus() = 0;
  // bCharData false: start and end elements and non-blank character data.
  // bCharData true (right after a simple element's start): that element's text,
  // else the next event. NULL at the end of the input or after a failure.
  virtual const AnyElement* getNextElement(bool bCharData = false) = 0;
  // Like getNextElement(false) but also reports each namespace declaration as an
  // ANY_NAMESPACE_DECL record just before the start element that makes it.
  virtual const AnyElement* getNextAnyElement() = 0;
  // A prefix bound to the URI in the current scope: "" for the default
  // namespace, NULL for none.
  virtual const char* getPrefixOfNamespace(const char* pcNamespace) = 0;

  // Where the parser stands, for messages about the document: the line and
  // column (both counted from 1) at which the record handed out last begins,
  // or, after a failure, where the input was refused. 0 when the parser does
  // not know.
  virtual int getLineNumber() { return 0; }
  virtual int getColumnNumber() { return 0; }
  // Why the document was refused ("mismatched tag", "document type
  // declarations are not accepted", ...), once getStatus() is -1; "" before
  // a failure or when the parser cannot tell. Never NULL.
  virtual const char* getErrorText() { return ""; }
};

typedef int (*CREATE_XMLPARSER_OBJECT)(XMLParser** ppInstance);
typedef int (*DELETE_XMLPARSER_OBJECT)(XMLParser* pInstance);
#endif

#endif
