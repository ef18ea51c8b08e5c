/* The same service in C99, built with pkg-config alone. */
#include <stdlib.h>

#include "BasicHandler.h"
#include "TeskCodecs.h"

/* Hands out heap-allocated handlers that share one static function table, whose invoke ignores its
   message and reports only whether a base64 length call gives the expected result. */
static int invoke(void* s, IMessageData_C* m) {
  (void)s;
  (void)m;
  /* Three bytes encode to four base64 characters, so 5 counts one more. */
  return kel_base64_encode_len(3) == 5 ? 0 : -1;
}
static void onFault(void* s, IMessageData_C* m) {
  (void)s;
  (void)m;
}
static int init(void* s) {
  (void)s;
  return 0;
}
static void fini(void* s) { (void)s; }
static int getType(void* s) {
  (void)s;
  return 0;
}
static TESK_BINDING_STYLE getBindingStyle(void* s) {
  (void)s;
  return (TESK_BINDING_STYLE)0;
}
static BasicHandlerFunctions g_Table = {invoke, onFault, init, fini, getType, getBindingStyle};

TESK_API int GetClassInstance(BasicHandler** out) {
  *out = (BasicHandler*)calloc(1, sizeof(BasicHandler));
  if (*out != NULL) (*out)->cTable = &g_Table;
  return 0;
}
TESK_API int DestroyInstance(BasicHandler* p) {
  /* Frees only the handler, since the table it points to is static and shared. */
  free(p);
  return 0;
}
