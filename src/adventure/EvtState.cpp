#include "adventure/EvtState.h"

#include <algorithm>

CEvtStateCallback::CEvtStateCallback(const char* state, int32_t id, CStateCallbacks* owner,
                                     bool onEntry, bool wide)
    : CEntityCallbackNode(state, id, 0, owner, 0, wide, onEntry) {}

CEvtStateCallback::~CEvtStateCallback() {
  if (m_pOwner) static_cast<CStateCallbacks*>(m_pOwner)->Gone(this);
}

CEvtStateCallback* CEvtStateCallback::Clone() const {
  return new CEvtStateCallback(m_pName, m_nId, nullptr, m_bOnEntry, m_bWide);
}

bool CEvtStateCallback::Call(int32_t, const char*, void* owner) {
  return owner && static_cast<CStateCallbacks*>(owner)->Fire(this);
}

CStateCallbacks::CStateCallbacks(IAdvWorld& world, std::function<bool(int32_t)> callback)
    : m_World(world), m_Callback(std::move(callback)) {}

CStateCallbacks::~CStateCallbacks() { Clear(); }

bool CStateCallbacks::Register(int32_t entity, const char* state, int32_t id, Way way,
                               bool wide) {
  auto* node = new CEvtStateCallback(state, id, this, false, wide);
  m_Filed.push_back({node, entity});
  const bool filed = way == kEntity ? m_World.RegisterCallback(entity, node)
                                    : m_World.EntiteCallback(node, entity);
  if (!filed) delete node;  // the refusal left it with us; its destructor forgets it
  return filed;
}

void CStateCallbacks::Clear() {
  // All are detached first, so the entity deletes them without calling back into this
  // registry; each unregistration then takes one node of that id off the entity.
  std::vector<Filed> filed;
  filed.swap(m_Filed);
  std::vector<std::pair<int32_t, int32_t>> keys;  // entity, callback id
  for (const Filed& f : filed) {
    f.node->SetOwner(nullptr);
    keys.emplace_back(f.entity, f.node->m_nId);
  }
  for (const auto& k : keys) m_World.UnregisterCallback(k.first, k.second);
}

bool CStateCallbacks::Fire(CEvtStateCallback* node) {
  const int32_t id = node->m_nId;
  return m_Callback ? m_Callback(id) : true;
}

void CStateCallbacks::Gone(CEvtStateCallback* node) {
  m_Filed.erase(std::remove_if(m_Filed.begin(), m_Filed.end(),
                               [node](const Filed& f) { return f.node == node; }),
                m_Filed.end());
}
