/*
 * Keeps a door's closed and locked state and carries it to the world when the door's area is the
 * current one. Lock, Open and Close store the new state first and then ask Where whether to apply
 * it; for another area they stop there with success. Update sends the stored state again.
 */
#include "adventure/AdvDoor.h"

#include "common/Log.h"
#include "common/Saver.h"

namespace {
const char* DoorTrueFalse(bool on) { return on ? "true" : "false"; }
}  // namespace

CAdvDoor::CAdvDoor(int32_t scope, uint32_t id, uint32_t area, IAdvWorld* world)
    : CLinker(scope, id, area), m_pWorld(world) {}

CAdvDoor* CAdvDoor::Clone() const {
  auto* copy = new CAdvDoor(Scope(), Id(), m_nArea, m_pWorld);
  copy->CopyKeysFrom(*this);
  copy->m_bClosed = m_bClosed;
  return copy;
}

// Answers 0 when the door's area is current, 2 when another one is, and 1 when there is no current
// area; callers warn and fail only on 1.
int32_t CAdvDoor::Where() const {
  uint32_t current = 0;
  if (!m_pWorld->CurrentArea(current)) return 1;
  return current == m_nArea ? 0 : 2;
}

bool CAdvDoor::Update() {
  const int32_t where = Where();
  if (where == 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CAdvDoor[ %u ]::Update() : aucun lieu charg\xE9...\n",
        Id());
    return false;
  }
  if (where == 2) return true;
  // The lock goes to the world before the position. The closed flag is inverted below because
  // ChangeDoorState takes open.
  m_pWorld->LockDoor(Id(), IsLocked());
  return m_pWorld->ChangeDoorState(Id(), !IsClosed(), true);
}

bool CAdvDoor::Lock(bool on) {
  SetLocked(on);
  const int32_t where = Where();
  if (where == 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CAdvDoor[ %u ]::Lock(%s) : aucun lieu charg\xE9...\n",
        Id(), DoorTrueFalse(on));
    return false;
  }
  if (where == 0) return m_pWorld->LockDoor(Id(), on);
  return true;
}

bool CAdvDoor::ChangeState(bool open, bool animated) {
  // The state is stored before anything else, as Lock does: a door changed while no area is
  // loaded (a restore, a script between areas) still gets it when its area is entered.
  m_bClosed = open ? 0 : 1;
  const int32_t where = Where();
  if (where == 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CAdvDoor[ %u ]::%s(%s) : aucun lieu charg\xE9...\n",
        Id(), open ? "Open" : "Close", DoorTrueFalse(animated));
    return false;
  }
  if (where == 0) return m_pWorld->ChangeDoorState(Id(), open, animated);
  return true;
}

bool CAdvDoor::Open(bool animated) { return ChangeState(true, animated); }

bool CAdvDoor::Close(bool animated) { return ChangeState(false, animated); }

bool CAdvDoor::Save() {
  bool ok = CSaver::BeginBlock();
  // &= does not short-circuit, so every write is tried and EndBlock is reached even after one has
  // failed.
  ok &= CSaver::WriteString("Class", "AdvDoor");
  ok &= CSaver::WriteUInt("ID    ", Id());
  ok &= CSaver::WriteUInt("Scope ", static_cast<uint32_t>(Scope()));
  ok &= CSaver::WriteUInt("Area  ", m_nArea);
  ok &= CSaver::WriteBool("Locked", IsLocked());
  ok &= CSaver::WriteBool("Closed", IsClosed());
  ok &= CSaver::EndBlock();
  return ok;
}
