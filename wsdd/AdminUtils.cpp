// File: AdminUtils.cpp
#include "wsdd/AdminUtils.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "frame/TeskConfig.h"
#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"
#include "wsdd/WSDDDeployment.h"
#include "wsdd/WSDDDocument.h"

namespace {

thread_local std::string t_sLastError;

// The real location of a path, or "" when it has none.
std::string resolved(const std::string& sPath) {
  char acReal[PATH_MAX];
  return ::realpath(sPath.c_str(), acReal) != nullptr ? std::string(acReal) : std::string();
}

std::string folderOf(const std::string& sPath) {
  const std::string::size_type iSlash = sPath.rfind('/');
  return iSlash == std::string::npos ? std::string(".") : sPath.substr(0, iSlash);
}

// The folder holding the library this code is in (the engine's libs folder).
std::string ownLibraryFolder() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&ownLibraryFolder), &info) == 0 || info.dli_fname == nullptr) return "";
  return folderOf(resolved(info.dli_fname));
}

std::string userText() {
  const TeskRequestContext* pRequest = TeskRequestScope::current();
  return pRequest != nullptr && !pRequest->sUser.empty() ? "user '" + pRequest->sUser + "'" : "no authenticated user";
}

std::set<std::string> serviceNames() {
  std::set<std::string> names;
  if (g_pWSDDDeployment == nullptr) return names;
  WSDDDeploymentPin pin;
  if (const WSDDServiceMap* pMap = g_pWSDDDeployment->getWSDDServiceMap()) {
    for (const auto& rEntry : *pMap) names.insert(rEntry.first);
  }
  return names;
}

std::string joined(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& r : items) s += (s.empty() ? "" : ", ") + r;
  return s;
}

}  // namespace

// Passes WSDD text to the global deployment object and returns its result, or -1 when that pointer
// is null.
AdminUtils::AdminUtils() {}

AdminUtils::~AdminUtils() {}

std::vector<std::string> AdminUtils::libraryFolders() {
  std::vector<std::string> configured;
  const char* pcValue = g_pConfig != nullptr ? g_pConfig->getTeskConfProperty(CONF_SERVICE_LIBRARY_DIR) : nullptr;
  if (pcValue != nullptr) {
    std::string sValue = pcValue;
    std::string::size_type iStart = 0;
    while (iStart <= sValue.size()) {
      const std::string::size_type iEnd = std::min(sValue.find(':', iStart), sValue.size());
      if (iEnd > iStart) configured.push_back(sValue.substr(iStart, iEnd - iStart));
      iStart = iEnd + 1;
    }
  } else {
    const char* pcHome = g_pConfig != nullptr ? g_pConfig->getTeskConfProperty(CONF_HOME_DIR) : nullptr;
    if (pcHome == nullptr) pcHome = std::getenv("TESK_HOME");
    if (pcHome != nullptr && *pcHome != '\0') configured.push_back(std::string(pcHome) + "/services");
    const std::string sLibs = ownLibraryFolder();
    if (!sLibs.empty()) configured.push_back(folderOf(sLibs) + "/services");
  }
  std::vector<std::string> folders;
  for (const std::string& rFolder : configured) {
    // Only absolute folders: a relative one would depend on the working folder.
    if (rFolder.empty() || rFolder[0] != '/') continue;
    const std::string sReal = resolved(rFolder);
    struct stat info;
    if (sReal.empty() || ::stat(sReal.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    folders.push_back(sReal);
  }
  return folders;
}

std::string AdminUtils::checkLibrary(const char* pcLibrary, const std::vector<std::string>& folders) {
  const std::string sLibrary = pcLibrary != nullptr ? pcLibrary : "";
  if (sLibrary.empty()) return std::string();  // nothing to load
  const std::string sQuoted = "'" + sLibrary + "'";
  // A name without a folder would be searched for on the system's library
  // path; a relative one would depend on the working folder.
  if (sLibrary[0] != '/') return "library " + sQuoted + " is not an absolute path";
  if (folders.empty()) return "library " + sQuoted + ": no run-time library folder (ServiceLibraryDir) exists";
  const std::string sReal = resolved(sLibrary);
  struct stat info;
  if (sReal.empty() || ::stat(sReal.c_str(), &info) != 0) return "library " + sQuoted + " does not exist";
  if (!S_ISREG(info.st_mode)) return "library " + sQuoted + " is not a file";
  for (const std::string& rFolder : folders) {
    const std::string sPrefix = rFolder == "/" ? rFolder : rFolder + "/";
    if (sReal.compare(0, sPrefix.size(), sPrefix) == 0) return std::string();
  }
  return "library " + sQuoted + (sReal != sLibrary ? " (really '" + sReal + "')" : std::string()) +
         " is outside the run-time library folders (ServiceLibraryDir: " + joined(folders) + ")";
}

int AdminUtils::updateWSDD(char* pcWSDDText) {
  t_sLastError.clear();
  const std::string sUser = userText();
  auto refuse = [&sUser](const std::string& sWhy) {
    t_sLastError = sWhy;
    TESK_TRACE_VALUE("Run-time deployment refused", (sUser + ": " + sWhy).c_str(), TESK_TRACE_WARN);
    return -1;
  };
  if (g_pWSDDDeployment == nullptr) return refuse("no deployment is loaded");
  if (pcWSDDText == nullptr) return refuse("no text");

  // Read once into a deployment of its own: the library table then holds
  // every library the text names, exactly as the real update will read it.
  WSDDLibraryMap libraries;
  WSDDDeployment scratch;
  {
    WSDDDocument document(&libraries);
    if (document.updateDeployment(pcWSDDText, &scratch) != 0) {
      return refuse(document.getError().empty() ? "the text cannot be read" : document.getError());
    }
  }
  // An undeployment loads nothing.
  if (scratch.getDeploymentType() != DEPLOYMENTTYPE_UNDEPLOY) {
    const std::vector<std::string> folders = libraryFolders();
    for (const auto& rEntry : libraries) {
      const std::string sWhy = checkLibrary(rEntry.first.c_str(), folders);
      if (!sWhy.empty()) return refuse(sWhy);
    }
  }

  // What the text changes, for the trace: the services of a deployment text
  // that this request's view lacks, or the services an undeployment text
  // takes from that view.
  const bool bUndeploy = scratch.getDeploymentType() == DEPLOYMENTTYPE_UNDEPLOY;
  const std::set<std::string> before = serviceNames();
  std::vector<std::string> added, kept, removed, named;
  if (bUndeploy) {
    WSDDLibraryMap unused;
    WSDDDeployment view;
    for (const std::string& sName : before) {
      WSDDService* pService = new WSDDService;
      pService->setName(sName.c_str());
      view.addService(pService);
    }
    WSDDDocument document(&unused);
    if (document.updateDeployment(pcWSDDText, &view) == 0) {
      const WSDDServiceMap* pLeft = view.getWSDDServiceMap();
      for (const std::string& sName : before) {
        if (pLeft == nullptr || pLeft->count(sName) == 0) removed.push_back(sName);
      }
    }
  } else if (const WSDDServiceMap* pNew = scratch.getWSDDServiceMap()) {
    for (const auto& rEntry : *pNew) (before.count(rEntry.first) == 0 ? added : kept).push_back(rEntry.first);
  }
  for (const auto& rEntry : libraries) named.push_back(rEntry.first);

  if (g_pWSDDDeployment->updateWSDD(pcWSDDText) != 0) return refuse("the text cannot be applied");
  std::string sWhat = sUser + ": " + (bUndeploy ? "undeployment" : "deployment");
  if (!added.empty()) sWhat += "; services added: " + joined(added);
  if (!kept.empty()) sWhat += "; services already deployed, left as they were: " + joined(kept);
  if (!removed.empty()) sWhat += "; services removed: " + joined(removed);
  if (!named.empty() && !bUndeploy) sWhat += "; libraries: " + joined(named);
  TESK_TRACE_VALUE("Run-time deployment applied", sWhat.c_str(), TESK_TRACE_WARN);
  return 0;
}

const char* AdminUtils::getLastError() { return t_sLastError.c_str(); }
