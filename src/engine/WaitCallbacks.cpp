/*
 * Wraps a wait node in the callback type that entities or effects expect, then offers it for
 * registration. The wrapper copies the node's settings into its base and forwards calls to it.
 */
#include "engine/WaitCallbacks.h"

#include <memory>

#include "common/EntityCallback.h"
#include "interp/Engines.h"
#include "world/FXMan.h"

namespace {

class CWaitEntityCallback : public CEntityCallbackNode {
 public:
  // The base reads its settings through the raw pointer; m_pWait then takes ownership.
  explicit CWaitEntityCallback(CWaitCallback* wait)
      : CEntityCallbackNode(wait->GetName(), wait->m_nId, wait->m_nPriority, wait->GetOwner(),
                            wait->GetKeep(), wait->m_bWide, wait->m_bBegin),
        m_pWait(wait) {}
  bool Call(int32_t entityId, const char*, void* owner) override {
    return m_pWait->Call(uint32_t(entityId), owner);
  }
  std::unique_ptr<CWaitCallback> m_pWait;
};

class CWaitEffectCallback : public CFXCallback {
 public:
  explicit CWaitEffectCallback(CWaitCallback* wait)
      : CFXCallback(wait->GetName(), wait->m_nId, wait->m_nPriority, wait->GetOwner(),
                    wait->GetKeep(), wait->m_dTime, int32_t(wait->m_nInstance)),
        m_pWait(wait) {}
  void Call(int32_t instance, void* owner) override { m_pWait->Call(uint32_t(instance), owner); }
  std::unique_ptr<CWaitCallback> m_pWait;
};

template <typename Wrapper, typename Node>
bool File(CWaitCallback* wait, const std::function<bool(Node*)>& reg) {
  if (!wait) return false;
  auto* node = new Wrapper(wait);
  // Once accepted, the wrapper is left to the registration and is not deleted here.
  if (reg(node)) return true;
  // Releasing first keeps the wait node alive for the caller; otherwise deleting the wrapper would
  // delete it too.
  node->m_pWait.release();
  delete node;
  return false;
}

}  // namespace

bool FileEntityWait(CWaitCallback* wait, const std::function<bool(CEntityCallbackNode*)>& reg) {
  return File<CWaitEntityCallback>(wait, reg);
}

bool FileEffectWait(CWaitCallback* wait, const std::function<bool(CCallbackNode*)>& reg) {
  return File<CWaitEffectCallback>(wait, reg);
}
