/*
 * Opens and closes doors by driving the state of the entity bound to each, and writes and reads
 * their saved flags. An immediate request shows the end of the target state and flips the open
 * flag within the call. Otherwise Await registers a callback and queues an event, and the status
 * stays opening or closing until that callback runs CDoor::Callback. The open flag changes only
 * there, so during a movement it still holds the old position and the status tells that the door
 * is busy.
 */
#include "world/Door.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "world/Entity.h"

namespace {
const char* DoorBool(bool b) { return b ? "true" : "false"; }
}  // namespace

CDoor::CDoor(int32_t number, CEntite* entity, int32_t priority, int32_t angle, bool open,
             bool locked, uint8_t flag)
    : CNode(number, priority),
      m_pEntity(entity),
      m_bOpen(open),
      m_bLocked(locked),
      m_nAngle(angle) {
  m_bFlag = flag;
  if (open) ShowStateEnd("open");
}

bool CDoor::ShowStateEnd(const char* state) {
  if (!m_pEntity || !m_pEntity->SetState(state, false)) return false;
  // SetState has to come first, because CurrentStateLen measures the state now in force. A state
  // of 30 frames is set to 29.9, just short of its end.
  m_pEntity->SetStateTime(float(m_pEntity->CurrentStateLen()) - 0.1f, true);
  return true;
}

bool CDoor::Await(const char* state, int32_t event, const char* operation, bool immediate) {
  auto* callback = new CDoorCallback(state, this);
  // RegisterCallback takes the node over only when it answers true; after a refusal the node still
  // belongs here.
  if (!m_pEntity || !m_pEntity->RegisterCallback(callback)) {
    // Sending the event anyway would leave the door busy for ever: nothing will call it back.
    delete callback;
    Trace(
        "** WARNING: \xE9"
        "chec CDoor[%u]::%s(%s) : callback refus\xE9...\n",
        unsigned(m_nId), operation, DoorBool(immediate));
    return false;
  }
  // The event is only queued, so the caller can set its status after this returns and before the
  // callback needs it.
  m_pEntity->SendEvent(event);
  return true;
}

bool CDoor::Open(bool immediate) {
  if (m_bLocked || m_nStatus != kIdle || m_bOpen) {
    Trace(
        "** WARNING: \xE9"
        "chec CDoor[%u]::Open(%s) : porte verrouill\xE9"
        "e ou pas pr\xEAte ou d\xE9j\xE0 ouverte...\n",
        unsigned(m_nId), DoorBool(immediate));
    return false;
  }
  if (immediate) {
    ShowStateEnd("open");
    m_bOpen = true;
    return true;
  }
  if (!Await("open", 8, "Open", immediate)) return false;
  // Set only once Await has succeeded: a refused request leaves the door idle and able to try
  // again.
  m_nStatus = kOpening;
  return true;
}

bool CDoor::Close(bool immediate) {
  // The three conditions are read up front so that each one that holds gets its own trace: a
  // locked door that is already closed gives two warnings and one refusal.
  const bool locked = m_bLocked, busy = m_nStatus != kIdle, closed = !m_bOpen;
  if (locked)
    Trace(
        "** WARNING: \xE9"
        "chec CDoor[%u]::Close(%s) : porte verrouill\xE9"
        "e...\n",
        unsigned(m_nId), DoorBool(immediate));
  if (busy)
    Trace(
        "** WARNING: \xE9"
        "chec CDoor[%u]::Close(%s) : pas pr\xEAte...\n",
        unsigned(m_nId), DoorBool(immediate));
  if (closed)
    Trace(
        "** WARNING: \xE9"
        "chec CDoor[%u]::Close(%s) : porte d\xE9j\xE0 ferm\xE9"
        "e...\n",
        unsigned(m_nId), DoorBool(immediate));
  if (locked || busy || closed) return false;
  if (immediate) {
    ShowStateEnd("close");
    m_bOpen = false;
    return true;
  }
  if (!Await("close", 9, "Close", immediate)) return false;
  m_nStatus = kClosing;
  return true;
}

bool CDoor::Callback() {
  switch (m_nStatus) {
    case kOpening:
      m_nStatus = kIdle;
      m_bOpen = true;
      break;
    case kClosing:
      m_nStatus = kIdle;
      m_bOpen = false;
      break;
    // Neither opening nor closing was under way, so status and open flag stay as they are.
    default:
      Trace("** WARNING: CDoor[%u]::Callback () : contexte inconnu (status=%u)...\n",
            unsigned(m_nId), unsigned(m_nStatus));
  }
  return true;
}

bool CDoor::Save() {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Porte");
  CSaver::WriteInt("ID", m_nId);
  CSaver::WriteBool("Open", m_bOpen);
  CSaver::WriteBool("Locked", m_bLocked);
  CSaver::WriteUInt("Status", m_nStatus);
  return CSaver::EndBlock();
}

void CDoor::Restore() {
  ParseValue v[1] = {};
  int32_t count = 0;
  // A key that yields other than one value is treated like a missing one. The same one-value
  // buffer serves the three keys in turn.
  if (!CRestore::ReadKey("Open", "b", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CDoor::Restore() : porte #%u : cl\xE9 'Open' inexistante...\n",
        unsigned(m_nId));
    return;
  }
  m_bOpen = v[0].n != 0;
  if (!CRestore::ReadKey("Locked", "b", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CDoor::Restore() : porte #%u : cl\xE9 'Locked' inexistante...\n",
        unsigned(m_nId));
    return;
  }
  m_bLocked = v[0].n != 0;
  if (!CRestore::ReadKey("Status", "u", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CDoor::Restore() : porte #%u : cl\xE9 'Status' inexistante...\n",
        unsigned(m_nId));
    return;
  }
  m_nStatus = v[0].n;
}

bool CDoorCallback::Call(int32_t, const char*, void* owner) {
  // The owner travels as a void pointer, so it must be the CDoor itself for this cast to hold.
  static_cast<CDoor*>(owner)->Callback();
  return true;
}
