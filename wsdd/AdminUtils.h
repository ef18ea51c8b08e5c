// File: AdminUtils.h
// The process's run-time deployment object, handed to services by every
// message context: it applies descriptor texts to g_pWSDDDeployment.
#ifndef TESK_WSDD_ADMINUTILS_H
#define TESK_WSDD_ADMINUTILS_H

#include "IAdminUtils.h"

class AdminUtils : public IAdminUtils {
 public:
  AdminUtils();
  ~AdminUtils() override;
  // g_pWSDDDeployment->updateWSDD(text); -1 when there is no deployment.
  int updateWSDD(char* pcWSDDText) override;
};

#endif
