// File: XMLParserFactory.cpp
#include "soap/xml/XMLParserFactory.h"

#include "frame/TeskConfig.h"
#include "frame/TeskPluginLibrary.h"

// Hands loading, unloading, making and destroying on to one shared plug-in holder, so this class
// keeps just the configured path. initialize has to run before a parser is asked for.
const char* XMLParserFactory::m_pcLibraryPath = nullptr;

namespace {

using Library = TeskPluginFactory<CREATE_XMLPARSER_OBJECT, DELETE_XMLPARSER_OBJECT>;

// The holder looks up these two names and uses the failure code and texts when loading does not
// succeed.
const TeskPluginEntryPoints kEntries = {"CreateInstance", "DestroyInstance", SERVER_ENGINE_LOADING_PARSER_FAILED,
                                        "SERVER_ENGINE_LOADING_PARSER_FAILED", "SERVER_ENGINE_LOADING_PARSER_FAILED"};

}  // namespace

int XMLParserFactory::initialize() {
  // Read anew on each initialize; without a configuration the path is null and load is still
  // called.
  m_pcLibraryPath = g_pConfig ? g_pConfig->getTeskConfProperty(CONF_XML_PARSER) : nullptr;
  return loadLib();
}

int XMLParserFactory::uninitialize() { return unloadLib(); }

int XMLParserFactory::loadLib() {
  Library::instance().load(m_pcLibraryPath, kEntries);
  return 0;
}

int XMLParserFactory::unloadLib() {
  Library::instance().unload();
  return 0;
}

XMLParser* XMLParserFactory::getParserObject() { return Library::instance().make<XMLParser>(); }

int XMLParserFactory::destroyParserObject(XMLParser* pObject) { return Library::instance().destroy(pObject); }
