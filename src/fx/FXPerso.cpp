/*
 * Turns an effect script into one program per element and plays those programs on an entity. The
 * constructor analyses the script into templates and copies them into live instances; Run steps
 * the copies, then writes their texture offsets and colours to the entity. Programs keep their
 * progress inside themselves, so PrepareRestart must precede a second Start to swap in fresh
 * copies. The effect ends as soon as one program finishes, even if others have time left.
 */
#include "fx/FXPerso.h"

#include <cmath>

#include "common/Log.h"
#include "fx/FXScriptAnalyse.h"
#include "fx/FXScriptLexico.h"
#include "fx/FXStartSave.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/Objet.h"

CFXPerso::CFXPerso(IEntityDecor* decor, int32_t instance, const char* folder,
                   const char* scriptName, CEntite* entity)
    : m_nInstance(instance),
      m_pDecor(decor),
      m_pEntity(entity),
      m_Name(scriptName ? scriptName : ""),
      m_Folder(folder ? folder : "") {
  Analyse();
  Instantiate();
}

CFXPerso::~CFXPerso() {
  if (m_pEntity) m_pEntity->ClearAccessLink();
  m_Instances.clear();
  m_Templates.clear();
  m_Definitions.clear();
  if (m_pSound) m_pSound->Stop();
}

void CFXPerso::Analyse() {
  CFXScriptLexico lexer(m_Folder.c_str(), (m_Name + ".ses").c_str());
  if (!lexer.Load()) return;
  CFXScriptAnalyse analyse(CFXScriptAnalyse::Dialect::Character, lexer, m_pEntity);
  const bool ok = analyse.Analyse([&](CFXScriptAnalyse::MainSection& main) {
    auto add = [&](const std::string& name, CFrameElement* element) {
      CFXElementScript tmpl;
      tmpl.name = name;
      tmpl.element = element;
      // Each element gets its own program copy because parallel starts and loop counts live in the
      // steps. The calls still share their parameter objects; Instantiate copies those.
      tmpl.root = main.root->DeepCopy();
      tmpl.refs = main.calls;
      m_Templates.push_back(std::move(tmpl));
    };
    if (main.names.empty()) {
      if (m_pEntity)
        for (auto& e : m_pEntity->m_MeshSet.elements)
          if (e->mesh) add(e->name, e.get());
      return;
    }
    for (const std::string& name : main.names) {
      CFrameElement* element = nullptr;
      if (m_pEntity)
        for (auto& e : m_pEntity->m_MeshSet.elements)
          if (e->name == name) {
            element = e.get();
            break;
          }
      if (!element)
        Trace("** WARNING: CFXPerso::Analyse: element %s non trouv\xE9 dans l'objet %s...",
              name.c_str(), m_pEntity ? m_pEntity->GetName() : "");
      // An unmatched name still gets a template, with a null element, so its program runs and can
      // end the effect.
      add(name, element);
    }
  });
  m_Definitions = std::move(analyse.m_Definitions);
  if (!ok) {
    Warning("CFXPerso()\nScript : %s invalide !!", m_Name.c_str());
    FatalError("CFXPerso()\nScript : %s invalide !!", m_Name.c_str());
  }
}

// Appends to m_Instances, so Rebuild has to clear it first or the old programs would run beside
// the new ones.
void CFXPerso::Instantiate() {
  for (const CFXElementScript& tmpl : m_Templates)
    m_Instances.push_back(tmpl.Instantiate(m_pEntity, CFXBase::kCharacter));
  m_bEndlessLoop = false;
  for (const CFXElementScript& live : m_Instances)
    if (live.root && CFXProgram::HasEndlessLoop(live.root.get(), true)) m_bEndlessLoop = true;
}

void CFXPerso::Rebuild() {
  m_Instances.clear();
  Instantiate();
}

void CFXPerso::PrepareRestart() {
  if (m_bWasStarted) Rebuild();
}

void CFXPerso::SetSound(CSoundMan::CSndSession* session, int32_t group, const char* soundName,
                        int32_t volume, bool loops) {
  if (!session) return;
  m_pSession = session;
  m_nGroup = group;
  float minimum = 3.0f, maximum = 30.0f;
  if (!m_pDecor || !m_pEntity ||
      !m_pDecor->ModuleSoundDistances(minimum, maximum, m_pEntity->m_nMod)) {
    minimum = 3.0f;
    maximum = 30.0f;
  }
  m_pSound = session->AddSound3D(group, soundName, -1, false);
  if (m_pSound) {
    m_pSound->SetVolume(volume);
    m_pSound->Distances(minimum, maximum, false);
    m_bLoops = loops;
  }
}

void CFXPerso::Start() {
  m_bPaused = false;
  m_bRunning = true;
  m_bWasStarted = true;
  m_bStopped = false;
  m_bEnded = false;
  m_dClock = m_dTotalTime = 0.0;
  if (m_pEntity) m_pEntity->SetAccessLink(1);
  if (m_pSound) m_pSound->Play(m_bLoops ? 1 : 0);
  Trace("FX INFO (Perso) : effet %s [START]\n", m_Name.c_str());
  // Applies time 0 at once. The flags above must be set first, since Run returns early unless the
  // effect is running and unpaused.
  Run(0.0);
}

void CFXPerso::Halt(bool ended) {
  m_bPaused = false;
  m_bRunning = false;
  m_bStopped = !ended;
  m_bEnded = ended;
  if (m_pEntity) m_pEntity->ClearAccessLink();
  // Only a looping sound is cut; any other is left to play out.
  if (m_pSound && m_bLoops) m_pSound->Stop();
  Trace(ended ? "FX INFO (Perso) : effet %s [END]\n" : "FX INFO (Perso) : effet %s [STOP]\n",
        m_Name.c_str());
}

void CFXPerso::Stop() { Halt(false); }

void CFXPerso::End() { Halt(true); }

// m_bRunning stays set: Run returns before it advances the clocks, so Resume continues from the
// same moment.
void CFXPerso::Pause() {
  m_bPaused = true;
  if (m_pSound) m_pSound->Pause();
}

void CFXPerso::Resume() {
  m_bPaused = false;
  if (m_pSound) m_pSound->Resume();
}

void CFXPerso::Run(double dt) {
  if (!m_bRunning || m_bPaused) return;
  if (m_pSound && m_pEntity) {
    CVector position;
    m_pEntity->GetFrame()->GetPosition(position, RootFrame);
    m_pSound->Position(position, true);
  }
  m_dTotalTime += dt;
  m_dClock += dt;
  // The program clock moves by whole seconds: parallel entries begin on a second.
  const double seconds = std::floor(m_dClock);
  // A clock of 2.7 s gives 2 * 30 = 60, and stays there until 3.0 s gives 90. From 143165576 s on,
  // which is UINT32_MAX / 30, the value is held at UINT32_MAX so that the product cannot wrap.
  const uint32_t now = seconds <= 0                            ? 0
                       : seconds >= double(UINT32_MAX / kRate) ? UINT32_MAX
                                                               : uint32_t(seconds) * kRate;
  for (size_t i = 0; i < m_Instances.size(); ++i) {
    CFXElementScript& live = m_Instances[i];
    // dt still reaches the effects each frame, although now changes once a second. The first
    // finished program returns at once, so later ones are not stepped.
    if (live.root &&
        CFXProgram::RunStep(live.root.get(), 1, now, 0, live.element, int32_t(i), dt)) {
      End();
      return;
    }
  }
  ApplyMapping();
  ApplyTransparency();
  if (m_pEntity) m_pEntity->m_TextureScale = {1.0f, 1.0f};
}

bool CFXPerso::HasSlot(size_t slot) const {
  return m_pEntity && m_pEntity->m_pType && slot < m_pEntity->m_pType->m_nElements;
}

void CFXPerso::ApplyMapping() {
  for (size_t i = 0; i < m_Instances.size(); ++i)
    if (HasSlot(i))
      if (CFXBase* mapping = m_Instances[i].FirstEffect(CFXEffetRef::kMapping, true)) {
        const auto [u, v] = mapping->GetUVOffset();
        m_pEntity->SetElementUVOffset(int32_t(i), u, v);
      }
}

// Transparency is written as long as it is unfinished, mapping only while it is running. With no
// match nothing is written and the slot's colour is left alone.
void CFXPerso::ApplyTransparency() {
  for (size_t i = 0; i < m_Instances.size(); ++i)
    if (HasSlot(i))
      if (CFXBase* t = m_Instances[i].FirstEffect(CFXEffetRef::kTransparency, false))
        m_pEntity->SetElementColour(int32_t(i), static_cast<CFXTransparency*>(t)->m_Colour);
}

bool CFXPerso::Save() {
  if (m_bEndlessLoop) return true;
  return fxsave::SaveStarted("Class     ", "CFXPerso", "ID        ", m_nInstance, m_bWasStarted);
}

bool CFXPerso::Restore() {
  m_bWasStarted = fxsave::RestoreStarted("CFXPerso");
  // Only the started flag comes back, not the clock, so the effect is marked ended rather than
  // resumed; the next PrepareRestart rebuilds its programs.
  if (m_bWasStarted) m_bEnded = true;
  return true;
}
