/*
 * File: AnyElement.h
 * The event record of the XML pull parser.
 */
#ifndef TESK_ANYELEMENT_H
#define TESK_ANYELEMENT_H

typedef enum { ANY_START_ELEMENT = 0, ANY_CHARACTERS = 1, ANY_END_ELEMENT = 2, ANY_NAMESPACE_DECL = 3 } AnyElementType;

/* Room for 100 (local name, URI, value) triples and their terminator. */
#define TESK_MAX_ATTRIBUTES 100
#define TESK_ATTRIBUTE_ENTRIES 300

typedef struct {
  int nodeType; /* AnyElementType */
  /* Start and end: the local name. Characters: the text. Namespace declaration:
   * the declared prefix ("" or NULL for the default namespace). */
  const char* localName;
  /* Start and end: the element's URI ("" or NULL for none). Namespace
   * declaration: the declared URI. */
  const char* namespaceUri;
  /* Start elements: (local name, URI, value) triples, the URI "" for an
   * unqualified attribute, never NULL; ended by a NULL local name, except that
   * a table holding all TESK_MAX_ATTRIBUTES triples has no room for the
   * terminator: stop at TESK_ATTRIBUTE_ENTRIES as well. Namespace
   * declarations are not listed. The values are writable: a prefixed value may be
   * split at its colon in place and restored. */
  char* attributes[TESK_ATTRIBUTE_ENTRIES];
} AnyElement;

#endif
