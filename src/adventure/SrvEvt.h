#pragma once
// The event server: owns the adventure events, kept per area and scope like the linkers. Each
// frame it offers the player's pending action to the events of the current area whose actor
// stands in their zone, gives the event that keeps control (the modal event) the next frames
// alone, and moves the messages the events produce to the engine's queue.
#include <cstdint>

#include "adventure/Event.h"
#include "adventure/Linker.h"
#include "common/Node.h"

class IAdvWorld;
class CDialScript;

class CSrvEvt {
 public:
  CSrvEvt(IAdvWorld& world, CNodeList& queue);
  ~CSrvEvt();
  CSrvEvt(const CSrvEvt&) = delete;
  CSrvEvt& operator=(const CSrvEvt&) = delete;

  // Gives the event its zone (trigger zone when defined, else a distance threshold; neither:
  // no zone) and adds it to its area. A second event with the same id in the same list is
  // refused: it is checked and deleted, and the answer is false.
  bool Register(CEvent* event, uint32_t zone, uint32_t distance, int32_t target, int32_t extra);

  // The frame's offer; answers the result that ends it (see the event base for the bits).
  int32_t Dispatch(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
                   int32_t* pair, bool skip);

  void ChangeLieu(uint32_t area);
  void CloseChapter();
  void CloseQuest();

  // The "SrvEvt" block with every event's block; the restore finds the events (re-created by
  // the chapter's compile) by id and gives them back their state.
  bool Save();
  bool Restore();

  CEvent* GetEvent(uint32_t id) const;
  CEvent* GetEventInArea(uint32_t id, uint32_t area) const;
  CEvent* ModalEvent() const { return m_pModal; }

  uint32_t m_nQuest;
  uint32_t m_nChapter;
  uint32_t m_nArea;
  int32_t m_nInvTopic = 1;
  int32_t m_nInvObject = 0;
  int32_t m_nInvThird = 2;

 private:
  void PurgeModal();
  void Splice(CEvent* event);

  IAdvWorld& m_World;
  CNodeList& m_Queue;
  CNodeList m_Areas;
  CEvent* m_pModal = nullptr;
};
