// File: WSDDDeployment.h
// The engine's in-memory deployment: services by name, the global request and
// response chains, the transport chains and the library table (library name
// to library id). One instance, g_pWSDDDeployment, lives for the whole process.
//
// Requests and run-time deployment.
// g_pWSDDDeployment is a front: what it answers comes from a snapshot, a
// WSDDDeployment that is never changed once published. A run-time update
// (updateWSDD) applies its text to a private copy of the current snapshot,
// writes the descriptor from that copy and then publishes the copy in one step;
// a text that fails to apply changes nothing. A retired snapshot is destroyed
// when the last request that pinned it lets it go, so nothing a running
// request holds (a service, a handler, a chain, a parameter map) is destroyed
// under it. Library ids stay stable across copies and are never handed out
// again for another library, so the pools and the loader keep working.
//
// A request pins the deployment once, for its whole duration:
//
//   WSDDDeploymentPin pin;  // g_pWSDDDeployment, on this thread
//   const WSDDService* pService = g_pWSDDDeployment->getService(pcName);
//   ... every lookup on this thread now answers from the same snapshot ...
//
// While a pin lives, every getter of that deployment called on the pinning
// thread answers from the pinned snapshot. Pinning takes no lock and writes
// no memory that other threads write: the outermost pin of a thread announces
// the snapshot it holds in a place of that thread's own (a hazard pointer),
// and a nested pin only links to it. A retired snapshot is destroyed once no
// place names it, by whoever notices first: the update that retired it, or
// the last pin of it as it ends. Lookups take no lock. An update never waits
// for requests, so calling it from inside a running service cannot deadlock;
// that request keeps seeing the deployment it started with.
//
// Without a pin the getters answer from the current snapshot; that is safe
// only where no update can run at the same time (start-up, shutdown, tests).
// The add and remove operations change the current snapshot in place: they
// are for building a deployment before requests arrive, not for run time.
//
// Layers above may keep one object per snapshot (WSDDSnapshotCache: the
// handler pool keeps the chains it built from the snapshot's flows), which is
// destroyed with the snapshot, or when an add or remove changes it in place.
#ifndef TESK_WSDD_WSDDDEPLOYMENT_H
#define TESK_WSDD_WSDDDEPLOYMENT_H

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "wsdd/WSDDDefines.h"
#include "wsdd/WSDDService.h"
#include "wsdd/WSDDTransport.h"

class WSDDDocument;
class WSDDDeploymentPin;

// What a layer above keeps for one snapshot; owned by the snapshot.
class WSDDSnapshotCache {
 public:
  virtual ~WSDDSnapshotCache();
};

class WSDDDeployment {
 public:
  // An empty deployment.
  WSDDDeployment();
  WSDDDeployment(const WSDDDeployment&) = delete;
  WSDDDeployment& operator=(const WSDDDeployment&) = delete;
  virtual ~WSDDDeployment();

  // Reads the descriptor file and publishes what it deploys: 0, or -1 (then
  // "wsdd loading failed" on standard output and nothing changed). Remembers
  // the path for saveWSDD, also when loading fails; a null path is not kept.
  int loadWSDD(const char* pcPath);
  // Applies a "deployment" or "undeployment" text, rewrites the descriptor and
  // publishes the result: 0; -1 when the text cannot be applied (then neither
  // the deployment nor the file change). A failed rewrite is logged; the
  // change stays in effect and the result is 0.
  int updateWSDD(const char* pcText);
  // Writes the whole current deployment to the remembered path: 0, or -1 when
  // the file could not be written (the old file is then left as it was).
  int saveWSDD();
  // Writes the descriptor text of the deployment this thread sees to an open
  // file: 0, or -1 when a write failed.
  int writeWSDD(FILE* pFile);

  // The service with exactly that name, or null.
  WSDDService* getService(const char* pcName) const;
  // Null when no service was ever added; else the map, possibly empty.
  const WSDDServiceMap* getWSDDServiceMap() const;
  // The library name with that id, or null.
  const char* getLibName(int iLibId) const;

  // Enters the service under its name; 0. A name already deployed keeps the
  // deployed service, logs a warning and destroys the one passed.
  int addService(WSDDService* pService);
  // Removes and destroys the deployed service of the passed one's name and
  // destroys the passed one: 0. None deployed: 3, the passed one is left to
  // the caller.
  int removeService(WSDDService* pService);
  // Global (bGlobal true): appends to the global request or response chain.
  // Otherwise: to the protocol's transport chain. 0; the deployment owns the
  // handler from then on.
  int addHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler, TESK_PROTOCOL_TYPE protocol = TESK_PROTOCOL_HTTP);
  // Removes and destroys the first handler of that chain with the passed
  // one's library name and destroys the passed one: 0. None: 2, the passed one
  // is left to the caller.
  int removeHandler(bool bGlobal, bool bRequest, WSDDHandler* pHandler,
                    TESK_PROTOCOL_TYPE protocol = TESK_PROTOCOL_HTTP);

  // The chain, or null when the deployment defines none.
  WSDDHandlerList* getGlobalRequestFlowHandlers() const;
  WSDDHandlerList* getGlobalResponseFlowHandlers() const;
  WSDDHandlerList* getTransportRequestFlowHandlers(TESK_PROTOCOL_TYPE protocol) const;
  WSDDHandlerList* getTransportResponseFlowHandlers(TESK_PROTOCOL_TYPE protocol) const;

  DEPLOYMENTTYPE getDeploymentType() const;
  void setDeploymentType(DEPLOYMENTTYPE type);

  // The descriptor path given to loadWSDD ("" when none).
  std::string getWSDDPath() const;

  // Whether the calling thread holds a pin of this deployment (a snapshot,
  // which never changes, counts as pinned). For checks of the callers.
  bool pinnedHere() const;

  // The cache kept with the snapshot this thread sees, or null.
  WSDDSnapshotCache* getSnapshotCache() const;
  // Gives pCache to the snapshot this thread sees unless it has one already:
  // the snapshot's cache, pCache or the one already there (then pCache is
  // deleted).
  WSDDSnapshotCache* attachSnapshotCache(WSDDSnapshotCache* pCache) const;

 private:
  friend class WSDDDocument;
  friend class WSDDDeploymentPin;
  struct SnapshotTag {};

  // A snapshot: a deep copy of pFrom, or empty when pFrom is null.
  WSDDDeployment(SnapshotTag, const WSDDDeployment* pFrom);

  // The snapshot this thread sees: this itself for a snapshot; for the front,
  // the pinned snapshot, else the current one.
  const WSDDDeployment* view() const;
  // Where the add and remove operations act: this, or the current snapshot.
  WSDDDeployment* target();
  // target() for an add or remove: its cache is dropped, since it would no
  // longer match what the snapshot holds.
  WSDDDeployment* changeTarget();
  // Makes pSnapshot current and retires the old one.
  void publish(WSDDDeployment* pSnapshot);
  // Destroys every retired snapshot that no pin holds.
  void reclaim() const;
  // Writes this snapshot's descriptor text to sPath through a temporary file.
  int writeDescriptor(const std::string& sPath);
  int writeBody(FILE* pFile);
  // Erases the library name unless a handler or service still uses it.
  void forgetLibraryIfUnused(const std::string& sLibName);
  bool usesLibrary(const std::string& sLibName) const;

  // The model (meaningful in a snapshot).
  std::unique_ptr<WSDDServiceMap> m_pServices;          // owned with its services; null until the first
  WSDDOwnedHandlerList m_pGlobalRequestHandlers;        // owned with its handlers; or null
  WSDDOwnedHandlerList m_pGlobalResponseHandlers;       // owned with its handlers; or null
  std::unique_ptr<WSDDTransport> m_pTransportHandlers;  // owned; null until the first transport handler
  std::unique_ptr<WSDDLibraryMap> m_pLibraries;         // owned; every library name with its id
  std::string m_sWsddPath;                              // front: the descriptor file
  DEPLOYMENTTYPE m_DeploymentType;                      // of the last document read
  int m_iLastLibId;                                     // largest library id ever handed out

  // Publication.
  const bool m_bFront;                       // g_pWSDDDeployment-style front, or snapshot
  std::atomic<WSDDDeployment*> m_pCurrent;   // front: the current snapshot (owned)
  mutable WSDDDeployment* m_pRetired;        // front: retired snapshots (owned; under m_RetireLock)
  mutable WSDDDeployment* m_pNextRetired;    // snapshot: the next in its front's retired list
  mutable std::mutex m_RetireLock;           // front: the retired list
  mutable std::mutex m_UpdateLock;           // front: one load, update or save at a time
  std::atomic<WSDDSnapshotCache*> m_pCache;  // snapshot: the cache of a layer above (owned), or null
};

// Keeps one snapshot of a deployment steady for the calling thread while it
// lives. Pins nest (an inner pin of the same deployment sees the outer one's
// snapshot and costs a few instructions on the thread's own memory) and must
// be destroyed in reverse order of creation, on the thread that made them:
// keep them on the stack.
class WSDDDeploymentPin {
 public:
  // Pins g_pWSDDDeployment (nothing when it is null).
  WSDDDeploymentPin();
  // Pins pDeployment (nothing when it is null).
  explicit WSDDDeploymentPin(const WSDDDeployment* pDeployment);
  ~WSDDDeploymentPin();
  WSDDDeploymentPin(const WSDDDeploymentPin&) = delete;
  WSDDDeploymentPin& operator=(const WSDDDeploymentPin&) = delete;

 private:
  friend class WSDDDeployment;
  void pin(const WSDDDeployment* pDeployment);

  const WSDDDeployment* m_pFront;         // not owned: the deployment pinned, or null
  WSDDDeployment* m_pSnapshot;            // not owned: the snapshot seen, or null
  WSDDDeploymentPin* m_pOuter;            // the thread's previous innermost pin
  std::atomic<WSDDDeployment*>* m_pHeld;  // outermost pin: the thread's place naming the snapshot; else null
};

extern WSDDDeployment* g_pWSDDDeployment;  // owned by the module; made by initialize_module

#endif
