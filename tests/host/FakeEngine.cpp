// File: FakeEngine.cpp
// A stand-in for libserver_engine.so.0 with the same entry points, so that
// tesk-server's HTTP side is tested on its own. It answers by service name:
//   GET  "" or "/"  a service list in the engine's row format for Calculator,
//                   Doc, Echo, "a b", missing and S0 to S63, between
//                   "<html>list:" + path and "</html>"
//   GET  Doc        a WSDL document with a soap:address and a soap12:address
//   GET  missing    the engine's "<h3>Url not available</h3>"
//   GET  any other  "<html>page:" + path + "</html>" in three constant pieces
//   POST Echo       an envelope telling the service, operation, session key,
//                   the client's address (tesk.client.address), the user and
//                   roles (tesk.user, tesk.roles) and body it saw
//   POST Fault      a SOAP fault envelope
//   POST Status     sets the transport properties the body names, one
//                   "name=value" a line ("tesk.fault.code=Sender"), answering a
//                   fault when it names a fault code, else Echo
//   POST Big        an envelope whose <data> holds as many bytes as the body's
//                   number says ('a' to 'z' over and over)
//   POST Slow       Echo after 1.5 seconds (logging "slow begins BODY" first)
//   POST Mixed      Echo, with constant pieces between the kept buffers
//   POST Nothing    answers -1 and sends nothing
// Every POST logs "run SERVICE BODY" (the body's first 40 bytes) when it
// begins, and "done SERVICE BODY" once its reply is finished.
// Replies go out as a serializer does: through sendBytes with buffer
// identifiers, kept buffers given back through the release callback. The
// environment steers start-up: FAKE_ENGINE_INIT=fail answers -1, =throw raises
// the engine's TeskEngineException. FAKE_ENGINE_LOG names a file that gets one
// line per event: "init home=...", "end KEY" (tesk_end_session), and at shutdown
// "uninit kept=K released=R live=L".
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SOAPTransport.h"
#include "TeskException.h"

// The engine's exception, as far as a raise needs it: the host reads it
// through TeskException's virtual operations only.
TeskException::~TeskException() noexcept = default;
TeskEngineException::TeskEngineException(int iExceptionCode, char* pcDetail)
    : m_sMessage(pcDetail), m_iExceptionCode(iExceptionCode) {}
TeskEngineException::~TeskEngineException() noexcept = default;
const char* TeskEngineException::what() { return m_sMessage.c_str(); }
int TeskEngineException::getExceptionCode() { return m_iExceptionCode; }

namespace {

std::mutex g_LogMutex;
std::atomic<long> g_iKept{0};
std::atomic<long> g_iReleased{0};
std::atomic<long> g_iLive{0};

void logLine(const std::string& line) {
  const char* path = std::getenv("FAKE_ENGINE_LOG");
  if (path == nullptr) return;
  std::lock_guard<std::mutex> lock(g_LogMutex);
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// One output buffer as the serializer keeps it.
struct FakeBuffer {
  unsigned magic;
  char* text;
};
constexpr unsigned kMagic = 0x7e5c0ffe;

void releaseBuffer(const char* text, const void* id) {
  auto* b = static_cast<FakeBuffer*>(const_cast<void*>(id));
  if (b == nullptr || b->magic != kMagic || b->text != text) std::abort();  // not ours
  b->magic = 0;
  std::free(b->text);
  delete b;
  g_iReleased.fetch_add(1);
  g_iLive.fetch_sub(1);
}

// Sends text as a serializer would: pieces of at most 1023 bytes, each in a
// buffer of its own with its record as identifier.
bool sendAsSerializer(SOAPTransport* t, const std::string& text) {
  for (std::size_t pos = 0; pos < text.size(); pos += 1023) {
    std::string piece = text.substr(pos, 1023);
    auto* b = new FakeBuffer{kMagic, strdup(piece.c_str())};
    g_iLive.fetch_add(1);
    int rc = t->sendBytes(b->text, b);
    if (rc == STREAM_AT_END || rc == STREAM_FAILED) {
      releaseBuffer(b->text, b);
      if (rc == STREAM_FAILED) return false;
    } else {
      g_iKept.fetch_add(1);
    }
  }
  return true;
}

std::string readBody(SOAPTransport* t) {
  std::string body;
  char buf[5];  // small on purpose: many calls
  for (int guard = 0; guard < 100000000; ++guard) {
    int len = sizeof(buf);
    int rc = t->getBytes(buf, &len);
    body.append(buf, static_cast<std::size_t>(len));
    if (rc != STREAM_HAS_DATA) break;
  }
  return body;
}

const char* orNull(const char* s) { return s != nullptr ? s : "(null)"; }

std::string envelope(const std::string& bodyContent) {
  return "<?xml version='1.0' encoding='utf-8' ?><SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
         bodyContent + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string echoContent(SOAPTransport* t, const std::string& body) {
  return std::string("<ns1:echoResponse xmlns:ns1=\"urn:fake\"><service>") +
         orNull(t->getRequestValue(TESK_REQUEST_SERVICE)) + "</service><operation>" +
         orNull(t->getRequestValue(TESK_REQUEST_OPERATION)) + "</operation><session>" + t->getSessionKey() +
         "</session><client>" + orNull(t->getTransportProperty("tesk.client.address")) + "</client><user>" +
         orNull(t->getTransportProperty("tesk.user")) + "</user><roles>" +
         orNull(t->getTransportProperty("tesk.roles")) + "</roles><length>" + std::to_string(body.size()) +
         "</length><body>" + body + "</body></ns1:echoResponse>";
}

std::string faultEnvelope() {
  return envelope(
      "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
      "<faultstring>fake fault</faultstring></SOAP-ENV:Fault>");
}

// The service list as the engine writes its rows.
std::string listPage(const std::string& path) {
  std::string page = "<html>list:" + path;
  std::vector<std::string> names = {"Calculator", "Doc", "Echo", "a b", "missing"};
  for (int i = 0; i < 64; ++i) names.push_back("S" + std::to_string(i));
  for (const std::string& n : names) {
    page += "<tr><td width=\"20%\">" + n + "</td><td width=\"10%\" align=\"left\"><a href=\"./" + n +
            "?wsdl\">wsdl</a></td><td width=\"70%\"></td></tr>";
  }
  return page + "</html>";
}

const char kDoc[] =
    "<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" xmlns:s12=\"http://schemas.xmlsoap.org/wsdl/soap12/\">"
    "<service name=\"Doc\"><port name=\"p11\"><soap:address location=\"http://localhost:8080/tesk/Doc\"/></port>"
    "<port name=\"p12\"><s12:address location='http://localhost:8080/tesk/Doc'/></port></service></definitions>";

int answerPost(SOAPTransport* t) {
  const std::string service = orNull(t->getRequestValue(TESK_REQUEST_SERVICE));
  if (service == "Nothing") return -1;
  t->setReleaseCallback(&releaseBuffer);
  std::string body = readBody(t);
  logLine("run " + service + " " + body.substr(0, 40));
  if (service == "Slow") {
    logLine("slow begins " + body.substr(0, 40));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  if (service == "Broken") {
    // The engine could not finish its reply: part of a message, a failure,
    // no finishOutput.
    sendAsSerializer(t, envelope("<cut>").substr(0, 60));
    return -1;
  }
  if (service == "Fault") {
    sendAsSerializer(t, faultEnvelope());
  } else if (service == "Status") {
    bool bFault = false;
    std::size_t pos = 0;
    while (pos < body.size()) {
      std::size_t end = body.find('\n', pos);
      if (end == std::string::npos) end = body.size();
      std::string line = body.substr(pos, end - pos);
      pos = end + 1;
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (t->setTransportProperty(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str()) == 0 &&
          line.compare(0, eq, "tesk.fault.code") == 0) {
        bFault = true;
      }
    }
    sendAsSerializer(t, bFault ? faultEnvelope() : envelope(echoContent(t, body)));
  } else if (service == "Big") {
    std::size_t n = std::strtoul(body.c_str(), nullptr, 10);
    std::string data(n, 'a');
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>('a' + i % 26);
    sendAsSerializer(t, envelope("<data>" + data + "</data>"));
  } else if (service == "Mixed") {
    std::string text = envelope(echoContent(t, body));
    std::size_t half = text.size() / 2;
    t->sendBytes("", nullptr);
    sendAsSerializer(t, text.substr(0, half));
    std::string rest = text.substr(half);
    t->sendBytes(rest.substr(0, 3).c_str(), nullptr);  // a constant piece in between
    sendAsSerializer(t, rest.substr(3));
  } else {
    sendAsSerializer(t, envelope(echoContent(t, body)));
  }
  t->finishOutput();
  logLine("done " + service + " " + body.substr(0, 40));
  return 0;
}

}  // namespace

TESK_BEGIN_C

TESK_API int initialize_module(int bServer) {
  const char* mode = std::getenv("FAKE_ENGINE_INIT");
  if (mode != nullptr && std::strcmp(mode, "fail") == 0) return -1;
  if (mode != nullptr && std::strcmp(mode, "throw") == 0) {
    static char detail[] = "The fake parser library cannot be loaded";
    throw TeskEngineException(14, detail);
  }
  logLine(std::string("init server=") + std::to_string(bServer) + " home=" + orNull(std::getenv("TESK_HOME")));
  return 0;
}

TESK_API int uninitialize_module() {
  logLine("uninit kept=" + std::to_string(g_iKept.load()) + " released=" + std::to_string(g_iReleased.load()) +
          " live=" + std::to_string(g_iLive.load()));
  return 0;
}

TESK_API void tesk_end_session(const char* key) { logLine(std::string("end ") + orNull(key)); }

TESK_END_C

TESK_API int process_request(SOAPTransport* t) {
  if (t == nullptr) return -1;
  if (t->getProtocolType() != TESK_PROTOCOL_HTTP) return -1;
  int method = t->getRequestMethod();
  if (method == TESK_METHOD_POST) return answerPost(t);
  if (method != TESK_METHOD_GET) return -1;
  const char* path = t->getRequestValue(TESK_REQUEST_SERVICE);
  std::string p = path != nullptr ? path : "";
  if (p == "missing") {
    t->sendBytes("<h3>Url not available</h3>", nullptr);
    return 0;
  }
  if (p.empty() || p == "/") {
    const std::string page = listPage(p);
    t->sendBytes(page.c_str(), nullptr);
    return 0;
  }
  if (p == "Doc") {
    t->sendBytes(kDoc, nullptr);
    return 0;
  }
  t->sendBytes("<html>page:", nullptr);
  t->sendBytes(p.c_str(), nullptr);
  t->sendBytes("</html>", nullptr);
  return 0;
}
