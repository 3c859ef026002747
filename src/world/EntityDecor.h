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
  // A trigger volume of the current place: -1 when it does not exist, else 1 when the point
  // lies inside it and 0 when not.
  virtual int32_t TriggerContains(int32_t trigger, const CVector& point) {
    (void)trigger, (void)point;
    return -1;
  }
};
