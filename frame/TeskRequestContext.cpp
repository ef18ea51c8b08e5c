// File: TeskRequestContext.cpp
#include "frame/TeskRequestContext.h"

namespace {

thread_local TeskRequestContext* t_pCurrent = nullptr;

}  // namespace

// The initialiser list saves t_pCurrent in m_pOuter before the body overwrites it, so a nested
// scope remembers the enclosing context and its destructor brings that back.
TeskRequestScope::TeskRequestScope(const char* pcService, const char* pcOperation, const char* pcClient)
    : m_Context{pcService, pcOperation, pcClient, std::string(), std::string()}, m_pOuter(t_pCurrent) {
  t_pCurrent = &m_Context;
}

TeskRequestScope::~TeskRequestScope() { t_pCurrent = m_pOuter; }

TeskRequestContext* TeskRequestScope::current() { return t_pCurrent; }
