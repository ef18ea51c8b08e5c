// File: WSDDDocument.h
// Reads one deployment descriptor with the pull parser and applies it to a
// deployment: a "deployment" document adds what it describes, an
// "undeployment" document removes it. Local names only; namespaces are not
// looked at. One reader per document, used by one thread.
#ifndef TESK_WSDD_WSDDDOCUMENT_H
#define TESK_WSDD_WSDDDOCUMENT_H

#include <cstdio>
#include <string>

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

   private:
    const char* m_pcPath;  // not owned
    FILE* m_pFile;         // owned; open between the first read and the end
    bool m_bDone;          // the file was read to its end or failed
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

  int m_iLastLibId;               // largest library id handed out
  WSDDLibraryMap* m_pLibraries;   // not owned: the deployment's table
  WSDDDeployment* m_pDeployment;  // not owned: the deployment being changed
  WSDDLevels m_iSection;          // the open section
  WSDDLevels m_iFlow;             // the open flow
  WSDDLevels m_iFlowHandler;      // WSDD_LEVEL_HANDLER while a handler is open in a flow
  WSDDService* m_pService;        // owned until entered or removed: the service being read
  WSDDHandler* m_pHandler;        // owned until entered or removed: the handler being read
  TESK_PROTOCOL_TYPE m_iProtocol;  // protocol of the open transport
  int m_iSkipDepth;               // > 0 inside an element that is skipped with its content
};

#endif
