/*
 * Steps an element's scripts once per frame, with the frames of the entity's animation state as
 * their clock, and then writes the texture offset and colour they produce into the mesh slots.
 * Instantiate has to come first, since it copies the script templates and binds their start steps
 * to sibling elements. Start zeroes the clocks and makes a first run, and Stop and End both go
 * through Halt. Script i belongs to mesh slot i, so the order of m_Scripts matters. Hover elements
 * take a path of their own that ignores the running flag and moves the time both ways.
 */
#include "fx/FXAutonome.h"

#include <cmath>
#include <string>

#include "common/Log.h"
#include "fx/FXStartSave.h"
#include "fx/FXText.h"
#include "world/EntityDecor.h"
#include "world/Objet.h"

namespace {

const int32_t kGrey[3] = {64, 64, 64};
const int32_t kLight[3] = {200, 200, 200};

// Whole frames of a state time, never negative (-1 means no animation).
int32_t WholeFrames(double frames) {
  // Written as a negated test so that NaN also gives 0. Fractions are cut: 12.9 gives 12.
  if (!(frames > 0.0)) return 0;
  if (frames >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(frames);
}

}  // namespace

// The elements pointer is kept and searched when scripts are built, so the list has to outlive
// this element and be filled before Instantiate. The radius counts only when flags is 1.
CFXAutonome::CFXAutonome(IEntityDecor* decor, int32_t instance, const char* name, CObjet* type,
                         const CFXElementList* elements, int32_t size, int32_t flags,
                         int32_t radius)
    : CEntite(decor, name, instance, type, nullptr, 0, -1, size, 0.0f, 90.0f, 30.0f, -1, -1, kGrey,
              kLight),
      m_pElements(elements) {
  m_bColDec = false;
  m_bColEnt = false;
  if (flags == 1) {
    m_nObjType = kHover;
    m_fRadius = float(radius);
  }
}

// The scripts go while this entity, to which their effects point, is still whole. The sound is
// stopped, not deleted, as the session handed it out.
CFXAutonome::~CFXAutonome() {
  if (m_bLinked) Unlink();
  m_Scripts.clear();
  if (m_pSound) m_pSound->Stop();
}

// Copies are appended, so a second call without clearing m_Scripts would add a second set; Rebuild
// clears first.
void CFXAutonome::Instantiate(const CFXScriptResult* sources) {
  if (!sources) return;
  const std::string name = GetName() ? GetName() : "";
  // The last underscore counts, so "Big_Flame_12" gives "12"; a name without one serves whole as
  // the suffix.
  const size_t underscore = name.rfind('_');
  // The instance id, which ends every element's name.
  const std::string suffix = underscore == std::string::npos ? name : name.substr(underscore + 1);
  for (const CFXElementScript& source : *sources) {
    CFXElementScript script = source.Instantiate(this, CFXBase::kObject);
    if (script.root) RemplaceObjets(script.root.get(), suffix.c_str());
    m_Scripts.push_back(std::move(script));
  }
  // Only the pointer is kept, so the templates must stay alive as long as Rebuild may be called.
  if (!m_pSources) m_pSources = sources;
  m_bEndlessLoop = false;
  for (const CFXElementScript& script : m_Scripts)
    if (script.root && CFXProgram::HasEndlessLoop(script.root.get(), true)) m_bEndlessLoop = true;
}

// Walks the step tree and gives each element-start step the address of its sibling's m_Target.
// With suffix "12", a step naming "Smoke" looks for "Smoke_12", ignoring case. The sibling must
// live as long as the step can run.
void CFXAutonome::RemplaceObjets(CFXScriptNode* node, const char* suffix) {
  CFXScriptStep& step = node->m_Step;
  if (step.kind != CFXScriptStep::kElementStart) {
    for (auto& child : node->m_Children) RemplaceObjets(child.get(), suffix);
    return;
  }
  const std::string wanted = step.name + "_" + suffix;
  if (m_pElements)
    for (const auto& element : *m_pElements)
      if (element && element->GetName() && fxtext::SameNoCase(element->GetName(), wanted)) {
        step.target = &element->m_Target;
        return;
      }
  Warning("CFXAutonome::RemplaceObjets()\n : Objet %s inconnu !!", step.name.c_str());
  FatalError("CFXAutonome::RemplaceObjets()\n : Objet %s inconnu !!", step.name.c_str());
}

void CFXAutonome::Rebuild() {
  m_Scripts.clear();
  Instantiate(m_pSources);
}

void CFXAutonome::ResetParameters() {
  for (CFXElementScript& script : m_Scripts)
    for (CFXEffetRef& ref : script.refs)
      if (ref.effect && !ref.effect->m_bRunning) {
        // Stop marks the effect finished, so the flag has to be cleared after it, not before.
        ref.effect->Stop(0);
        ref.effect->m_bFinished = false;
      }
}

// Reads the flag that Start sets, so it has to run before Start. Restore can set the flag too, and
// then the next start also gets fresh scripts.
void CFXAutonome::PrepareStart() {
  if (m_bWasStarted) Rebuild();
}

void CFXAutonome::Start() {
  m_bPaused = false;
  m_bRunning = true;
  m_bWasStarted = true;
  m_bStopped = false;
  m_bEnded = false;
  // These two go back together: RunEffect advances the first by the distance from the second.
  m_nProgramTime = 0;
  m_nLastStateTime = 0;
  m_fHoverTime = 0.0f;
  SetAccessLink(1);
  if (PlaysSimpleAnim()) RestartSimpleAnim();
  m_dTotalTime = 0.0;
  if (m_pSound) m_pSound->Play(m_bLoops ? 1 : 0);
  Trace("FX INFO (Auton) : effet %s [START]\n", GetName());
  // A run of no duration applies the first frame at once. The running flag must already be set, or
  // RunEffect would return early.
  RunEffect(0.0, m_pCursor);
}

// Exactly one of m_bStopped and m_bEnded is set. The start steps of other elements read m_bEnded
// through StartTarget.
void CFXAutonome::Halt(bool ended) {
  m_bPaused = false;
  m_bRunning = false;
  m_bStopped = !ended;
  m_bEnded = ended;
  ClearAccessLink();
  if (PlaysSimpleAnim()) StopSimpleAnim();
  ResetParameters();
  // A sound that does not loop is left to play out.
  if (m_pSound && m_bLoops) m_pSound->Stop();
  Trace(ended ? "FX INFO (Auton) : effet %s [END]\n" : "FX INFO (Auton) : effet %s [STOP]\n",
        GetName());
}

void CFXAutonome::Stop() { Halt(false); }

void CFXAutonome::End() { Halt(true); }

// An element without a plain animation (none loaded, or an automaton) keeps its animation as
// it is.
void CFXAutonome::Pause() {
  // m_bRunning stays true, so start steps still see a paused element as running.
  m_bPaused = true;
  if (PlaysSimpleAnim()) StopSimpleAnim();
  if (m_pSound) m_pSound->Pause();
}

void CFXAutonome::Resume() {
  m_bPaused = false;
  if (PlaysSimpleAnim()) ResumeSimpleAnim();
  if (m_pSound) m_pSound->Resume();
}

void CFXAutonome::PlaceSound() {
  if (!m_pSound) return;
  CVector position;
  GetFrame()->GetPosition(position, RootFrame);
  m_pSound->Position(position, true);
}

void CFXAutonome::RunEffect(double dt, const CEntite* cursor) {
  m_pCursor = cursor;
  if (IsHover()) {
    RunHover(dt, cursor);
    return;
  }
  int32_t module = -1;
  // Outside the current module nothing advances, so the program clock waits there too.
  if (!m_bRunning || !m_pDecor || !m_pDecor->CurrentModule(module) || module != m_nMod) return;
  // Comes before the state time is read, so the scripts see this frame's time.
  CEntite::Run(dt);
  PlaceSound();
  m_dTotalTime += dt;
  const int32_t t = WholeFrames(CurrentStateTime());
  if (m_nLastStateTime > t) {
    // The animation began its state again.
    if (!m_bEndlessLoop) {
      End();
      return;
    }
    // Keeps the program clock going over the restart: with a length of 40, a step from 38 to 3
    // turns 38 into -2, and the clock gains 5 frames.
    m_nLastStateTime -= CurrentStateLen();
  }
  // Unsigned: a clock that runs for ever wraps instead of overflowing.
  m_nProgramTime = int32_t(uint32_t(m_nProgramTime) + uint32_t(t) - uint32_t(m_nLastStateTime));
  m_nLastStateTime = t;
  for (size_t i = 0; i < m_Scripts.size(); ++i) {
    CFXElementScript& script = m_Scripts[i];
    if (script.root && CFXProgram::RunStep(script.root.get(), 1, uint32_t(m_nProgramTime), 0,
                                           script.element, int32_t(i), dt)) {
      // The first program to report its end ends the whole element; later scripts are not stepped
      // and the slots are not written in this frame.
      End();
      return;
    }
  }
  ApplyMapping();
  ApplyTransparency();
  m_TextureScale = {1.0f, 1.0f};
}

void CFXAutonome::RunHover(double dt, const CEntite* cursor) {
  if (m_bHighlightOn && cursor != this) UnhighlightStep();
  PlaceSound();
  m_dTotalTime += dt;
  // A step of 0 runs the base update without adding time; the time is worked out below.
  CEntite::Run(0.0);
  float t = float(CurrentStateTime());
  // The element keeps its own time: a frame step elsewhere that advanced the entity's animation
  // (the object manager runs the hover elements it lists) does not move it.
  if (t >= 0.0f) t = m_fHoverTime;
  const bool forward = m_bHighlightOn && !m_bHighlightRestart;
  // The time moves at 30 frames a second: a dt of 0.1 moves it by 3 frames, either way.
  const float step = float(dt * 30.0);
  t = forward ? t + step : t - step;
  // The time stays between 0 and the state length, and at 0 the element is hidden, so one that is
  // fully rewound disappears.
  if (t < 0.0f) {
    t = 0.0f;
    m_bVisible = false;
  } else {
    const float length = float(CurrentStateLen());
    if (length < t) t = length;
    m_bVisible = t != 0.0f;
  }
  m_dAnimTime = t;
  m_fHoverTime = t;
  m_nProgramTime = WholeFrames(t);
  for (size_t i = 0; i < m_Scripts.size(); ++i) {
    CFXElementScript& script = m_Scripts[i];
    if (!script.root) continue;
    // A hover element never ends by itself: the results are not used.
    if (forward)
      CFXProgram::RunStep(script.root.get(), 1, uint32_t(m_nProgramTime), 0, script.element,
                          int32_t(i), dt);
    else
      CFXProgram::RunStepBack(script.root.get(), 1, uint32_t(m_nProgramTime), 0, script.element,
                              int32_t(i), dt);
  }
  ApplyMapping();
  ApplyTransparency();
  m_TextureScale = {1.0f, 1.0f};
}

// There may be more scripts than mesh elements; the surplus ones write to no slot.
bool CFXAutonome::HasSlot(size_t slot) const { return m_pType && slot < m_pType->m_nElements; }

void CFXAutonome::ApplyMapping() {
  for (size_t i = 0; i < m_Scripts.size(); ++i)
    if (HasSlot(i))
      if (CFXBase* mapping = m_Scripts[i].FirstEffect(CFXEffetRef::kMapping, true)) {
        const auto [u, v] = mapping->GetUVOffset();
        SetElementUVOffset(int32_t(i), u, v);
      }
}

// The cast relies on a kTransparency reference holding a CFXTransparency.
void CFXAutonome::ApplyTransparency() {
  for (size_t i = 0; i < m_Scripts.size(); ++i)
    if (HasSlot(i))
      if (CFXBase* t = m_Scripts[i].FirstEffect(CFXEffetRef::kTransparency, true))
        SetElementColour(int32_t(i), static_cast<CFXTransparency*>(t)->m_Colour);
}

void CFXAutonome::MoveToFrame(CFrame* frame, bool withRotation) {
  CEntite::MoveToFrame(frame, withRotation);
  m_bPositioned = true;
}

void CFXAutonome::LinkToEntityFrame(CEntite* entity, const char* frameName) {
  m_bLinked = true;
  m_pLinkedEntity = entity;
  // The effect owns its element: the entity it follows never deletes it.
  if (entity) entity->LinkToFrame(this, frameName, true);
  m_bPositioned = true;
}

// m_pLinkedEntity may be stale, so it is followed only when it equals the current holder.
void CFXAutonome::Unlink() {
  // A holder that went first has already let the element go (and cleared the link).
  if (m_pHolder && m_pHolder == m_pLinkedEntity) m_pLinkedEntity->CEntite::Unlink(this);
  m_bPositioned = false;
}

void CFXAutonome::AttachSound(CSoundMan::CSndSession* session, int32_t group, const char* soundName,
                              int32_t volume, bool loops) {
  if (!session) return;
  m_pSession = session;
  m_nGroup = group;
  float minimum = 3.0f, maximum = 30.0f;
  if (!m_pDecor || !m_pDecor->ModuleSoundDistances(minimum, maximum, m_nMod)) {
    // Both are set again so that a failed lookup cannot leave half a pair.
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

// An endless element writes no record and still reports success.
bool CFXAutonome::Save() {
  if (m_bEndlessLoop) return true;
  return fxsave::SaveStarted("Class      ", "CFXAutonome", "ID         ", m_nId, m_bWasStarted);
}

bool CFXAutonome::Restore() {
  m_bWasStarted = fxsave::RestoreStarted("CFXAutonome");
  // A started element comes back as ended, not running, as its clocks are not restored.
  if (m_bWasStarted) m_bEnded = true;
  return true;
}
