// File: ServerTeskEngine.cpp
#include "engine/ServerTeskEngine.h"

#include "TeskError.h"

ServerTeskEngine::ServerTeskEngine() {}

ServerTeskEngine::~ServerTeskEngine() {}

// TODO(engine): the request pipeline.
int ServerTeskEngine::process(SOAPTransport*) { return SERVER_UNKNOWN_ERROR; }

int ServerTeskEngine::invoke() { return 0; }

void ServerTeskEngine::onFault() {}

// TODO(engine): the fault writer.
int ServerTeskEngine::setFaultOutputStream(int, SOAPTransport*) { return 0; }
