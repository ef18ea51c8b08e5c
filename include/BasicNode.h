// File: BasicNode.h
// A node of a header block's tree: an element (NODE_ELEMENT) with a name,
// namespace and children, or a text (NODE_CHARACTER). Handlers build and read
// these trees through IHeaderBlock. Nothing here escapes characters: texts and
// attribute values are written exactly as given, so give them already escaped.
#ifndef TESK_BASICNODE_H
#define TESK_BASICNODE_H

#include <list>
#include <string>

#include "TeskGDefine.h"

typedef enum { NODE_ELEMENT = 1, NODE_CHARACTER = 2 } NODE_TYPE;

class SoapSerializer;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API BasicNode {
 public:
  // Children of an element (a text node has none: 0 and null).
  virtual int getNoOfChildren() = 0;
  virtual BasicNode* getFirstChild() = 0;
  virtual BasicNode* getLastChild() = 0;
  // Counted from 1; a position above the number of children gives null, a
  // position of 0 or below the first child.
  virtual BasicNode* getChild(int position) = 0;
  // Appends child, which the element then owns; 0 (-1 for a text node).
  virtual int addChild(BasicNode* child) = 0;
  virtual NODE_TYPE getNodeType() = 0;
  // The text of a text node (null for elements); owned by the node.
  virtual const char* getValue() = 0;
  // Store a copy; 0, or -1 where the node kind has no such part.
  virtual int setValue(const char* value) = 0;
  virtual int setURI(const char* uri) = 0;
  virtual int setLocalName(const char* localName) = 0;
  virtual int setPrefix(const char* prefix) = 0;
  // Writes the node, declaring the namespace of an element that has both a
  // prefix and a URI. -1 for an element without a name or a text node without
  // text.
  virtual int serialize(SoapSerializer& serializer) = 0;
  // Writes an element, generating a prefix for a namespace URI that has none;
  // every URI whose prefix was generated is appended to namespaces so that the
  // writer of the enclosing block can forget it afterwards.
  virtual int serialize(SoapSerializer& serializer, std::list<std::string>& namespaces) = 0;
  // A deep copy, owned by the caller.
  virtual BasicNode* clone() = 0;
  virtual ~BasicNode();

  // Reading a tree, for handlers that look into a request's header blocks.
  // An element's local name and namespace URI ("" when it has none); null for
  // a text node. Owned by the node.
  virtual const char* getLocalName() const = 0;
  virtual const char* getURI() const = 0;
  // The value of an element's attribute with that local name and namespace
  // URI ("" or null: an unqualified attribute), as the request had it with
  // '&', '<' and '"' written as entities (like texts); null when the element
  // has no such attribute, and for a text node.
  virtual const char* getAttributeValue(const char* localName, const char* uri) const = 0;

 protected:
  explicit BasicNode(NODE_TYPE type);
  BasicNode(const BasicNode& other);
  BasicNode& operator=(const BasicNode&) = delete;

  NODE_TYPE m_iNodeType;
  char* m_pcValue;  // owned copy (malloc) of a text node's text; null for elements
};

#endif
