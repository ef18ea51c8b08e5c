// File: AppScopeHandlerPool.cpp
#include "handlers/AppScopeHandlerPool.h"

AppScopeHandlerPool* g_pAppScopeHandlerPool = nullptr;

AppScopeHandlerPool::AppScopeHandlerPool() {}

AppScopeHandlerPool::~AppScopeHandlerPool() {}
