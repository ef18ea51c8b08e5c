// File: WSDDHandler.h
// One deployed handler: its name, library, scope, description and parameters.
// Also the base of WSDDService. The writer (updateWSDD) emits the handler's
// descriptor text through operator<< and printTabs while m_pOutput is set.
#ifndef TESK_WSDD_WSDDHANDLER_H
#define TESK_WSDD_WSDDHANDLER_H

#include <cstdio>
#include <memory>
#include <string>

#include "wsdd/WSDDDefines.h"

class WSDDHandler {
 public:
  WSDDHandler();
  // A deep copy (parameters included) that is not writing anywhere.
  WSDDHandler(const WSDDHandler& rOther);
  WSDDHandler& operator=(const WSDDHandler&) = delete;

  virtual ~WSDDHandler();
  // Writes the handler's descriptor text to pFile, indented by iTabCount tabs;
  // 0. The scope is written (unless request); the description is not.
  virtual int updateWSDD(FILE* pFile, int iTabCount);

  // Copy the text into the field (null counts as the empty text).
  void setName(const char* pcName);
  void setLibName(const char* pcLibName);
  void setDescription(const char* pcDescription);
  void setLibId(int iLibId);
  int getLibId() const;
  const char* getName() const;
  const char* getLibName() const;
  const char* getDescription() const;
  // "application" gives HANDLER_SCOPE_APPLICATION, "session"
  // HANDLER_SCOPE_SESSION, anything else (also null) HANDLER_SCOPE_REQUEST.
  void setScope(const char* pcScope);
  int getScope() const;
  // Sets or replaces the value for the name; creates the map on first use.
  void addParameter(const char* pcName, const char* pcValue);
  // The value, or null when there is no such parameter.
  const char* getParameter(const char* pcName) const;
  // Null when no parameter was ever added.
  const WSDDParameterMap* getParameterList() const;

  // Write to m_pOutput (only while updateWSDD runs): the text as it is, and n
  // tab characters.
  WSDDHandler& operator<<(const char* pcText);
  void printTabs(int n);

 protected:
  // Writes a text inside an attribute value, with '&', '<' and '"' as the
  // predefined entities and tab, line feed and carriage return as character
  // references, so that the parser reads the same text back.
  void writeAttributeText(const char* pcText);
  void writeAttributeText(const std::string& sText) { writeAttributeText(sText.c_str()); }
  // Writes the scope as a scope parameter line unless it is the request
  // scope, which a missing parameter means.
  void writeScope(int iTabCount);

  int m_iLibId;            // 0 until the reader resolves the library
  int m_iScope;            // HANDLER_SCOPE
  std::string m_sName;     // for a service, the service name
  std::string m_sLibName;  // the shared library's file
  std::string m_sDescription;
  std::unique_ptr<WSDDParameterMap> m_pParameters;  // owned; null until the first parameter
  FILE* m_pOutput;                                  // not owned: the file being written, else null
};

// Destroys every handler of the list (not the list itself).
void destroyHandlers(WSDDHandlerList& rList);
// Appends a deep copy of every handler of rFrom to rTo.
void copyHandlers(const WSDDHandlerList& rFrom, WSDDHandlerList& rTo);

// Owns a chain: destroys its handlers and the list together.
struct WSDDHandlerListDeleter {
  void operator()(WSDDHandlerList* pList) const {
    destroyHandlers(*pList);
    delete pList;
  }
};
typedef std::unique_ptr<WSDDHandlerList, WSDDHandlerListDeleter> WSDDOwnedHandlerList;

#endif
