#pragma once
// CFXMan: the one effect manager of a game. It keeps the effect instances the entity database
// defines, loads an effect the first time one of its instances is loaded and deletes it with its
// last instance, runs every effect once per frame, walks their element entities for the render
// passes and hit tests, owns the sound session of all effect sounds and saves the effects.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"
#include "sound/SoundMan.h"
#include "world/FXMan.h"

class CFXEffet;

// One instance the entity database defines: the node's name is the effect name, its id the
// instance id and its priority the flags.
class CFXInstanceDef : public CNode {
 public:
  CFXInstanceDef(const char* effect, int32_t id, int32_t flags, int32_t size, int32_t radius)
      : CNode(effect, id, flags), m_nSize(size), m_nRadius(radius) {}
  int32_t m_nSize;
  int32_t m_nRadius;
};

class CFXMan : public IFXMan {
 public:
  // folder: the effects folder (definitions, scripts and "fxauto.cfg"); sounds come from its
  // "Sound\" folder when a sound device is open.
  CFXMan(CObjMan* owner, const char* folder);
  ~CFXMan() override;
  CFXMan(const CFXMan&) = delete;
  CFXMan& operator=(const CFXMan&) = delete;

  // Definitions are only added; every lookup takes the first of an id.
  void DefineInstance(int32_t id, const char* effect, int32_t flags, int32_t size,
                      int32_t radius) override;
  // A free autonomous effect is loaded without a box (area -1) and placed later.
  bool LoadFX(int32_t id, CGFrameNode* box, int32_t area, bool unused) override;
  bool LoadFX(int32_t id, CEntite* target, const char* frame, bool link, bool unused) override;
  bool LoadFX(int32_t id, CEntite* target, bool unused) override;
  // Deletes the instance; the effect goes with its last instance.
  bool ReleaseFX(int32_t id) override;
  bool StartFX(int32_t id) override;
  bool StopFX(int32_t id) override;
  bool PauseFX(int32_t id) override;
  bool ResumeFX(int32_t id) override;
  bool IsFXDone(int32_t id) override;
  bool IsFXStopped(int32_t id) override;
  bool FXExists(int32_t id) override;
  bool GetFXArea(int32_t id, int32_t& area) override;
  bool RegisterFXCallback(CCallbackNode* node) override;
  bool UnregisterFXCallback(int32_t callbackId, int32_t id) override;
  bool MoveFXToEntite(int32_t id, CEntite* entity, const char* frame, bool link) override;
  bool UnlinkFX(int32_t id) override;
  void ForgetEntity(CEntite* entity) override;
  // The loaded effect of the instance's definition; null (with a warning when asked) when the
  // id has no definition or its effect is not loaded.
  CFXEffet* GetFX(int32_t id, bool warn);
  CFXEffet* FindEffet(const char* name) const;
  CEntite* GetFirstEntiteFX(int32_t module, int32_t showAll) override;
  CEntite* GetNextEntiteFX(int32_t module, int32_t showAll) override;
  void Run(double dt);
  void RunEffects(double seconds) override { Run(seconds); }
  bool Save() override;
  bool Restore() override;

  CSoundMan::CSndSession* GetSession() const { return m_pSession; }
  const CNodeList& GetEffects() const { return m_Effects; }
  const CNodeList& GetDefinitions() const { return m_Definitions; }

 private:
  CFXInstanceDef* FindDefinition(int32_t id) const;
  // Loads the definition's effect when needed; null when it cannot be read or already holds
  // the instance.
  CFXEffet* EffectFor(const CFXInstanceDef& def);
  void DeleteEffect(CFXEffet* effect);

  CObjMan* m_pOwner;
  CNodeList m_Definitions;
  CNodeList m_Effects;
  CStrn m_Folder;
  CFXEffet* m_pWalkEffect = nullptr;
  CSoundMan::CSndSession* m_pSession = nullptr;
  CStrn m_SoundFolder;
  // While Run walks the effects, one left without instance is deleted after the walk.
  bool m_bRunning = false;
  bool m_bSweep = false;
};

// The effect manager the program hands to its object manager.
IFXMan* CreateFXMan(CObjMan* owner, const char* folder);
