// What the special effects write into an entity (element overrides, texture offsets) and read
// of it (the time in the current state).
#include "common/Log.h"
#include "world/Automate.h"
#include "world/Entity.h"

namespace {

// Empty slots are skipped. The callers pass the call on to held entities, which pass it on in
// turn, so a change reaches the whole attachment tree. It ends only because no entity may hold
// itself through others.
template <typename Record>
void ForHeld(CEntite* entity, Record record) {
  for (CEntite* held : entity->m_pAttached)
    if (held) record(held);
}

bool InRange(const CEntite* entity, int32_t index) {
  return index >= 0 && size_t(index) < entity->m_ElementMaterials.size();
}

}  // namespace

// The index counts for this entity alone. Held objects number their elements differently, so they
// take the colour on all of theirs, even when the index is out of range here.
void CEntite::SetElementColour(int32_t index, const CColor& colour) {
  if (InRange(this, index)) m_ElementMaterials[index].specular = colour;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsColour(colour); });
}

void CEntite::SetElementFlags(int32_t index, uint32_t flags) {
  if (InRange(this, index)) m_ElementMaterials[index].flags = flags;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsFlags(flags); });
}

void CEntite::SetElementTransparency(int32_t index, float transparency) {
  if (InRange(this, index)) m_ElementMaterials[index].transparency = transparency;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsTransparency(transparency); });
}

void CEntite::SetAllElementsColour(const CColor& colour) {
  for (CElementMaterial& m : m_ElementMaterials) m.specular = colour;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsColour(colour); });
}

void CEntite::SetAllElementsFlags(uint32_t flags) {
  for (CElementMaterial& m : m_ElementMaterials) m.flags = flags;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsFlags(flags); });
}

void CEntite::SetAllElementsTransparency(float transparency) {
  for (CElementMaterial& m : m_ElementMaterials) m.transparency = transparency;
  ForHeld(this, [&](CEntite* held) { held->SetAllElementsTransparency(transparency); });
}

// Unlike the material setters, this stays with the entity and is not passed to held objects. An
// index outside the offset table is dropped.
void CEntite::SetElementUVOffset(int32_t index, float u, float v) {
  if (index >= 0 && size_t(index) < m_TextureOffsets.size()) m_TextureOffsets[index] = {u, v};
}

// An entity that is not loaded gives -1, whereas CurrentStateLen gives 0 in that case.
double CEntite::CurrentStateTime() {
  if (!m_bLoaded) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[%s]::CurrentStateTime() : entit\xE9 n'a ni automate ni anim simple...\n",
        GetName());
    return -1.0;
  }
  return m_dAnimTime;
}

int32_t CEntite::CurrentStateLen() {
  if (!m_bLoaded) {
    Trace(
        "** WARNING: \xE9"
        "chec CEntite[%s]::CurrentStateLen() : entit\xE9 n'a ni automate ni anim simple...\n",
        GetName());
    return 0;
  }
  // The state's own length counts only when there is both an automaton and a current state.
  // Otherwise the plain animation's length is the answer.
  CAutomate* automaton = CurrentAutomaton();
  return automaton && m_pState ? m_pState->length : m_nPlainLength;
}

bool CEntite::PlaysSimpleAnim() const { return m_bLoaded && !CurrentAutomaton(); }

void CEntite::RestartSimpleAnim() {
  VX_ASSERT(PlaysSimpleAnim());
  // The time goes back to -1 here, while ResumeSimpleAnim leaves it alone and goes on from where
  // StopSimpleAnim left it.
  m_dAnimTime = -1.0;
  m_bRunAni = true;
}

void CEntite::ResumeSimpleAnim() {
  VX_ASSERT(PlaysSimpleAnim());
  m_bRunAni = true;
}

void CEntite::StopSimpleAnim() {
  VX_ASSERT(PlaysSimpleAnim());
  m_bRunAni = false;
}
