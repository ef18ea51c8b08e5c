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

// Holds the deployed services, handler chains and library ids, and swaps in a new set while
// requests go on reading the old one. The public object is a front whose own model members stay
// null; lookups resolve to a snapshot through view(), changes through target(). Loading and
// updating share one path: copy the current snapshot, let a WSDDDocument apply the descriptor to
// the copy, then exchange the pointer. A snapshot is destroyed when its last reference goes, one
// being held for being current and one by each pin. m_UpdateLock is taken before m_PublishLock,
// which covers just the pointer exchange or the taking of a reference.
WSDDDeployment* g_pWSDDDeployment = nullptr;

WSDDSnapshotCache::~WSDDSnapshotCache() {}

namespace {

// The innermost pin of this thread; pins link to their outer ones.
thread_local WSDDDeploymentPin* t_pInnermostPin = nullptr;

// The places where threads name the snapshots their outermost pins hold. Only
// the owning thread writes a record's places; whoever destroys retired
// snapshots reads them all. Records are listed once and never freed; the
// record of a thread that has ended is taken by the next thread that needs
// one.
struct alignas(64) PinRecord {
  static constexpr int kPlaces = 4;
  std::atomic<WSDDDeployment*> places[kPlaces] = {};
  std::atomic<bool> inUse{false};
  PinRecord* pNext = nullptr;  // fixed before the record is listed
};

std::atomic<PinRecord*> g_pPinRecords{nullptr};

PinRecord* claimPinRecord() {
  for (PinRecord* pRecord = g_pPinRecords.load(std::memory_order_acquire); pRecord != nullptr;
       pRecord = pRecord->pNext) {
    bool bFree = false;
    if (!pRecord->inUse.load(std::memory_order_relaxed) &&
        pRecord->inUse.compare_exchange_strong(bFree, true, std::memory_order_acquire))
      return pRecord;
  }
  PinRecord* pRecord = new PinRecord();
  pRecord->inUse.store(true, std::memory_order_relaxed);
  pRecord->pNext = g_pPinRecords.load(std::memory_order_relaxed);
  // Sequentially consistent, like the places: whoever looks for pins after a
  // snapshot was retired finds every record a pin of it may be using.
  while (!g_pPinRecords.compare_exchange_weak(pRecord->pNext, pRecord, std::memory_order_seq_cst,
                                              std::memory_order_relaxed)) {
  }
  return pRecord;
}

// The records of this thread, given up when it ends.
struct ThreadPinRecords {
  std::vector<PinRecord*> records;
  ~ThreadPinRecords() {
    for (PinRecord* pRecord : records) pRecord->inUse.store(false, std::memory_order_release);
  }
};
thread_local ThreadPinRecords t_PinRecords;

// A free place of this thread for an outermost pin.
std::atomic<WSDDDeployment*>* freePinPlace() {
  std::vector<PinRecord*>& rRecords = t_PinRecords.records;
  for (PinRecord* pRecord : rRecords) {
    for (std::atomic<WSDDDeployment*>& rPlace : pRecord->places) {
      if (rPlace.load(std::memory_order_relaxed) == nullptr) return &rPlace;
    }
  }
  rRecords.push_back(claimPinRecord());
  return &rRecords.back()->places[0];
}

// Whether any thread's place names the snapshot.
bool isPinned(const WSDDDeployment* pSnapshot) {
  for (PinRecord* pRecord = g_pPinRecords.load(std::memory_order_seq_cst); pRecord != nullptr;
       pRecord = pRecord->pNext) {
    for (std::atomic<WSDDDeployment*>& rPlace : pRecord->places) {
      if (rPlace.load(std::memory_order_seq_cst) == pSnapshot) return true;
    }
  }
  return false;
}

// The namespaces written on the deployment element.
const char* const kDescriptorHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<deployment xmlns=\"http://tesk.invalid/tesk/wsdd/\""
    " xmlns:C=\"http://tesk.invalid/tesk/wsdd/providers/C\""
    " xmlns:CPP=\"http://tesk.invalid/tesk/wsdd/providers/CPP\">\n"
    "\t<globalConfiguration>\n";

// A null chain writes nothing and counts as success, while an empty one still writes both its
// tags. What a handler's write returns is not looked at here; writeBody catches stream errors with
// ferror at its end.
int writeFlow(FILE* pFile, const WSDDHandlerList* pList, const char* pcOpen, const char* pcClose) {
  if (pList == nullptr) return 0;
  if (std::fputs(pcOpen, pFile) < 0) return -1;
  for (WSDDHandler* pHandler : *pList) pHandler->updateWSDD(pFile, 3);
  return std::fputs(pcClose, pFile) < 0 ? -1 : 0;
}

// Makes a rename into the folder durable.
void syncFolderOf(const std::string& sPath) {
  const std::string::size_type iSlash = sPath.rfind('/');
  // "conf/a.wsdd" gives "conf", "a.wsdd" gives "." and "/a.wsdd" gives "/". The root needs its own
  // case because substr(0, 0) would be an empty path.
  const std::string sFolder = iSlash == std::string::npos ? "." : iSlash == 0 ? "/" : sPath.substr(0, iSlash);
  const int fd = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY);
  // Failure is not reported: the rename has already taken effect, and just its durability is at
  // stake.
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
      m_pRetired(nullptr),
      m_pNextRetired(nullptr),
      m_pCache(nullptr) {}

WSDDDeployment::WSDDDeployment(SnapshotTag, const WSDDDeployment* pFrom)
    : m_pLibraries(new WSDDLibraryMap),
      m_DeploymentType(DEPLOYMENTTYPE_DEPLOY),
      m_iLastLibId(0),
      m_bFront(false),
      m_pCurrent(nullptr),
      m_pRetired(nullptr),
      m_pNextRetired(nullptr),
      m_pCache(nullptr) {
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
    // No pin may outlive the deployment: every snapshot goes now.
    while (WSDDDeployment* pRetired = m_pRetired) {
      m_pRetired = pRetired->m_pNextRetired;
      delete pRetired;
    }
    delete m_pCurrent.load(std::memory_order_acquire);
    return;
  }
  // The cache goes first: it may still refer to what the snapshot holds.
  delete m_pCache.exchange(nullptr, std::memory_order_acq_rel);
  if (m_pServices) {
    for (auto& rEntry : *m_pServices) delete rEntry.second;
  }
}

const WSDDDeployment* WSDDDeployment::view() const {
  if (!m_bFront) return this;
  // Pins of different deployments can be mixed on one thread, hence the comparison with this
  // front. The first match is enough, since nested pins of one front share a snapshot.
  for (const WSDDDeploymentPin* pPin = t_pInnermostPin; pPin != nullptr; pPin = pPin->m_pOuter) {
    if (pPin->m_pFront == this) return pPin->m_pSnapshot;
  }
  return m_pCurrent.load(std::memory_order_acquire);
}

bool WSDDDeployment::pinnedHere() const {
  if (!m_bFront) return true;
  for (const WSDDDeploymentPin* pPin = t_pInnermostPin; pPin != nullptr; pPin = pPin->m_pOuter) {
    if (pPin->m_pFront == this) return true;
  }
  return false;
}

WSDDDeployment* WSDDDeployment::target() { return m_bFront ? m_pCurrent.load(std::memory_order_acquire) : this; }

WSDDDeployment* WSDDDeployment::changeTarget() {
  WSDDDeployment* pTarget = target();
  delete pTarget->m_pCache.exchange(nullptr, std::memory_order_acq_rel);
  return pTarget;
}

WSDDSnapshotCache* WSDDDeployment::getSnapshotCache() const { return view()->m_pCache.load(std::memory_order_acquire); }

WSDDSnapshotCache* WSDDDeployment::attachSnapshotCache(WSDDSnapshotCache* pCache) const {
  WSDDDeployment* pView = const_cast<WSDDDeployment*>(view());
  WSDDSnapshotCache* pPresent = nullptr;
  if (pView->m_pCache.compare_exchange_strong(pPresent, pCache, std::memory_order_acq_rel, std::memory_order_acquire))
    return pCache;
  delete pCache;
  return pPresent;
}

void WSDDDeployment::publish(WSDDDeployment* pSnapshot) {
  WSDDDeployment* pOld = m_pCurrent.exchange(pSnapshot, std::memory_order_seq_cst);
  {
    std::lock_guard<std::mutex> lock(m_RetireLock);
    pOld->m_pNextRetired = m_pRetired;
    m_pRetired = pOld;
  }
  reclaim();  // destroyed now, or by the last request that pinned it
}

void WSDDDeployment::reclaim() const {
  WSDDDeployment* pUnused = nullptr;  // destroyed after the lock is let go
  {
    std::lock_guard<std::mutex> lock(m_RetireLock);
    WSDDDeployment** ppLink = &m_pRetired;
    while (WSDDDeployment* pRetired = *ppLink) {
      if (isPinned(pRetired)) {
        ppLink = &pRetired->m_pNextRetired;
        continue;
      }
      *ppLink = pRetired->m_pNextRetired;
      pRetired->m_pNextRetired = pUnused;
      pUnused = pRetired;
    }
  }
  while (WSDDDeployment* pSnapshot = pUnused) {
    pUnused = pSnapshot->m_pNextRetired;
    delete pSnapshot;
  }
}

WSDDDeploymentPin::WSDDDeploymentPin() { pin(g_pWSDDDeployment); }

WSDDDeploymentPin::WSDDDeploymentPin(const WSDDDeployment* pDeployment) { pin(pDeployment); }

void WSDDDeploymentPin::pin(const WSDDDeployment* pDeployment) {
  m_pFront = nullptr;
  m_pSnapshot = nullptr;
  m_pOuter = nullptr;
  m_pHeld = nullptr;
  // A snapshot never changes; only a front needs pinning.
  if (pDeployment == nullptr || !pDeployment->m_bFront) return;
  for (WSDDDeploymentPin* pPin = t_pInnermostPin; pPin != nullptr; pPin = pPin->m_pOuter) {
    if (pPin->m_pFront == pDeployment) {
      m_pSnapshot = pPin->m_pSnapshot;  // nested: the outer pin's view, which outlives this one
      break;
    }
  }
  if (m_pSnapshot == nullptr) {
    // Name the current snapshot in this thread's place, then make sure it was
    // still current once named: a snapshot retired after that is not
    // destroyed while the place names it.
    m_pHeld = freePinPlace();
    WSDDDeployment* pSnapshot = pDeployment->m_pCurrent.load(std::memory_order_seq_cst);
    for (;;) {
      m_pHeld->store(pSnapshot, std::memory_order_seq_cst);
      WSDDDeployment* pNow = pDeployment->m_pCurrent.load(std::memory_order_seq_cst);
      if (pNow == pSnapshot) break;
      pSnapshot = pNow;
    }
    m_pSnapshot = pSnapshot;
  }
  m_pFront = pDeployment;
  m_pOuter = t_pInnermostPin;
  t_pInnermostPin = this;
}

WSDDDeploymentPin::~WSDDDeploymentPin() {
  if (m_pSnapshot == nullptr) return;
  assert(t_pInnermostPin == this && "pins end in reverse order, on their own thread");
  t_pInnermostPin = m_pOuter;
  if (m_pHeld == nullptr) return;  // nested
  m_pHeld->store(nullptr, std::memory_order_seq_cst);
  // Retired while pinned: this may have been its last pin.
  if (m_pFront->m_pCurrent.load(std::memory_order_seq_cst) != m_pSnapshot) m_pFront->reclaim();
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
  // The path is passed in because the copy doesn't carry one. Writing comes before publication,
  // while no other thread can see the copy. An empty path also makes this fail, which is logged
  // and doesn't stop the update.
  if (pWork->writeDescriptor(m_sWsddPath) != 0) {
    TESK_TRACE_VALUE("Deployment descriptor writing failed", m_sWsddPath.c_str(), 1);
  }
  publish(pWork.release());
  return 0;
}

int WSDDDeployment::saveWSDD() {
  if (!m_bFront) return writeDescriptor(m_sWsddPath);
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  // Saves the current snapshot, whatever this thread has pinned; writeWSDD follows the pin
  // instead.
  return target()->writeDescriptor(m_sWsddPath);
}

int WSDDDeployment::writeWSDD(FILE* pFile) {
  if (pFile == nullptr) return -1;
  if (!m_bFront) return writeBody(pFile);
  // Writing marks the handlers' output; one writer at a time.
  std::lock_guard<std::mutex> lock(m_UpdateLock);
  // The cast is needed because view() returns a const snapshot, while writing changes marks in the
  // handlers.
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
  // sizeof counts the terminating NUL, so it is copied too and mkstemp gets a complete string,
  // which it changes in place. Using the descriptor's own folder keeps the later rename within one
  // file system.
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof kSuffix);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return -1;
  // mkstemp creates the file for its owner alone, so the mode of the existing descriptor is put on
  // it, or 0644 when there is none yet.
  struct stat old;
  ::fchmod(fd, ::stat(sPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  FILE* pFile = ::fdopen(fd, "w");
  if (pFile == nullptr) {
    ::close(fd);
    ::unlink(temp.data());
    return -1;
  }
  bool bWritten = writeBody(pFile) == 0;
  // The order matters: fflush moves the buffered text to the system before fsync can put it on
  // disk. fflush and fclose stand first in their conditions so that they run even after an earlier
  // failure; the stream is thus closed on both outcomes.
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
  // The head has already opened globalConfiguration, so that element is written even when there
  // are no global chains.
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
  // Fetched once, so that the null check and the search use the same snapshot.
  const WSDDDeployment* pView = view();
  if (!pView->m_pServices || pcName == nullptr) return nullptr;
  WSDDServiceMap::const_iterator it = pView->m_pServices->find(pcName);
  return it == pView->m_pServices->end() ? nullptr : it->second;
}

const WSDDServiceMap* WSDDDeployment::getWSDDServiceMap() const { return view()->m_pServices.get(); }

const char* WSDDDeployment::getLibName(int iLibId) const {
  // The table is keyed by name, so finding an id means a linear search. The returned text belongs
  // to the snapshot and lives no longer than it does.
  for (const auto& rEntry : *view()->m_pLibraries) {
    if (rEntry.second == iLibId) return rEntry.first.c_str();
  }
  return nullptr;
}

WSDDHandlerList* WSDDDeployment::getGlobalRequestFlowHandlers() const { return view()->m_pGlobalRequestHandlers.get(); }

WSDDHandlerList* WSDDDeployment::getGlobalResponseFlowHandlers() const {
  return view()->m_pGlobalResponseHandlers.get();
}

WSDDHandlerList* WSDDDeployment::getTransportRequestFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  const WSDDDeployment* pView = view();
  return pView->m_pTransportHandlers ? pView->m_pTransportHandlers->getRequestFlowHandlers(protocol) : nullptr;
}

WSDDHandlerList* WSDDDeployment::getTransportResponseFlowHandlers(TESK_PROTOCOL_TYPE protocol) const {
  const WSDDDeployment* pView = view();
  return pView->m_pTransportHandlers ? pView->m_pTransportHandlers->getResponseFlowHandlers(protocol) : nullptr;
}

DEPLOYMENTTYPE WSDDDeployment::getDeploymentType() const { return view()->m_DeploymentType; }

void WSDDDeployment::setDeploymentType(DEPLOYMENTTYPE type) { target()->m_DeploymentType = type; }

// ---------------------------------------------------------------------------
// Changes

int WSDDDeployment::addService(WSDDService* pService) {
  if (pService == nullptr) return 0;
  WSDDDeployment* pTarget = changeTarget();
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
  WSDDDeployment* pTarget = changeTarget();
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

int WSDDDeployment::addHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler, TESK_PROTOCOL_TYPE protocol) {
  if (pHandler == nullptr) return 0;
  WSDDDeployment* pTarget = changeTarget();
  if (bGlobal) {
    WSDDOwnedHandlerList& rChain = bRequest ? pTarget->m_pGlobalRequestHandlers : pTarget->m_pGlobalResponseHandlers;
    if (!rChain) rChain.reset(new WSDDHandlerList);
    rChain->push_back(pHandler);
    return 0;
  }
  if (!pTarget->m_pTransportHandlers) pTarget->m_pTransportHandlers.reset(new WSDDTransport);
  pTarget->m_pTransportHandlers->addHandler(bRequest, protocol, pHandler);
  return 0;
}

int WSDDDeployment::removeHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler, TESK_PROTOCOL_TYPE protocol) {
  if (pHandler == nullptr) return 2;
  WSDDDeployment* pTarget = changeTarget();
  const std::string sLibName = pHandler->getLibName();
  int iResult;
  if (bGlobal) {
    iResult = removeHandlerByLibName(
        bRequest ? pTarget->m_pGlobalRequestHandlers.get() : pTarget->m_pGlobalResponseHandlers.get(), pHandler);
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
      // A service names a library of its own, as a handler does, so it is checked itself before
      // its two chains.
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
