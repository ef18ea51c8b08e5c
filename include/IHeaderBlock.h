// File: IHeaderBlock.h
// A SOAP header block as handlers see it: the block's root element with its
// attributes and a tree of child nodes (BasicNode.h). Blocks of the reply come
// from IHandlerSoapSerializer::createHeaderBlock, blocks of the request from
// the deserializer. A block owns its children and attributes. Texts and
// attribute values are written exactly as given: escape them first.
#ifndef TESK_IHEADERBLOCK_H
#define TESK_IHEADERBLOCK_H

#include "Attribute.h"
#include "BasicNode.h"
#include "TeskGDefine.h"
#include "TeskTypes.h"

// The standard header attributes (createStdAttribute).
typedef enum {
  STDATTR_ROLE_NEXT = 1,               // SOAP 1.2 only: env:role=".../role/next"
  STDATTR_ROLE_NONE = 2,               // SOAP 1.2 only: env:role=".../role/none"
  STDATTR_ROLE_ULTIMATE_RECEIVER = 3,  // SOAP 1.2 only: env:role=".../role/ultimateReceiver"
  STDATTR_ACTOR_NEXT = 4,              // SOAP 1.1 only: SOAP-ENV:actor=".../soap/actor/next"
  STDATTR_MUSTUNDERSTAND_TRUE = 5,     // mustUnderstand "1" (SOAP 1.1) or "true" (SOAP 1.2)
  STDATTR_MUSTUNDERSTAND_FALSE = 6     // mustUnderstand "0" (SOAP 1.1) or "false" (SOAP 1.2)
} HEADER_BLOCK_STD_ATTR_TYPE;

// The order of these operations is part of the ABI: never insert or reorder.
class TESK_API IHeaderBlock {
 public:
  // Not owned by the caller: the block keeps its children.
  virtual BasicNode* getFirstChild() = 0;
  virtual int getNoOfChildren() = 0;
  // A new element (localName, prefix, uri) or text node (value), not attached:
  // owned by the caller until added somewhere. Null for another node type.
  virtual BasicNode* createChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                                 const char* value) = 0;
  // The same, appended to the block's children (owned by the block).
  virtual BasicNode* createImmediateChild(NODE_TYPE type, const char* localName, const char* prefix, const char* uri,
                                          const char* value) = 0;
  // The standard attribute for that version, appended to the block's
  // attributes; null when the version has no such attribute.
  virtual Attribute* createStdAttribute(HEADER_BLOCK_STD_ATTR_TYPE type, SOAP_VERSIONTag version) = 0;
  // A new attribute appended to the block's attributes (owned by the block).
  virtual Attribute* createAttribute(const char* localName, const char* prefix, const char* uri, const char* value) = 0;
  virtual Attribute* createAttribute(const char* localName, const char* prefix, const char* value) = 0;
  // An empty element or text node, appended / not attached.
  virtual BasicNode* createImmediateChild(NODE_TYPE type) = 0;
  virtual BasicNode* createChild(NODE_TYPE type) = 0;
  virtual BasicNode* getLastChild() = 0;
  // Counted from 1 (see BasicNode::getChild).
  virtual BasicNode* getChild(int position) = 0;
  // Appends child, which the block then owns; 0.
  virtual int addChild(BasicNode* child) = 0;
  virtual int setLocalName(const char* localName) = 0;
  virtual int setUri(const char* uri) = 0;
  // A deep copy, owned by the caller.
  virtual IHeaderBlock* clone() = 0;
  virtual ~IHeaderBlock() {}
};

#endif
