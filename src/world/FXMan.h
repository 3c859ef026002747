#pragma once
// What the object manager asks of the effect manager: instance definitions read from the entity
// database, loading and steering the instances, the per-frame run and the save. The special
// effects implement it; the object manager owns the one it makes.
#include <cstdint>
#include <functional>

class CCallbackNode;
class CEntite;
class CGFrameNode;
class CObjMan;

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
  // True when the instance has finished or is unknown.
  virtual bool IsFXDone(int32_t instance) = 0;
  virtual bool FXExists(int32_t instance) = 0;
  virtual bool GetFXArea(int32_t instance, int32_t& area) = 0;
  virtual bool MoveFXToEntite(int32_t instance, CEntite* entity, const char* frame, bool flag) = 0;
  virtual bool RegisterFXCallback(CCallbackNode* node) = 0;
  virtual bool UnregisterFXCallback(int32_t instance, int32_t id) = 0;
  // The effects attached to entities, one after the other (the walk state is kept here).
  virtual CEntite* GetFirstEntiteFX(int32_t a, int32_t b) = 0;
  virtual CEntite* GetNextEntiteFX(int32_t a, int32_t b) = 0;
  virtual void RunEffects(double seconds) = 0;
  virtual bool Save() = 0;
  virtual bool Restore() = 0;
};

// Makes the effect manager for an object manager, from the effects file path.
using FXManFactory = std::function<IFXMan*(CObjMan* owner, const char* effectsPath)>;
