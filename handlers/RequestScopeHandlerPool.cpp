// File: RequestScopeHandlerPool.cpp
#include "handlers/RequestScopeHandlerPool.h"

RequestScopeHandlerPool* g_pRequestScopeHandlerPool = nullptr;

RequestScopeHandlerPool::RequestScopeHandlerPool() {}

RequestScopeHandlerPool::~RequestScopeHandlerPool() {}
