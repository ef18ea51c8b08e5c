// File: DeserializerPool.cpp
#include "handlers/DeserializerPool.h"

DeserializerPool* g_pDeserializerPool = nullptr;

DeserializerPool::DeserializerPool() {}

DeserializerPool::~DeserializerPool() {}
