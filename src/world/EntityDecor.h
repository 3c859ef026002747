#pragma once
// What an entity asks of the world's decor manager; the decor manager implements it.
#include <cstdint>

class CFrame;
class CVector;
class IColModule;

class CGFrameNode;

class IEntityDecor {
 public:
  virtual ~IEntityDecor() = default;
  // The position box or the inner box with this id in a module (-1: any module); null when none.
  // A box's frame places it in the world and its Mod names its module.
  virtual CGFrameNode* GetPosBox(uint32_t id, int32_t module) = 0;
  virtual CGFrameNode* GetInBox(uint32_t id, int32_t module) = 0;
  // True when the world position lies in a shade zone of the module (-1: the current one).
  virtual bool Shaded(const CVector& position, int32_t module) = 0;
  // The frame shadows are cast on in the module and its shadow factor; false when it has none.
  virtual bool ShadowFrame(int32_t module, CFrame& frame, float& factor) = 0;
  // The module's collision module (-1: the first module that has one); null when none.
  virtual IColModule* GetColBase(int32_t module) = 0;
  // A numeric value of the module's decor script (ROTSPEED, ROTSPEEDINI, LGANTENNE...), the
  // fallback when the module does not set it; 1 when no place is loaded.
  virtual float ModuleValue(int32_t module, const char* key, float fallback) {
    (void)module, (void)key, (void)fallback;
    return 1.0f;
  }
  // The 3D sound distances of the module; false when they cannot be had (the entity then takes
  // 3 and 30).
  virtual bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) {
    (void)minimum, (void)maximum, (void)module;
    return false;
  }
  // The audio environment of the module (0 to 6 choose the sound files' variants).
  virtual int32_t ModuleAudioEnv(int32_t module) {
    (void)module;
    return 0;
  }
  // A trigger volume of the current place: -1 when it does not exist, else 1 when the point
  // lies inside it and 0 when not.
  virtual int32_t TriggerContains(int32_t trigger, const CVector& point) {
    (void)trigger, (void)point;
    return -1;
  }
};
