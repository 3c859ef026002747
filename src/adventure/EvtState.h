#pragma once
// Automaton-state callbacks of the events and sub-dialogues. An owner files nodes on entities
// through its CStateCallbacks; the entity calls a node when its automaton reaches the node's
// state and drops it; the node hands its id to the owner's callback. The registry keeps track
// of what is still filed, so an owner that goes away (an event or a sub-dialogue deleted when
// its scope closes) takes its nodes off the entities first.
#include <cstdint>
#include <functional>
#include <vector>

#include "adventure/AdvServices.h"
#include "common/EntityCallback.h"

class CStateCallbacks;

class CEvtStateCallback : public CEntityCallbackNode {
 public:
  // Priority 0, not kept; onEntry fires when the state is entered; wide matches the state name
  // loosely (the entity's wide match).
  CEvtStateCallback(const char* state, int32_t id, CStateCallbacks* owner, bool onEntry = false,
                    bool wide = false);
  ~CEvtStateCallback() override;
  // A copy is not filed: it calls nobody.
  CEvtStateCallback* Clone() const override;
  bool Call(int32_t entityId, const char* entityName, void* owner) override;
};

class CStateCallbacks {
 public:
  enum Way { kEntity, kObjMan };  // the entity's own filing or the object manager's lookup

  CStateCallbacks(IAdvWorld& world, std::function<bool(int32_t id)> callback);
  ~CStateCallbacks();
  CStateCallbacks(const CStateCallbacks&) = delete;
  CStateCallbacks& operator=(const CStateCallbacks&) = delete;

  // Files a node with that id on the entity's state; false (nothing filed) when refused.
  bool Register(int32_t entity, const char* state, int32_t id, Way way = kEntity,
                bool wide = false);
  // Takes every node still filed off its entity.
  void Clear();
  size_t Pending() const { return m_Filed.size(); }

 private:
  friend class CEvtStateCallback;
  bool Fire(CEvtStateCallback* node);
  void Gone(CEvtStateCallback* node);

  struct Filed {
    CEvtStateCallback* node;
    int32_t entity;
  };
  IAdvWorld& m_World;
  std::function<bool(int32_t)> m_Callback;
  std::vector<Filed> m_Filed;
};
