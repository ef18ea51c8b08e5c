// File: BrowserPages.h
// The answers to an HTTP GET: the list of deployed services, the page for a
// missing deployment, and a service's WSDL document read from
// $TESK_HOME/wsdls/<name>.wsdl.
#ifndef TESK_FRAME_BROWSERPAGES_H
#define TESK_FRAME_BROWSERPAGES_H

#include "SOAPTransport.h"

// Answers the GET of pTransport; 0, or -1 when nothing was ever deployed.
int answerGet(SOAPTransport* pTransport);

// True for a service path that may name a WSDL file: letters, digits, '.',
// '_' and '-', not empty and not starting with '.'.
bool isPlainName(const char* pcPath);

#endif
