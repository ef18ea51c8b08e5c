#include "WsdlReader.h"
namespace teskgen {
Service readWsdl(const std::string& path, Language) { throw Refusal(path + ": not yet"); }
}
