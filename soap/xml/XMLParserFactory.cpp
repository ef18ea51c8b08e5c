// File: XMLParserFactory.cpp
#include "soap/xml/XMLParserFactory.h"

#include <dlfcn.h>
#include <string.h>

#include "TeskException.h"
#include "frame/TeskConfig.h"
#include "frame/TeskTrace.h"

// Binds a parser library chosen at run time to two function pointers, held with its handle in
// static state: initialization fills in path, handle and entry points in that order, and parser
// calls then go through the pointers.
const char* XMLParserFactory::m_pcLibraryPath = nullptr;
void* XMLParserFactory::m_LibHandler = nullptr;
CREATE_XMLPARSER_OBJECT XMLParserFactory::m_Create = nullptr;
DELETE_XMLPARSER_OBJECT XMLParserFactory::m_Delete = nullptr;

int XMLParserFactory::initialize() {
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_XML_PARSER) : nullptr;
  // Throws on failure, so dlsym never gets a null handle, which on Linux would search the whole
  // program instead.
  loadLib();
  m_Create = reinterpret_cast<CREATE_XMLPARSER_OBJECT>(dlsym(m_LibHandler, "CreateInstance"));
  m_Delete = reinterpret_cast<DELETE_XMLPARSER_OBJECT>(dlsym(m_LibHandler, "DestroyInstance"));
  if (!m_Create || !m_Delete) {
    unloadLib();
    TESK_TRACE("SERVER_ENGINE_LOADING_PARSER_FAILED", TESK_TRACE_CRITICAL);
    // The exception frees its detail, so it gets a heap copy, not the configuration's own text.
    throw TeskEngineException(SERVER_ENGINE_LOADING_PARSER_FAILED, strdup(m_pcLibraryPath));
  }
  return 0;
}

int XMLParserFactory::uninitialize() { return unloadLib(); }

int XMLParserFactory::loadLib() {
  // An empty or absent name would open the program itself.
  m_LibHandler = (m_pcLibraryPath && *m_pcLibraryPath) ? dlopen(m_pcLibraryPath, RTLD_LAZY) : nullptr;
  if (!m_LibHandler) {
    TESK_TRACE("SERVER_ENGINE_LOADING_PARSER_FAILED", TESK_TRACE_CRITICAL);
    throw TeskEngineException(SERVER_ENGINE_LOADING_PARSER_FAILED);
  }
  return 0;
}

int XMLParserFactory::unloadLib() {
  if (m_LibHandler) dlclose(m_LibHandler);
  m_LibHandler = nullptr;
  // Both pointers lead into the closed library; once null, they make getParserObject return null
  // and destroyParserObject -1.
  m_Create = nullptr;
  m_Delete = nullptr;
  return 0;
}

XMLParser* XMLParserFactory::getParserObject() {
  XMLParser* pParser = nullptr;
  if (m_Create) m_Create(&pParser);
  return pParser;
}

int XMLParserFactory::destroyParserObject(XMLParser* pParser) {
  return m_Delete ? m_Delete(pParser) : -1;
}
