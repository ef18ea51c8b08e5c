// File: PullParser.h
// The pull parser of libtesk_xmlparser.so: an XMLParser (include/XMLParser.h)
// with a scanner of its own for UTF-8 documents, the encoding of practically
// every request. A document in any other encoding (a UTF-16 byte order mark
// or UTF-16 without one, or an XML declaration naming an encoding other than
// UTF-8) goes whole to ExpatPullParser, which expat transcodes; the scanner
// decides before it hands out anything, from the first bytes and the XML
// declaration. Both give the same events, statuses and refusals (the
// differential fuzz target in fuzz/parser holds them to it).
//
// Events are handed out one at a time; bytes are pulled from the TeskIOStream
// in pieces of kChunkBytes only when the next event needs them. Memory is
// bounded by the largest single item (a start tag, comment, processing
// instruction or joined text), the open elements and their namespace
// declarations, never by the size of the document. A reused parser keeps its
// buffers, so a document costs no allocation once they have grown.
//
// How it works: the scanner reads one group of events at a time from its
// input buffer: the text that a tag ends (character data joined across
// entity and character references, CDATA sections, comments and processing
// instructions), the tag's namespace declarations and the tag itself (and,
// for an empty element, its end). A start tag is checked whole before any
// of its group is handed out and is then decoded in place: names and values
// are terminated and entity references replaced in the input buffer, where
// the record points. Text is decoded into a buffer of its own as it comes.
// An unfinished token is never scanned twice from its start: the search for
// its end resumes where it stopped, so time stays linear in the size of the
// token however its bytes arrive.
//
// The namespace scope answered by getNamespaceOfPrefix / getPrefixOfNamespace
// follows the events handed out: a start element's declarations are in scope
// from its first namespace-declaration event (or the start itself) and stay in
// scope until the read after its end element. Prefixes are found through a
// hash table seeded per parser, so no choice of prefixes makes lookups slow.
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
// Refused input: status -1, and every later read answers NULL. The events of
// the groups before the refused one have been handed out; nothing of the
// refused group is.
//   - text that is not well-formed XML 1.0 with namespaces, an empty
//     document, a byte sequence that is not UTF-8 or not an XML character;
//   - any document type declaration (no DTD, hence no entity expansion);
//   - more than kMaxAttributes (100) attributes or kMaxNamespaceDecls (100)
//     namespace declarations on one element;
//   - more than kMaxDepth (256) open elements;
//   - a local name, prefix or namespace URI longer than kMaxNameBytes (4 KiB);
//   - one text (after joining) longer than kMaxTextBytes (16 MiB);
//   - one start tag, end tag, comment, processing instruction or reference
//     longer than kMaxMarkupBytes (16 MiB);
//   - a byte source that answers STREAM_FAILED or an unknown result, reports
//     more bytes than it was offered, or answers STREAM_HAS_DATA with no bytes
//     kMaxEmptyReads (1024) times in a row;
//   - a NULL byte source.
#ifndef TESK_PARSER_PULLPARSER_H
#define TESK_PARSER_PULLPARSER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ExpatPullParser.h"
#include "XMLParser.h"

class PullParser : public XMLParser {
 public:
  static constexpr int kMaxDepth = ExpatPullParser::kMaxDepth;
  static constexpr int kMaxAttributes = ExpatPullParser::kMaxAttributes;
  static constexpr int kMaxNamespaceDecls = ExpatPullParser::kMaxNamespaceDecls;
  static constexpr size_t kMaxNameBytes = ExpatPullParser::kMaxNameBytes;
  static constexpr size_t kMaxTextBytes = ExpatPullParser::kMaxTextBytes;
  static constexpr size_t kMaxMarkupBytes = ExpatPullParser::kMaxMarkupBytes;
  static constexpr int kChunkBytes = ExpatPullParser::kChunkBytes;
  static constexpr int kMaxEmptyReads = ExpatPullParser::kMaxEmptyReads;
  // Buffers larger than this are given back when the next document starts.
  static constexpr size_t kKeepBytes = ExpatPullParser::kKeepBytes;
  // An XML declaration is looked for within this many bytes; a longer one
  // (or any unusual one) sends the document to expat.
  static constexpr size_t kMaxDeclBytes = 256;

  PullParser();
  ~PullParser() override;
  PullParser(const PullParser&) = delete;
  PullParser& operator=(const PullParser&) = delete;

  int setInputStream(TeskIOStream* pInputStream) override;
  const char* getNamespaceOfPrefix(const char* pcPrefix) override;
  int getStatus() override;
  const AnyElement* getNextElement(bool bCharData = false) override;
  const AnyElement* getNextAnyElement() override;
  const char* getPrefixOfNamespace(const char* pcNamespace) override;
  // Lines and columns count from 1, columns in characters, a line end being
  // LF, CR LF or CR. A start or end element is placed at its '<'; a text or
  // declaration keeps the place of the record before it. A refused document
  // is placed at the token refused (the start of a start tag refused whole,
  // the end of the input for a document cut short) and its reason is worded
  // as expat words it where expat refuses the same thing.
  int getLineNumber() override;
  int getColumnNumber() override;
  const char* getErrorText() override;

  // True while the current document is read by expat (tests and the fuzz
  // target use it to tell the two paths apart).
  bool isDelegated() const { return m_bDelegated; }

 private:
  enum class Step { kOk, kGroup, kMore, kEnd, kError };
  enum class State { kStart, kProlog, kContent, kEpilog, kDone, kFailed };

  // One event of the group being handed out.
  struct Out {
    int nodeType;      // AnyElementType
    int attrCount;     // start elements
    const char* name;  // local name, text or declared prefix
    const char* uri;   // namespace URI or declared URI
    bool bBlank;       // texts: only blanks
    // Elements: where the tag begins (an empty element's end: where it
    // ends); line 0 for the others. A line of -1 stands for a place not
    // counted yet: the record's byte offset `at` in the input buffer.
    int line, column;
    uint32_t at;
  };
  // An attribute of the start tag being read; offsets into the input buffer.
  struct RawAttr {
    uint32_t name, nameLen;
    uint32_t colon;            // offset of the colon in the name, 0 for none
    uint32_t value, valueEnd;  // between the quotes
    bool bSpecial;             // holds a reference or a blank to normalise
    int32_t binding;           // the prefix's binding; kNoBinding, or kXmlBinding
    uint32_t hash;             // of the expanded name, for the duplicate check
  };
  // A namespace binding in scope; texts are offsets into m_ScopeChars.
  struct Binding {
    uint32_t prefix, prefixLen;
    uint32_t uri, uriLen;
    int32_t prev;  // the binding of the same prefix it shadows, or -1
    uint32_t uriHash;
  };
  // An open element.
  struct Elem {
    uint32_t qname, qnameLen;  // in m_StackChars
    uint32_t localOffset;      // of the local name within the qname
    int32_t binding;           // of its namespace, or kNoBinding
    uint32_t bindings;         // m_Bindings.size() before its declarations
    uint32_t scopeChars;       // m_ScopeChars.size() before them
  };
  // The record handed out, followed by a NULL word: when all 100 attribute
  // triples are used the table has no room for its NULL terminator, and a
  // reader that runs one entry too far meets this NULL.
  struct RecordSlot {
    AnyElement record;
    char* pPastEnd;
  };
  // Replays the bytes the scanner has read, then reads on from the source:
  // the byte source of a document handed to expat.
  class Replay : public TeskIOStream {
   public:
    void reset(const char* p, size_t n, TeskIOStream* pSource, bool bSourceEnded);
    int sendBytes(const char*, const void*) override { return 0; }
    int getBytes(char* pBuf, int* pLen) override;

   private:
    const char* m_p = nullptr;
    size_t m_iLeft = 0;
    TeskIOStream* m_pSource = nullptr;
    bool m_bSourceEnded = false;
  };

  static constexpr int32_t kNoBinding = -1;
  static constexpr int32_t kXmlBinding = -2;

  void clearDocument();
  void queue(const Out& ev) { m_aQueue[m_iQueued++] = ev; }
  const AnyElement* next(bool bReportDecls, bool bReportBlank);
  const AnyElement* fillRecord(const Out& ev);
  bool parseGroup();
  void fail();
  // Notes why and where (a byte of the input buffer) the input is refused.
  Step refuse(const char* pcWhy, const char* pAt);
  // Counts lines and columns up to an offset in the input buffer.
  void advancePosition(size_t iTo);
  // Places the tag between the offsets, before its bytes are decoded in place.
  void markTag(size_t iStart, size_t iEnd);
  // Counts up to the place of the record handed out last, if it has not
  // been counted yet.
  void settleRecord();
  // The events of a tag placed by their offsets, counted only when asked.
  Out lazyPlace(Out ev, size_t iAt) const {
    ev.line = -1;
    ev.column = 0;
    ev.at = static_cast<uint32_t>(iAt);
    return ev;
  }

  // Input.
  bool fill();
  void compact();
  char* in() { return m_pIn.get(); }
  Step start();
  void delegate();

  // Scanning; each answers kMore when the data ends before its token does.
  Step content();
  Step outside();
  Step text();
  Step cdata();
  Step endTextRun(size_t iWritten, bool bBlank, const char* p, Step result);
  Step markup();
  Step comment();
  Step processingInstruction();
  Step startTag();
  Step parseStartTag();
  Step endTag();
  bool findTagEnd();
  Step reference(const char* p, char* pOut, size_t* pOutLen, const char** ppNext, bool bResume);

  // Text buffer.
  char* reserveText(size_t n) { return n <= m_iTextCap - m_iTextLen ? m_pText.get() + m_iTextLen : growText(n); }
  char* growText(size_t n);

  // Namespaces.
  bool declare(const RawAttr& a, uint32_t iFirstBinding);
  int32_t lookup(const char* p, size_t n) const;
  int32_t visibleBinding(int32_t b) const;
  int32_t findVisible(const char* p, size_t n) const;
  uint32_t hashBytes(const char* p, size_t n) const;
  size_t slotOf(const char* p, size_t n, uint32_t h) const;
  void tableSet(const char* p, size_t n, int32_t b);
  void tableRemove(const char* p, size_t n);
  void rehash(size_t iSlots);
  const char* bindingUri(int32_t b) const;
  void popElement();

  TeskIOStream* m_pStream;  // not owned: the caller keeps it alive while reading
  State m_State;
  bool m_bInCdata;
  bool m_bFinal;  // the source has answered STREAM_AT_END
  int m_iEmptyReads;

  // Input: the current token starts at m_iTok, data ends at m_iEnd, where a
  // NUL byte stands as a sentinel (a NUL in the input is refused anyway).
  std::unique_ptr<char[]> m_pIn;  // owned; m_iInCap + 1 bytes
  size_t m_iInCap;
  size_t m_iTok;
  size_t m_iEnd;
  // How far the search for the end of the unfinished token has got (bytes
  // from its start), and the quote a start tag's search is inside.
  size_t m_iResumeAt;
  char m_cQuote;

  // The group being handed out: a text, the declarations, the start and, for
  // an empty element, its end.
  static constexpr size_t kQueueSlots = static_cast<size_t>(kMaxNamespaceDecls) + 3;
  Out m_aQueue[kQueueSlots];
  size_t m_iQueued;
  size_t m_iNext;
  std::vector<char*> m_Attrs;  // the start element's triples
  std::vector<RawAttr> m_RawAttrs;

  // Text of the group being read, decoded.
  std::unique_ptr<char[]> m_pText;  // owned; m_iTextCap bytes
  size_t m_iTextLen;
  size_t m_iTextCap;
  bool m_bTextBlank;

  // Namespace scope and open elements.
  std::vector<Binding> m_Bindings;
  std::vector<char> m_ScopeChars;
  std::vector<int32_t> m_Slots;  // open addressing: top binding of a prefix, or -1
  size_t m_iSlotsUsed;
  // The prefix looked up last (up to 8 bytes, packed; length 0 for none) and
  // its binding, until the table changes: a document's items use one prefix
  // over and over.
  mutable uint64_t m_iLastPrefix;
  mutable uint32_t m_iLastPrefixLen;
  mutable int32_t m_iLastBinding;
  int32_t m_iDefaultBinding;    // top binding of the default namespace, or -1
  uint32_t m_iVisibleBindings;  // bindings handed out as events so far
  uint32_t m_iHashSeed;
  std::vector<Elem> m_Stack;
  std::vector<char> m_StackChars;
  bool m_bPopPending;  // an end element was handed out; pop at the next read

  // Position: line and column (0-based, in characters) at offset m_iPosAt
  // of the input buffer; a CR just counted whose LF may come next. Places
  // are counted only as far as a caller asks, the buffer is compacted or a
  // tag is decoded in a way that changes its lines or columns; everything
  // from m_iPosAt on holds the bytes as read or bytes that count the same.
  size_t m_iPosAt;
  int m_iPosLine;
  int m_iPosColumn;
  bool m_bPosAfterCr;
  size_t m_iTagAt;  // the tag placed last: its offset and place
  int m_iTagLine, m_iTagColumn;
  int m_iLine, m_iColumn;  // the record handed out last
  // Its place is not counted yet; it stands at offset m_iRecordAt.
  bool m_bRecordLazy;
  size_t m_iRecordAt;
  const char* m_pcWhy;  // the refusal being noted, and where
  size_t m_iWhyAt;
  const char* m_pcError;  // the document's refusal, and where
  int m_iErrorLine, m_iErrorColumn;

  // Documents in other encodings.
  std::unique_ptr<ExpatPullParser> m_pExpat;  // made on first use
  Replay m_Replay;
  bool m_bDelegated;

  RecordSlot m_Slot;
};

#endif
