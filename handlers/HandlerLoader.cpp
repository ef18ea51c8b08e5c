// File: HandlerLoader.cpp
#include "handlers/HandlerLoader.h"

HandlerLoader* g_pHandlerLoader = nullptr;

HandlerLoader::HandlerLoader() {}

HandlerLoader::~HandlerLoader() {}
