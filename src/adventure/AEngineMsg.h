#pragma once
// The adventure engine's messages and notices. A message is a node whose id is its kind, with
// three 32-bit values; events and engine operations append them to the engine's queue (drained
// once per frame) or straight to one of the notice lists that the game task and the in-game
// interface read and empty.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "common/Strn.h"
#include "geometry3d/Frame.h"

class CAEngineMsg : public CNode {
 public:
  enum Kind : int32_t {
    kPutItem = 1,
    kRemoveItem = 2,
    kItemCheck = 3,
    kSubTitle = 5,
    kBaseJeu = 6,
    kBaseDoc = 7,
    kDisablePerso = 12,
    kHold = 13,
    kDialOnOff = 14,
    kGeneral = 15,
    kOrient = 16,
    kAutoSave = 17,
    kContinueDial = 18,
    kEndOfLine = 19,
    kResetSelection = 20,
    kConfHit = 21,
    kConfUse = 22,
  };

  CAEngineMsg(int32_t kind, uint32_t value1 = 0, uint32_t value2 = 0, uint32_t value3 = 0);
  // A message with a record for its receiver (the base-jeu record of kind 6).
  CAEngineMsg(int32_t kind, uint32_t value1, std::unique_ptr<CNode> payload);
  ~CAEngineMsg() override;
  // A copy of the kind and values; a payload stays with its message.
  CAEngineMsg* Clone() const override;

  int32_t Kind() const { return m_nId; }
  CNode* Payload() const { return m_pPayload.get(); }
  // The receiver takes the record over; a message deleted with its record still attached
  // deletes it, so a notice dropped unread leaks nothing.
  std::unique_ptr<CNode> TakePayload() { return std::move(m_pPayload); }

  uint32_t m_nValue1;
  uint32_t m_nValue2;
  uint32_t m_nValue3;

 private:
  std::unique_ptr<CNode> m_pPayload;
};

// Appends a message at the end of a queue or notice list.
CAEngineMsg* PostMsg(CNodeList& list, int32_t kind, uint32_t value1 = 0, uint32_t value2 = 0,
                     uint32_t value3 = 0);

// What a game-base entry remembers of the moment it was unlocked: the node's priority is the
// sub-event and its id the event.
class CBaseJeuRecord : public CNode {
 public:
  CBaseJeuRecord(uint32_t event, uint32_t subEvent);
  CBaseJeuRecord* Clone() const override;

  int32_t m_nCharacter = 0;  // the player for the BJE commands, the event's entity otherwise
  uint32_t m_nReserved;      // undefined
  CFrame m_Frame;            // the character's position and rotation relative to the root
  CFrame m_Default;
  uint8_t m_bFlag1 = 0;
  uint8_t m_bFlag2 = 0;  // 1 for a confrontation entry
  uint32_t m_nQuest;     // undefined when made by an event
  uint32_t m_nChapter;
  CStrn m_Text;
  CStrnW m_TextW;
  uint32_t m_nZero = 0;
};
