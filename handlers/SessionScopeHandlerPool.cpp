// File: SessionScopeHandlerPool.cpp
#include "handlers/SessionScopeHandlerPool.h"

SessionScopeHandlerPool* g_pSessionScopeHandlerPool = nullptr;

SessionScopeHandlerPool::SessionScopeHandlerPool() {}

SessionScopeHandlerPool::~SessionScopeHandlerPool() {}
