// File: SoapSerializer.h
// Writes one SOAP reply at a time: owns the reply's object model (envelope,
// header, body, method or fault), the namespace prefixes in force and twenty
// pooled output buffers through which the text reaches the transport.
//
// Output buffers. Buffer i holds bufferCapacity(i) bytes (16 KiB, then four
// times the one before, up to 512 MiB), so that a typical reply reaches the
// transport in one or two pieces; each is allocated the first time it is
// chosen and kept for reuse. Text is appended to the current buffer;
// when a piece does not fit, the buffer is handed to the transport (sendBytes,
// with the address of its OutputBuffer record as identifier) and the first
// free buffer becomes current. A piece larger than a whole buffer is split
// across buffers. A transport that answers STREAM_AT_END has consumed the
// buffer; one that answers STREAM_HAS_DATA keeps it and gives it back later,
// possibly from its own thread, through releaseBufferCallBack.
//
// A buffer the transport still holds when a new message takes its first
// buffer (the host sends the previous reply while this serializer already
// serves the next request), or when all twenty are held at once, is given up
// (init leaves it alone: a host that writes the reply once the engine has
// returned gives it back before the next message needs it): its record
// passes to the transport, whose release frees it, and the slot gets a fresh
// buffer when it is next chosen. So text is never dropped for want of a
// buffer, and the memory held is that of the replies still in flight. Only a
// failing transport (or a failed allocation) drops the text being appended;
// later pieces try again.
//
// One request uses a serializer at a time; the pool hands it out exclusively.
#ifndef TESK_SOAP_SOAPSERIALIZER_H
#define TESK_SOAP_SOAPSERIALIZER_H

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "IHandlerSoapSerializer.h"
#include "TeskCRecords.h"
#include "TeskTypes.h"
#include "values/BasicTypeSerializer.h"

class ArrayBean;
class Attribute;
class Param;
class SoapBody;
class SoapEnvelope;
class SoapFault;
class SoapHeader;
class SoapMethod;

// One output buffer; its address is the buffer identifier the transport gets.
// A record is allocated on its own, so that one given up by its serializer
// outlives it until the transport releases it.
struct OutputBuffer {
  enum State : int {
    kFree = 0,    // the serializer's, not in use
    kInUse = 1,   // current, or held by the transport; the transport's release makes it kFree
    kGivenUp = 2  // held by the transport and no longer the serializer's: the release frees it
  };
  std::atomic<int> state;
  char* text;  // owned (new[]), with the record
};

class SoapSerializer : public IHandlerSoapSerializer {
 public:
  SoapSerializer();
  ~SoapSerializer() override;
  SoapSerializer(const SoapSerializer&) = delete;
  SoapSerializer& operator=(const SoapSerializer&) = delete;

  // IWrapperSoapSerializer
  int createSoapMethod(const char* localName, const char* uri) override;
  int createSoapFault(const char* localName, const char* uri) override;
  const char* getNamespacePrefix(const char* uri) override;
  void removeNamespacePrefix(const char* uri) override;
  int addOutputParam(const char* name, void* value, XSDTYPETag type) override;
  int addOutputCmplxArrayParam(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                               const char* name, const char* uri) override;
  int addOutputBasicArrayParam(const Tesk_Array* array, XSDTYPETag type, const char* name) override;
  int addOutputCmplxParam(void* object, void* serializeFn, void* deleteFn, const char* name, const char* uri) override;
  int addFaultDetail(void* object, void* serializeFn, void* deleteFn, const char* name, const char* uri) override;
  int serializeCmplxArray(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn, const char* name,
                          const char* uri) override;
  int serializeBasicArray(const Tesk_Array* array, XSDTYPETag type, const char* name) override;
  int serializeAsElement(const char* name, void* value, XSDTYPETag type) override;
  int serializeAsAttribute(const char* name, const char* uri, void* value, XSDTYPETag type) override;
  int serialize(const char* first, ...) override;
  int serializeStartElementOfType(const char* name, const char* uri, const char* prefix) override;
  int serializeEndElementOfType(const char* name) override;
  int setOutputStream(SOAPTransport* transport) override;
  int markEndOfStream() override;
  // Empties the model for the next message: 0, or -1 when the storage it
  // needs cannot be had (nothing is thrown: the engine's destructor calls it).
  int init() override;
  // A write of the message failed after part of it had gone to the
  // transport: nothing more may be sent for this message (the transport has
  // to end the connection). Cleared by init.
  bool replyBroken() const { return m_bReplyBroken; }
  PROVIDERTYPE getCurrentProviderType() override { return m_ProviderType; }
  void setCurrentProviderType(PROVIDERTYPE type) override { m_ProviderType = type; }
  void setStyle(TESK_BINDING_STYLE style) override;
  TESK_BINDING_STYLE getStyle() override { return m_nStyle; }
  int addOutputAnyObject(AnyType* any) override;
  int serializeAnyObject(AnyType* any) override;

  // IHandlerSoapSerializer
  IHeaderBlock* createHeaderBlock() override;
  IHeaderBlock* createHeaderBlock(const char* localName, const char* uri) override;
  int addHeaderBlock(IHeaderBlock* block) override;
  int setSoapHeader(SoapHeader* header) override;
  int setSoapVersion(SOAP_VERSIONTag version) override;
  IHeaderBlock* getHeaderBlock() override;
  IHeaderBlock* getHeaderBlock(const char* localName, const char* uri) override;
  int setBodyAsHexBinary(xsd__hexBinary body) override;
  int setBodyAsBase64Binary(xsd__base64Binary body) override;
  const char* getBodyAsString() override;

  // Appends text (null: nothing) to the output. All writing goes through it.
  SoapSerializer& operator<<(const char* text);

  // The prefix for uri; isNew is set to true only when the prefix was
  // generated by this call (otherwise it is left as the caller set it).
  const char* getNamespacePrefix(const char* uri, bool& isNew);

  // A header block is written outside the elements that declare the prefixes
  // the rest of the reply holds (the method's, a fault's, those a service
  // asked for). While a block is written they are set aside, so that its
  // elements and attributes in such a namespace declare a prefix of their own
  // instead of using one that is not declared there. The envelope's namespace
  // and keepUri (the block's own, which the block declares) keep theirs.
  void setPrefixesAside(const char* keepUri);
  // Brings back what setPrefixesAside set aside; a namespace that was given
  // a prefix meanwhile keeps the newer one.
  void restorePrefixesSetAside();

  // Model operations for the engine and the model classes.
  SOAP_VERSIONTag getSoapVersion() const { return m_iSoapVersion; }
  // Replaces the envelope pointer (the previous envelope is not destroyed;
  // envelope is owned from then on).
  int setSoapEnvelope(SoapEnvelope* envelope);
  // Replaces the envelope's body; -1 without an envelope.
  int setSoapBody(SoapBody* body);
  // Installs method (owned from then on) when the body has none yet; refused
  // methods stay the caller's. -1 without envelope or body.
  int setSoapMethod(SoapMethod* method);
  // Makes fault (owned from then on) the body's fault, destroying any fault it
  // replaces. -1 without envelope or body.
  int setSoapFault(SoapFault* fault);
  // Destroys the reply's header.
  int removeSoapHeader();
  // The local name of the reply's fault code in the serializer's version
  // ("Client", "Server", "Sender", "Receiver", "VersionMismatch",
  // "MustUnderstand"), or null when the reply is no fault. A body with
  // neither method nor fault first gets the fault it would be written with
  // ("Webservice failed"). Valid until the next call or init().
  const char* replyFaultCode();
  // Appends attribute (owned from then on) to the body's method; -1 without a
  // method.
  int setSOAPMethodAttribute(Attribute* attribute);

  // A basic-type array holder over the caller's elements, and a complex one
  // (type XSDT_USERTYPE) with a new handler. Owned by the caller.
  ArrayBean* makeArrayBean(XSDTYPETag type, void* elements);
  ArrayBean* makeArrayBean(void* object, void* serializeFn, void* deleteFn, void* sizeFn);

  // The serializer argument for a service's serialize function: the serializer
  // itself, or for a service written in C (provider PROVIDER_C_RPC in
  // STYLE_RPC, PROVIDER_C_DOCUMENT in STYLE_DOCUMENT) record, filled with the
  // serializer and the C function table.
  void* userSerializerArg(IWrapperSoapSerializer_C& record);

  // Called by the transport when it is done with a buffer it kept: marks the
  // buffer (bufferId, its OutputBuffer record) free, or frees it when its
  // serializer has given it up.
  static void releaseBufferCallBack(const char* buffer, const void* bufferId);

  // True: the engine serves requests and releases the values services hand
  // over; false (the default): it is loaded into a client program and releases
  // none of them. Set by start-up from the engine's own mode flag.
  static bool ms_bServer;
  // The function table that C code receives with the serializer. Set by
  // start-up once the C binding tables are filled; not owned.
  static void* ms_pCFunctionTable;

  static constexpr int kInitialBufferSize = 16 * 1024;
  static constexpr int kBufferCount = 20;
  // The size of buffer i: kInitialBufferSize << 2i, at most 512 MiB.
  static constexpr int bufferCapacity(int i) {
    return kInitialBufferSize << (2 * i < kLargestShift ? 2 * i : kLargestShift);
  }
  static constexpr int kLargestShift = 15;

  // For tests and diagnostics: the record in slot i, null while the slot has
  // none.
  const OutputBuffer* buffer(int i) const { return m_Buffers[i]; }
  SoapEnvelope* getSoapEnvelope() const { return m_pSoapEnvelope; }

 private:
  void append(const char* text, size_t length);
  // Hands the current buffer to the transport: 0, or -1 when the transport
  // failed (the buffer then stays current, with its text).
  int sendSerializedBuffer();
  // Makes the first free buffer current; when the transport holds all of
  // them they are given up and fresh ones begin. 0, or -1 when no storage
  // could be allocated.
  int setNextSerilizeBuffer();
  // Gives up every buffer but the current one that the transport still
  // holds; their slots are empty afterwards.
  void giveUpHeldBuffers();
  SoapBody* body() const;
  SoapMethod* method() const;
  // Builds the array parameters of addOutput...ArrayParam / serialize...Array.
  Param* makeBasicArrayParam(const Tesk_Array* array, XSDTYPETag type, const char* name);
  Param* makeCmplxArrayParam(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn, const char* name,
                             const char* uri);
  Param* makeCmplxParam(void* object, void* serializeFn, void* deleteFn, const char* name);

  using PrefixMap = std::map<std::string, std::string, std::less<>>;
  using PrefixNode = PrefixMap::node_type;
  static constexpr size_t kSparePrefixNodes = 16;
  // Gives uri the prefix (a node of m_NsSpare when there is one): the prefix
  // as stored, valid while uri keeps it.
  const char* setPrefix(const char* uri, const char* prefix);
  // Keeps a node that left the maps for reuse, or lets it go.
  void spareNode(PrefixNode node);

  int m_iPrefixCounter;           // prefixes generated in this message; reset by init
  char m_pcPrefixText[16];        // where the newest generated prefix is formatted ("ns" and the counter)
  SoapEnvelope* m_pSoapEnvelope;  // owned; null until the first init
  SOAP_VERSIONTag m_iSoapVersion;
  TESK_BINDING_STYLE m_nStyle;
  OutputBuffer* m_Buffers[kBufferCount];  // owned until given up; null while a slot has none
  int m_iCurrentCapacity;                 // size in bytes of the current buffer
  int m_iCurrentLength;                   // bytes of text in the current buffer
  int m_iCurrentBuffer;                   // index of the current buffer; -1 while none is ours
  // Namespace URI to prefix; std::less<> finds a C text without making a string.
  PrefixMap m_NsStack;
  // The prefixes set aside while a header block is written; empty otherwise.
  PrefixMap m_NsSetAside;
  // Nodes of earlier messages' prefixes, kept with their texts' storage so
  // that a message's prefixes are entered without allocating.
  std::vector<PrefixNode> m_NsSpare;
  PROVIDERTYPE m_ProviderType;
  BasicTypeSerializer m_BTSZ;      // turns basic values into element and attribute text
  SOAPTransport* m_pOutputStream;  // not owned: the request's transport, set by setOutputStream
  bool m_bSentPart = false;        // a buffer of the message went to the transport
  bool m_bReplyBroken = false;     // see replyBroken
  bool m_bFreshMessage = false;    // init ran; the message has taken no buffer yet
  std::string m_sReplyFaultCode;   // the text replyFaultCode answers
};

#endif
