// File: SoapDeSerializer.h
// Reads one SOAP request from the transport through an XMLParser: the
// envelope and its SOAP version, the header blocks, the body, and the values
// services ask for (typed elements and attributes, arrays, complex objects
// through the service's callbacks, arbitrary XML content).
//
// A forward-only reader. Every operation pulls parser events; at most one
// event, the current node, is held over from one operation to the next. The
// parser hands out one record that it rewrites on every read, so the current
// node and the attribute element are valid only until the next read: every
// read here goes through pull()/pullAny(), which drop the current node.
//
// Failures are reported through the status (getStatus), never thrown, except
// by checkMessageBody and checkForFault. Once the status is -1 every reader
// returns its empty value without reading.
//
// Deserializers are pooled and reused: init() prepares one for a new request.
// One request uses a deserializer at a time, on one thread; it has no locks.
#ifndef TESK_SOAP_SOAPDESERIALIZER_H
#define TESK_SOAP_SOAPDESERIALIZER_H

#include <time.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AnyElement.h"
#include "IHandlerSoapDeSerializer.h"
#include "TeskTypes.h"
#include "XMLParser.h"
#include "values/BasicTypeSerializer.h"
#include "values/LexicalForms.h"
#include "values/SoapEnvVersions.h"

class HeaderBlock;
class SOAPTransport;
class SoapEnvelope;
class SoapHeader;

class SoapDeSerializer : public IHandlerSoapDeSerializer {
 public:
  // The largest number of items an array may have, whether its array type
  // states the count or its items are counted as they arrive. A larger array
  // sets the status to -1 and gives the empty result. Storage for an array
  // grows as its items arrive (at most kInitialArrayItems are set aside before
  // the first item is read), so a count that the request does not back with
  // items costs nothing.
  static constexpr int kMaxArrayItems = 1000000;
  static constexpr int kInitialArrayItems = 64;
  // Size of the fault-detail buffer.
  static constexpr int kFaultDetailSize = 100;

  // Takes a parser from XMLParserFactory (none when the parser library is not
  // loaded: every read then finds no event).
  SoapDeSerializer();
  // Deletes the envelope, the header and the parser.
  ~SoapDeSerializer() override;
  SoapDeSerializer(const SoapDeSerializer&) = delete;
  SoapDeSerializer& operator=(const SoapDeSerializer&) = delete;

  // IWrapperSoapDeSerializer
  int checkMessageBody(const char* pName, const char* pNamespace) override;
  int checkForFault(const char* pName, const char* pNamespace) override;
  Tesk_Array getCmplxArray(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct, const char* pName,
                           const char* pNamespace) override;
  Tesk_Array getBasicArray(XSDTYPETag nType, const char* pName, const char* pNamespace) override;
  void* getCmplxObject(void* pDZFunct, void* pCreFunct, void* pDelFunct, const char* pName,
                       const char* pNamespace) override;
  // getElementAs<reader> and getAttributeAs<reader>, returning the C type, for
  // every type with a reader in TeskXsdTypes.def.
#define TESK_XSD_TYPE(tag, name, ctype, reader, format, read, flags)              \
  ctype getElementAs##reader(const char* pName, const char* pNamespace) override; \
  ctype getAttributeAs##reader(const char* pName, const char* pNamespace) override;
#define TESK_XSD_TYPE_NO_READER(tag, name, ctype, format, read, flags)
#include "TeskXsdTypes.def"
  int getFaultDetail(char** ppcDetail) override;
  int getStatus() override { return m_nStatus; }
  int setInputStream(SOAPTransport* pInputStream) override;
  int init() override;
  PROVIDERTYPE getCurrentProviderType() override { return m_ProviderType; }
  void setCurrentProviderType(PROVIDERTYPE nType) override { m_ProviderType = nType; }
  TESK_BINDING_STYLE getStyle() override { return m_nStyle; }
  void setStyle(TESK_BINDING_STYLE nStyle) override { m_nStyle = nStyle; }
  int getVersion() override;
  int getHeader() override;
  AnyType* getAnyObject() override;
  int isElementPresent(const char* pName, const char* pNamespace) override;

  // IHandlerSoapDeSerializer
  xsd__hexBinary getBodyAsHexBinary() override;
  xsd__base64Binary getBodyAsBase64Binary() override;
  int setNewSoapBody(char* pcNewSoapBody) override;
  IHeaderBlock* getHeaderBlock(const char* pName, const char* pNamespace) override;

  // The request's envelope: a new SoapEnvelope (owned by the caller) when the
  // document begins with an element named Envelope, which sets the version
  // from its namespace; null otherwise (the element stays current).
  SoapEnvelope* getEnvelope();
  // Enters the body: 0, or -1 (status -1) when the next element is no Body
  // start (it stays current).
  int getBody();
  // Takes the first remaining request header block out of the request (the
  // caller owns it), or null.
  IHeaderBlock* getHeaderBlock();
  // Appends block (owned from then on) to the request's header, which is made
  // when missing; 0.
  int addHeaderBlock(HeaderBlock* pBlock);
  // Reads and drops what is left of the request: 0, or -1 with no transport.
  int flushInputStream();
  // Reads the rest of the document through the parser, so that a document
  // that is not well-formed after what the service read is still refused
  // (the input fault, status -1): 0, or -1 when it was refused.
  int readToEnd();

  // Header blocks and the node. A block is aimed at this node when it has no
  // actor (SOAP 1.1) or role (SOAP 1.2) attribute in the envelope's
  // namespace, or one naming the next node (either version) or the ultimate
  // receiver (SOAP 1.2). Blocks aimed at other nodes are ignored: never a
  // mustUnderstand fault, never echoed.
  //
  // The blocks the service understands itself, as a blank-separated list of
  // "{namespace}local" names (the deployment parameter understoodHeaders);
  // null or empty for none. Kept until init().
  void setUnderstoodHeaders(const char* pcNames);
  // True when a block aimed at this node with mustUnderstand "1" or "true"
  // is still in the request (no handler took it) and the service does not
  // understand it; notUnderstoodHeaders() then lists every such block as
  // (namespace URI, local name), in the order of arrival.
  bool isAnyMustUnderstandHeadersLeft();
  const std::vector<std::pair<std::string, std::string>>& notUnderstoodHeaders() const { return m_NotUnderstood; }
  // Takes the next request header block to echo into the reply (the caller
  // owns it), or null: blocks aimed at other nodes and blocks the service
  // understands are dropped on the way, and a block handed out carries no
  // mustUnderstand, actor or role attribute any more.
  IHeaderBlock* takeEchoHeaderBlock();

  // The input fault: what the first refused read found wrong with the
  // request. getFaultCode() is 0 while there is none; otherwise the status is
  // -1, getFaultReason() says what was wrong and where (the faultstring of
  // the Client fault the engine answers) and the code is the error code
  // behind it (CLIENT_SOAP_SOAP_CONTENT_ERROR for a document that is not
  // well-formed or lacks an element, CLIENT_WSDD_PARAMETER_TYPE_MISMATCH for
  // a refused value).
  int getFaultCode() const { return m_iFaultCode; }
  const char* getFaultReason() const { return m_sFaultReason.c_str(); }
  // True when the request's first element was named Envelope (known version
  // or not); false for a document that is not XML or no envelope at all.
  bool hasEnvelope() const { return m_bHasEnvelope; }

  // Makes the fault detail a fixed test text; 0.
  int getFault();

  // Selects the element whose attributes the getAttributeAs readers search:
  // the current or next element when its local name is pName (it is then
  // consumed, its children are read next). Returns the status; -1 (status -1)
  // when the element has another name (it stays current) or there is none.
  int getElementForAttributes(const char* pName, const char* pNamespace);
  // The basic type named by the element's xsi:type, XSDT_UNKNOWN when there
  // is none or it is not in the XML Schema namespace.
  XSDTYPETag getXSDType(const AnyElement* pElement);
  // The item count stated by a SOAP-encoded array's arrayType ("xsd:int[5]"
  // gives 5, a 2 by 3 array 2); 0 when there is none.
  int getArraySize(const AnyElement* pElement);
  // Fresh malloc'ed buffers of the decoded bytes, one byte longer than the
  // size and ending in a zero byte.
  xsd__hexBinary decodeFromHexBinary(const char* pcHexBinary);
  xsd__base64Binary decodeFromBase64Binary(const char* pcBase64Binary);
  // Appends the tag of a start or end element to sXml, with the pending
  // namespace declarations sNsDecls inside a start tag; other nodes append
  // nothing. Returns 0.
  int serializeTag(std::string& sXml, const AnyElement* pNode, std::string& sNsDecls);

  // Untyped RPC parameters. Off (the default, and after init): in STYLE_RPC
  // every value element must carry an xsi:type naming the reader's type and
  // every array an arrayType. On: an element without any xsi:type is read as
  // the type the reader asks for (an xsi:type naming another type still
  // fails), and an array without arrayType is read item by item up to the end
  // tag of its wrapper.
  void setUntypedParameters(bool bAccept) { m_bUntypedParameters = bAccept; }
  bool getUntypedParameters() const { return m_bUntypedParameters; }

  // Sets the status: -1 stops the readers as a failed read does. For failures
  // outside the readers, such as an exception caught by the C binding. A
  // recorded input fault keeps the status at -1.
  void setStatus(int nStatus) { m_nStatus = nStatus == 0 && m_iFaultCode == 0 ? 0 : -1; }

  // For tests and diagnostics: the event pulled but not consumed (valid until
  // the next read), or null.
  const AnyElement* getCurrentNode() const { return m_pNode; }

  // The function table that C code receives with the deserializer (the
  // functions word of IWrapperSoapDeSerializer_C). Set by start-up once the C
  // binding tables are filled; not owned.
  static void* ms_pCFunctionTable;

 private:
  // What the first half of an element reader found.
  enum class Found {
    kText,   // the element's text (the end tag is still to be read: endElement)
    kEmpty,  // the element without text; its end tag is read
    kNil,    // xsi:nil="true": the element is read whole
    kNone    // nothing to convert: the reader answers its empty value
  };

  // Reads the next event: the current node is dropped first (the parser
  // rewrites its record), the result is not made current. A read that finds
  // no event because the parser refused the document records the malformed
  // document as the input fault.
  const AnyElement* pull(bool bCharData);
  const AnyElement* pullAny();
  // The current node, or the next event made current.
  const AnyElement* currentOrNext();
  // RPC style: the next parameter's start (or whatever comes instead), made
  // current; the one isElementPresent looked at when it did.
  const AnyElement* nextParameter();
  // The word of the request's version (SOAP 1.1's while it is not known).
  const char* keyword(SOAP_KEYWORD_INDEX index) const;
  void setAttributeElement(const AnyElement* pElement);
  bool attributeElementValid() const;
  bool parserFailed();

  // The first half of every element reader: finds the element named pName
  // (document style: the next element, by local name, and by namespace when
  // pNamespace is not null; RPC style: the next parameter, whatever its name,
  // whose xsi:type must name type) and pulls its text into *ppcText (valid
  // until the next read). Every refusal is recorded as the input fault.
  Found beginElement(const char* pName, const char* pNamespace, XSDTYPETag type, const char** ppcText);
  // The second half, after the text was converted: reads the element's end
  // (in RPC style it stays current).
  void endElement();
  // The one body of the typed element readers: both halves around the
  // conversion of Type's line in TeskXsdTypes.def (T is its C type). A
  // refused value answers the empty value T().
  template <XSDTYPETag Type, class T>
  T readElement(const char* pName, const char* pNamespace);
  // The text converted into *pValue by Type's read kind; texts and binaries
  // are fresh heap copies (a copy that finds no room records that, with the
  // result kValid and the empty value).
  template <XSDTYPETag Type, class T>
  LexicalForms::Result convert(const char* pcText, T* pValue, const char* pName);
  // Document style: the node is the start of the element pName (in
  // pNamespace when that is not null); otherwise the reason is recorded.
  bool elementMatches(const AnyElement* pNode, const char* pName, const char* pNamespace);
  // An RPC parameter or array item is there: not the end of its parent.
  bool parameterPresent(const AnyElement* pNode, const char* pName);
  // True when the element's xsi:type names type, or (untyped parameters) a
  // start element has no xsi:type at all.
  bool typeMatches(const AnyElement* pElement, XSDTYPETag type);
  // xsi:nil "true" or "1" on a start element.
  static bool isNil(const AnyElement* pElement);
  // Reads the end of a nil element, which must have no content.
  bool endNil(const char* pName);
  // The value of the selected element's attribute pName, or null (see
  // getAttributeAs... in the interface).
  char* attributeValue(const char* pName);
  // The one body of the typed attribute readers.
  template <XSDTYPETag Type, class T>
  T readAttribute(const char* pName);
  // Reads the end of an element whose content a deserialize callback read:
  // in document style an end element already held is taken, as a callback's
  // reader leaves it when an optional last field is absent. Anything but an
  // end tag there is content the callback did not read: a fault.
  void skipElementEnd(const char* pName);

  // The input fault: the first refusal of a request (status -1), its reason
  // and its error code.
  void recordFault(int iCode, const std::string& sReason);
  // The document is not well-formed: that is the input fault, also over a
  // refusal recorded before.
  void recordMalformed();
  // "type mismatch: xsd:int expected in element 'a'", "value out of range:
  // ..." (pcWhere "element" or "attribute").
  void refuseValue(LexicalForms::Result result, XSDTYPETag type, const char* pcWhere, const char* pName);
  void refuseValue(LexicalForms::Result result, const std::string& sTypeName, const char* pcWhere, const char* pName);
  void refuseNil(XSDTYPETag type, const char* pName);
  void refuseMissing(const char* pName, const AnyElement* pFound);

  static char* copyText(const char* pcText);
  // copyText for a value read for the caller: when no room can be had the
  // read fails (status -1, the reason recorded without a client's fault code,
  // so the request is answered as the server's failure) and null is returned.
  char* copyRead(const char* pcText, const char* pName);
  void failForRoom(const char* pName);
  // A hexBinary text of the right form, decoded without the blanks around it.
  xsd__hexBinary decodeTrimmedHex(const char* pcText);
  // A base64Binary text checked and without its blanks, decoded.
  xsd__base64Binary decodeCheckedBase64(const char* pcText, LexicalForms::Result* pResult);

  // Arrays.
  static std::size_t basicItemSize(XSDTYPETag type);
  // Converts one item's text (pcText null: the item has no text; bNil: it is
  // nil) into pItem: false when it is refused (recorded).
  bool storeBasicItem(XSDTYPETag type, const char* pcText, bool bNil, bool bNilAllowed, void* pItem,
                      const char* pcItem);
  static void releaseBasicArray(XSDTYPETag type, void* pItems, int iCount);
  // Reads one basic item whose start is current: its text, its end; false
  // when it is refused (recorded) or the input ends. bNilAllowed: a nil item
  // of a type without nil is stored as zero instead of refused.
  bool readBasicItem(XSDTYPETag type, void* pItem, bool bNilAllowed);
  // Calls the service's deserialize function for pObject with this deserializer
  // (with its C table for services written in C); 0, or -1 for any failure,
  // which is recorded (naming pName) when no reader recorded a reason.
  int callDeserialize(void* pDZFunct, void* pObject, const char* pName);
  const char* arrayTypeValue(const AnyElement* pElement);
  // The item count of a SOAP-encoded array: from the SOAP 1.1 (or draft 1.2)
  // arrayType "type[n]" or the SOAP 1.2 arraySize "n"; -1 when the array
  // states none or "*" (items up to its end); -2 for a text that is no count.
  int statedArraySize(const AnyElement* pElement);
  // Pulls an RPC array's wrapper and tells how many items to read, or that
  // its items run to its end (*pbToEnd). False: nothing to read, and *pResult
  // is the reader's answer (nil: null and 0; a refusal: null and 0 with the
  // status -1).
  bool beginRpcArray(const char* pName, Tesk_Array* pResult, int* piCount, bool* pbToEnd);
  // After the items of an RPC array: its end tag, which stays current. False
  // (recorded) when more items follow.
  bool endRpcArray(const char* pName);
  Tesk_Array basicArrayRpc(XSDTYPETag type, const char* pName);
  Tesk_Array basicArrayDocument(XSDTYPETag type, const char* pName, const char* pNamespace);
  Tesk_Array cmplxArrayRpc(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct, const char* pName);
  Tesk_Array cmplxArrayDocument(void* pDZFunct, void* pCreFunct, void* pDelFunct, void* pSizeFunct, const char* pName,
                                const char* pNamespace);

  // Appends the text escaped as the value formatter escapes text content, or
  // attribute values.
  void appendEscaped(std::string& sOut, const char* pcText);
  void appendEscapedAttribute(std::string& sOut, const char* pcText);
  // getAnyObject: when the prefix that a start tag writes for pcUri is not
  // declared inside the text being built (it was bound outside the content,
  // or on a held element whose declarations were passed over), adds its
  // declaration to the pending ones.
  void declareUsedPrefix(const char* pcUri);
  // Reads the first element: when it is named Envelope, sets the version from
  // its namespace, consumes it and answers it (valid until the next read);
  // otherwise null (the element stays current).
  const AnyElement* readEnvelope();

  bool m_bHasEnvelope = false;            // set by getVersion: the first element was named Envelope
  std::unique_ptr<SoapHeader> m_pHeader;  // owned; null until a header is read
  XMLParser* m_pParser;                   // owned for the object's life (deleted by its destructor)
  TESK_BINDING_STYLE m_nStyle;
  PROVIDERTYPE m_ProviderType;
  const AnyElement* m_pNode;           // not owned: the parser's record, pulled but not consumed
  const AnyElement* m_pAttribElement;  // not owned: the parser's record (getAttributeAs...)
  unsigned long m_iReads;              // parser reads so far
  unsigned long m_iAttribRead;         // m_iReads when the attribute element was selected
  int m_nSoapVersion;                  // SOAP_VERSIONTag
  char* m_pcEnd;                       // where the array size conversion stopped
  int m_nStatus;
  int m_iFaultCode;                         // the input fault's error code; 0 while there is none
  bool m_bPeeked;                           // RPC: the current node is the next parameter, looked at
  std::string m_sFaultReason;               // its reason, the text of the Client fault
  std::string m_sElementName;               // the element the current reader works on
  std::string m_sArrayName;                 // the RPC array being read (its items use m_sElementName)
  std::unique_ptr<char[]> m_pcFaultDetail;  // kFaultDetailSize bytes
  SOAPTransport* m_pInputStream;            // not owned: bound by setInputStream
  bool m_bUntypedParameters;

  // Reused by getAnyObject and the header reader so that their texts are
  // built without allocating once the buffers have grown.
  std::string m_sItem;
  std::string m_sNsDecls;
  std::vector<char*> m_Items;  // finished items of getAnyObject (malloc'ed; handed over)
  // getAnyObject: the prefixes declared inside the item being built, for the
  // elements open in it (m_AnyScopeMarks: the size of m_AnyDeclared at each
  // open start tag), and the prefixes of the pending declarations.
  std::vector<std::string> m_AnyDeclared;
  std::vector<std::size_t> m_AnyScopeMarks;
  std::vector<std::string> m_AnyPending;

  // The header blocks the service understands (namespace URI, local name),
  // and those found not understood.
  std::vector<std::pair<std::string, std::string>> m_Understood;
  std::vector<std::pair<std::string, std::string>> m_NotUnderstood;
  // A scratch text for the Base64 reader.
  std::string m_sCompact;
};

#endif
