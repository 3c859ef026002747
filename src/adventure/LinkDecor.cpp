/*
 * Switches decor sounds, fixed objects and module exits on or off through IAdvWorld. Each
 * SetActive asks the world only when the linker's area is current, then passes the answer to
 * Apply, which alone decides whether the flag changes. Update sends the current flag through the
 * same path again.
 */
#include "adventure/LinkDecor.h"

#include "common/Log.h"
#include "common/Saver.h"

// The flag starts on; the derived constructors replace it when the area is current, so world must
// already be valid here.
CLinkDecor::CLinkDecor(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world)
    : CLinker(scope, id, area), m_pWorld(world) {
  m_bFlag = 1;
}

// When the world cannot tell the current area, the linker's area counts as not current.
bool CLinkDecor::AreaIsCurrent() const {
  uint32_t current = 0;
  return m_pWorld->CurrentArea(current) && current == m_nArea;
}

bool CLinkDecor::Apply(bool on, bool accepted) {
  if (!accepted) return false;
  Enable(on);
  return true;
}

bool CLinkDecor::Save() {
  // The &= does not short-circuit, so a failed write does not stop the later ones and the block is
  // still closed.
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class ", ClassName());
  ok &= CSaver::WriteUInt("ID    ", Id());
  ok &= CSaver::WriteInt("Scope ", Scope());
  ok &= CSaver::WriteUInt("Area  ", m_nArea);
  ok &= CSaver::WriteBool("Active", IsActive());
  ok &= CSaver::EndBlock();
  return ok;
}

// ---------------------------------------------------------------------------------------------

CLinkDecSnd::CLinkDecSnd(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world)
    : CLinkDecor(scope, id, area, world) {
  // In the current area the flag starts from the sound's real state.
  if (AreaIsCurrent()) Enable(m_pWorld->SoundActive(id));
}

CLinkDecSnd* CLinkDecSnd::Clone() const {
  auto* copy = new CLinkDecSnd(Scope(), Id(), m_nArea, m_pWorld);
  copy->CopyKeysFrom(*this);
  return copy;
}

bool CLinkDecSnd::SetActive(bool on) {
  // Outside the current area the || skips the world call and accepted is true, so only the flag is
  // set.
  return Apply(on, !AreaIsCurrent() || m_pWorld->EnableSound(Id(), on));
}

// ---------------------------------------------------------------------------------------------

CLinkObjDec::CLinkObjDec(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world)
    : CLinkDecor(scope, id, area, world) {
  if (AreaIsCurrent()) Enable(m_pWorld->ObjetDecorFixeActif(id));
}

CLinkObjDec* CLinkObjDec::Clone() const {
  auto* copy = new CLinkObjDec(Scope(), Id(), m_nArea, m_pWorld);
  copy->CopyKeysFrom(*this);
  return copy;
}

bool CLinkObjDec::SetActive(bool on) {
  Trace("INFO: CLinkObjDec[%u]::Enable(%s)\n", Id(), on ? "true" : "false");
  return Apply(on, !AreaIsCurrent() || m_pWorld->EnableObjetDecorFixe(Id(), on));
}

// ---------------------------------------------------------------------------------------------

CLinkExitMod::CLinkExitMod(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world)
    : CLinkDecor(scope, id, area, world) {
  if (AreaIsCurrent()) Enable(false);
}

CLinkExitMod* CLinkExitMod::Clone() const {
  auto* copy = new CLinkExitMod(Scope(), Id(), m_nArea, m_pWorld);
  copy->CopyKeysFrom(*this);
  return copy;
}

bool CLinkExitMod::SetActive(bool on) {
  return Apply(on, !AreaIsCurrent() || (on ? EnableExit() : DisableExit()));
}

bool CLinkExitMod::IsExitActive() { return m_pWorld->ExitToModActive(Id()); }

bool CLinkExitMod::EnableExit() { return m_pWorld->EnableExitToMod(Id(), true); }

bool CLinkExitMod::DisableExit() { return m_pWorld->EnableExitToMod(Id(), false); }
