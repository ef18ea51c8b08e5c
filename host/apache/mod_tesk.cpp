// File: mod_tesk.cpp
// mod_tesk: the Tesk engine inside httpd 2.4.
//
//   LoadModule tesk_module .../mod_tesk.so
//   TeskHome /usr/local/Tesk/home        the home (tesk.conf) the engine runs on
//   TeskNodeId web1                      optional: session keys are "web1.<random>"
//   TeskEngine /path/libserver_engine.so.0   optional: another engine library
//   <Location /tesk>
//     SetHandler tesk
//   </Location>
//
// URLs, operations, statuses, content types, the session cookie and WSDL
// addresses follow the mapping every Tesk host shares (host/mapping), so a
// client sees the same service whether tesk-server or httpd answers.
//
// HTTP Basic credentials are checked as tesk-server checks them (BasicAuth.h)
// against the UsersFile of the home: only over TLS (mod_ssl) or from this
// machine, once per connection (the answer hangs off the connection and goes
// with its pool). The Authorization value is never logged.
//
// httpd loads a module twice at start-up and again on every restart, in the
// parent, which forks the children afterwards. So the parent only checks the
// home; each child opens and starts the engine once in child_init and stops
// it from the cleanup of the child's pool, when the child ends. Nothing of
// the engine lives in a static: what a child needs hangs off the server
// configuration of the generation that forked it.
#include <httpd.h>
// httpd.h first; the rest need its definitions.
#include <apr_strings.h>
#include <http_config.h>
#include <http_connection.h>
#include <http_core.h>
#include <http_log.h>
#include <http_main.h>
#include <http_protocol.h>
#include <http_request.h>
#include <mod_ssl.h>
#include <unixd.h>
#if AP_MODULE_MAGIC_AT_LEAST(20120211, 102)
#include <http_ssl.h>
#define TESK_HAVE_AP_SSL_CONN_IS_SSL 1
#endif
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ApacheTransport.h"
#include "BasicAuth.h"
#include "Compression.h"
#include "EngineLibrary.h"
#include "HttpMapping.h"
#include "ServedSchemas.h"
#include "SessionRegistry.h"
#include "StartupCheck.h"
#include "TeskConfigFile.h"
#include "TeskCredentials.h"
#include "WsdlAddress.h"

extern "C" {
extern module AP_MODULE_DECLARE_DATA tesk_module __attribute__((visibility("default")));
}

#ifdef APLOG_USE_MODULE
APLOG_USE_MODULE(tesk);
#endif

namespace {

using teskapache::ApacheTransport;
using teskhost::TextPiece;

constexpr const char* kHandlerName = "tesk";
// Sessions idle this long are ended in the engine (as tesk-server does by default).
constexpr std::chrono::seconds kSessionIdle(1800);
constexpr std::size_t kMaxSessions = 100000;

// The engine of one child process.
struct ChildEngine {
  teskhost::EngineLibrary library;
  std::unique_ptr<teskhost::SessionRegistry> sessions;
  // The home's UsersFile; null when it names none (no credentials accepted).
  std::unique_ptr<tesk_auth::CredentialsFile> users;
  bool bReady = false;
};

struct ServerConfig {
  const char* home;    // TeskHome; null when not set
  const char* nodeId;  // TeskNodeId; null when not set
  const char* engine;  // TeskEngine; null: next to the module
  ChildEngine* child;  // set in child_init, for every server of the generation
};

ServerConfig* configOf(server_rec* s) {
  return static_cast<ServerConfig*>(ap_get_module_config(s->module_config, &tesk_module));
}

void* createServerConfig(apr_pool_t* p, server_rec*) { return apr_pcalloc(p, sizeof(ServerConfig)); }

void* mergeServerConfig(apr_pool_t* p, void* basev, void* addv) {
  // The directives are global: a virtual host has what the main server has.
  ServerConfig* merged = static_cast<ServerConfig*>(apr_pcalloc(p, sizeof(ServerConfig)));
  *merged = *static_cast<ServerConfig*>(basev);
  (void)addv;
  return merged;
}

const char* setHome(cmd_parms* cmd, void*, const char* arg) {
  if (const char* err = ap_check_cmd_context(cmd, GLOBAL_ONLY)) return err;
  configOf(cmd->server)->home = ap_server_root_relative(cmd->pool, arg);
  return nullptr;
}

const char* setNodeId(cmd_parms* cmd, void*, const char* arg) {
  if (const char* err = ap_check_cmd_context(cmd, GLOBAL_ONLY)) return err;
  if (!teskhost::isUsableNodeId(arg)) {
    return "TeskNodeId takes 1 to 64 letters, digits, '-' and '_'";
  }
  configOf(cmd->server)->nodeId = arg;
  return nullptr;
}

const char* setEngine(cmd_parms* cmd, void*, const char* arg) {
  if (const char* err = ap_check_cmd_context(cmd, GLOBAL_ONLY)) return err;
  configOf(cmd->server)->engine = ap_server_root_relative(cmd->pool, arg);
  return nullptr;
}

// httpd keeps every directive's function as one pointer type.
cmd_func directive(const char* (*fn)(cmd_parms*, void*, const char*)) {
  return reinterpret_cast<cmd_func>(reinterpret_cast<void (*)()>(fn));
}

const command_rec kCommands[] = {AP_INIT_TAKE1("TeskHome", directive(setHome), nullptr, RSRC_CONF,
                                               "the Tesk home: the folder of the engine's tesk.conf"),
                                 AP_INIT_TAKE1("TeskNodeId", directive(setNodeId), nullptr, RSRC_CONF,
                                               "the name of this node, put before every session key it makes"),
                                 AP_INIT_TAKE1("TeskEngine", directive(setEngine), nullptr, RSRC_CONF,
                                               "the engine library (default: the one installed with the module)"),
                                 {nullptr, {nullptr}, nullptr, 0, RAW_ARGS, nullptr}};

// The engine library installed with the module: beside it in a build tree,
// else <prefix>/Tesk/libs for a module in <prefix>/lib/apache2/modules.
std::string enginePath(const ServerConfig* conf) {
  if (conf->engine != nullptr) return conf->engine;
  Dl_info info{};
  std::string dir = ".";
  if (::dladdr(reinterpret_cast<void*>(&tesk_module), &info) != 0 && info.dli_fname != nullptr) {
    std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    if (slash != std::string::npos) dir = self.substr(0, slash);
  }
  const char* const kCandidates[] = {"/libserver_engine.so.0", "/../../../Tesk/libs/libserver_engine.so.0"};
  for (const char* c : kCandidates) {
    const std::string path = dir + c;
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  return dir + kCandidates[1];
}

std::string readSmallFile(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// ---- start-up, in the parent: a home that cannot work stops httpd ----------

int postConfig(apr_pool_t*, apr_pool_t*, apr_pool_t*, server_rec* s) {
  const ServerConfig* conf = configOf(s);
  if (conf->home == nullptr) {
    ap_log_error(APLOG_MARK, APLOG_NOTICE, 0, s, "TeskHome is not set: SetHandler tesk answers 503");
    return OK;
  }
  // The check opens the trace log as the engine will, which creates it when
  // it is missing. The parent may run as root while the children run as
  // User: a log made here is handed to User, who writes it.
  const std::map<std::string, std::string> values =
      teskhost::readConfText(readSmallFile(std::string(conf->home) + "/tesk.conf"));
  const auto logPath = values.find("LogPath");
  const bool bLogMissing = logPath != values.end() && ::access(logPath->second.c_str(), F_OK) != 0;
  teskhost::HomeCheck home;
  std::string error;
  const bool bHomeOk = teskhost::checkHome(conf->home, &home, &error);
  if (bLogMissing && ::geteuid() == 0 && ::access(logPath->second.c_str(), F_OK) == 0) {
    if (::chown(logPath->second.c_str(), ap_unixd_config.user_id, ap_unixd_config.group_id) != 0) {
      ap_log_error(APLOG_MARK, APLOG_WARNING, errno, s, "the trace log %s cannot be given to User",
                   logPath->second.c_str());
    }
  }
  if (!bHomeOk) {
    ap_log_error(APLOG_MARK, APLOG_EMERG, 0, s, "TeskHome %s: %s", conf->home, error.c_str());
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  const std::string engine = enginePath(conf);
  if (::access(engine.c_str(), R_OK) != 0) {
    ap_log_error(APLOG_MARK, APLOG_EMERG, 0, s, "the engine library %s cannot be read (TeskEngine names another)",
                 engine.c_str());
    return HTTP_INTERNAL_SERVER_ERROR;
  }
  return OK;
}

// ---- one engine per child ---------------------------------------------------

apr_status_t stopChildEngine(void* data) {
  ChildEngine* child = static_cast<ChildEngine*>(data);
  if (child->sessions) child->sessions->stopReaper();
  const bool bStarted = child->bReady;
  child->bReady = false;
  child->library.uninitialize();
  delete child;
  if (bStarted) ap_log_error(APLOG_MARK, APLOG_DEBUG, 0, ap_server_conf, "engine stopped");
  return APR_SUCCESS;
}

void childInit(apr_pool_t* pchild, server_rec* s) {
  ServerConfig* conf = configOf(s);
  if (conf->home == nullptr) return;
  ChildEngine* child = new ChildEngine;
  for (server_rec* v = s; v != nullptr; v = v->next) configOf(v)->child = child;
  apr_pool_cleanup_register(pchild, child, stopChildEngine, apr_pool_cleanup_null);

  teskhost::HomeCheck home;
  std::string error;
  if (!teskhost::checkHome(conf->home, &home, &error)) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, s, "TeskHome %s: %s", conf->home, error.c_str());
    return;
  }
  // The engine finds its configuration through the environment alone; no
  // thread of this child runs yet.
  ::setenv("TESK_HOME", home.home.c_str(), 1);
  const std::string path = enginePath(conf);
  if (!child->library.open(path, &error)) {
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, s, "%s", error.c_str());
    return;
  }
  bool bRaised = false;
  if (!child->library.initialize(&error, &bRaised)) {
    const std::string why = bRaised ? "the engine could not start: " + error : teskhost::describeInitFailure(home);
    ap_log_error(APLOG_MARK, APLOG_ERR, 0, s, "%s (user %ld)", why.c_str(), static_cast<long>(::geteuid()));
    return;
  }
  child->sessions =
      std::make_unique<teskhost::SessionRegistry>(child->library.endSessionHook(), kSessionIdle, kMaxSessions);
  child->sessions->startReaper();
  const std::string usersFile = tesk_auth::confValue(home.home, CONF_USERS_FILE);
  if (!usersFile.empty()) {
    child->users = std::make_unique<tesk_auth::CredentialsFile>(usersFile);
    // The children read it as User, which a file made by root for
    // tesk-server may not allow.
    if (::access(usersFile.c_str(), R_OK) != 0) {
      ap_log_error(APLOG_MARK, APLOG_WARNING, errno, s,
                   "the UsersFile %s cannot be read by user %ld: no credentials are accepted", usersFile.c_str(),
                   static_cast<long>(::geteuid()));
    }
  }
  child->bReady = true;
  ap_log_error(APLOG_MARK, APLOG_DEBUG, 0, s, "engine started: %s on home %s", path.c_str(), home.home.c_str());
}

// ---- credentials, per connection ---------------------------------------------

// mod_ssl's answer to "is this connection TLS": httpd's own function where
// the headers have it, else mod_ssl's optional function (null without mod_ssl).
#ifndef TESK_HAVE_AP_SSL_CONN_IS_SSL
APR_OPTIONAL_FN_TYPE(ssl_is_https) * g_pIsHttps = nullptr;
#endif

bool isTls(conn_rec* c) {
#ifdef TESK_HAVE_AP_SSL_CONN_IS_SSL
  return ap_ssl_conn_is_ssl(c) != 0;
#else
  return g_pIsHttps != nullptr && g_pIsHttps(c) != 0;
#endif
}

apr_status_t destroyConnectionAuth(void* data) {
  static_cast<teskhost::ConnectionAuth*>(data)->~ConnectionAuth();
  return APR_SUCCESS;
}

// The credentials state of a client connection, made before its first request
// (so that HTTP/2 streams, which run as secondary connections of it, find it
// made) and gone with the connection's pool.
int preConnection(conn_rec* c, void*) {
  if (c->master != nullptr) return OK;
  const ServerConfig* conf = configOf(c->base_server);
  if (conf == nullptr || conf->home == nullptr) return OK;
  void* mem = apr_palloc(c->pool, sizeof(teskhost::ConnectionAuth));
  teskhost::ConnectionAuth* auth = new (mem) teskhost::ConnectionAuth;
  apr_pool_cleanup_register(c->pool, auth, destroyConnectionAuth, apr_pool_cleanup_null);
  ap_set_module_config(c->conn_config, &tesk_module, auth);
  return OK;
}

conn_rec* clientConnection(conn_rec* c) {
  while (c->master != nullptr) c = c->master;
  return c;
}

// ---- requests ---------------------------------------------------------------

// A reply of httpd's own bucket kinds: a text written whole.
int sendText(request_rec* r, int status, const char* type, const std::string& text) {
  r->status = status;
  ap_set_content_type(r, type);
  ap_set_content_length(r, static_cast<apr_off_t>(text.size()));
  if (!r->header_only) ap_rwrite(text.data(), static_cast<int>(text.size()), r);
  return OK;
}

int sendError(request_rec* r, int status, const std::string& detail) {
  ap_discard_request_body(r);
  return sendText(r, status, teskhost::kTextPlain, teskhost::errorText(status, detail));
}

constexpr const char kBasicChallenge[] = "Basic realm=\"tesk\"";

// Checks the request's Authorization header (when it has one) and sets the
// user on t. DECLINED: the request goes on; else the refusal was sent (and
// the connection closes without reading the body: each guess costs a
// connection and one verification).
int checkCredentials(request_rec* r, const ServerConfig* conf, ApacheTransport* t) {
  const char* value = apr_table_get(r->headers_in, "Authorization");
  if (value == nullptr || *value == '\0') return DECLINED;
  conn_rec* c = clientConnection(r->connection);
  auto* state = static_cast<teskhost::ConnectionAuth*>(ap_get_module_config(c->conn_config, &tesk_module));
  if (state == nullptr) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "no credentials state on this connection");
    return sendError(r, HTTP_INTERNAL_SERVER_ERROR, "the credentials cannot be checked on this connection.");
  }
  // The connection's own peer, not a client address another module put in
  // its place: what matters is whether the password crossed a network in clear.
  const bool bConfidential = isTls(c) || (c->client_ip != nullptr && teskhost::isLoopback(c->client_ip));
  const teskhost::AuthResult auth =
      teskhost::authenticate(conf->child->users.get(), *state, value,
                             bConfidential ? teskhost::Channel::kConfidential : teskhost::Channel::kClear);
  switch (auth.outcome) {
    case teskhost::AuthResult::kNoCredentials:
      return DECLINED;
    case teskhost::AuthResult::kUser:
      t->setUser(auth.sUser, auth.sRoles);
      return DECLINED;
    case teskhost::AuthResult::kNotOverTls:
      ap_log_rerror(APLOG_MARK, APLOG_INFO, 0, r, "HTTP Basic credentials in clear from %s refused unchecked",
                    c->client_ip != nullptr ? c->client_ip : "?");
      r->connection->keepalive = AP_CONN_CLOSE;
      return sendError(r, HTTP_FORBIDDEN,
                       "HTTP Basic credentials are accepted only over TLS or from this machine; "
                       "these were not checked.");
    case teskhost::AuthResult::kRefused:
      break;
  }
  ap_log_rerror(APLOG_MARK, APLOG_INFO, 0, r, "HTTP Basic credentials not accepted");
  r->connection->keepalive = AP_CONN_CLOSE;
  apr_table_setn(r->err_headers_out, "WWW-Authenticate", kBasicChallenge);
  return sendError(r, HTTP_UNAUTHORIZED, "the user name or password is not accepted.");
}

// Reads the body through the input filters: dechunked, bounded by
// LimitRequestBody (httpd answers 413 itself), timed by mod_reqtimeout.
int readBody(request_rec* r, std::string* body) {
  const apr_off_t limit = ap_get_limit_req_body(r);
  if (const char* length = apr_table_get(r->headers_in, "Content-Length")) {
    const long long n = std::atoll(length);
    if (n > 0 && (limit == 0 || n <= limit) && n <= (64LL << 20)) body->reserve(static_cast<std::size_t>(n));
  }
  apr_bucket_brigade* bb = apr_brigade_create(r->pool, r->connection->bucket_alloc);
  for (bool bEnd = false; !bEnd;) {
    const apr_status_t rv = ap_get_brigade(r->input_filters, bb, AP_MODE_READBYTES, APR_BLOCK_READ, HUGE_STRING_LEN);
    if (rv != APR_SUCCESS) {
      // httpd has said why already (and answered 413 for a body too large).
      if (rv != AP_FILTER_ERROR) ap_log_rerror(APLOG_MARK, APLOG_INFO, rv, r, "reading the request body failed");
      apr_brigade_destroy(bb);
      return ap_map_http_request_error(rv, HTTP_BAD_REQUEST);
    }
    for (apr_bucket* b = APR_BRIGADE_FIRST(bb); b != APR_BRIGADE_SENTINEL(bb); b = APR_BUCKET_NEXT(b)) {
      if (APR_BUCKET_IS_EOS(b)) {
        bEnd = true;
        break;
      }
      if (APR_BUCKET_IS_METADATA(b)) continue;
      const char* data = nullptr;
      apr_size_t n = 0;
      const apr_status_t rr = apr_bucket_read(b, &data, &n, APR_BLOCK_READ);
      if (rr != APR_SUCCESS) {
        ap_log_rerror(APLOG_MARK, APLOG_INFO, rr, r, "reading the request body failed");
        apr_brigade_destroy(bb);
        return HTTP_BAD_REQUEST;
      }
      body->append(data, n);
    }
    apr_brigade_cleanup(bb);
  }
  apr_brigade_destroy(bb);
  return OK;
}

int callEngine(request_rec* r, const ChildEngine* child, ApacheTransport* t) {
  try {
    return child->library.process(t);
  } catch (...) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "process_request raised %s",
                  teskhost::describeCurrentException().c_str());
    return -1;
  }
}

// Hands the collected reply to httpd: the engine's buffers go out as they
// are and come back to it when httpd has written them.
int sendReply(request_rec* r, int status, const char* type, ApacheTransport* t) {
  r->status = status;
  ap_set_content_type(r, type);
  ap_set_content_length(r, static_cast<apr_off_t>(t->replySize()));
  apr_bucket_brigade* bb = apr_brigade_create(r->pool, r->connection->bucket_alloc);
  t->moveReplyTo(bb);
  APR_BRIGADE_INSERT_TAIL(bb, apr_bucket_eos_create(bb->bucket_alloc));
  const apr_status_t rv = ap_pass_brigade(r->output_filters, bb);
  if (rv != APR_SUCCESS) {
    // What httpd did not take is destroyed with the request pool, and its
    // buffers go back then.
    ap_log_rerror(APLOG_MARK, APLOG_DEBUG, rv, r, "sending the reply failed");
    return AP_FILTER_ERROR;
  }
  return OK;
}

std::string headerOperation(request_rec* r, bool bSoap12) {
  std::string action;
  bool bFound = false;
  const char* type = apr_table_get(r->headers_in, "Content-Type");
  if (bSoap12 && type != nullptr) action = teskhost::actionParameter(type, &bFound);
  if (!bFound) {
    if (const char* soapAction = apr_table_get(r->headers_in, "SOAPAction")) action = soapAction;
  }
  return std::string(teskhost::operationFromAction(action));
}

std::string sessionCookie(request_rec* r) {
  std::string key;
  // httpd joins repeated Cookie fields; the first TESK_SESSION wins.
  if (const char* cookies = apr_table_get(r->headers_in, "Cookie")) {
    bool bFound = false;
    const std::string_view value = teskhost::sessionCookieValue(cookies, &bFound);
    if (bFound && teskhost::isUsableSessionKey(value)) key = std::string(value);
  }
  return key;
}

int serveSoap(request_rec* r, const ServerConfig* conf, const std::string& service) {
  const char* type = apr_table_get(r->headers_in, "Content-Type");
  if (type != nullptr && *type != '\0' && !teskhost::isSoapRequestType(type)) {
    return sendError(r, HTTP_UNSUPPORTED_MEDIA_TYPE,
                     "a SOAP request is sent as text/xml, application/soap+xml or application/xml.");
  }
  std::vector<teskhost::Coding> codings;
  const char* encoding = apr_table_get(r->headers_in, "Content-Encoding");
  if (encoding != nullptr && !teskhost::parseContentEncoding(encoding, &codings)) {
    return sendError(r, HTTP_UNSUPPORTED_MEDIA_TYPE,
                     "the request body's Content-Encoding is none of gzip and deflate.");
  }
  const bool bSoap12 = type != nullptr && teskhost::isSoap12ContentType(type);

  ApacheTransport t(conf->nodeId != nullptr ? conf->nodeId : "");
  if (const int rc = checkCredentials(r, conf, &t); rc != DECLINED) return rc;
  if (const int rc = readBody(r, &t.body()); rc != OK) return rc;
  if (!codings.empty()) {
    const apr_off_t limit = ap_get_limit_req_body(r);
    const std::size_t decodedLimit = limit > 0 ? static_cast<std::size_t>(limit) : (1u << 30);
    switch (teskhost::decodeBody(&t.body(), codings, decodedLimit)) {
      case teskhost::DecodeResult::Ok:
        break;
      case teskhost::DecodeResult::TooLarge:
        return sendError(r, HTTP_REQUEST_ENTITY_TOO_LARGE,
                         "the request body, once decoded, is larger than LimitRequestBody allows.");
      case teskhost::DecodeResult::Corrupt:
        return sendError(r, HTTP_BAD_REQUEST, "the request body cannot be decoded as its Content-Encoding says.");
    }
  }
  t.setService(service);
  t.setMethod(TESK_METHOD_POST);
  t.setHeaderOperation(headerOperation(r, bSoap12));
  t.setSessionCookie(sessionCookie(r));
  t.setClientAddress(r->useragent_ip != nullptr ? r->useragent_ip : "");

  // A failed request has its fault written and the reply tells, unless the
  // engine could not finish the reply: a piece of a message never goes out.
  const int rc = callEngine(r, conf->child, &t);
  if (rc != 0 && !t.outputFinished()) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "the engine could not finish the reply for service %s", service.c_str());
    return sendError(r, HTTP_INTERNAL_SERVER_ERROR, "the engine could not finish the reply to this request.");
  }
  if (conf->child->sessions && conf->child->sessions->enabled() && !t.sessionKey().empty()) {
    conf->child->sessions->touch(t.sessionKey());
  }
  if (t.replySize() == 0) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r, "the engine sent no reply for service %s", service.c_str());
    return sendError(r, HTTP_INTERNAL_SERVER_ERROR, "the engine sent no reply for this request.");
  }
  const std::vector<TextPiece> pieces = t.replyPieces();
  const int status = teskhost::soapReplyStatus(t.httpStatus(), t.faultCode(), bSoap12, pieces.data(), pieces.size());
  if (t.madeNewSession()) {
    apr_table_add(r->headers_out, "Set-Cookie", teskhost::sessionSetCookie(t.sessionKey()).c_str());
  }
  if (status == HTTP_UNAUTHORIZED) apr_table_setn(r->headers_out, "WWW-Authenticate", kBasicChallenge);
  return sendReply(r, status, bSoap12 ? teskhost::kSoap12Xml : teskhost::kTextXml, &t);
}

int servePage(request_rec* r, const ServerConfig* conf, const std::string& service) {
  ap_discard_request_body(r);
  std::string schema;
  if (r->args != nullptr && teskhost::schemaRequested(r->args, &schema)) {
    const std::string_view text = teskhost::servedSchema(schema);
    if (text.empty()) {
      return sendError(
          r, HTTP_NOT_FOUND,
          "no such schema is served here (there is ?xsd=" + std::string(teskhost::kSoapEncodingSchemaName) + ").");
    }
    ApacheTransport t(conf->nodeId != nullptr ? conf->nodeId : "");
    t.replaceReply(std::string(text));
    return sendReply(r, HTTP_OK, teskhost::kTextXml, &t);
  }
  const bool bList = service.empty() || service == "/";
  const std::string nodeId = conf->nodeId != nullptr ? conf->nodeId : "";
  if (!bList) {
    // Only a deployed service's document is served: the engine's own list
    // says which are.
    ApacheTransport list(nodeId);
    list.setMethod(TESK_METHOD_GET);
    list.setService("");
    callEngine(r, conf->child, &list);
    if (!teskhost::listPageNamesService(list.replyText(), service)) {
      return sendError(r, HTTP_NOT_FOUND, "no service named '" + service + "' is deployed here.");
    }
  }
  ApacheTransport t(nodeId);
  t.setService(service);
  t.setMethod(TESK_METHOD_GET);
  t.setClientAddress(r->useragent_ip != nullptr ? r->useragent_ip : "");
  const int rc = callEngine(r, conf->child, &t);
  if (bList) {
    if (t.replySize() == 0 && rc != 0) return sendError(r, HTTP_INTERNAL_SERVER_ERROR, "the engine sent no page.");
    return sendReply(r, HTTP_OK, teskhost::kTextHtml, &t);
  }
  const std::string text = t.replyText();
  if (text == teskhost::kUrlNotAvailable) {
    return sendError(r, HTTP_NOT_FOUND, "the service '" + service + "' has no WSDL document.");
  }
  // The address the client used, as httpd builds its own self-referring URLs
  // (scheme, ServerName or Host after UseCanonicalName, port).
  const std::string base = ap_construct_url(r->pool, "", r);
  t.replaceReply(teskhost::servedWsdl(text, teskhost::serviceAddress(base, service)));
  return sendReply(r, HTTP_OK, teskhost::kTextXml, &t);
}

int handler(request_rec* r) {
  if (r->handler == nullptr || std::strcmp(r->handler, kHandlerName) != 0) return DECLINED;
  const ServerConfig* conf = configOf(r->server);
  if (conf->child == nullptr || !conf->child->bReady) {
    ap_log_rerror(APLOG_MARK, APLOG_ERR, 0, r,
                  conf->home == nullptr ? "TeskHome is not set" : "the engine of this child did not start");
    apr_table_setn(r->err_headers_out, "Retry-After", "1");
    return sendError(r, HTTP_SERVICE_UNAVAILABLE, "the engine is not running in this server.");
  }
  if (teskhost::hasControlCharacter(r->uri)) {
    return sendError(r, HTTP_BAD_REQUEST, "the request target holds a control character.");
  }
  const teskhost::RouteResult route = teskhost::routeRequest(r->method, r->uri);
  switch (route.route) {
    case teskhost::Route::MethodNotAllowed:
      apr_table_setn(r->headers_out, "Allow", teskhost::kAllowedMethods);
      return sendError(r, HTTP_METHOD_NOT_ALLOWED, "this server answers GET, HEAD and POST only.");
    case teskhost::Route::NotFound:
      return sendError(r, HTTP_NOT_FOUND, "nothing is served at this path (services are below /tesk/).");
    case teskhost::Route::SoapRequest:
      return serveSoap(r, conf, std::string(route.service));
    case teskhost::Route::BrowserPage:
      return servePage(r, conf, std::string(route.service));
  }
  return DECLINED;
}

#ifndef TESK_HAVE_AP_SSL_CONN_IS_SSL
void retrieveOptionalFunctions() { g_pIsHttps = APR_RETRIEVE_OPTIONAL_FN(ssl_is_https); }
#endif

void registerHooks(apr_pool_t*) {
#ifndef TESK_HAVE_AP_SSL_CONN_IS_SSL
  ap_hook_optional_fn_retrieve(retrieveOptionalFunctions, nullptr, nullptr, APR_HOOK_MIDDLE);
#endif
  ap_hook_post_config(postConfig, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_pre_connection(preConnection, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_child_init(childInit, nullptr, nullptr, APR_HOOK_MIDDLE);
  ap_hook_handler(handler, nullptr, nullptr, APR_HOOK_MIDDLE);
}

}  // namespace

extern "C" {
module AP_MODULE_DECLARE_DATA tesk_module = {STANDARD20_MODULE_STUFF, nullptr,   nullptr,       createServerConfig,
                                             mergeServerConfig,       kCommands, registerHooks,
#if defined(AP_MODULE_FLAG_ALWAYS_MERGE)
                                             AP_MODULE_FLAG_NONE
#endif
};
}
