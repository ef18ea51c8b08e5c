// File: SoapSerializer.cpp
#include "soap/SoapSerializer.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "Attribute.h"
#include "TeskError.h"
#include "common/DebugAssert.h"
#include "soap/ArrayBean.h"
#include "soap/ComplexObjectHandler.h"
#include "soap/HeaderBlock.h"
#include "soap/Param.h"
#include "soap/SoapBody.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapFault.h"
#include "soap/SoapHeader.h"
#include "soap/SoapKeywordMapping.h"
#include "soap/SoapMethod.h"
#include "values/XsdTypes.h"

// Builds a reply as a tree of envelope, header, body and method or fault, and writes it as XML
// text to a transport. A message starts with init, which makes a fresh tree, then setSoapVersion,
// then the create and add calls that hang parts on it; setOutputStream finally walks the tree. The
// parts write back through operator<<, whose text collects in reusable buffers that are handed to
// the transport one by one. A shared map binds namespace URIs to prefixes while the text is
// written.
bool SoapSerializer::ms_bServer = false;
void* SoapSerializer::ms_pCFunctionTable = nullptr;

namespace {
constexpr char kXmlDeclaration[] = "<?xml version='1.0' encoding='utf-8' ?>";

// A basic array must hold basic values: a composite type would make its holder
// read the caller's elements as something they are not.
bool isBasicArrayType(XSDTYPETag type) {
  // A type with a known element size is basic. The unknown type and the zero value are let through
  // without one.
  return ArrayBean::elementSize(type) != 0 || type == XSDT_UNKNOWN || static_cast<int>(type) == 0;
}
}  // namespace

SoapSerializer::SoapSerializer()
    : m_iPrefixCounter(0),
      m_pSoapEnvelope(nullptr),
      m_iSoapVersion(SOAPVER_11),
      m_nStyle(STYLE_RPC),
      m_iCurrentCapacity(0),
      m_iCurrentLength(0),
      m_iCurrentBuffer(-1),
      m_ProviderType(PROVIDER_UNKNOWN),
      m_pOutputStream(nullptr) {
  m_pcPrefixText[0] = '\0';
  for (OutputBuffer*& pBuffer : m_Buffers) pBuffer = nullptr;
  m_BTSZ.setStyle(m_nStyle);
}

namespace {

#if TESK_DEBUG_ASSERTS
// The buffers a transport holds, from sendBytes until its release.
tesk::DebugMarks g_HeldBuffers;
#endif

void freeBuffer(OutputBuffer* pBuffer) {
  delete[] pBuffer->text;
  delete pBuffer;
}

// Hands a buffer the transport may still hold over to it: true when the
// transport's release frees it from now on, false when it is (or has just
// become) free and so still the serializer's.
bool giveUp(OutputBuffer* pBuffer) {
  int iExpected = OutputBuffer::kInUse;
  return pBuffer->state.compare_exchange_strong(iExpected, OutputBuffer::kGivenUp, std::memory_order_acq_rel);
}
}  // namespace

SoapSerializer::~SoapSerializer() {
  delete m_pSoapEnvelope;
  for (int i = 0; i < kBufferCount; ++i) {
    OutputBuffer* pBuffer = m_Buffers[i];
    if (pBuffer == nullptr) continue;
    // The current buffer was never handed over: nobody else holds it.
    if (i != m_iCurrentBuffer && giveUp(pBuffer)) continue;
    freeBuffer(pBuffer);
  }
}

// ---------------------------------------------------------------------------
// Output buffers

SoapSerializer& SoapSerializer::operator<<(const char* text) {
  if (text != nullptr) append(text, strlen(text));
  return *this;
}

void SoapSerializer::append(const char* text, size_t length) {
  if (length == 0) return;
  if (m_iCurrentBuffer >= 0 &&
      static_cast<size_t>(m_iCurrentLength) + length < static_cast<size_t>(m_iCurrentCapacity)) {
    char* pcEnd = m_Buffers[m_iCurrentBuffer]->text + m_iCurrentLength;
    memcpy(pcEnd, text, length);
    pcEnd[length] = '\0';
    m_iCurrentLength += static_cast<int>(length);
    return;
  }
  // The piece does not fit: hand the text so far to the transport first.
  if (m_iCurrentBuffer >= 0 && m_iCurrentLength > 0 && sendSerializedBuffer() != 0) return;
  // Then fill fresh buffers; a piece larger than a whole buffer is split.
  for (;;) {
    if (m_iCurrentBuffer < 0 && setNextSerilizeBuffer() != 0) return;  // no memory: dropped
    const size_t room = static_cast<size_t>(m_iCurrentCapacity - 1 - m_iCurrentLength);
    const size_t n = length < room ? length : room;
    char* pcEnd = m_Buffers[m_iCurrentBuffer]->text + m_iCurrentLength;
    memcpy(pcEnd, text, n);
    pcEnd[n] = '\0';
    m_iCurrentLength += static_cast<int>(n);
    text += n;
    length -= n;
    if (length == 0) return;
    if (sendSerializedBuffer() != 0) return;  // the transport failed: the rest is dropped
  }
}

int SoapSerializer::sendSerializedBuffer() {
  if (m_iCurrentBuffer < 0) return 0;
  // Without a transport nothing can be sent; the text stays where it is.
  if (m_pOutputStream == nullptr) return -1;
  OutputBuffer& buffer = *m_Buffers[m_iCurrentBuffer];
  // Marked before the transport sees it: it may give it back at once, from
  // any thread.
  TESK_DEBUG_ASSERT(g_HeldBuffers.mark(&buffer), "a buffer handed to the transport while the transport holds it");
  const int iStatus = m_pOutputStream->sendBytes(buffer.text, &buffer);
#if TESK_DEBUG_ASSERTS
  if (iStatus == STREAM_FAILED || iStatus == STREAM_AT_END) g_HeldBuffers.forget(&buffer);  // not kept
#endif
  if (iStatus == STREAM_FAILED) return -1;
  m_bSentPart = true;
  if (iStatus == STREAM_AT_END) {
    // Consumed: the buffer is free again at once.
    buffer.text[0] = '\0';
    buffer.state.store(OutputBuffer::kFree, std::memory_order_release);
  }
  // Otherwise the transport keeps it until releaseBufferCallBack. Either way
  // the buffer is no longer ours to write.
  m_iCurrentBuffer = -1;
  m_iCurrentLength = 0;
  m_iCurrentCapacity = 0;
  return 0;
}

int SoapSerializer::setNextSerilizeBuffer() {
  if (m_bFreshMessage) {
    // The first buffer of a message: what the transport still holds of
    // earlier messages is its own now, and this one starts in the small
    // buffers again.
    m_bFreshMessage = false;
    giveUpHeldBuffers();
  }
  for (int iRound = 0; iRound < 2; ++iRound) {
    for (int i = 0; i < kBufferCount; ++i) {
      OutputBuffer* pBuffer = m_Buffers[i];
      const int iCapacity = bufferCapacity(i);
      if (pBuffer == nullptr) {
        pBuffer = new (std::nothrow) OutputBuffer();
        if (pBuffer == nullptr) continue;
        pBuffer->text = new (std::nothrow) char[iCapacity];
        if (pBuffer->text == nullptr) {
          delete pBuffer;
          continue;
        }
        m_Buffers[i] = pBuffer;
      } else if (pBuffer->state.load(std::memory_order_acquire) != OutputBuffer::kFree) {
        continue;
      }
      pBuffer->state.store(OutputBuffer::kInUse, std::memory_order_relaxed);
      pBuffer->text[0] = '\0';
      m_iCurrentBuffer = i;
      m_iCurrentLength = 0;
      m_iCurrentCapacity = iCapacity;
      return 0;
    }
    // The transport holds all twenty: they become its own, and fresh ones
    // begin.
    giveUpHeldBuffers();
  }
  return -1;
}

void SoapSerializer::giveUpHeldBuffers() {
  for (int i = 0; i < kBufferCount; ++i) {
    OutputBuffer* pBuffer = m_Buffers[i];
    if (pBuffer == nullptr || i == m_iCurrentBuffer) continue;
    if (giveUp(pBuffer)) m_Buffers[i] = nullptr;
  }
}

void SoapSerializer::releaseBufferCallBack(const char*, const void* bufferId) {
  if (bufferId == nullptr) return;
  // Checked before the record is touched: a record released twice may be
  // freed already.
  TESK_DEBUG_ASSERT(g_HeldBuffers.unmark(bufferId), "a buffer released twice, or released without being handed out");
  OutputBuffer* pBuffer = static_cast<OutputBuffer*>(const_cast<void*>(bufferId));
  // Until the state changes nobody else touches a held buffer.
  if (pBuffer->text) pBuffer->text[0] = '\0';
  int iExpected = OutputBuffer::kInUse;
  if (pBuffer->state.compare_exchange_strong(iExpected, OutputBuffer::kFree, std::memory_order_acq_rel)) return;
  // Given up by its serializer: the last holder frees it.
  if (iExpected == OutputBuffer::kGivenUp) freeBuffer(pBuffer);
}

// ---------------------------------------------------------------------------
// Direct writing

int SoapSerializer::serialize(const char* first, ...) {
  if (first == nullptr) return 0;
  *this << first;
  va_list args;
  va_start(args, first);
  for (const char* pcText = va_arg(args, const char*); pcText != nullptr; pcText = va_arg(args, const char*))
    *this << pcText;
  va_end(args);
  return 0;
}

int SoapSerializer::serializeAsElement(const char* name, void* value, XSDTYPETag type) {
  const char* pcText = m_BTSZ.serializeAsElement(name, value, type);
  if (pcText == nullptr) return -1;
  append(pcText, m_BTSZ.lastLength());
  return 0;
}

int SoapSerializer::serializeAsAttribute(const char* name, const char* uri, void* value, XSDTYPETag type) {
  // An empty namespace cannot be bound to a prefix: the attribute stays
  // unqualified.
  const char* pcPrefix = (uri && *uri) ? getNamespacePrefix(uri) : nullptr;
  const char* pcText = m_BTSZ.serializeAsAttribute(name, pcPrefix, value, type);
  if (pcText == nullptr) return -1;
  append(pcText, m_BTSZ.lastLength());
  return 0;
}

int SoapSerializer::serializeStartElementOfType(const char* name, const char* uri, const char* prefix) {
  if (prefix && *prefix) {
    *this << "<" << name << " xsi:type=\"" << prefix << ":" << name << "\" xmlns:" << prefix << "=\"" << uri << "\">";
  } else {
    *this << "<" << name << ">";
  }
  return 0;
}

int SoapSerializer::serializeEndElementOfType(const char* name) {
  *this << "</" << name << ">";
  return 0;
}

// The texts are written as they are, with no escaping, so they have to be well-formed XML already.
int SoapSerializer::serializeAnyObject(AnyType* any) {
  if (any == nullptr || any->texts == nullptr) return 0;
  for (int i = 0; i < any->count; ++i) *this << any->texts[i];
  return 0;
}

// ---------------------------------------------------------------------------
// Namespace prefixes, style

const char* SoapSerializer::getNamespacePrefix(const char* uri) {
  bool isNew = false;
  return getNamespacePrefix(uri, isNew);
}

const char* SoapSerializer::getNamespacePrefix(const char* uri, bool& isNew) {
  if (uri == nullptr) uri = "";
  auto it = m_NsStack.find(uri);
  if (it != m_NsStack.end()) return it->second.c_str();
  ++m_iPrefixCounter;
  m_pcPrefixText[0] = 'n';
  m_pcPrefixText[1] = 's';
  *std::to_chars(m_pcPrefixText + 2, m_pcPrefixText + sizeof(m_pcPrefixText) - 1, m_iPrefixCounter).ptr = '\0';
  isNew = true;
  return setPrefix(uri, m_pcPrefixText);
}

void SoapSerializer::removeNamespacePrefix(const char* uri) {
  if (uri == nullptr) return;
  auto it = m_NsStack.find(uri);
  if (it != m_NsStack.end()) spareNode(m_NsStack.extract(it));
}

const char* SoapSerializer::setPrefix(const char* uri, const char* prefix) {
  auto it = m_NsStack.find(uri);
  if (it == m_NsStack.end()) {
    if (m_NsSpare.empty()) {
      it = m_NsStack.emplace(uri, prefix).first;
    } else {
      PrefixNode node = std::move(m_NsSpare.back());
      m_NsSpare.pop_back();
      node.key().assign(uri);
      node.mapped().assign(prefix);
      it = m_NsStack.insert(std::move(node)).position;
    }
  } else {
    it->second.assign(prefix);
  }
  return it->second.c_str();
}

void SoapSerializer::spareNode(PrefixNode node) {
  // A few nodes, with the storage of their texts, serve the next messages;
  // more than a message normally declares are let go.
  // This runs from init, which the engine's destructor calls: when memory
  // is short the node is simply let go.
  if (m_NsSpare.size() >= kSparePrefixNodes) return;
  try {
    m_NsSpare.push_back(std::move(node));
  } catch (const std::bad_alloc&) {
  }
}

void SoapSerializer::setPrefixesAside(const char* keepUri) {
  if (keepUri == nullptr) keepUri = "";
  const char* pcEnvelopeUri = (m_iSoapVersion == SOAPVER_11 || m_iSoapVersion == SOAPVER_12)
                                  ? gs_SoapEnvVersionsStruct[m_iSoapVersion].pchNamespaceUri
                                  : "";
  // Nodes move between the maps: no allocation.
  for (auto it = m_NsStack.begin(); it != m_NsStack.end();) {
    auto next = std::next(it);
    if (it->first != keepUri && it->first != pcEnvelopeUri) m_NsSetAside.insert(m_NsStack.extract(it));
    it = next;
  }
}

void SoapSerializer::restorePrefixesSetAside() {
  m_NsStack.merge(m_NsSetAside);
  // What stayed behind lost to a newer prefix; its nodes serve again.
  while (!m_NsSetAside.empty()) spareNode(m_NsSetAside.extract(m_NsSetAside.begin()));
}

// The style is held twice, here and in the value formatter; setting it through this method keeps
// the two equal.
void SoapSerializer::setStyle(TESK_BINDING_STYLE style) {
  m_nStyle = style;
  m_BTSZ.setStyle(style);
}

// Chooses what a user's serialize function receives as its serializer. C++ services get the object
// itself, C services a record with the object and a function table. The record belongs to the
// caller and must live as long as the returned pointer is used.
void* SoapSerializer::userSerializerArg(IWrapperSoapSerializer_C& record) {
  // The conversion to the interface type comes before the one to void*, because a base class part
  // may lie at another address than the whole object. The receiver can then cast the pointer back
  // to the interface.
  IWrapperSoapSerializer* pSelf = this;
  const bool bC = (m_nStyle == STYLE_RPC && m_ProviderType == PROVIDER_C_RPC) ||
                  (m_nStyle == STYLE_DOCUMENT && m_ProviderType == PROVIDER_C_DOCUMENT);
  if (!bC) return pSelf;
  record.object = pSelf;
  record.functions = ms_pCFunctionTable;
  return &record;
}

// ---------------------------------------------------------------------------
// The message and its model

int SoapSerializer::init() {
  // The model of the last message is emptied, not rebuilt: its objects and
  // their storage serve the next one.
  try {
    if (m_pSoapEnvelope == nullptr) m_pSoapEnvelope = new SoapEnvelope();
    m_pSoapEnvelope->clear();
    if (m_pSoapEnvelope->getSoapBody() == nullptr) m_pSoapEnvelope->setSoapBody(new SoapBody());
  } catch (const std::bad_alloc&) {
    m_pOutputStream = nullptr;
    return -1;
  }
  m_bSentPart = false;
  m_bReplyBroken = false;
  // Text left from an earlier message that never reached a transport is
  // dropped, and its buffer is free again.
  if (m_iCurrentBuffer >= 0) {
    OutputBuffer& buffer = *m_Buffers[m_iCurrentBuffer];
    buffer.text[0] = '\0';
    buffer.state.store(OutputBuffer::kFree, std::memory_order_release);
    m_iCurrentBuffer = -1;
  }
  // What the transport still holds of earlier messages becomes its own when
  // this message takes its first buffer (setNextSerilizeBuffer), not now: a
  // transport that writes the reply after the engine returns has usually
  // given the buffer back by then, and it serves again.
  m_bFreshMessage = true;
  m_iPrefixCounter = 0;
  while (!m_NsStack.empty()) spareNode(m_NsStack.extract(m_NsStack.begin()));
  while (!m_NsSetAside.empty()) spareNode(m_NsSetAside.extract(m_NsSetAside.begin()));
  // The previous request's transport may be gone; the next one arrives with
  // setOutputStream.
  m_pOutputStream = nullptr;
  return 0;
}

int SoapSerializer::setSoapVersion(SOAP_VERSIONTag version) {
  if (version != SOAPVER_11 && version != SOAPVER_12) return -1;
  m_iSoapVersion = version;
  const SoapKeywordEntry& entry = SoapKeywordMapping::map(version);
  if (m_pSoapEnvelope) {
    m_pSoapEnvelope->addStandardNamespaceDecl(entry.stdNamespaceDecls[STD_NS_ENVELOPE]);
    m_pSoapEnvelope->addStandardNamespaceDecl(entry.stdNamespaceDecls[STD_NS_XSD]);
    m_pSoapEnvelope->addStandardNamespaceDecl(entry.stdNamespaceDecls[STD_NS_XSI]);
  }
  const SoapEnvVersionsStruct& row = gs_SoapEnvVersionsStruct[version];
  setPrefix(row.pchNamespaceUri, row.pchPrefix);
  return 0;
}

SoapBody* SoapSerializer::body() const { return m_pSoapEnvelope ? m_pSoapEnvelope->getSoapBody() : nullptr; }

SoapMethod* SoapSerializer::method() const {
  SoapBody* pBody = body();
  return pBody ? pBody->getSoapMethod() : nullptr;
}

int SoapSerializer::createSoapMethod(const char* localName, const char* uri) {
  SoapBody* pBody = body();
  if (pBody == nullptr || uri == nullptr) return -1;
  // The first method of a message is kept.
  if (pBody->getSoapMethod() != nullptr) return 0;
  SoapMethod* pMethod = pBody->takeMethod();
  pBody->setSoapMethod(pMethod);
  pMethod->setLocalName(localName);
  pMethod->setPrefix(getNamespacePrefix(uri));
  pMethod->setUri(uri);
  return 0;
}

int SoapSerializer::createSoapFault(const char* localName, const char* uri) {
  SoapBody* pBody = body();
  if (pBody == nullptr || uri == nullptr) return -1;
  SoapFault* pFault = new SoapFault();
  pBody->setSoapFault(pFault);
  pFault->setLocalName(localName);
  pFault->setPrefix(getNamespacePrefix(uri));
  pFault->setUri(uri);
  // A service's own fault is a failure of the server's side, qualified in
  // the envelope's namespace when it is written.
  pFault->setFaultcode("SOAP-ENV:Server");
  pFault->setFaultstring(localName ? localName : "");
  return 0;
}

// The envelope passed in is deleted later by init or the destructor, so it must have been created
// with new.
int SoapSerializer::setSoapEnvelope(SoapEnvelope* envelope) {
  m_pSoapEnvelope = envelope;
  return 0;
}

int SoapSerializer::setSoapBody(SoapBody* body) {
  if (m_pSoapEnvelope == nullptr) return -1;
  m_pSoapEnvelope->setSoapBody(body);
  return 0;
}

int SoapSerializer::setSoapMethod(SoapMethod* method) {
  SoapBody* pBody = body();
  if (pBody == nullptr) return -1;
  // A method that is already set stays, and the result is 0 all the same; the argument is then not
  // taken over.
  if (pBody->getSoapMethod() == nullptr) pBody->setSoapMethod(method);
  return 0;
}

int SoapSerializer::setSoapFault(SoapFault* fault) {
  SoapBody* pBody = body();
  if (pBody == nullptr) return -1;
  pBody->setSoapFault(fault);
  return 0;
}

int SoapSerializer::removeSoapHeader() {
  if (m_pSoapEnvelope == nullptr) return 0;
  delete m_pSoapEnvelope->getSoapHeader();
  m_pSoapEnvelope->setSoapHeader(nullptr);
  return 0;
}

const char* SoapSerializer::replyFaultCode() {
  SoapBody* pBody = body();
  if (pBody == nullptr) return nullptr;
  if (pBody->getSoapFault() == nullptr) {
    if (pBody->getSoapMethod() != nullptr) return nullptr;
    // What the body would write for want of anything else.
    pBody->setSoapFault(SoapFault::getSoapFault(SERVER_ENGINE_WEBSERVICEFAILED));
  }
  m_sReplyFaultCode = pBody->getSoapFault()->codeLocalName(m_iSoapVersion);
  return m_sReplyFaultCode.c_str();
}

int SoapSerializer::setSOAPMethodAttribute(Attribute* attribute) {
  SoapMethod* pMethod = method();
  if (pMethod == nullptr) return -1;
  return pMethod->addAttribute(attribute);
}

int SoapSerializer::setSoapHeader(SoapHeader* header) {
  if (m_pSoapEnvelope == nullptr) return -1;
  // The result 1 tells the caller that a header exists already and that the argument was not taken
  // over.
  if (m_pSoapEnvelope->getSoapHeader() != nullptr) return 1;
  m_pSoapEnvelope->setSoapHeader(header);
  return 0;
}

IHeaderBlock* SoapSerializer::createHeaderBlock() { return createHeaderBlock(nullptr, nullptr); }

IHeaderBlock* SoapSerializer::createHeaderBlock(const char* localName, const char* uri) {
  if (m_pSoapEnvelope == nullptr) return nullptr;
  // Owned here until the header holds it.
  std::unique_ptr<HeaderBlock> pBlock(new HeaderBlock(localName, uri));
  if (addHeaderBlock(pBlock.get()) != 0) return nullptr;
  return pBlock.release();
}

int SoapSerializer::addHeaderBlock(IHeaderBlock* block) {
  // Only a block the engine made can be written: one of another kind stays the
  // caller's.
  HeaderBlock* pBlock = dynamic_cast<HeaderBlock*>(block);
  if (m_pSoapEnvelope == nullptr || pBlock == nullptr) return -1;
  if (m_pSoapEnvelope->getSoapHeader() == nullptr) setSoapHeader(m_pSoapEnvelope->takeHeader());
  m_pSoapEnvelope->getSoapHeader()->addHeaderBlock(pBlock);
  return 0;
}

IHeaderBlock* SoapSerializer::getHeaderBlock() {
  SoapHeader* pHeader = m_pSoapEnvelope ? m_pSoapEnvelope->getSoapHeader() : nullptr;
  return pHeader ? pHeader->getHeaderBlock(false) : nullptr;
}

IHeaderBlock* SoapSerializer::getHeaderBlock(const char* localName, const char* uri) {
  SoapHeader* pHeader = m_pSoapEnvelope ? m_pSoapEnvelope->getSoapHeader() : nullptr;
  return pHeader ? pHeader->getHeaderBlock(localName, uri, false) : nullptr;
}

int SoapSerializer::setBodyAsHexBinary(xsd__hexBinary) { return 0; }

int SoapSerializer::setBodyAsBase64Binary(xsd__base64Binary) { return 0; }

const char* SoapSerializer::getBodyAsString() { return nullptr; }

// ---------------------------------------------------------------------------
// Output parameters

ArrayBean* SoapSerializer::makeArrayBean(XSDTYPETag type, void* elements) {
  ArrayBean* pArray = new ArrayBean();
  pArray->m_type = type;
  pArray->m_pElements = elements;
  return pArray;
}

ArrayBean* SoapSerializer::makeArrayBean(void* object, void* serializeFn, void* deleteFn, void* sizeFn) {
  ComplexObjectHandler* pHandler = new ComplexObjectHandler();
  pHandler->m_pObject = object;
  pHandler->m_pSZFunct = reinterpret_cast<TESK_SERIALIZE_FUNCT>(serializeFn);
  pHandler->m_pDelFunct = reinterpret_cast<TESK_DELETE_FUNCT>(deleteFn);
  pHandler->m_pSizeFunct = reinterpret_cast<TESK_OBJECT_SIZE_FUNCT>(sizeFn);
  ArrayBean* pArray = new ArrayBean();
  pArray->m_type = XSDT_USERTYPE;
  pArray->m_pElements = pHandler;
  return pArray;
}

int SoapSerializer::addOutputParam(const char* name, void* value, XSDTYPETag type) {
  if (value == nullptr) return -1;
  uParamValue uValue;
  memset(&uValue, 0, sizeof(uValue));
  // Copy exactly the value's own size from the caller's address. The g-types,
  // anyURI, QName, the unnamed text and the composite kinds are refused.
  if (!XsdTypes::hasFlag(type, XsdTypes::kOutput)) return -1;
  memcpy(&uValue, value, XsdTypes::info(type).size);
  SoapMethod* pMethod = method();
  // A parameter an earlier reply's method emptied, when there is one.
  // Owned here until the method holds it; the value first, so that what was
  // handed over is released with the parameter whatever fails after.
  std::unique_ptr<Param> pParam;
  try {
    pParam.reset(pMethod != nullptr ? pMethod->takeParam() : new Param());
  } catch (const std::bad_alloc&) {
    // No parameter to hold it: what was handed over is released all the same.
    Param release;
    release.setValue(type, uValue);
    throw;
  }
  pParam->setValue(type, uValue);
  if (pMethod == nullptr) return -1;  // nothing to attach to: what was handed over is released
  pParam->setName(name);
  pMethod->addOutputParam(pParam.get());
  pParam.release();
  return 0;
}

Param* SoapSerializer::makeBasicArrayParam(const Tesk_Array* array, XSDTYPETag type, const char* name) {
  ArrayBean* pArray = makeArrayBean(type, array->elements);
  pArray->SetDimension(array->count);
  Param* pParam = new Param();
  if (m_nStyle == STYLE_RPC) {
    pArray->SetItemName("item");
    pParam->setName(name);
  } else {
    pArray->SetItemName(name);
    pParam->setName("array");
  }
  uParamValue uValue;
  memset(&uValue, 0, sizeof(uValue));
  uValue.pArray = pArray;
  pParam->setValue(XSDT_ARRAY, uValue);
  return pParam;
}

Param* SoapSerializer::makeCmplxArrayParam(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                                           const char* name, const char* uri) {
  ArrayBean* pArray = makeArrayBean(array->elements, serializeFn, deleteFn, sizeFn);
  pArray->SetDimension(array->count);
  Param* pParam = new Param();
  if (m_nStyle == STYLE_RPC) {
    pArray->SetItemName("item");
    pArray->SetTypeName(name);
    pArray->SetUri(uri);
    pParam->setName(name);
  } else {
    pArray->SetItemName(name);
    pParam->setName("array");
  }
  uParamValue uValue;
  memset(&uValue, 0, sizeof(uValue));
  uValue.pArray = pArray;
  pParam->setValue(XSDT_ARRAY, uValue);
  return pParam;
}

Param* SoapSerializer::makeCmplxParam(void* object, void* serializeFn, void* deleteFn, const char* name) {
  ComplexObjectHandler* pHandler = new ComplexObjectHandler();
  pHandler->m_pObject = object;
  pHandler->m_pSZFunct = reinterpret_cast<TESK_SERIALIZE_FUNCT>(serializeFn);
  pHandler->m_pDelFunct = reinterpret_cast<TESK_DELETE_FUNCT>(deleteFn);
  Param* pParam = new Param();
  uParamValue uValue;
  memset(&uValue, 0, sizeof(uValue));
  uValue.pCplxObj = pHandler;
  pParam->setValue(XSDT_USERTYPE, uValue);
  pParam->setName(name);
  return pParam;
}

int SoapSerializer::addOutputBasicArrayParam(const Tesk_Array* array, XSDTYPETag type, const char* name) {
  if (array == nullptr || !isBasicArrayType(type)) return -1;
  Param* pParam = makeBasicArrayParam(array, type, name);
  SoapMethod* pMethod = method();
  if (pMethod)
    pMethod->addOutputParam(pParam);
  else
    delete pParam;  // nothing to attach to: what was handed over is released
  return 0;
}

int SoapSerializer::addOutputCmplxArrayParam(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                                             const char* name, const char* uri) {
  if (array == nullptr) return -1;
  Param* pParam = makeCmplxArrayParam(array, serializeFn, deleteFn, sizeFn, name, uri);
  SoapMethod* pMethod = method();
  if (pMethod == nullptr) {
    delete pParam;  // nothing to attach to: what was handed over is released
    return 0;
  }
  pMethod->addOutputParam(pParam);
  pParam->setName(name);
  return 0;
}

int SoapSerializer::addOutputCmplxParam(void* object, void* serializeFn, void* deleteFn, const char* name,
                                        const char*) {
  Param* pParam = makeCmplxParam(object, serializeFn, deleteFn, name);
  SoapMethod* pMethod = method();
  if (pMethod)
    pMethod->addOutputParam(pParam);
  else
    delete pParam;  // nothing to attach to: what was handed over is released
  return 0;
}

int SoapSerializer::addFaultDetail(void* object, void* serializeFn, void* deleteFn, const char* name, const char*) {
  Param* pParam = makeCmplxParam(object, serializeFn, deleteFn, name);
  SoapBody* pBody = body();
  SoapFault* pFault = pBody ? pBody->getSoapFault() : nullptr;
  if (pFault)
    pFault->setFaultDetail(pParam);
  else
    delete pParam;  // no fault: what was handed over is released
  return 0;
}

int SoapSerializer::addOutputAnyObject(AnyType* any) {
  Param* pParam = new Param();
  pParam->setAnyObject(any);
  pParam->setName("");
  SoapMethod* pMethod = method();
  if (pMethod)
    pMethod->addOutputParam(pParam);
  else
    delete pParam;  // nothing to attach to: what was handed over is released
  return 0;
}

int SoapSerializer::serializeBasicArray(const Tesk_Array* array, XSDTYPETag type, const char* name) {
  if (array == nullptr || !isBasicArrayType(type)) return -1;
  Param* pParam = makeBasicArrayParam(array, type, name);
  pParam->serialize(*this);
  pParam->getValue().pArray->RemoveArrayPointer();  // the caller keeps its data
  delete pParam;
  return 0;
}

int SoapSerializer::serializeCmplxArray(const Tesk_Array* array, void* serializeFn, void* deleteFn, void* sizeFn,
                                        const char* name, const char* uri) {
  if (array == nullptr) return -1;
  Param* pParam = makeCmplxArrayParam(array, serializeFn, deleteFn, sizeFn, name, uri);
  pParam->serialize(*this);
  pParam->getValue().pArray->RemoveArrayPointer();  // the caller keeps its data
  delete pParam;
  return 0;
}

// ---------------------------------------------------------------------------
// Writing the message

int SoapSerializer::setOutputStream(SOAPTransport* transport) {
  m_pOutputStream = transport;
  if (transport) transport->setReleaseCallback(releaseBufferCallBack);
  if (m_pSoapEnvelope == nullptr) return 0;
  if (m_bReplyBroken) return -1;
  try {
    *this << kXmlDeclaration;
    const int iStatus = m_pSoapEnvelope->serialize(*this, m_iSoapVersion);
    // Whatever was written, also a partial text, goes to the transport.
    if (m_iCurrentLength > 0) sendSerializedBuffer();
    return iStatus;
  } catch (...) {
    // A failure half way: while nothing went to the transport the text
    // written so far is dropped, so that another message (the fault) can
    // take its place; once a part went out, the message stays broken.
    if (m_bSentPart) {
      m_bReplyBroken = true;
    } else if (m_iCurrentBuffer >= 0) {
      m_Buffers[m_iCurrentBuffer]->text[0] = '\0';
      m_iCurrentLength = 0;
    }
    throw;
  }
}

// Tells the transport that the message is complete. It sends no text itself, so it belongs after
// setOutputStream.
int SoapSerializer::markEndOfStream() {
  if (m_pOutputStream == nullptr) return -1;
  m_pOutputStream->finishOutput();
  return 0;
}
