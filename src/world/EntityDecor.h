#pragma once
// What an entity asks of the world's decor manager; the decor manager implements it.
#include <cstdint>

class CFrame;
class CVector;
class IColModule;
class CNodeList;

class CGFrameNode;

// An exit of the current place as the object manager reads it: its id, the entry box it leads
// to, whether the entity keeps its position through it, and the door it passes (-1: none).
struct CExitInfo {
  int32_t id = 0;
  int32_t targetBox = 0;
  bool keepPosition = false;
  int32_t door = -1;
};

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

  // What the object manager asks, through the current place. Without a place: false, null, no
  // change.
  virtual bool CurrentArea(int32_t& place) const {
    (void)place;
    return false;
  }
  virtual bool CurrentModule(int32_t& module) const {
    (void)module;
    return false;
  }
  virtual void SetCurrentModule(int32_t module) { (void)module; }
  // Empties the collision lists of every module of the place.
  virtual bool PurgeCollisionsLists() { return false; }
  // True when module b is module a (-1: the current one) or is reached by one of its links.
  virtual bool IsModuleLinked(int32_t b, int32_t a) {
    (void)b, (void)a;
    return false;
  }
  virtual bool AreaDoorsAngle(int32_t module, uint32_t& angle) {
    (void)module, (void)angle;
    return false;
  }
  // The first position (entry) box of the module (-1: of the place, modules in order).
  virtual CGFrameNode* GetFirstPosBox(int32_t module) {
    (void)module;
    return nullptr;
  }
  virtual CGFrameNode* GetFirstInBox(int32_t module) {
    (void)module;
    return nullptr;
  }
  // The exit of the entity's module that holds the entity's position; false when none.
  virtual bool FindExitUnder(CGFrameNode& entity, CExitInfo& exit) {
    (void)entity, (void)exit;
    return false;
  }
  // Sets the exit's crossed flag (read back and cleared by the scripts).
  virtual bool MarkExitCrossed(int32_t id) {
    (void)id;
    return false;
  }
  // The place's fixed decor objects (nodes: name, number, priority = box, flag = enabled).
  virtual CNodeList* GetFixedDecorObjects() { return nullptr; }
  // True when the trigger of the place exists, lies in the entity's module and holds the
  // position of the entity's frame.
  virtual bool InTrigger(CGFrameNode& entity, int32_t trigger) {
    (void)entity, (void)trigger;
    return false;
  }
};
