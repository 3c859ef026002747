#pragma once
// What the object manager asks of the effect manager: instance definitions read from the entity
// database, loading and steering the instances, the per-frame run and the save. The special
// effects implement it; the object manager owns the one it makes.
#include <cstdint>
#include <functional>

#include "common/CallbackNode.h"

class CEntite;
class CGFrameNode;
class CObjMan;

// A callback registered on an effect instance: fired once the instance has played longer than the
// trigger time (seconds), or at its end when the time is negative; re-armed by every start of
// the instance. Once registered it belongs to the effect, which deletes it after it fired (unless
// kept), with its instance, or with itself.
class CFXCallback : public CCallbackNode {
 public:
  CFXCallback(const char* name, int32_t id, int32_t priority, void* owner, int32_t keep,
              double time, int32_t instance)
      : CCallbackNode(name, id, priority, owner, keep), m_dTime(time), m_nInstance(instance) {}
  // The effect calls it with the instance id and the owner object.
  virtual void Call(int32_t instance, void* owner) = 0;

  double m_dTime;
  bool m_bFired = false;
  int32_t m_nInstance;
};

class IFXMan {
 public:
  virtual ~IFXMan() = default;
  virtual void DefineInstance(int32_t instance, const char* effect, int32_t flags, int32_t size,
                              int32_t radius) = 0;
  // In a decor box (null: none) of a place, on a named frame of an entity, or on the entity.
  virtual bool LoadFX(int32_t instance, CGFrameNode* box, int32_t area, bool flag) = 0;
  virtual bool LoadFX(int32_t instance, CEntite* entity, const char* frame, bool onFrame,
                      bool flag) = 0;
  virtual bool LoadFX(int32_t instance, CEntite* entity, bool flag) = 0;
  virtual bool ReleaseFX(int32_t instance) = 0;
  virtual bool StartFX(int32_t instance) = 0;
  virtual bool StopFX(int32_t instance) = 0;
  virtual bool PauseFX(int32_t instance) = 0;
  virtual bool ResumeFX(int32_t instance) = 0;
  virtual bool UnlinkFX(int32_t instance) = 0;
  // The entity is going: the character effects it wears go with it (their callbacks unfired),
  // so that nothing is left pointing at it.
  virtual void ForgetEntity(CEntite*) {}
  // True when the instance ended by itself (IsFXStopped: was stopped), or when its effect is
  // loaded but does not hold it; false when the id has no definition or no loaded effect.
  virtual bool IsFXDone(int32_t instance) = 0;
  virtual bool IsFXStopped(int32_t instance) = 0;
  virtual bool FXExists(int32_t instance) = 0;
  virtual bool GetFXArea(int32_t instance, int32_t& area) = 0;
  virtual bool MoveFXToEntite(int32_t instance, CEntite* entity, const char* frame, bool flag) = 0;
  // A CFXCallback (another kind of node is refused); it then belongs to the effect.
  virtual bool RegisterFXCallback(CCallbackNode* node) = 0;
  virtual bool UnregisterFXCallback(int32_t callbackId, int32_t instance) = 0;
  // The effects attached to entities, one after the other (the walk state is kept here).
  virtual CEntite* GetFirstEntiteFX(int32_t a, int32_t b) = 0;
  virtual CEntite* GetNextEntiteFX(int32_t a, int32_t b) = 0;
  virtual void RunEffects(double seconds) = 0;
  // Writes the manager's block (the object manager's last block). Restore reads it from the
  // reader's place and leaves the reader after it, or where it was when there is none.
  virtual bool Save() = 0;
  virtual bool Restore() = 0;
};

// The one effect manager while it exists (set and cleared by the effects' manager).
extern IFXMan* TheFXMan;

// Makes the effect manager for an object manager, from the effects file path.
using FXManFactory = std::function<IFXMan*(CObjMan* owner, const char* effectsPath)>;
