// File: WSDDKeywords.cpp
#include "wsdd/WSDDKeywords.h"

#include "common/TeskUtils.h"

// Supplies the descriptor's words as static pointers that start out on literals and are replaced
// by the results of ToTeskXMLCh when initialize runs. The flag m_bInit makes repeated initialize
// calls return at once. After unInitialize the pointers keep their last values, and the next
// initialize converts every word again.
bool WSDDKeywords::m_bInit = false;

// Literal addresses are constant initializers, so these pointers are already set when constructors
// of other static objects run.
const char* WSDDKeywords::kw_depl = "deployment";
const char* WSDDKeywords::kw_undepl = "undeployment";
const char* WSDDKeywords::kw_glconf = "globalConfiguration";
const char* WSDDKeywords::kw_srv = "service";
const char* WSDDKeywords::kw_hdl = "handler";
const char* WSDDKeywords::kw_tr = "transport";
const char* WSDDKeywords::kw_rqf = "requestFlow";
const char* WSDDKeywords::kw_rsf = "responseFlow";
const char* WSDDKeywords::kw_param = "parameter";
const char* WSDDKeywords::kw_chain = "chain";
const char* WSDDKeywords::kw_ns = "namespace";
const char* WSDDKeywords::kw_name = "name";
const char* WSDDKeywords::kw_prv = "provider";
const char* WSDDKeywords::kw_desc = "description";
const char* WSDDKeywords::kw_type = "type";
const char* WSDDKeywords::kw_value = "value";
const char* WSDDKeywords::kw_cn = "className";
const char* WSDDKeywords::kw_am = "allowedMethods";
const char* WSDDKeywords::kw_ar = "allowedRoles";
const char* WSDDKeywords::kw_scope = "scope";
const char* WSDDKeywords::kw_http = "http";
const char* WSDDKeywords::kw_smtp = "smtp";
// WSDDHandler::setScope compares against these two words only; request scope has no word because
// it is the result for any other text.
const char* WSDDKeywords::kw_scope_app = "application";
const char* WSDDKeywords::kw_scope_ses = "session";

// The words here repeat the literals above. A word changed in one place only would make the
// vocabulary depend on whether initialize has run.
void WSDDKeywords::initialize() {
  if (m_bInit) return;
  kw_depl = TeskUtils::ToTeskXMLCh("deployment");
  kw_undepl = TeskUtils::ToTeskXMLCh("undeployment");
  kw_glconf = TeskUtils::ToTeskXMLCh("globalConfiguration");
  kw_srv = TeskUtils::ToTeskXMLCh("service");
  kw_hdl = TeskUtils::ToTeskXMLCh("handler");
  kw_tr = TeskUtils::ToTeskXMLCh("transport");
  kw_rqf = TeskUtils::ToTeskXMLCh("requestFlow");
  kw_rsf = TeskUtils::ToTeskXMLCh("responseFlow");
  kw_param = TeskUtils::ToTeskXMLCh("parameter");
  kw_chain = TeskUtils::ToTeskXMLCh("chain");
  kw_ns = TeskUtils::ToTeskXMLCh("namespace");
  kw_name = TeskUtils::ToTeskXMLCh("name");
  kw_prv = TeskUtils::ToTeskXMLCh("provider");
  kw_desc = TeskUtils::ToTeskXMLCh("description");
  kw_type = TeskUtils::ToTeskXMLCh("type");
  kw_value = TeskUtils::ToTeskXMLCh("value");
  kw_cn = TeskUtils::ToTeskXMLCh("className");
  kw_am = TeskUtils::ToTeskXMLCh("allowedMethods");
  kw_ar = TeskUtils::ToTeskXMLCh("allowedRoles");
  kw_scope = TeskUtils::ToTeskXMLCh("scope");
  kw_http = TeskUtils::ToTeskXMLCh("http");
  kw_smtp = TeskUtils::ToTeskXMLCh("smtp");
  kw_scope_app = TeskUtils::ToTeskXMLCh("application");
  kw_scope_ses = TeskUtils::ToTeskXMLCh("session");
  // Set last, so if a conversion throws, the next call starts again from the first word.
  m_bInit = true;
}

void WSDDKeywords::unInitialize() { m_bInit = false; }
