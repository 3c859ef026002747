#pragma once
// The event server: owns the adventure events, kept per area and scope like the linkers. Each
// frame it offers the player's pending action to the events of the current area whose actor
// stands in their zone, gives the event that keeps control (the modal event) the next frames
// alone, and moves the messages the events produce to the engine's queue.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "adventure/AdvServices.h"
#include "adventure/DialSeams.h"
#include "adventure/Event.h"
#include "adventure/Linker.h"
#include "common/Node.h"
#include "interp/Engines.h"

class CDialScript;

class CSrvEvt {
 public:
  // With the sound device open, the events' session is made on the world's sound folder with
  // the groups "Game" 0, "Quest" 1 and "Chapter" 2.
  CSrvEvt(IAdvWorld& world, IAdvSound& sound, CNodeList& queue);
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

  // Conversations. A command or query on a missing (or non-dialogue) event answers false.
  bool DialCommand(uint32_t id, uint32_t area, uint32_t code, uint32_t value1, uint32_t value2);
  bool DialCommandById(uint32_t id, uint32_t code, uint32_t value1, uint32_t value2);
  bool DialState(uint32_t id, int32_t kind, uint32_t value, uint32_t& word);
  // Files the sub-dialogue (taken over) in the list of its type of the dialogue with that id at
  // that scope level of the area, with the dialogue's session, the sound it names, its group and
  // the dialogue's number and id. Without such a dialogue the sub-dialogue is told so with an
  // empty text and deleted; false.
  bool AddSubDial(uint32_t area, int32_t level, uint32_t dialId, CSubDialBase* sub);

  // Factory plumbing. The base of an event from its script entry (the events' session included);
  // then the registration with the entry's zone: its trigger, else its distance, the trigger's
  // entity as target and the orientation as extra value.
  CEventDesc BaseDesc(int32_t scope, const CEvtDesc& entry) const;
  bool RegisterEntry(CEvent* event, const CEvtDesc& entry);
  // A dialogue registers with its first trigger and then takes the inventory numbers.
  bool RegisterDial(CEvent* event, const CDialDesc& entry);
  // The factories of the small events (COMMENT, SOUND, SAVE): built from the entry and filed;
  // false when the server refused (and deleted) the event.
  bool CreateEvtComme(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtSound(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtSave(int32_t scope, const CEvtDesc& entry);
  // PICK (kind 1), EXPLORE (kind 7; one with an object is refused with a warning), ACTION.
  bool CreateEvtPick(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtExplore(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtActGen(int32_t scope, const CEvtDesc& entry);
  // USE (kind 0), TIR (kind 4), GIVE (kind 2; its first item pair, the height as its code).
  bool CreateEvtUse(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtTir(int32_t scope, const CEvtDesc& entry);
  bool CreateEvtGive(int32_t scope, const CEvtDesc& entry);
  // DIALOG (kind 6): registered, then given the inventory numbers.
  bool CreateEvtDial(int32_t scope, const CDialDesc& entry);
  // Builds the sub-dialogue of its kind and files it with AddSubDial.
  bool CreateSubDial(int32_t level, uint32_t dialId, uint32_t area, const CSubDialDesc& entry);
  // The (item, inventory) pairs of an entry, up to its count or the end mark.
  static std::vector<std::pair<int32_t, int32_t>> ItemPairs(const CEvtDesc& entry);
  // The engine's running line (the subtitle on screen), which tells the events whose line is
  // over.
  void SetRunningLine(const uint32_t* line) { m_pRunningLine = line; }
  CEvtShared& Shared() { return m_Shared; }

  IAdvSound::ISession* Session() const { return m_pSession.get(); }

  uint32_t m_nQuest;
  uint32_t m_nChapter;
  uint32_t m_nArea;
  int32_t m_nInvTopic = 1;
  int32_t m_nInvObject = 0;
  int32_t m_nInvThird = 2;

 private:
  void PurgeModal(const char* prefix);
  void Splice(CEvent* event);

  IAdvWorld& m_World;
  IAdvSound& m_Sound;
  std::unique_ptr<IAdvSound::ISession> m_pSession;
  CNodeList& m_Queue;
  CNodeList m_Areas;
  CEvent* m_pModal = nullptr;
  CEvtShared m_Shared;
  const uint32_t* m_pRunningLine = nullptr;
};
