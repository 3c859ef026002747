/*
 * Ties a story sound to the session that plays it. Loading asks the session for a 2D or 3D sound
 * and keeps the pointer; playing and stopping go through that pointer and fail while it is null.
 * The session owns the sound, so it must outlive a linker still holding one, whose destructor
 * unloads through it.
 */
#include "adventure/AdvSound.h"

#include <cstring>

#include "common/Log.h"

CAdvSound::CAdvSound(int32_t scope, IAdvSound::ISession* session, const char* name, uint32_t id,
                     uint32_t area, uint32_t box, bool is3D, IAdvWorld* world)
    : CLinker(scope, id, area),
      m_nBox(box),
      m_b3D(is3D ? 1 : 0),
      m_pWorld(world),
      m_pSession(session) {
  SetName(name);
  m_bFlag = 1;
}

CAdvSound::~CAdvSound() {
  Trace("INFO: CAdvSound[ %u ]::~CAdvSound()\n", Id());
  Unload();
}

CAdvSound* CAdvSound::Clone() const {
  auto* copy =
      new CAdvSound(Scope(), m_pSession, m_pName, Id(), m_nArea, m_nBox, m_b3D != 0, m_pWorld);
  copy->CopyKeysFrom(*this);
  return copy;
}

bool CAdvSound::IsBareName(const char* name) {
  // "vent" passes; "a/b", "c:x" and "a..b" are refused, as are null and empty names.
  if (!name || !*name) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return std::strstr(name, "..") == nullptr;
}

bool CAdvSound::Load() {
  if (!m_pSession) return m_pSound != nullptr;
  if (!IsBareName(m_pName)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAdvSound[ %u ]::Load() : nom de son refus\xE9 (\"%s\")...\n",
        Id(), m_pName ? m_pName : "");
    return false;
  }
  if (m_b3D) {
    m_pSound = m_pSession->AddSound3D(m_pName, Id(), 0);
    if (m_pSound) m_pWorld->MoveSoundToBox(m_pSound, m_nBox, 1);
  } else {
    m_pSound = m_pSession->AddSound(m_pName, Id(), 0);
  }
  return m_pSound != nullptr;
}

bool CAdvSound::Unload() {
  if (!m_pSession || !m_pSound) return false;
  // This sound, not the first of its id: a 2D and a 3D sound of one scope may share it.
  m_pSession->RemSound(m_pSound);
  // Cleared because the session has released the sound; a second Unload then returns false.
  m_pSound = nullptr;
  return true;
}

bool CAdvSound::Play(uint32_t volume, bool loop) {
  if (!m_pSound) return false;
  m_pSound->Play(loop ? 1 : 0);
  // The volume is applied after the start, and true means only that a sound was held.
  m_pSound->SetVolume(volume);
  return true;
}

bool CAdvSound::Stop() {
  if (!m_pSound) return false;
  return m_pSound->Stop();
}
