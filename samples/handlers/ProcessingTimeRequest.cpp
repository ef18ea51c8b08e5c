// File: ProcessingTimeRequest.cpp
// The request-flow half of the processing-time handlers: stores the time at
// which the request reached it in the message context, for the response-flow
// half (ProcessingTimeResponse.cpp) to turn into a header block. No parameters.
#include <cstdio>

#include "BasicHandler.h"
#include "HandlerBase.h"
#include "IMessageData.h"
#include "ProcessingTime.h"
#include "TeskHandlerExport.h"

namespace {

class ProcessingTimeRequest : public ConfiguredHandler {
 public:
  int invoke(void* pvMsg) override {
    IMessageData* pMsg = static_cast<IMessageData*>(pvMsg);
    if (pMsg == nullptr) return -1;
    char acStart[32];
    std::snprintf(acStart, sizeof(acStart), "%lld", processingtime::nowMicros());
    char acName[sizeof(processingtime::kStartProperty)];
    std::snprintf(acName, sizeof(acName), "%s", processingtime::kStartProperty);
    return pMsg->setProperty(acName, acStart);
  }
  int onFault(void*) override { return 0; }
  int init() override { return 0; }
  int fini() override { return 0; }
  int getType() override { return 0; }
};

}  // namespace

TESK_EXPORT_OBJECT_HANDLER(ProcessingTimeRequest)
