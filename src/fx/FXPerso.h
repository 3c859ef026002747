#pragma once
// CFXPerso: one running character effect on one entity. It reads its effect script when built,
// keeps one program per animated element, runs them every frame, writes texture offsets and
// colours into the entity, plays an attached 3D sound, and ends when a program finishes.
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FXScript.h"
#include "sound/SoundMan.h"

class CEntite;
class IEntityDecor;

class CFXPerso {
 public:
  // Program steps per second.
  static constexpr int32_t kRate = 30;

  // Reads and analyses folder + scriptName + ".ses" (a missing script is only the lexer's
  // warning: the effect then has no instances) and builds the live instances.
  CFXPerso(IEntityDecor* decor, int32_t instance, const char* folder, const char* scriptName,
           CEntite* entity);
  virtual ~CFXPerso();
  CFXPerso(const CFXPerso&) = delete;
  CFXPerso& operator=(const CFXPerso&) = delete;

  // Attaches a 3D sound from the session's group; nothing without a session.
  void SetSound(CSoundMan::CSndSession* session, int32_t group, const char* soundName,
                int32_t volume, bool loops);
  void Start();
  void Stop();
  void End();
  void Pause();
  void Resume();
  // Before every Start: an effect started before runs fresh copies of its templates.
  void PrepareRestart();
  void Rebuild();
  // One frame of dt seconds.
  void Run(double dt);
  // Writes the effect's block (none for an effect with an endless loop).
  bool Save();
  // Reads WasStarted; a started effect comes back ended.
  bool Restore();

  const std::vector<CFXElementScript>& GetTemplates() const { return m_Templates; }
  const std::vector<CFXElementScript>& GetInstances() const { return m_Instances; }
  const std::vector<CFXEffetRef>& GetDefinitions() const { return m_Definitions; }
  CSoundMan::CSound3D* GetSound() const { return m_pSound; }

  bool m_bPaused = false;
  bool m_bRunning = false;
  bool m_bWasStarted = false;
  bool m_bStopped = false;
  bool m_bEnded = false;
  double m_dClock = 0.0;
  double m_dTotalTime = 0.0;
  int32_t m_nInstance;
  bool m_bEndlessLoop = false;

 private:
  void Analyse();
  void Instantiate();
  void ApplyMapping();
  void ApplyTransparency();
  // Whether slot i has an element of the entity's type to write into.
  bool HasSlot(size_t slot) const;
  void Halt(bool ended);

  IEntityDecor* m_pDecor;
  CEntite* m_pEntity;
  std::string m_Name;
  std::string m_Folder;
  std::vector<CFXEffetRef> m_Definitions;
  std::vector<CFXElementScript> m_Templates;
  std::vector<CFXElementScript> m_Instances;
  CSoundMan::CSndSession* m_pSession = nullptr;
  int32_t m_nGroup = -1;
  CSoundMan::CSound3D* m_pSound = nullptr;
  bool m_bLoops = false;
};
