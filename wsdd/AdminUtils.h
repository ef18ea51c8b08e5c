// File: AdminUtils.h
// The process's run-time deployment object, handed to services by every
// message context: it applies descriptor texts to g_pWSDDDeployment, once the
// libraries they name are found inside the run-time library folders
// (ServiceLibraryDir), and writes every change and refusal to the trace log
// with the request's user.
#ifndef TESK_WSDD_ADMINUTILS_H
#define TESK_WSDD_ADMINUTILS_H

#include <string>
#include <vector>

#include "IAdminUtils.h"

class AdminUtils : public IAdminUtils {
 public:
  AdminUtils();
  ~AdminUtils() override;
  // Checks the text's libraries, then g_pWSDDDeployment->updateWSDD(text);
  // -1 when there is no deployment or the text is refused.
  int updateWSDD(char* pcWSDDText) override;
  const char* getLastError() override;

  // The folders run-time deployments may load libraries from, each resolved
  // (symlinks and ".." gone); folders that do not exist are left out. From
  // ServiceLibraryDir (':' between folders), or by default the home's
  // "services" folder and the "services" folder beside the engine's library
  // folder.
  static std::vector<std::string> libraryFolders();
  // Empty when pcLibrary may be loaded by a run-time deployment from one of
  // the folders; else why not.
  static std::string checkLibrary(const char* pcLibrary, const std::vector<std::string>& folders);
};

#endif
