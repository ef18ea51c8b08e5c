// File: wsdd_reader_fuzz.cpp
// Deployment descriptors from memory through the reader, applied to a
// deployment that already holds services, chains and transports.
// The contract checked for every input:
//  - the update answers 0 or -1 and never crashes;
//  - -1 leaves the deployment exactly as it was;
//  - 0 leaves a deployment whose descriptor reads back: written, read and
//    written again, the text is stable from the second writing on (the first
//    pass may normalise what the layout does not carry, such as "MS:COM");
//  - the reader's account agrees with its result: -1 comes with a reason,
//    0 with none, and every warning and reason names the document and, once
//    the parser has seen something, a line and column from 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/TeskConfig.h"
#include "soap/xml/XMLParserFactory.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDDocument.h"

namespace {

const char kBase[] =
    "<deployment><globalConfiguration><requestFlow><handler name=\"g\" type=\"lg\">"
    "<parameter name=\"p\" value=\"1\"/></handler></requestFlow></globalConfiguration>"
    "<transport name=\"http\"><responseFlow><handler name=\"t\" type=\"lt\"/></responseFlow></transport>"
    "<service name=\"s\" provider=\"CPP:RPC\"><parameter name=\"className\" value=\"ls\"/>"
    "<parameter name=\"allowedMethods\" value=\"a b \"/><requestFlow><handler name=\"h\" type=\"lh\"/>"
    "</requestFlow></service></deployment>";

std::string written(WSDDDeployment& rDeployment) {
  char* pcText = nullptr;
  size_t iSize = 0;
  FILE* pFile = open_memstream(&pcText, &iSize);
  if (pFile == nullptr) std::abort();
  if (rDeployment.writeWSDD(pFile) != 0) std::abort();
  std::fclose(pFile);
  std::string sText(pcText, iSize);
  std::free(pcText);
  return sText;
}

void check(bool bOk, const char* pcWhat) {
  if (bOk) return;
  std::fprintf(stderr, "contract broken: %s\n", pcWhat);
  std::abort();
}

// "the deployment text", then nothing, or " line L, column C" with both from 1,
// then ": " and a reason.
bool namesThePlace(const std::string& s) {
  static const std::string kSource = "the deployment text";
  if (s.compare(0, kSource.size(), kSource) != 0) return false;
  size_t i = kSource.size();
  if (s.compare(i, 6, " line ") == 0) {
    int iLine = 0, iColumn = 0, n = 0;
    if (std::sscanf(s.c_str() + i, " line %d, column %d%n", &iLine, &iColumn, &n) != 2 || iLine < 1 || iColumn < 1)
      return false;
    i += static_cast<size_t>(n);
  }
  return s.compare(i, 2, ": ") == 0 && s.size() > i + 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pConfig = new TeskConfig;
  const std::string sPath = TESK_XMLPARSER_PATH;
  std::vector<char> path(sPath.begin(), sPath.end());
  path.push_back('\0');
  g_pConfig->setValue(static_cast<int>(sPath.size()), CONF_XML_PARSER, path.data());
  XMLParserFactory::initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize) {
  const std::string sText(reinterpret_cast<const char*>(pData), iSize);  // NUL-terminated copy
  // No descriptor path: the update writes no file.
  WSDDDeployment deployment;
  check(deployment.updateWSDD(kBase) == 0, "base descriptor");
  const std::string sBefore = written(deployment);

  const int iResult = deployment.updateWSDD(sText.c_str());
  check(iResult == 0 || iResult == -1, "result is 0 or -1");
  {
    WSDDDeployment scratch;
    WSDDDocument document(nullptr);
    check(document.updateDeployment(sText.c_str(), &scratch) == iResult, "the reader answers alike");
    check(document.getError().empty() == (iResult == 0), "a reason exactly for a failure");
    if (iResult != 0) check(namesThePlace(document.getError()), "the reason names the place");
    for (const std::string& sWarning : document.getWarnings())
      check(namesThePlace(sWarning), "warnings name the place");
  }
  const std::string sFirst = written(deployment);
  if (iResult == -1) {
    check(sFirst == sBefore, "a failed update changes nothing");
    return 0;
  }

  WSDDDeployment second;
  check(second.updateWSDD(sFirst.c_str()) == 0, "written descriptor reads back");
  const std::string sSecond = written(second);
  WSDDDeployment third;
  check(third.updateWSDD(sSecond.c_str()) == 0, "rewritten descriptor reads back");
  check(written(third) == sSecond, "writing is stable");
  return 0;
}
