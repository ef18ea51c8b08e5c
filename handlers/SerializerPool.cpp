// File: SerializerPool.cpp
#include "handlers/SerializerPool.h"

SerializerPool* g_pSerializerPool = nullptr;

SerializerPool::SerializerPool() {}

SerializerPool::~SerializerPool() {}
