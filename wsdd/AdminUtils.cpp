// File: AdminUtils.cpp
#include "wsdd/AdminUtils.h"

#include "wsdd/WSDDDeployment.h"

// Passes WSDD text to the global deployment object and returns its result, or -1 when that pointer
// is null.
AdminUtils::AdminUtils() {}

AdminUtils::~AdminUtils() {}

int AdminUtils::updateWSDD(char* pcWSDDText) {
  return g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->updateWSDD(pcWSDDText) : -1;
}
