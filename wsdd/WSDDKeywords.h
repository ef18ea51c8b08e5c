// File: WSDDKeywords.h
// The descriptor's vocabulary: one class-wide text per element name, attribute
// name, parameter name and fixed value. Comparisons against them are byte-wise
// and case-sensitive. The texts hold their words from the start, so the
// reader works even before initialize() has run.
#ifndef TESK_WSDD_WSDDKEYWORDS_H
#define TESK_WSDD_WSDDKEYWORDS_H

class WSDDKeywords {
 public:
  // Fills the texts; does nothing when m_bInit is already set, and sets it.
  static void initialize();
  // Clears m_bInit; frees nothing.
  static void unInitialize();

  static const char* kw_depl;       // "deployment"
  static const char* kw_undepl;     // "undeployment"
  static const char* kw_glconf;     // "globalConfiguration"
  static const char* kw_srv;        // "service"
  static const char* kw_hdl;        // "handler"
  static const char* kw_tr;         // "transport"
  static const char* kw_rqf;        // "requestFlow"
  static const char* kw_rsf;        // "responseFlow"
  static const char* kw_param;      // "parameter"
  static const char* kw_chain;      // "chain" (no meaning to the reader)
  static const char* kw_ns;         // "namespace" (no meaning to the reader)
  static const char* kw_name;       // "name"
  static const char* kw_prv;        // "provider"
  static const char* kw_desc;       // "description"
  static const char* kw_type;       // "type"
  static const char* kw_value;      // "value"
  static const char* kw_cn;         // "className"
  static const char* kw_am;         // "allowedMethods"
  static const char* kw_ar;         // "allowedRoles"
  static const char* kw_scope;      // "scope"
  static const char* kw_http;       // "http"
  static const char* kw_smtp;       // "smtp"
  static const char* kw_scope_app;  // "application"
  static const char* kw_scope_ses;  // "session"

 private:
  static bool m_bInit;
};

#endif
