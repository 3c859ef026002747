#pragma once
// The events that make the hero apply something to a target: the use (a selected inventory item:
// turn, animation, accessory in hand, effect, the item used up), the shoot (bow in hand, aim at
// the point under the cursor, a projectile launched, hit or miss reported to the
// confrontations) and the give (data only: gifts are made by the conversations).
#include <cstdint>

#include "adventure/Event.h"
#include "adventure/EvtState.h"
#include "common/CallbackNode.h"

// What the use and shoot events have in common: an automaton event with the state that ends its
// animation, an accessory taken in hand and put away at states, an effect started and stopped at
// states, a sound at a state. Callback ids: the event id (the animation), + 1000 effect begin,
// + 2000 effect end, + 3000 accessory in hand, + 4000 accessory away, + 5000 sound.
struct CActionDesc {
  static constexpr int32_t U = static_cast<int32_t>(interp::kUndefined);
  int32_t item = U;
  int32_t inventory = U;
  int32_t code = U;  // undefined: none
  const char* animState = "";
  int32_t accessory = U;  // undefined: none
  const char* linkState = "";
  const char* unlinkState = "";
  bool effectOnAccessory = false;
  const char* effectBegin = "";
  const char* effectEnd = "";
  const char* soundState = "";
  bool subTitleFirst = false;
};

class CEvtAction : public CEvent {
 public:
  enum : int32_t {
    kAnimating = 5,
    kActed = 6,
    kEffectBegin = 1000,
    kEffectEnd = 2000,
    kLink = 3000,
    kUnlink = 4000,
    kSound = 5000
  };

  int32_t Step(CLinker*, int32_t*) override { return 0; }  // Run does the work
  int32_t StepIdle(int32_t, int32_t) override { return 0; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  // Busy while its subtitle is still the engine's line (it never ends the line itself).
  bool IsBusy() const override { return m_bSubTitleShowing && LineRunning(); }
  virtual bool Callback(int32_t id) = 0;

  int32_t m_nItem;
  int32_t m_nInventory;
  int32_t m_nCode;
  CStrn m_AnimState;
  int32_t m_nAccessory;
  CStrn m_LinkState;
  CStrn m_UnlinkState;
  uint8_t m_bEffectOnAccessory;
  CStrn m_EffectBegin;
  CStrn m_EffectEnd;
  CStrn m_SoundState;
  uint8_t m_bSubTitleFirst;

 protected:
  CEvtAction(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action,
             const char* owner);
  bool HasAccessory() const;
  bool HasEffect() const;
  // The sound at its state (callback + 5000), else now.
  void SoundNow(int32_t hero);
  // The effect on the accessory or the actor's frame; started at its state or now; stopped at
  // its end state when there is one.
  void EffectNow(int32_t actor, int32_t hero);
  void StopEffect();
  // Files a callback on the hero; a refusal warns and the action goes on without it.
  void File(int32_t hero, const CStrn& state, int32_t offset,
            CStateCallbacks::Way way = CStateCallbacks::kEntity);
  // The animation and effect ids, which the use and the shoot share.
  void SharedCallback(int32_t id, const char* owner);

  CStateCallbacks m_Callbacks;
  const char* m_pOwner;
};

class CEvtUse : public CEvtAction {
 public:
  CEvtUse(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action);

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  bool Callback(int32_t id) override;

 private:
  int32_t UseStep(CLinker* player, const int32_t* pair, bool action);
};

class CShotCallback;

class CEvtTir : public CEvtAction {
 public:
  enum : int32_t {
    kInFlight = 7,
    kMissed = 8,
    kHit = 9,
    kArmed = 39,  // the already armed shot: no bow taken, the accessory handled in hand
    kShotNode = 6000,
    kShotHit = 7000,
    kSpeed = 1000,
    kHandEntity = 499
  };
  // The accessory is the first projectile entity; the target state, when given, is the state
  // the target must stand in.
  CEvtTir(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action,
          const char* targetState);
  ~CEvtTir() override;

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  bool Callback(int32_t id) override;

  int32_t m_nFirstProjectile;
  CStrn m_TargetState;
  float m_Aim[3] = {0.0f, 0.0f, 0.0f};

 private:
  friend class CShotCallback;
  int32_t ShootStep(CLinker* player, bool action);
  bool HoldsItem(CLinker* player, int32_t actor) const;
  CShotCallback* m_pShot = nullptr;  // the callback of the projectile in flight
};

// The "Tir" node a launched projectile carries: it hands the projectile's report (0 miss, 1000
// hit) to its shoot event. An event that goes away first detaches itself, and the projectile
// flies on without anybody to tell.
class CShotCallback : public CProjectileCallback {
 public:
  CShotCallback(int32_t id, CEvtTir* event);
  ~CShotCallback() override;
  void Invoke(int32_t report) override;
  bool Attached() const override { return m_pEvent != nullptr; }

 private:
  friend class CEvtTir;
  CEvtTir* m_pEvent;
};

class CEvtGive : public CEvent {
 public:
  CEvtGive(IAdvWorld& world, const CEventDesc& desc, int32_t item, int32_t inventory, int32_t code);

  // Requests only: it has no step, and answers 0 so the later events keep their input.
  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  bool Callback(int32_t id);
  int32_t Step(CLinker*, int32_t*) override { return 0; }
  int32_t StepIdle(int32_t, int32_t) override { return 0; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return 0; }

  int32_t m_nItem;
  int32_t m_nInventory;
  int32_t m_nCode;
};
