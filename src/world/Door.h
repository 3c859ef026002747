#pragma once
// Doors: the decor's description of a door (which entity, which box, how it starts) and CDoor,
// the record the object manager keeps for each bound door. A door never moves its entity: it
// sets the entity's state at once or sends it an event and waits for the state's end.
#include <cstdint>

#include "common/EntityCallback.h"
#include "common/Node.h"

class CEntite;

// A door of the decor script: name = the door entity's name, id = the door number, priority =
// its position box, flag byte = the seventh value; value, open (fifth value) and locked (sixth).
class CDoorDef : public CNode {
 public:
  CDoorDef(const char* name, int32_t id, int32_t box, bool flag, int32_t value, bool first,
           bool second)
      : CNode(name, id, box), m_nValue(value), m_bFirst(first), m_bSecond(second) {
    m_bFlag = flag ? 1 : 0;
  }

  int32_t m_nValue;
  bool m_bFirst;   // fifth value is 1: the door starts open
  bool m_bSecond;  // sixth value is 1: the door starts locked
};

class CDoor : public CNode {
 public:
  enum Status : uint32_t { kIdle = 0, kOpening = 1, kClosing = 2 };

  // A door created open shows its entity at the end of its "open" state.
  CDoor(int32_t number, CEntite* entity, int32_t priority, int32_t angle, bool open, bool locked,
        uint8_t flag);

  bool Open(bool immediate);
  bool Close(bool immediate);
  // The entity reached the awaited state: the opening or closing ends. Always true.
  bool Callback();
  // The door's block of a saved game ("Porte": ID, Open, Locked, Status); what the block's end
  // answers.
  bool Save();
  // Reads Open, Locked and Status from the restore reader's current block, each kept as soon as
  // read; the first missing key is traced and ends the reading. The entity restores itself.
  void Restore();

  CEntite* m_pEntity;
  bool m_bOpen;
  bool m_bLocked;
  uint32_t m_nStatus = kIdle;
  int32_t m_nAngle;

 private:
  // The state at its end (the door shows fully open or closed); false when the entity has no
  // such state.
  bool ShowStateEnd(const char* state);
  // Registers the callback awaiting the state and sends the event; false (nothing sent) when
  // the entity refuses the callback.
  bool Await(const char* state, int32_t event, const char* operation, bool immediate);
};

// The callback a door registers on its entity while it opens or closes: named after the awaited
// state, id = the door number; it fires once.
class CDoorCallback : public CEntityCallbackNode {
 public:
  CDoorCallback(const char* state, CDoor* door)
      : CEntityCallbackNode(state, door->m_nId, 0, door, 0, false, false) {}
  bool Call(int32_t entityId, const char* entityName, void* owner) override;
};
