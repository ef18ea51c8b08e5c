// File: HandlerLoader.cpp
#include "handlers/HandlerLoader.h"

#include "HandlerBase.h"
#include "TeskError.h"
#include "TeskException.h"
#include "frame/TeskPluginLibrary.h"
#include "frame/TeskTrace.h"
#include "handlers/PoolMarks.h"
#include "wsdd/WSDDDeployment.h"

// Opens handler libraries on first use and creates and destroys handler instances through the two
// functions each library exports. createHandler looks up the library id, loads the library if it
// is new, then makes and initializes an instance; deleteHandler needs the same id to find the
// matching destroy function. One lock covers the library map and the instance counts. Handlers
// must be given back before the loader is destroyed, because that closes their code.
HandlerLoader* g_pHandlerLoader = nullptr;

namespace {

[[noreturn]] void raiseEngine(int iCode, const char* pcTrace) {
  TESK_TRACE(pcTrace, TESK_TRACE_CRITICAL);
  throw TeskEngineException(iCode);
}

const TeskPluginEntryPoints kEntries = {"GetClassInstance", "DestroyInstance", SERVER_ENGINE_LIBRARY_LOADING_FAILED,
                                        "DLOPEN FAILED", "Library loading failed"};

}  // namespace

HandlerLoader::HandlerLoader() {}

HandlerLoader::~HandlerLoader() {
  ScopedLock lock(*this);
  for (auto& rEntry : m_HandlerInfoList) {
    HandlerInformation* pInfo = rEntry.second.get();
    if (pInfo->m_nObjCount > 0) {
      // Their code goes away with the library: whoever still holds one must
      // not use it any more.
      TESK_TRACE_VALUE("Handler library closed with live instances", pInfo->m_sLib.c_str(), TESK_TRACE_WARN);
    }
    unloadLib(pInfo);
  }
  m_HandlerInfoList.clear();
}

int HandlerLoader::loadLib(HandlerInformation* pInfo) {
  teskOpenPluginLibrary(pInfo->m_Handler, pInfo->m_sLib.c_str(), kEntries, &pInfo->m_Create, &pInfo->m_Delete);
  return 0;
}

int HandlerLoader::unloadLib(HandlerInformation* pInfo) {
  pInfo->m_Handler.close();
  return 0;
}

HandlerLoader::HandlerInformation* HandlerLoader::loadLibrary(int iLibId) {
  WSDDDeploymentPin pin;  // the path stays valid until it is copied
  const char* pcPath = g_pWSDDDeployment != nullptr ? g_pWSDDDeployment->getLibName(iLibId) : nullptr;
  if (pcPath == nullptr || *pcPath == '\0') {
    TESK_TRACE("SERVER_CONFIG_LIBRARY_PATH_EMPTY", TESK_TRACE_CRITICAL);
    throw TeskConfigException(SERVER_CONFIG_LIBRARY_PATH_EMPTY);
  }
  std::unique_ptr<HandlerInformation> pInfo(new HandlerInformation{pcPath, SharedLibrary(), nullptr, nullptr, 0});
  loadLib(pInfo.get());
  HandlerInformation* pLoaded = pInfo.get();
  m_HandlerInfoList[iLibId] = std::move(pInfo);
  return pLoaded;
}

// Gets rid of an instance whose init() failed or threw. Exceptions from fini() and from the
// destroy function are swallowed separately, so the destroy function still runs and the caller's
// own error is the one that gets out.
void HandlerLoader::discard(HandlerInformation* pInfo, BasicHandler* pHandler) {
  try {
    if (pHandler->cTable != nullptr) {
      pHandler->cTable->fini(pHandler->instance);
    } else {
      static_cast<HandlerBase*>(pHandler->instance)->fini();
    }
  } catch (...) {
  }
  try {
    pInfo->m_Delete(pHandler);
  } catch (...) {
  }
}

int HandlerLoader::createHandler(BasicHandler** ppOut, int iLibId) {
  ScopedLock lock(*this);
  *ppOut = nullptr;
  auto it = m_HandlerInfoList.find(iLibId);
  HandlerInformation* pInfo = it != m_HandlerInfoList.end() ? it->second.get() : loadLibrary(iLibId);

  BasicHandler* pHandler = nullptr;
  pInfo->m_Create(&pHandler);
  if (pHandler == nullptr) {
    raiseEngine(SERVER_ENGINE_HANDLER_CREATION_FAILED, "SERVER_ENGINE_HANDLER_CREATION_FAILED");
  }

  int iInit;
  // A handler with a function table is driven through that table; without one, instance is used as
  // a HandlerBase object.
  if (pHandler->cTable != nullptr) {
    try {
      iInit = pHandler->cTable->init(pHandler->instance);
    } catch (...) {
      discard(pInfo, pHandler);
      throw;
    }
  } else {
    HandlerBase* pObject = static_cast<HandlerBase*>(pHandler->instance);
    if (pObject == nullptr) {
      raiseEngine(SERVER_ENGINE_HANDLER_CREATION_FAILED, "SERVER_ENGINE_HANDLER_CREATION_FAILED");
    }
    try {
      iInit = pObject->init();
    } catch (...) {
      discard(pInfo, pHandler);
      throw;
    }
  }
  if (iInit != 0) {
    discard(pInfo, pHandler);
    raiseEngine(SERVER_ENGINE_HANDLER_INIT_FAILED, "SERVER_ENGINE_HANDLER_INIT_FAILED");
  }

  // Counted only after init() succeeds, which is why discard leaves the count alone.
  ++pInfo->m_nObjCount;
  *ppOut = pHandler;
  return 0;
}

int HandlerLoader::deleteHandler(BasicHandler* pHandler, int iLibId) {
  ScopedLock lock(*this);
  auto it = m_HandlerInfoList.find(iLibId);
  if (it == m_HandlerInfoList.end()) throw TeskEngineException(SERVER_ENGINE_HANDLER_NOT_LOADED);
  HandlerInformation* pInfo = it->second.get();
  --pInfo->m_nObjCount;
  TESK_POOL_DROPPED(g_IdleInstances, pHandler);
  pInfo->m_Delete(pHandler);
  return 0;
}

int HandlerLoader::getInstanceCount(int iLibId) {
  ScopedLock lock(*this);
  auto it = m_HandlerInfoList.find(iLibId);
  // -1 means the library is not loaded, while 0 means it is loaded with no live instance.
  return it == m_HandlerInfoList.end() ? -1 : it->second->m_nObjCount;
}
