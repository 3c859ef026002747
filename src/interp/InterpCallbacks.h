#pragma once
// The callbacks through which the interpreter's owner learns of quest and sequence boundaries.
// The owner derives its nodes from these and hands them to CInterp, which owns them from then on.
#include <cstdint>

#include "common/CallbackNode.h"

// Called when a quest begins (quest, disc volume) or ends (quest, disc volume); a false result
// stops the walk and fails the quest boundary.
class CQuestCallbackNode : public CCallbackNode {
 public:
  // quest: the quest it listens to, -1 for every quest.
  CQuestCallbackNode(const char* name, int32_t id, int32_t priority, void* owner, int32_t keep,
                     int32_t quest = -1)
      : CCallbackNode(name, id, priority, owner, keep), m_nQuest(quest) {}

  virtual bool Call(uint32_t quest, uint32_t disc, void* owner) = 0;

  int32_t GetQuestFilter() const { return m_nQuest; }
  bool Listens(uint32_t quest) const {
    return m_nQuest == -1 || static_cast<uint32_t>(m_nQuest) == quest;
  }

 protected:
  int32_t m_nQuest;
};

// Called when a sequence begins or ends, with its id; the result is not used.
class CCtrCallbackNode : public CCallbackNode {
 public:
  CCtrCallbackNode(const char* name, int32_t id, int32_t priority, void* owner, int32_t keep)
      : CCallbackNode(name, id, priority, owner, keep) {}

  virtual bool Call(uint32_t sequence, void* owner) = 0;
};
