// File: XMLParserFactory.cpp
#include "soap/xml/XMLParserFactory.h"

#include "TeskSharedLibrary.h"
#include "frame/TeskConfig.h"
#include "frame/TeskPluginLibrary.h"

const char* XMLParserFactory::m_pcLibraryPath = nullptr;
CREATE_XMLPARSER_OBJECT XMLParserFactory::m_Create = nullptr;
DELETE_XMLPARSER_OBJECT XMLParserFactory::m_Delete = nullptr;

namespace {

// Never destroyed: the library stays loaded until the process ends, also
// while other threads still use parsers during exit.
SharedLibrary& library() {
  static SharedLibrary* const s_pLibrary = new SharedLibrary();
  return *s_pLibrary;
}

const TeskPluginEntryPoints kEntries = {"CreateInstance", "DestroyInstance", SERVER_ENGINE_LOADING_PARSER_FAILED,
                                        "SERVER_ENGINE_LOADING_PARSER_FAILED",
                                        "SERVER_ENGINE_LOADING_PARSER_FAILED"};

}  // namespace

int XMLParserFactory::initialize() {
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_XML_PARSER) : nullptr;
  loadLib();
  return 0;
}

int XMLParserFactory::uninitialize() { return unloadLib(); }

int XMLParserFactory::loadLib() {
  teskOpenPluginLibrary(library(), m_pcLibraryPath, kEntries, &m_Create, &m_Delete);
  return 0;
}

int XMLParserFactory::unloadLib() {
  m_Create = nullptr;
  m_Delete = nullptr;
  library().close();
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
