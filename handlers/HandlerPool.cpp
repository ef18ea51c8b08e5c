// File: HandlerPool.cpp
#include "handlers/HandlerPool.h"

HandlerPool* g_pHandlerPool = nullptr;

HandlerPool::HandlerPool() {}

HandlerPool::~HandlerPool() {}
