// File: WSDDDocument.h
// Reads one deployment descriptor with the pull parser and applies it to a
// deployment: a "deployment" document adds what it describes, an
// "undeployment" document removes it. Local names only; namespaces are not
// looked at. One reader per document, used by one thread.
#ifndef TESK_WSDD_WSDDDOCUMENT_H
#define TESK_WSDD_WSDDDOCUMENT_H

#include <cstdio>
#include <string>
#include <vector>

#include "AnyElement.h"
#include "TeskIOStream.h"
#include "XMLParser.h"
#include "wsdd/WSDDDefines.h"

class WSDDDeployment;
class WSDDHandler;
class WSDDService;

// The reader's states.
typedef enum {
  WSDD_LEVEL_START = 1,                 // nothing open
  WSDD_LEVEL_DEPLOYMENT = 2,            // inside the root element
  WSDD_LEVEL_GLOBAL_CONFIGURATION = 4,  // inside "globalConfiguration"
  WSDD_LEVEL_SERVICE = 5,               // inside "service"
  WSDD_LEVEL_HANDLER = 6,               // inside "handler"
  WSDD_LEVEL_TRANSPORT = 8,             // inside "transport"
  WSDD_LEVEL_REQUEST_FLOW = 9,          // inside "requestFlow"
  WSDD_LEVEL_RESPONSE_FLOW = 10         // inside "responseFlow"
} WSDDLevels;

class WSDDDocument {
 public:
  // Reads a file from its path. The file is opened on the first read.
  class WSDDFileInputStream : public TeskIOStream {
   public:
    explicit WSDDFileInputStream(const char* pcPath);
    ~WSDDFileInputStream() override;
    WSDDFileInputStream(const WSDDFileInputStream&) = delete;
    WSDDFileInputStream& operator=(const WSDDFileInputStream&) = delete;
    int sendBytes(const char* pcText, const void* pBufferId) override;  // 0, does nothing
    int getBytes(char* pcBuffer, int* piLength) override;
    // The errno of a failed open or read; 0 while none failed.
    int getErrno() const { return m_iErrno; }

   private:
    const char* m_pcPath;  // not owned
    FILE* m_pFile;         // owned; open between the first read and the end
    bool m_bDone;          // the file was read to its end or failed
    int m_iErrno;          // why it failed
  };

  // Reads a NUL-terminated text that the caller keeps alive.
  class WSDDMemBufInputStream : public TeskIOStream {
   public:
    explicit WSDDMemBufInputStream(const char* pcText) : m_pcCursor(pcText) {}
    int sendBytes(const char* pcText, const void* pBufferId) override;  // 0, does nothing
    // Delivers at most *piLength - 1 bytes and a NUL after them.
    int getBytes(char* pcBuffer, int* piLength) override;

   private:
    const char* m_pcCursor;  // not owned: the next unread byte, or null
  };

  // pLibraries is the deployment's library table (not owned); library ids are
  // handed out from one more than the largest id in it.
  explicit WSDDDocument(WSDDLibraryMap* pLibraries);
  ~WSDDDocument();
  WSDDDocument(const WSDDDocument&) = delete;
  WSDDDocument& operator=(const WSDDDocument&) = delete;

  // Reads the file into pDeployment: 0, or -1 (logged).
  int getDeployment(const char* pcPath, WSDDDeployment* pDeployment);
  // Reads the text into pDeployment: 0, or -1.
  int updateDeployment(const char* pcText, WSDDDeployment* pDeployment);

  // Why the document failed, for example "'/x/server.wsdd' line 3, column 12:
  // mismatched tag"; "" when it did not.
  const std::string& getError() const { return m_sError; }
  // What the reader found doubtful but read on past (unknown elements and
  // attributes, an unknown provider, a service naming no library, ...), each
  // naming the document and the place, as written to the trace log at the
  // warning level.
  const std::vector<std::string>& getWarnings() const { return m_Warnings; }

 private:
  int parseDocument(const char* pcPath);
  int parse(TeskIOStream* pStream);
  void startElement(const AnyElement* pElement);
  void endElement(const AnyElement* pElement);
  void processAttributes(WSDDLevels level, const AnyElement* pElement);
  void getParameters(WSDDLevels level, const AnyElement* pElement);
  void addAllowedMethodsToService(const char* pcValue);
  void addAllowedRolesToService(const char* pcValue);
  void resolveLibrary(WSDDHandler* pHandler, const char* pcLibName);
  void beginDocument(WSDDDeployment* pDeployment);
  void endDocument();
  // Diagnostics: the place of the event being read, a warning there (or at a
  // given line and column), and the section that is open, in words.
  std::string place(int iLine, int iColumn) const;
  void warn(const std::string& sText);
  void warnAt(int iLine, int iColumn, const std::string& sText);
  std::string openSection() const;
  // An element without meaning where it stands: warned about, then skipped
  // with its content.
  void skip(const char* pcName);
  // At the end of a service or handler being deployed: what it lacks to serve.
  void checkService(bool bUndeploy);
  void checkHandler(bool bUndeploy);

  int m_iLastLibId;                // largest library id handed out
  WSDDLibraryMap* m_pLibraries;    // not owned: the deployment's table
  WSDDDeployment* m_pDeployment;   // not owned: the deployment being changed
  WSDDLevels m_iSection;           // the open section
  WSDDLevels m_iFlow;              // the open flow
  WSDDLevels m_iFlowHandler;       // WSDD_LEVEL_HANDLER while a handler is open in a flow
  WSDDService* m_pService;         // owned until entered or removed: the service being read
  WSDDHandler* m_pHandler;         // owned until entered or removed: the handler being read
  TESK_PROTOCOL_TYPE m_iProtocol;  // protocol of the open transport
  int m_iSkipDepth;                // > 0 inside an element that is skipped with its content

  // Diagnostics.
  XMLParser* m_pParser;   // not owned: the parser while a document is read
  std::string m_sSource;  // the document, as messages name it
  std::string m_sError;
  std::vector<std::string> m_Warnings;
  std::string m_sProvider;  // the provider text of the service being read
  bool m_bHasProvider;
  int m_iServiceLine;  // where the service being read begins
  int m_iServiceColumn;
  int m_iHandlerLine;  // where the handler being read begins
  int m_iHandlerColumn;
  std::string m_sTransportName;  // of the open transport
};

#endif
