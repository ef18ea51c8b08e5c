#include "Writers.h"
namespace teskgen {
std::string writeCHeader(const Service&, const std::string&) { return ""; }
std::string writeCSource(const Service&, const std::string&) { return ""; }
}
