// File: HttpMappingFuzz.cpp
// Arbitrary bytes through everything tesk-server reads from a request before
// the engine sees it: the route of a path, the operation of a SOAPAction and
// of a Content-Type, the envelope scanner over a body cut into pieces, and the
// cookie check. Contracts: a found Body child is a non-empty name; cutting
// the same text into other pieces never changes what the scanner finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "HttpMapping.h"
#include "ServedSchemas.h"

using namespace teskhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  for (std::string_view method : {"GET", "POST", "PUT"}) {
    RouteResult r = routeRequest(method, text);
    if (r.route == Route::SoapRequest && r.service.empty()) std::abort();
    if (r.route == Route::BrowserPage && !r.service.empty() && r.service != "/" && !isSafeWsdlName(r.service)) {
      std::abort();
    }
  }
  std::string_view op = operationFromAction(text);
  if (op.find('#') != std::string_view::npos || op.find('/') != std::string_view::npos) std::abort();
  bool found = false;
  (void)actionParameter(text, &found);
  (void)isSoap12ContentType(text);
  (void)isUsableSessionKey(text);
  // The ?xsd= of a request target: what it names is looked up, never a path.
  std::string schema;
  if (schemaRequested(targetQuery(text), &schema) && !servedSchema(schema).empty() && schema != "soap-encoding") {
    std::abort();
  }

  TextPiece whole{text.data(), text.size()};
  BodyChild one = findFirstBodyChild(&whole, 1);
  if (one.found && one.qname.empty()) std::abort();
  // One piece is read by a scan of its own; after an empty first piece the
  // cursor reads it all: both must agree.
  const TextPiece led[2] = {{text.data(), 0}, whole};
  BodyChild cursor = findFirstBodyChild(led, 2);
  if (cursor.found != one.found || cursor.qname != one.qname || cursor.bodyPrefix != one.bodyPrefix) std::abort();

  // The same text in pieces of a size taken from its first byte.
  const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
  std::vector<TextPiece> pieces;
  for (std::size_t i = 0; i < size; i += step) {
    pieces.push_back({text.data() + i, std::min(step, size - i)});
    if (i % 3 == 0) pieces.push_back({text.data() + i, 0});  // empty pieces are skipped
  }
  BodyChild cut = findFirstBodyChild(pieces.data(), pieces.size());
  if (cut.found != one.found || cut.qname != one.qname || cut.bodyPrefix != one.bodyPrefix) std::abort();
  if (isFaultReply(pieces.data(), pieces.size()) != isFaultReply(&whole, 1)) std::abort();
  return 0;
}
