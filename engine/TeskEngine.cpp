// File: TeskEngine.cpp
#include "engine/TeskEngine.h"

int TeskEngine::m_bServer = 0;

TeskEngine::TeskEngine() {}

TeskEngine::~TeskEngine() {}

int TeskEngine::initialize() { return 0; }

void TeskEngine::unInitialize() {}

int TeskEngine::initializeHandlers(const char*, TESK_PROTOCOL_TYPE) { return 0; }
