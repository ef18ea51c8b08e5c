// File: WsdlReader.h
// Reads a WSDL 1.1 document into a service description, for the WSDLs whose
// every construct a description can say; anything else is refused naming
// the construct and its line.
#ifndef TESK_GEN_WSDLREADER_H
#define TESK_GEN_WSDLREADER_H

#include <string>

#include "Description.h"

namespace teskgen {

Service readWsdl(const std::string& path, Language language);

}  // namespace teskgen

#endif
