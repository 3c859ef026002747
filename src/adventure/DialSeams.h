#pragma once
// What the event server needs of a conversation: the dialogue event's control codes, its state
// queries and its seven sub-dialogue lists, and of a sub-dialogue what it takes over from the
// dialogue it joins. The conversation classes derive from these.
#include <cstdint>

#include "adventure/AdvServices.h"
#include "common/Node.h"

// A sub-dialogue: the node's id is its id, its priority its type (the list it joins, 0 to 6).
class CSubDialBase : public CNode {
 public:
  static constexpr int32_t kTypes = 7;

  CSubDialBase(uint32_t id, int32_t type) : CNode(static_cast<int32_t>(id), type) {}
  uint32_t Id() const { return static_cast<uint32_t>(m_nId); }
  int32_t Type() const { return m_nPriority; }
  // The name of its sound in the dialogue's session; empty: none.
  virtual const char* SoundName() const = 0;
  // Told that no dialogue could take it.
  virtual void Failed(const char* text) = 0;

  // Given by the dialogue it joins.
  IAdvSound::ISession* m_pSession = nullptr;
  IAdvSound::ISound* m_pSound = nullptr;
  int32_t m_nGroup = 0;  // the dialogue's scope, the group its sound is made under
  int32_t m_nInterlocutor = 0;
  uint32_t m_nDialId = 0;
};

// A dialogue event, as the server reaches it.
class IEvtDial {
 public:
  virtual ~IEvtDial() = default;
  virtual bool Command(uint32_t code, uint32_t value1, uint32_t value2) = 0;
  virtual bool State(int32_t kind, uint32_t value, uint32_t& word) = 0;
  // The list of one type of sub-dialogue (0 to 6).
  virtual CNodeList& SubDials(int32_t type) = 0;
  virtual int32_t Interlocutor() const = 0;
  // The server's object and topic inventory numbers, given after registration.
  virtual void SetInventories(int32_t object, int32_t topic) = 0;
};
