#include "adventure/SrvEvt.h"

#include <vector>

#include "adventure/AEngineMsg.h"
#include "adventure/AdvServices.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {
constexpr uint32_t kUndef = interp::kUndefined;
}

CSrvEvt::CSrvEvt(IAdvWorld& world, CNodeList& queue)
    : m_nQuest(kUndef), m_nChapter(kUndef), m_nArea(kUndef), m_World(world), m_Queue(queue) {}

CSrvEvt::~CSrvEvt() {
  m_pModal = nullptr;
  m_Areas.DeleteAll();
}

bool CSrvEvt::Register(CEvent* event, uint32_t zone, uint32_t distance, int32_t target,
                       int32_t extra) {
  if (zone != kUndef || distance != kUndef) {
    if (zone != kUndef)
      event->SetCondition(new CEvtCondition(static_cast<int32_t>(zone), target, extra, 0));
    else
      event->SetCondition(new CEvtCondition(static_cast<int32_t>(distance), target, extra, 1));
  }
  CAreaNode* node = GetOrMakeAreaNode(m_Areas, event->m_nArea);
  if (!node->m_Root.Add(event, m_nQuest, m_nChapter)) {
    event->Check();
    delete event;
    return false;
  }
  return true;
}

void CSrvEvt::Splice(CEvent* event) { m_Queue.Splice(&event->Messages()); }

int32_t CSrvEvt::Dispatch(CLinker* player, CDialScript* script, float elapsed, bool action,
                          bool browse, int32_t* pair, bool skip) {
  CAreaNode* node = FindAreaNode(m_Areas, m_nArea);
  if (!node) return 0;
  if (m_pModal) {
    if (m_pModal->IsEnabled()) {
      CEvent* modal = m_pModal;
      int32_t result = modal->Run(player, script, elapsed, action, browse, pair, skip);
      Splice(modal);
      if (!(result & CEvent::kResultKeep)) m_pModal = nullptr;
      return result;
    }
    m_pModal = nullptr;
  }
  // The events are collected first: a run may change the tree the walk's cursors live in.
  std::vector<CEvent*> events;
  node->m_Root.ResetWalk();
  while (CLinker* l = node->m_Root.Next()) events.push_back(static_cast<CEvent*>(l));

  int32_t result = 0;
  for (CEvent* event : events) {
    int32_t actor = 0;
    if (!event->GetActor(actor) || static_cast<uint32_t>(actor) == kUndef) {
      // An event that names no actor of its own waits for the player's character.
      if (!player) continue;
      actor = static_cast<int32_t>(player->Id());
    }
    if (!event->IsEnabled()) continue;
    // Without a zone or an entity there is nothing to match: the event is left out.
    CEvtCondition* condition = event->Condition();
    if (!condition) continue;
    uint32_t module = condition->Module(m_World);
    if (!m_World.FindEntite(actor)) continue;
    if (m_World.EntiteModule(actor) != module) continue;
    int32_t r = event->Run(player, script, elapsed, action, browse, pair, skip);
    Splice(event);
    if (r & CEvent::kResultKeep) {
      result = r;
      m_pModal = event;
      break;
    }
    if (r != 0) {
      action = false;
      browse = false;
      skip = false;
    }
  }
  return result;
}

void CSrvEvt::PurgeModal() {
  if (m_pModal) {
    Trace("purge cache evt #%u...\n", m_pModal->Id());
    if (m_pModal->IsDialog()) PostMsg(m_Queue, CAEngineMsg::kDialOnOff, 0, 0, 0);
  } else {
    Trace("cache evt vide...\n");
  }
  m_pModal = nullptr;
}

void CSrvEvt::ChangeLieu(uint32_t area) {
  Trace("INFO: CSrvEvt::ChangeLieu(%u) : ", area);
  PurgeModal();
  m_nArea = area;
}

void CSrvEvt::CloseChapter() {
  Trace("INFO: CSrvEvt::CloseChapter() : ");
  PurgeModal();
  for (CNode* n = m_Areas.GetHead(); n; n = n->GetNext())
    static_cast<CAreaNode*>(n)->m_Root.CloseChapter(m_nQuest, m_nChapter);
}

void CSrvEvt::CloseQuest() {
  m_pModal = nullptr;
  for (CNode* n = m_Areas.GetHead(); n; n = n->GetNext())
    static_cast<CAreaNode*>(n)->m_Root.CloseQuest(m_nQuest);
}

CEvent* CSrvEvt::GetEvent(uint32_t id) const {
  return static_cast<CEvent*>(FindInFamily(m_Areas, id));
}

CEvent* CSrvEvt::GetEventInArea(uint32_t id, uint32_t area) const {
  CAreaNode* node = FindAreaNode(m_Areas, area);
  return node ? static_cast<CEvent*>(node->m_Root.Find(id)) : nullptr;
}

bool CSrvEvt::Save() {
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", "SrvEvt");
  ok &= CSaver::WriteUInt("Quest", m_nQuest);
  ok &= CSaver::WriteUInt("Chapt", m_nChapter);
  ok &= CSaver::WriteUInt("Area", m_nArea);
  for (CNode* n = m_Areas.GetHead(); n; n = n->GetNext()) {
    CLinkerList& root = static_cast<CAreaNode*>(n)->m_Root;
    root.ResetWalk();
    while (CLinker* l = root.Next()) ok &= l->Save();
  }
  ok &= CSaver::EndBlock();
  return ok;
}

bool CSrvEvt::Restore() {
  Trace("INFO: CSrvEvt::Restore()...\n");
  ParseValue v[1] = {};
  int32_t count = 0;
  if (!CRestore::ReadKey("Area", "u", v, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec CSrvEvt::Restore() : cl\xE9 'Area' inexistante...\n");
    return false;
  }
  m_nArea = static_cast<uint32_t>(v[0].n);
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    if (className == "Event") {
      if (CEvent* event = GetEvent(id))
        event->Restore();
      else
        Trace(
            "** WARNING: \xE9"
            "chec CSrvEvt::Restore() : evt #%u inexistant...\n",
            id);
    }
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}
