// File: MessageTable.cpp
// The central table of error texts, indexed by TESK_EXCEPTION_CODE.
#include "common/MessageTable.h"

#include "TeskError.h"

namespace tesk_messages {

// Turns an error code into a fixed text by using the code itself as array index. A code outside
// the array and a code with a null entry both give null, which leaves the fallback to the caller:
// TeskMessage takes kUnknown, each exception family its own default. The texts are literals, so
// the pointers stay valid for the whole run, must not be freed and can be read from several
// threads without a lock. The extern declaration in the header gives this constant external
// linkage, which a namespace-scope const would not have by itself.
const char* const kUnknown = "Unknown Exception has occured";

namespace {

// Null marks a code whose text is kUnknown.
const char* const kTexts[] = {
    /* 0 */ "TeskSoapException:Soap Version mismatch fault occured",
    /* 1 */ "TeskSoapException:Soap Must understand fault occured",
    /* 2 */ "TeskSoapException:Received message is incomplete",
    /* 3 */ "TeskSoapException:Soap action is empty",
    /* 4 */ "TeskSoapException:Received content is faulty",
    /* 5 */ "TeskSoapException:Request method is not a soap method",
    /* 6 */ "TeskSoapException:Content is not a valid soap message",
    /* 7 */ "TeskWsddException:Requested service not found",
    /* 8 */ "TeskWsddException:Requested method is not allowed",
    /* 9 */ "TeskWsddException:Parameter type mismatch",
    /* 10 */ nullptr,
    /* 11 */ nullptr,
    /* 12 */ "TeskEngineException:Could not load service",
    /* 13 */ "TeskEngineException:Could not load handler",
    /* 14 */ "DLOPEN FAILED in loading transport library",
    /* 15 */ "DLOPEN FAILED in loading parser library",
    /* 16 */ "TeskEngineException:Handler failed",
    /* 17 */ "TeskEngineException:Web Service failed",
    /* 18 */ "TeskEngineException:Handler initialization failed",
    /* 19 */ "TeskEngineException:Handler creation failed",
    /* 20 */ "TeskEngineException:Library loading failed",
    /* 21 */ "TeskEngineException:Handler is not loaded",
    /* 22 */ "TeskEngineException:Handler is being used",
    /* 23 */ "TeskEngineException:Get handler failed",
    /* 24 */ "TeskEngineException:Wrong handler type",
    /* 25 */ nullptr,
    /* 26 */ "TeskConfigException:Transport layer is not configured properly",
    /* 27 */ "TeskConfigException:Library path is empty(Not in server.wsdd file)",
    /* 28 */ nullptr,
    /* 29 */ "TeskWsddException:No handlers configured in server.wsdd",
    /* 30 */ nullptr,
    /* 31 */ nullptr,
    /* 32 */ "TeskTransportException:Problem occured when receiving the stream",
    /* 33 */ "TeskTransportException:Problem occured when sending the stream",
    /* 34 */ "TeskTransportException:HTTP Error, cannot process response message",
    /* 35 */ "TeskTransportException:Unknow HTTP response, cannot process response message",
    /* 36 */ "TeskTransportException:HTTP transport error",
    /* 37 */ "TeskTransportException:Unexpected string",
    /* 38 */ "TeskTransportException:Cannot initialize a channel to the remote end",
    /* 39 */ "TeskTransportException:Sockets error Couldn't create socket",
    /* 40 */ "TeskTransportException:Cannot open a channel to the remote end, shutting down the channel",
    /* 41 */ "TeskTransportException:Invalid socket. Socket may not be open",
    /* 42 */ "TeskTransportException:Output streaming error on Channel while writing data",
    /* 43 */ "TeskTransportException:Input streaming error while getting data",
    /* 44 */ "TeskTransportException:Channel error while waiting for timeout",
    /* 45 */ "TeskTransportException:Channel error connection timeout before receving",
    /* 46 */ "TeskTransportException:Transport buffer is empty",
    /* 47 */ "TeskParseException:Buffer received from the parser is empty",
    /* 48 */ "TeskParseException:XML_STATUS_ERROR thrown from parser",
    /* 49 */ "TeskParseException:Error when getting the byte stream from the transport",
    /* 50 */ "This is a testing error",
    /* 51 */ nullptr,
    /* 52 */ "A service has thrown an exception. see detail",
    /* 53 */ nullptr,
    /* 54 */ "Cannot deserialize the requested element",
};

static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == TESKC_NODE_VALUE_MISMATCH_EXCEPTION + 1, "one text per code");

}  // namespace

// The result can be null for a code in range too: 10 passes the check below but its entry is null,
// so it answers the same as 55.
const char* knownText(int iCode) {
  // The cast keeps the comparison signed. With 55 entries, 54 reaches the last text, while 55 and
  // -1 give null before the array is touched.
  if (iCode < 0 || iCode >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]))) return nullptr;
  return kTexts[iCode];
}

}  // namespace tesk_messages
