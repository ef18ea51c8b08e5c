// File: ExpatPullParser.h
// The pull parser of libtesk_xmlparser.so: an XMLParser (include/XMLParser.h)
// on libexpat. Events are handed out one at a time; bytes are pulled from the
// TeskIOStream in chunks only when the next event needs them, so a large
// request is read while it arrives. Memory is bounded by the chunk size, the
// largest single item (text or piece of markup) and the open elements, never by
// the size of the document.
//
// How it works: expat runs with namespace processing. Each start and end tag
// suspends expat (XML_StopParser, resumable) once its callbacks have queued
// their events, so the queue holds the events of one tag at most: the text
// that the tag ends, the tag's namespace declarations and the tag itself (and,
// for an empty element, its end). Character data is joined across chunks,
// entity and character references, CDATA sections and comments into one text
// event. Strings live in buffers that are reused from one read to the next; a
// record stays valid until the next read on the parser.
//
// The namespace scope answered by getNamespaceOfPrefix / getPrefixOfNamespace
// follows the events handed out: a start element's declarations are in scope
// from its first namespace-declaration event (or the start itself) and stay in
// scope until the read after its end element.
//
// Records: start and end elements carry the local name and the URI ("" for
// none); a text its text (URI ""); a namespace declaration its prefix ("" for
// the default namespace) and URI ("" where xmlns="" takes the default away).
// A text made only of blanks (space, tab, line end) is layout:
// getNextElement(false) and getNextAnyElement skip it, getNextElement(true)
// hands it out (it is the value of a simple element such as <s> </s>).
// getPrefixOfNamespace prefers a named prefix to the default namespace, since
// only a named one also serves attributes.
//
// Input is asked for in pieces of kChunkBytes (16 KiB).
//
// Refused input: status -1, and every later read answers NULL.
//   - text that is not well-formed XML (expat's verdict), an empty document;
//   - any document type declaration (no DTD, hence no entity expansion);
//   - more than kMaxAttributes (100) attributes or kMaxNamespaceDecls (100)
//     namespace declarations on one element;
//   - more than kMaxDepth (256) open elements;
//   - a local name, prefix or namespace URI longer than kMaxNameBytes (4 KiB);
//   - one text (after joining) longer than kMaxTextBytes (16 MiB);
//   - more than kMaxMarkupBytes (16 MiB) taken in without any item completing
//     (one huge start tag, comment or processing instruction);
//   - a byte source that answers STREAM_FAILED or an unknown result, reports
//     more bytes than it was offered, or answers STREAM_HAS_DATA with no bytes
//     kMaxEmptyReads (1024) times in a row;
//   - a NULL byte source.
#ifndef TESK_PARSER_EXPATPULLPARSER_H
#define TESK_PARSER_EXPATPULLPARSER_H

#include <expat.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "XMLParser.h"

class ExpatPullParser : public XMLParser {
 public:
  static constexpr int kMaxDepth = 256;
  static constexpr int kMaxAttributes = TESK_MAX_ATTRIBUTES;  // 100
  static constexpr int kMaxNamespaceDecls = 100;
  static constexpr size_t kMaxNameBytes = 4 * 1024;
  static constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;
  static constexpr size_t kMaxMarkupBytes = 16 * 1024 * 1024;
  static constexpr int kChunkBytes = 16 * 1024;
  static constexpr int kMaxEmptyReads = 1024;
  // Buffers larger than this are given back when the next document starts.
  static constexpr size_t kKeepBytes = 64 * 1024;

  ExpatPullParser();
  ~ExpatPullParser() override;
  ExpatPullParser(const ExpatPullParser&) = delete;
  ExpatPullParser& operator=(const ExpatPullParser&) = delete;

  // False when expat could not be set up; such an object must not be used.
  bool isUsable() const { return m_pParser != nullptr; }

  int setInputStream(TeskIOStream* pInputStream) override;
  const char* getNamespaceOfPrefix(const char* pcPrefix) override;
  int getStatus() override;
  const AnyElement* getNextElement(bool bCharData = false) override;
  const AnyElement* getNextAnyElement() override;
  const char* getPrefixOfNamespace(const char* pcNamespace) override;

 private:
  // One queued event. Offsets point into m_Arena (text events use m_sText).
  struct Event {
    int nodeType;       // AnyElementType
    size_t name;        // local name, or declared prefix
    size_t uri;         // namespace URI, or declared URI
    size_t firstAttr;   // index into m_AttrOffsets (three per attribute)
    int attrCount;
    bool bBlank;        // text events: only blanks
  };
  struct Binding {
    size_t prefix;  // offsets into m_sScopeChars
    size_t uri;
  };
  struct Frame {
    size_t bindings;  // sizes of m_Scope and m_sScopeChars before the push
    size_t chars;
  };
  // The record handed out, followed by a NULL word: when all 100 attribute
  // triples are used the table has no room for its NULL terminator, and a
  // reader that runs one entry too far meets this NULL.
  struct RecordSlot {
    AnyElement record;
    char* pPastEnd;
  };

  static void XMLCALL onStart(void* pUser, const XML_Char* pcName, const XML_Char** ppAtts);
  static void XMLCALL onEnd(void* pUser, const XML_Char* pcName);
  static void XMLCALL onChars(void* pUser, const XML_Char* pcText, int iLen);
  static void XMLCALL onNamespaceStart(void* pUser, const XML_Char* pcPrefix,
                                       const XML_Char* pcUri);
  static void XMLCALL onDoctype(void* pUser, const XML_Char* pcName, const XML_Char* pcSysId,
                                const XML_Char* pcPubId, int iHasInternalSubset);
  static void XMLCALL onOther(void* pUser, const XML_Char* pcText, int iLen);

  void installHandlers();
  void clearDocument();
  // Refuses the document from inside an expat callback.
  void refuseInCallback();
  void fail();
  // Parses until an event is queued; false at the end of the input or on failure.
  bool refill();
  const AnyElement* next(bool bReportDecls, bool bReportBlank);
  const AnyElement* fillRecord(const Event& ev);

  size_t store(const char* pc, size_t n);
  // Splits an expat name ("uri<sep>local" or "local") into the arena; false
  // when a part is too long.
  bool storeName(const XML_Char* pcName, size_t* pLocal, size_t* pUri);
  void queueText();
  void pushFrame();
  void popFrame();

  XML_Parser m_pParser;          // owned
  TeskIOStream* m_pStream;       // not owned: the caller keeps it alive while reading

  // Events of the current tag and the strings they refer to; cleared when the
  // queue has been handed out and more input is parsed.
  std::vector<Event> m_Queue;
  size_t m_iNext;
  std::vector<char> m_Arena;
  std::vector<size_t> m_AttrOffsets;
  std::vector<Binding> m_GroupDecls;  // declarations of the queued start tag (arena offsets)

  // Character data gathered since the last tag.
  std::string m_sText;
  bool m_bTextBlank;
  bool m_bTextQueued;

  // Namespace scope of the events handed out.
  std::string m_sScopeChars;
  std::vector<Binding> m_Scope;
  std::vector<Frame> m_Frames;
  bool m_bGroupFramePushed;  // the queued start tag's frame is already in scope
  bool m_bPopPending;        // an end element was handed out; pop at the next read

  int m_iDepth;
  size_t m_iFedSinceProgress;  // bytes given to expat since its last callback
  size_t m_iLargestPending;    // the largest such run in this document
  int m_iEmptyReads;
  bool m_bFailed;
  bool m_bSuspended;
  bool m_bFinalFed;
  bool m_bDone;

  RecordSlot m_Slot;
};

#endif
