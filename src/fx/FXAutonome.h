#pragma once
// CFXAutonome: one element of an autonomous effect instance, an entity of its own. It plays its
// object's animation, runs the element's effect programs on its mesh elements with the animation
// as their clock, plays a 3D sound, and starts the other elements of its instance. A hover
// element plays its animation forward while it is highlighted under the cursor and backward
// otherwise.
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/FXScript.h"
#include "sound/SoundMan.h"
#include "world/Entity.h"

class CFXAutonome;
// The element entities of an effect, owned by it; the elements find their start targets here.
using CFXElementList = std::vector<std::unique_ptr<CFXAutonome>>;
// The program templates of an element's script, shared by the elements that name the script.
using CFXScriptResult = std::vector<CFXElementScript>;

class CFXAutonome : public CEntite {
 public:
  // ObjType bit of a hover element.
  static constexpr int32_t kHover = 0x1000;

  // name: the element's object name, "_" and the instance id. flags 1 makes a hover element
  // of the radius.
  CFXAutonome(IEntityDecor* decor, int32_t instance, const char* name, CObjet* type,
              const CFXElementList* elements, int32_t size, int32_t flags, int32_t radius);
  ~CFXAutonome() override;

  // Builds the running scripts from the templates (kept for Rebuild). An element-start step
  // naming an element this instance lacks is fatal, after the warning box.
  void Instantiate(const CFXScriptResult* sources);
  void Rebuild();
  // Re-arms the parameters that are not running.
  void ResetParameters();
  // Before a Start: an element started before runs fresh copies of its scripts.
  void PrepareStart();
  void Start();
  void Stop();
  void Pause();
  void Resume();
  void End();
  // One frame of dt seconds; cursor: the entity under the mouse cursor (hover elements).
  void RunEffect(double dt, const CEntite* cursor = nullptr);
  void MoveToFrame(CFrame* frame, bool withRotation);
  void LinkToEntityFrame(CEntite* entity, const char* frameName);
  void Unlink();
  void AttachSound(CSoundMan::CSndSession* session, int32_t group, const char* soundName,
                   int32_t volume, bool loops);
  bool Save() override;
  bool Restore() override;

  const std::vector<CFXElementScript>& GetScripts() const { return m_Scripts; }
  CSoundMan::CSound3D* GetSound() const { return m_pSound; }
  bool IsHover() const { return (m_nObjType & kHover) != 0; }

  bool m_bPaused = false;
  bool m_bRunning = false;
  bool m_bWasStarted = false;
  bool m_bStopped = false;
  bool m_bEnded = false;
  int32_t m_nLastStateTime = 0;
  int32_t m_nProgramTime = 0;
  CEntite* m_pLinkedEntity = nullptr;
  bool m_bLinked = false;
  double m_dTotalTime = 0.0;
  bool m_bPositioned = false;
  bool m_bEndlessLoop = false;

 private:
  // What an element-start step of another element sees of this one.
  class StartTarget : public IFXStartTarget {
   public:
    explicit StartTarget(CFXAutonome& self) : m_Self(self) {}
    bool IsRunning() const override { return m_Self.m_bRunning; }
    bool IsEnded() const override { return m_Self.m_bEnded; }
    void Start() override { m_Self.Start(); }
    void ClearEnded() override { m_Self.m_bEnded = false; }

   private:
    CFXAutonome& m_Self;
  };

  void RunHover(double dt, const CEntite* cursor);
  void RemplaceObjets(CFXScriptNode* node, const char* suffix);
  void Halt(bool ended);
  void PlaceSound();
  void ApplyMapping();
  void ApplyTransparency();
  bool HasSlot(size_t slot) const;

  std::vector<CFXElementScript> m_Scripts;
  const CFXScriptResult* m_pSources = nullptr;
  const CFXElementList* m_pElements;
  StartTarget m_Target{*this};
  CSoundMan::CSndSession* m_pSession = nullptr;
  int32_t m_nGroup = -1;
  CSoundMan::CSound3D* m_pSound = nullptr;
  bool m_bLoops = false;
  // The cursor's entity of the last frame, for the run a Start makes (compared, never read).
  const CEntite* m_pCursor = nullptr;
  // A hover element's state time, frames.
  float m_fHoverTime = 0.0f;
};
