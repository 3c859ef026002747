#pragma once
// Linkers that switch something of the decor on or off: decor sounds, fixed decor objects and
// exits to other modules. Each keeps its active flag for its area and gives it to the decor when
// the area is current; the flag changes only when the decor accepts the change.
#include "adventure/AdvServices.h"
#include "adventure/Linker.h"

class CLinkDecor : public CLinker {
 public:
  bool IsActive() const { return IsEnabled(); }
  virtual bool SetActive(bool on) = 0;
  bool Update() override { return SetActive(IsActive()); }
  bool Save() override;

  IAdvWorld* m_pWorld;

 protected:
  CLinkDecor(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world);
  bool AreaIsCurrent() const;
  // Sets the flag once the decor has taken the change (or the area is not current).
  bool Apply(bool on, bool accepted);
  virtual const char* ClassName() const = 0;
};

class CLinkDecSnd : public CLinkDecor {
 public:
  CLinkDecSnd(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world);
  CLinkDecSnd* Clone() const override;
  bool SetActive(bool on) override;

 protected:
  const char* ClassName() const override { return "LinkDecSnd"; }
};

class CLinkObjDec : public CLinkDecor {
 public:
  CLinkObjDec(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world);
  CLinkObjDec* Clone() const override;
  bool SetActive(bool on) override;

 protected:
  const char* ClassName() const override { return "LinkObjDec"; }
};

class CLinkExitMod : public CLinkDecor {
 public:
  // Unlike the other decor linkers, one made in the current area starts inactive: the exit
  // command that makes it sets the flag right after.
  CLinkExitMod(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world);
  CLinkExitMod* Clone() const override;
  bool SetActive(bool on) override;
  virtual bool IsExitActive();
  virtual bool EnableExit();
  virtual bool DisableExit();

 protected:
  const char* ClassName() const override { return "LinkExitMod"; }
};
