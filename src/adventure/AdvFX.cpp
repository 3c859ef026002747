/*
 * Keeps the story's flags for an effect in step with its instance in the world. The flags are
 * plain data; the world, asked by id, holds the real instance, so each world call that needs one
 * is preceded by an existence check. Saving first refreshes the stop and done flags from the
 * managers, and restoring reconciles the saved flags with those already set.
 */
#include "adventure/AdvFX.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

CAdvFX::CAdvFX(int32_t scope, uint32_t id, uint32_t area, uint32_t box, bool enabled,
               IAdvWorld* world, IAdvEffects* effects)
    : CLinker(scope, id, area), m_nBox(box), m_pWorld(world), m_pEffects(effects) {
  Enable(enabled);
}

CAdvFX::~CAdvFX() {
  if (m_bOwnsInstance && m_pWorld->VFXExists(Id())) m_pWorld->ReleaseVFX(Id());
}

CAdvFX* CAdvFX::Clone() const {
  auto* copy = new CAdvFX(Scope(), Id(), m_nArea, m_nBox, IsEnabled(), m_pWorld, m_pEffects);
  copy->CopyKeysFrom(*this);
  copy->m_bStart = m_bStart;
  copy->m_bStop = m_bStop;
  copy->m_bPause = m_bPause;
  copy->m_bResume = m_bResume;
  copy->m_bDone = m_bDone;
  // One instance, one owner: the copy does not release it.
  copy->m_bOwnsInstance = false;
  return copy;
}

void CAdvFX::SyncState() {
  // The world answers true for an unknown instance, so a start whose instance is gone is cleared
  // too.
  if (m_bStart && m_pWorld->VFXDone(Id())) m_bStart = 0;
}

bool CAdvFX::Save() {
  m_bStop = m_pEffects->IsFXStopped(Id()) ? 1 : 0;
  m_bDone = m_pWorld->VFXDone(Id()) ? 1 : 0;
  // The results are joined with &=, which does not short-circuit: the block is closed even after a
  // failed write.
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", "AdvFX");
  ok &= CSaver::WriteUInt("ID   ", Id());
  ok &= CSaver::WriteInt("Scope", Scope());
  ok &= CSaver::WriteBool("Start ", m_bStart != 0);
  ok &= CSaver::WriteBool("Stop  ", m_bStop != 0);
  ok &= CSaver::WriteBool("Done  ", m_bDone != 0);
  ok &= CSaver::EndBlock();
  return ok;
}

namespace {

// A missing or unreadable key counts as false.
bool ReadFlag(uint32_t id, const char* key) {
  ParseValue value[1] = {};
  int32_t count = 0;
  if (CRestore::ReadKey(key, "b", value, count) && count >= 1) return value[0].n != 0;
  Trace(
      "** WARNING: CAdvFX[%u]::Restore() : \xE9"
      "chec restauration '%s'...\n",
      id, key);
  return false;
}

}  // namespace

bool CAdvFX::Restore() {
  Trace("INFO: CAdvFX[%u]::Restore()...\n", Id());
  const bool started = ReadFlag(Id(), "Start");
  const bool stopped = ReadFlag(Id(), "Stop");
  const bool done = ReadFlag(Id(), "Done");
  // With m_bStart 1 and a saved Stop of 1, the flags become start 0, stop 1, done 1. Without an
  // instance only the flags change, and the result is true.
  if (m_bStart && (stopped || done)) {
    m_bStart = m_bPause = m_bResume = 0;
    m_bStop = m_bDone = 1;
    if (m_pWorld->VFXExists(Id())) return m_pWorld->StopVFX(Id());
  } else if (!m_bStart && started && !done) {
    m_bStop = m_bPause = m_bResume = 0;
    m_bStart = 1;
    if (m_pWorld->VFXExists(Id())) return m_pWorld->StartVFX(Id());
  }
  return true;
}
