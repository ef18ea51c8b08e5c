// File: WSDDDeployment.cpp
// The deployment model, its publication to request threads and the descriptor
// writer. See WSDDDeployment.h for how requests and run-time updates meet.
#include "wsdd/WSDDDeployment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/TeskTrace.h"
#include "wsdd/WSDDDocument.h"

WSDDDeployment* g_pWSDDDeployment = nullptr;

namespace {

// The innermost pin of this thread; pins link to their outer ones.
thread_local WSDDDeploymentPin* t_pInnermostPin = nullptr;

// The namespaces written on the deployment element.
const char* const kDescriptorHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<deployment xmlns=\"http://tesk.invalid/tesk/wsdd/\""
    " xmlns:C=\"http://tesk.invalid/tesk/wsdd/providers/C\""
    " xmlns:CPP=\"http://tesk.invalid/tesk/wsdd/providers/CPP\">\n"
    "\t<globalConfiguration>\n";

int writeFlow(FILE* pFile, const WSDDHandlerList* pList, const char* pcOpen, const char* pcClose) {
  if (pList == nullptr) return 0;
  if (std::fputs(pcOpen, pFile) < 0) return -1;
  for (WSDDHandler* pHandler : *pList) pHandler->updateWSDD(pFile, 3);
  return std::fputs(pcClose, pFile) < 0 ? -1 : 0;
}

// Makes a rename into the folder durable.
void syncFolderOf(const std::string& sPath) {
  const std::string::size_type iSlash = sPath.rfind('/');
  const std::string sFolder = iSlash == std::string::npos ? "." : iSlash == 0 ? "/" : sPath.substr(0, iSlash);
  const int fd = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and publication

WSDDDeployment::WSDDDeployment()
    : m_DeploymentType(DEPLOYMENTTYPE_DEPLOY),
      m_iLastLibId(0),
      m_bFront(true),
      m_pCurrent(new WSDDDeployment(SnapshotTag{}, nullptr)),
      m_iRefs(0) {}

WSDDDeployment::WSDDDeployment(SnapshotTag, const WSDDDeployment* pFrom)
    : m_pLibraries(new WSDDLibraryMap),
      m_DeploymentType(DEPLOYMENTTYPE_DEPLOY),
      m_iLastLibId(0),
      m_bFront(false),
      m_pCurrent(nullptr),
      m_iRefs(1) {
  if (pFrom == nullptr) return;
  if (pFrom->m_pServices) {
    m_pServices.reset(new WSDDServiceMap);
    for (const auto& rEntry : *pFrom->m_pServices) {
      (*m_pServices)[rEntry.first] = new WSDDService(*rEntry.second);
    }
  }
  if (pFrom->m_pGlobalRequestHandlers) {
    m_pGlobalRequestHandlers.reset(new WSDDHandlerList);
    copyHandlers(*pFrom->m_pGlobalRequestHandlers, *m_pGlobalRequestHandlers);
  }
  if (pFrom->m_pGlobalResponseHandlers) {
    m_pGlobalResponseHandlers.reset(new WSDDHandlerList);
    copyHandlers(*pFrom->m_pGlobalResponseHandlers, *m_pGlobalResponseHandlers);
  }
  if (pFrom->m_pTransportHandlers) {
    m_pTransportHandlers.reset(new WSDDTransport(*pFrom->m_pTransportHandlers));
  }
  *m_pLibraries = *pFrom->m_pLibraries;
  m_DeploymentType = pFrom->m_DeploymentType;
  m_iLastLibId = pFrom->m_iLastLibId;
}

WSDDDeployment::~WSDDDeployment() {
  if (m_bFront) {
    release(m_pCurrent.load(std::memory_order_acquire));
    return;
  }
  if (m_pServices) {
    for (auto& rEntry : *m_pServices) delete rEntry.second;
  }
}

const WSDDDeployment* WSDDDeployment::view() const {
  if (!m_bFront) return this;
  for (const WSDDDeploymentPin* pPin = t_pInnermostPin; pPin != nullptr; pPin = pPin->m_pOuter) {
    if (pPin->m_pFront == this) return pPin->m_pSnapshot;
  }
  return m_pCurrent.load(std::memory_order_acquire);
}

WSDDDeployment* WSDDDeployment::target() {
  return m_bFront ? m_pCurrent.load(std::memory_order_acquire) : this;
}

WSDDDeployment* WSDDDeployment::acquire() const {
  // The shared lock keeps publish() from dropping the snapshot between the
  // load and the new reference.
  std::shared_lock<std::shared_mutex> lock(m_PublishLock);
  WSDDDeployment* pSnapshot = m_pCurrent.load(std::memory_order_acquire);
  pSnapshot->m_iRefs.fetch_add(1, std::memory_order_relaxed);
  return pSnapshot;
}

void WSDDDeployment::release(WSDDDeployment* pSnapshot) {
  if (pSnapshot != nullptr && pSnapshot->m_iRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete pSnapshot;
  }
}

void WSDDDeployment::publish(WSDDDeployment* pSnapshot) {
  WSDDDeployment* pOld;
  {
    std::unique_lock<std::shared_mutex> lock(m_PublishLock);
    pOld = m_pCurrent.exchange(pSnapshot, std::memory_order_acq_rel);
  }
  release(pOld);  // destroyed now, or by the last request that pinned it
}

WSDDDeploymentPin::WSDDDeploymentPin() { pin(g_pWSDDDeployment); }

WSDDDeploymentPin::WSDDDeploymentPin(const WSDDDeployment* pDeployment) { pin(pDeployment); }

void WSDDDeploymentPin::pin(const WSDDDeployment* pDeployment) {
  m_pFront = nullptr;
  m_pSnapshot = nullptr;
  m_pOuter = nullptr;
  // A snapshot never changes; only a front needs pinning.
  if (pDeployment == nullptr || !pDeployment->m_bFront) return;
  for (WSDDDeploymentPin* pPin = t_pInnermostPin; pPin != nullptr; pPin = pPin->m_pOuter) {
    if (pPin->m_pFront == pDeployment) {
      m_pSnapshot = pPin->m_pSnapshot;  // nested: the outer pin's view
      m_pSnapshot->m_iRefs.fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
  if (m_pSnapshot == nullptr) m_pSnapshot = pDeployment->acquire();
  m_pFront = pDeployment;
  m_pOuter = t_pInnermostPin;
  t_pInnermostPin = this;
}

WSDDDeploymentPin::~WSDDDeploymentPin() {
  if (m_pSnapshot == nullptr) return;
  assert(t_pInnermostPin == this && "pins end in reverse order, on their own thread");
  t_pInnermostPin = m_pOuter;
  WSDDDeployment::release(m_pSnapshot);
}

// ---------------------------------------------------------------------------
// Loading, updating, saving

int WSDDDeployment::loadWSDD(const char* pcPath) {
  if (!m_bFront) return -1;  // snapshots are not loaded
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  if (pcPath != nullptr) m_sWsddPath = pcPath;
  // Read into a copy: a descriptor that fails part-way publishes nothing.
  std::unique_ptr<WSDDDeployment> pWork(new WSDDDeployment(SnapshotTag{}, target()));
  int iResult;
  {
    WSDDDocument document(pWork->m_pLibraries.get());
    iResult = document.getDeployment(pcPath, pWork.get());
    // Start-up is where whoever runs the server looks: what the trace log
    // says about the descriptor goes to standard error too.
    for (const std::string& sWarning : document.getWarnings())
      std::fprintf(stderr, "Deployment descriptor warning: %s\n", sWarning.c_str());
    if (iResult != 0) std::fprintf(stderr, "Deployment descripter loading failed: %s\n", document.getError().c_str());
  }
  if (iResult != 0) {
    std::fputs("wsdd loading failed\n", stdout);
    std::fflush(stdout);
    return -1;
  }
  publish(pWork.release());
  return 0;
}

int WSDDDeployment::updateWSDD(const char* pcText) {
  if (!m_bFront) return -1;  // snapshots are not updated
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  if (pcText == nullptr) return -1;
  // The text is applied to a copy; the current snapshot is left alone until
  // the copy is complete.
  std::unique_ptr<WSDDDeployment> pWork(new WSDDDeployment(SnapshotTag{}, target()));
  int iResult;
  {
    WSDDDocument document(pWork->m_pLibraries.get());
    iResult = document.updateDeployment(pcText, pWork.get());
  }
  if (iResult != 0) return -1;
  if (pWork->writeDescriptor(m_sWsddPath) != 0) {
    TESK_TRACE_VALUE("Deployment descriptor writing failed", m_sWsddPath.c_str(), 1);
  }
  publish(pWork.release());
  return 0;
}

int WSDDDeployment::saveWSDD() {
  if (!m_bFront) return writeDescriptor(m_sWsddPath);
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  return target()->writeDescriptor(m_sWsddPath);
}

int WSDDDeployment::writeWSDD(FILE* pFile) {
  if (pFile == nullptr) return -1;
  if (!m_bFront) return writeBody(pFile);
  // Writing marks the handlers' output; one writer at a time.
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  return const_cast<WSDDDeployment*>(view())->writeBody(pFile);
}

std::string WSDDDeployment::getWSDDPath() const {
  if (!m_bFront) return m_sWsddPath;
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  return m_sWsddPath;
}

int WSDDDeployment::writeDescriptor(const std::string& sPath) {
  if (sPath.empty()) return -1;
  // The whole text goes to a fresh file beside the descriptor, which replaces
  // the descriptor only once it is complete and on disk.
  std::vector<char> temp(sPath.begin(), sPath.end());
  static const char kSuffix[] = ".XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof kSuffix);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return -1;
  struct stat old;
  ::fchmod(fd, ::stat(sPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  FILE* pFile = ::fdopen(fd, "w");
  if (pFile == nullptr) {
    ::close(fd);
    ::unlink(temp.data());
    return -1;
  }
  bool bWritten = writeBody(pFile) == 0;
  bWritten = std::fflush(pFile) == 0 && bWritten && !std::ferror(pFile);
  bWritten = bWritten && ::fsync(fd) == 0;
  bWritten = std::fclose(pFile) == 0 && bWritten;
  if (!bWritten || std::rename(temp.data(), sPath.c_str()) != 0) {
    ::unlink(temp.data());
    return -1;
  }
  syncFolderOf(sPath);
  return 0;
}

int WSDDDeployment::writeBody(FILE* pFile) {
  if (std::fputs(kDescriptorHead, pFile) < 0) return -1;
  if (writeFlow(pFile, m_pGlobalRequestHandlers.get(), "\t\t<requestFlow>\n", "\t\t</requestFlow>\n") != 0 ||
      writeFlow(pFile, m_pGlobalResponseHandlers.get(), "\t\t<responseFlow>\n", "\t\t</responseFlow>\n") != 0 ||
      std::fputs("\t</globalConfiguration>\n", pFile) < 0) {
    return -1;
  }
  if (m_pTransportHandlers && m_pTransportHandlers->updateWSDD(pFile, 3) != 0) return -1;
  if (m_pServices) {
    for (auto& rEntry : *m_pServices) rEntry.second->updateWSDD(pFile, 1);
  }
  if (std::fputs("</deployment>", pFile) < 0) return -1;
  return std::ferror(pFile) ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Lookups

WSDDService* WSDDDeployment::getService(const char* pcName) const {
  const WSDDDeployment* pView = view();
  if (!pView->m_pServices || pcName == nullptr) return nullptr;
  WSDDServiceMap::const_iterator it = pView->m_pServices->find(pcName);
  return it == pView->m_pServices->end() ? nullptr : it->second;
}

const WSDDServiceMap* WSDDDeployment::getWSDDServiceMap() const { return view()->m_pServices.get(); }

const char* WSDDDeployment::getLibName(int iLibId) const {
  for (const auto& rEntry : *view()->m_pLibraries) {
    if (rEntry.second == iLibId) return rEntry.first.c_str();
  }
  return nullptr;
}

WSDDHandlerList* WSDDDeployment::getGlobalRequestFlowHandlers() const {
  return view()->m_pGlobalRequestHandlers.get();
}

WSDDHandlerList* WSDDDeployment::getGlobalResponseFlowHandlers() const {
  return view()->m_pGlobalResponseHandlers.get();
}

WSDDHandlerList* WSDDDeployment::getTransportRequestFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  const WSDDDeployment* pView = view();
  return pView->m_pTransportHandlers ? pView->m_pTransportHandlers->getRequestFlowHandlers(protocol)
                                     : nullptr;
}

WSDDHandlerList* WSDDDeployment::getTransportResponseFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  const WSDDDeployment* pView = view();
  return pView->m_pTransportHandlers ? pView->m_pTransportHandlers->getResponseFlowHandlers(protocol)
                                     : nullptr;
}

DEPLOYMENTTYPE WSDDDeployment::getDeploymentType() const { return view()->m_DeploymentType; }

void WSDDDeployment::setDeploymentType(DEPLOYMENTTYPE type) { target()->m_DeploymentType = type; }

// ---------------------------------------------------------------------------
// Changes

int WSDDDeployment::addService(WSDDService* pService) {
  if (pService == nullptr) return 0;
  WSDDDeployment* pTarget = target();
  if (!pTarget->m_pServices) pTarget->m_pServices.reset(new WSDDServiceMap);
  WSDDService*& rSlot = (*pTarget->m_pServices)[pService->getServiceName()];
  if (rSlot != nullptr) {
    TESK_TRACE("The service already exists and the attempt to re-deploy             is ignored", 2);
    if (rSlot != pService) delete pService;  // refused: the deployment does not keep it
    return 0;
  }
  rSlot = pService;
  return 0;
}

int WSDDDeployment::removeService(WSDDService* pService) {
  WSDDDeployment* pTarget = target();
  if (pService == nullptr || !pTarget->m_pServices) return 3;
  WSDDServiceMap::iterator it = pTarget->m_pServices->find(pService->getServiceName());
  if (it == pTarget->m_pServices->end()) return 3;
  WSDDService* pDeployed = it->second;
  const std::string sLibName = pDeployed->getLibName();
  pTarget->m_pServices->erase(it);
  delete pDeployed;
  if (pService != pDeployed) delete pService;
  pTarget->forgetLibraryIfUnused(sLibName);
  return 0;
}

int WSDDDeployment::addHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler,
                               TESK_PROTOCOL_TYPE protocol) {
  if (pHandler == nullptr) return 0;
  WSDDDeployment* pTarget = target();
  if (bGlobal) {
    WSDDOwnedHandlerList& rChain =
        bRequest ? pTarget->m_pGlobalRequestHandlers : pTarget->m_pGlobalResponseHandlers;
    if (!rChain) rChain.reset(new WSDDHandlerList);
    rChain->push_back(pHandler);
    return 0;
  }
  if (!pTarget->m_pTransportHandlers) pTarget->m_pTransportHandlers.reset(new WSDDTransport);
  pTarget->m_pTransportHandlers->addHandler(bRequest, protocol, pHandler);
  return 0;
}

int WSDDDeployment::removeHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler,
                                  TESK_PROTOCOL_TYPE protocol) {
  if (pHandler == nullptr) return 2;
  WSDDDeployment* pTarget = target();
  const std::string sLibName = pHandler->getLibName();
  int iResult;
  if (bGlobal) {
    iResult = removeHandlerByLibName(
        bRequest ? pTarget->m_pGlobalRequestHandlers.get() : pTarget->m_pGlobalResponseHandlers.get(),
        pHandler);
  } else if (!pTarget->m_pTransportHandlers) {
    iResult = 2;
  } else {
    iResult = pTarget->m_pTransportHandlers->removeHandler(bRequest, protocol, pHandler);
  }
  // Also when nothing matched. A library that another deployed handler or
  // service still uses keeps its entry, so their library ids stay valid.
  pTarget->forgetLibraryIfUnused(sLibName);
  return iResult;
}

bool WSDDDeployment::usesLibrary(const std::string& sLibName) const {
  bool bUsed = false;
  auto check = [&](const WSDDHandler* pHandler) {
    if (!bUsed && sLibName == pHandler->getLibName()) bUsed = true;
  };
  auto checkList = [&](const WSDDHandlerList* pList) {
    if (pList == nullptr) return;
    for (const WSDDHandler* pHandler : *pList) check(pHandler);
  };
  checkList(m_pGlobalRequestHandlers.get());
  checkList(m_pGlobalResponseHandlers.get());
  if (m_pTransportHandlers) m_pTransportHandlers->forEachHandler(check);
  if (m_pServices) {
    for (const auto& rEntry : *m_pServices) {
      check(rEntry.second);
      checkList(rEntry.second->getRequestFlowHandlers());
      checkList(rEntry.second->getResponseFlowHandlers());
    }
  }
  return bUsed;
}

void WSDDDeployment::forgetLibraryIfUnused(const std::string& sLibName) {
  if (!usesLibrary(sLibName)) m_pLibraries->erase(sLibName);
}
