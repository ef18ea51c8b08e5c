// File: Writers.h
// The files tesk-gen writes from a checked description. Each writer returns
// the whole text; nothing in it depends on the time, the machine or the path
// the description was read from (only its file name is quoted).
#ifndef TESK_GEN_WRITERS_H
#define TESK_GEN_WRITERS_H

#include <string>
#include <vector>

#include "Description.h"

namespace teskgen {

struct GeneratedFile {
  std::string name;  // below the output folder
  std::string text;
};

struct GenerateOptions {
  std::string sourceName;  // the description's file name, quoted in comments
  std::string library;     // the service library the server.wsdd entry names
};

// Every file of a service, in a fixed order: the WSDL, the header and the
// dispatch source (C++ or C, as the description's language says), the
// server.wsdd entry and the CMake snippet.
std::vector<GeneratedFile> generate(const Service& s, const GenerateOptions& options);

std::string writeWsdl(const Service& s, const std::string& sourceName);
std::string writeCppHeader(const Service& s, const std::string& sourceName);
std::string writeCppSource(const Service& s, const std::string& sourceName);
std::string writeCHeader(const Service& s, const std::string& sourceName);
std::string writeCSource(const Service& s, const std::string& sourceName);
std::string writeWsdd(const Service& s, const GenerateOptions& options);
std::string writeCmake(const Service& s, const GenerateOptions& options);

// File names.
std::string headerName(const Service& s);
std::string sourceName(const Service& s);

// Text helpers shared by the writers.
std::string cString(const std::string& text);  // a C string literal
std::string upper(const std::string& text);
std::string lower(const std::string& text);

}  // namespace teskgen

#endif
