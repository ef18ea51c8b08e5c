// File: XMLParserFactory.h
// Loads the XML parser library named by the configuration value "XMLParser"
// and makes parsers through its "CreateInstance" and "DestroyInstance". Start-up
// loads it once; it stays loaded until the process ends. All members are
// class-wide; after initialize they are only read, so making parsers on
// several threads needs no lock.
#ifndef TESK_SOAP_XML_XMLPARSERFACTORY_H
#define TESK_SOAP_XML_XMLPARSERFACTORY_H

#include "XMLParser.h"

class XMLParserFactory {
 public:
  // Opens the library and finds both entry points. Throws TeskEngineException
  // SERVER_ENGINE_LOADING_PARSER_FAILED when the library cannot be opened or
  // lacks an entry point (it is closed again), after logging the code's name
  // with the library's path and the reason; the exception's detail is the
  // same path and reason. Returns 0.
  static int initialize();
  // Closes the library; 0.
  static int uninitialize();
  // A new parser, or null when the library made none (or is not loaded).
  // Release it with destroyParserObject or delete.
  static XMLParser* getParserObject();
  // What the library's "DestroyInstance" returns; -1 when it is not loaded.
  static int destroyParserObject(XMLParser* pParser);

 private:
  static int loadLib();
  static int unloadLib();

  static const char* m_pcLibraryPath;  // not owned: the configuration's text
  // The library and its entry points are held in XMLParserFactory.cpp.
};

#endif
