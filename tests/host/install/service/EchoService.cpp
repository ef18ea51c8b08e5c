// A service written in C++ against the installed headers: a C-table handler
// whose invoke does nothing but call an engine function, so that building it
// needs both the headers and the engine library.
#include <cstdlib>

#include "BasicHandler.h"
#include "TeskCodecs.h"

namespace {
int invoke(void*, IMessageData_C*) { return kel_base64_encode_len(3) == 5 ? 0 : -1; }
void onFault(void*, IMessageData_C*) {}
int init(void*) { return 0; }
void fini(void*) {}
int getType(void*) { return 0; }
TESK_BINDING_STYLE getBindingStyle(void*) { return static_cast<TESK_BINDING_STYLE>(0); }
BasicHandlerFunctions g_Table = {invoke, onFault, init, fini, getType, getBindingStyle};
}  // namespace

TESK_BEGIN_C
TESK_API int GetClassInstance(BasicHandler** out) {
  *out = static_cast<BasicHandler*>(std::calloc(1, sizeof(BasicHandler)));
  if (*out != nullptr) (*out)->cTable = &g_Table;
  return 0;
}
TESK_API int DestroyInstance(BasicHandler* p) {
  std::free(p);
  return 0;
}
TESK_END_C
