// File: ExpatPullParser.h
// An XMLParser (include/XMLParser.h) on libexpat. PullParser, the library's
// parser, hands it the documents in encodings other than UTF-8, which expat
// transcodes; it is also the reference that the differential fuzz target
// holds PullParser's own scanner to. Events are handed out one at a time;
// bytes are pulled from the TeskIOStream in chunks only when the next event
// needs them, so a large request is read while it arrives. Memory is bounded
// by the chunk size, one batch of events (kBatchBytes and the tag that fills
// it), the largest single item (text or piece of markup) and the open
// elements, never by the size of the document.
//
// How it works: expat runs with namespace processing over a whole chunk at a
// time, and its callbacks queue the events of every tag in the chunk in
// reusable storage: the events themselves, and one byte arena holding their
// names, URIs, attribute values and texts. The queue is handed out one event
// at a time; the arena is emptied only when the queue has drained and the
// next read needs more input, so a record stays valid until the next read on
// the parser. Expat is suspended (XML_StopParser, resumable) only when one
// batch grows past kBatchBytes, which keeps the queue bounded however densely
// a chunk packs its tags. Character data is joined across chunks, entity and
// character references, CDATA sections and comments into one text event; a
// text still open at the end of a batch moves to the front of the emptied
// arena.
//
// Events come in groups: the text that a tag ends, the tag's namespace
// declarations and the tag itself (and, for an empty element, its end). When
// input is refused, the complete groups queued before the failure are still
// handed out; the failure (status -1, NULL) shows once they are drained, so
// the reader sees the same events and statuses as if it had read tag by tag.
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
// Input is asked for in pieces of kChunkBytes (16 KiB). Expat scans an
// unfinished token again from its start at every call, so while one is
// pending (no callback since the last call) it is given at least as many
// bytes again before the next call: the token's scanning stays linear in its
// size however its bytes arrive. Expat's hash salts are drawn from the system
// kSaltBatch documents at a time, so a reused parser does not ask the system
// for entropy per document.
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
#include <cstdint>
#include <memory>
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

  // A batch that has grown past this many bytes (arena and tables together)
  // suspends expat until it has been handed out.
  static constexpr size_t kBatchBytes = 64 * 1024;

  // iBatchBytes replaces kBatchBytes (the fuzz target makes batches tiny).
  explicit ExpatPullParser(size_t iBatchBytes = kBatchBytes);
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
  int getLineNumber() override;
  int getColumnNumber() override;
  const char* getErrorText() override;

 private:
  // One queued event; names and texts are offsets into the arena.
  struct Event {
    int nodeType;      // AnyElementType
    int attrCount;     // start elements: number of attributes
    size_t name;       // local name, declared prefix or text
    size_t uri;        // namespace URI or declared URI (unused for texts)
    size_t firstAttr;  // start elements: index into m_AttrOffsets (three per attribute)
    size_t firstDecl;  // start elements and declarations: the start tag's
    size_t declCount;  //   declarations in m_Decls
    bool bBlank;       // texts: only blanks
    int line;          // where the tag begins (from 1); 0 for texts and declarations
    int column;
  };
  struct Binding {
    size_t prefix;  // offsets into the arena (m_Decls) or into m_sScopeChars (m_Scope)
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
  static void XMLCALL onNamespaceStart(void* pUser, const XML_Char* pcPrefix, const XML_Char* pcUri);
  static void XMLCALL onDoctype(void* pUser, const XML_Char* pcName, const XML_Char* pcSysId, const XML_Char* pcPubId,
                                int iHasInternalSubset);
  static void XMLCALL onOther(void* pUser, const XML_Char* pcText, int iLen);

  void installHandlers();
  void clearDocument();
  // Empties the queue and the arena; an open text moves to the arena's front.
  void startBatch();
  // Refuses the document from inside an expat callback, for the reason given.
  void refuseInCallback(const char* pcWhy);
  // Drops the incomplete group and refuses the document once the complete
  // groups before it are handed out; the reason and expat's position are kept
  // for getErrorText and the position getters.
  void fail(const char* pcWhy);
  // Expat's current position into the event.
  void markPosition(Event* pEvent) const;
  // Parses until an event is queued; false at the end of the input or on failure.
  bool refill();
  const AnyElement* next(bool bReportDecls, bool bReportBlank);
  const AnyElement* fillRecord(const Event& ev);

  // Makes room for n more arena bytes and answers where they go.
  char* reserve(size_t n) { return n <= m_iArenaCap - m_iArenaSize ? m_pArena.get() + m_iArenaSize : grow(n); }
  char* grow(size_t n);
  size_t store(const char* pc, size_t n);
  // Splits an expat name ("uri<sep>local" or "local") into the arena; false
  // when a part is too long.
  bool storeName(const XML_Char* pcName, size_t* pLocal, size_t* pUri);
  void queueText();
  // Ends a group: a start or end element has been queued.
  void endGroup();
  void pushFrame(const Event& ev);
  void popFrame();

  XML_Parser m_pParser;     // owned
  TeskIOStream* m_pStream;  // not owned: the caller keeps it alive while reading

  // The batch: events of the tags parsed since the queue last drained, and
  // the bytes they refer to.
  std::vector<Event> m_Queue;
  size_t m_iNext;
  std::unique_ptr<char[]> m_pArena;  // owned; m_iArenaCap bytes
  size_t m_iArenaSize;
  size_t m_iArenaCap;
  std::vector<size_t> m_AttrOffsets;
  std::vector<Binding> m_Decls;  // declarations of the queued start tags (arena offsets)
  size_t m_iGroupDecls;          // first declaration of the start tag being read
  size_t m_iSafeEvents;          // events of the complete groups in the queue
  bool m_bStopAsked;             // expat was asked to suspend during this parse call
  const size_t m_iBatchBytes;

  // Character data gathered since the last tag, at the end of the arena.
  size_t m_iTextStart;
  bool m_bTextOpen;
  bool m_bTextBlank;

  // Namespace scope of the events handed out.
  std::string m_sScopeChars;
  std::vector<Binding> m_Scope;
  std::vector<Frame> m_Frames;
  bool m_bGroupFramePushed;  // the current start tag's frame is already in scope
  bool m_bPopPending;        // an end element was handed out; pop at the next read

  int m_iDepth;
  size_t m_iFedSinceProgress;  // bytes given to expat since its last callback
  size_t m_iLargestPending;    // the largest such run in this document
  int m_iEmptyReads;
  bool m_bFailPending;    // refused; shows once the complete groups are handed out
  const char* m_pcError;  // why, a constant text; "" before a failure
  int m_iErrorLine;       // where the input was refused
  int m_iErrorColumn;
  int m_iLine;  // where the record handed out last begins
  int m_iColumn;
  bool m_bFailed;
  bool m_bSuspended;
  bool m_bFinalFed;
  bool m_bDone;

  // Expat's hash salts for the next documents, drawn from the system
  // kSaltBatch at a time; the unused ones are m_aSalts[0, m_iSaltsLeft).
  static constexpr int kSaltBatch = 32;
  unsigned long m_aSalts[kSaltBatch];
  int m_iSaltsLeft;

  RecordSlot m_Slot;
};

#endif
