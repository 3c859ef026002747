/*
 * Keeps the adventure's events in one tree per area and runs those of the current area each frame.
 * Register wires an event to the sounds, the shared state and the running line, then files it
 * under the current quest and chapter; Dispatch compares its zone with its actor's and runs it. An
 * event that answers kResultKeep becomes the modal event and gets the next frames alone until it
 * gives control up, is disabled, or the area, chapter or quest changes. Restore carries only
 * state, so the events must be registered again before it looks them up by id.
 */
#include "adventure/SrvEvt.h"

#include <vector>

#include "adventure/AEngineMsg.h"
#include "adventure/AdvServices.h"
#include "adventure/AdvSound.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {
using interp::kUndefined;
}

CSrvEvt::CSrvEvt(IAdvWorld& world, IAdvSound& sound, CNodeList& queue)
    : m_nQuest(kUndefined),
      m_nChapter(kUndefined),
      m_nArea(kUndefined),
      m_World(world),
      m_Sound(sound),
      m_Queue(queue) {
  if (m_Sound.IsDeviceOpen()) {
    m_pSession = m_Sound.NewSession(m_World.SoundDirectory());
    if (m_pSession) {
      m_pSession->AddGroup("Game", 0);
      m_pSession->AddGroup("Quest", 1);
      m_pSession->AddGroup("Chapter", 2);
    }
  }
}

CSrvEvt::~CSrvEvt() {
  m_pModal = nullptr;
  m_pSession.reset();
  m_Areas.DeleteAll();
}

// Takes the event over: after a false answer it is already deleted and the caller must not touch
// it. It is filed under the quest and chapter current at the call, so both must be set first.
bool CSrvEvt::Register(CEvent* event, uint32_t zone, uint32_t distance, int32_t target,
                       int32_t extra) {
  if (zone != kUndefined || distance != kUndefined) {
    // A trigger zone wins over a distance: zone 12 with distance 300 makes a condition on 12 with
    // last argument 0, and the 300 is dropped. Only an undefined zone lets the distance through,
    // marked with 1.
    if (zone != kUndefined)
      event->SetCondition(new CEvtCondition(static_cast<int32_t>(zone), target, extra, 0));
    else
      event->SetCondition(new CEvtCondition(static_cast<int32_t>(distance), target, extra, 1));
  }
  event->SetStreams(&m_Sound);
  event->SetShared(&m_Shared);
  if (m_pRunningLine) event->SetLineSource(&m_Queue, m_pRunningLine);
  CAreaNode* node = GetOrMakeAreaNode(m_Areas, event->m_nArea);
  if (!node->m_Root.Add(event, m_nQuest, m_nChapter)) {
    event->Check();
    delete event;
    return false;
  }
  return true;
}

void CSrvEvt::Splice(CEvent* event) { m_Queue.Splice(&event->Messages()); }

// An ordinary round answers 0 unless an event keeps control, even if some event returned another
// nonzero result; a modal run's result is passed on as it is.
int32_t CSrvEvt::Dispatch(CLinker* player, CDialScript* script, float elapsed, bool action,
                          bool browse, int32_t* pair, bool skip) {
  CAreaNode* node = FindAreaNode(m_Areas, m_nArea);
  if (!node) return 0;
  // The modal event skips the actor and zone tests below, so it goes on even if its actor has left
  // the zone.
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
    if (!event->GetActor(actor) || static_cast<uint32_t>(actor) == kUndefined) {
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
    // The first event to answer uses the input up: later events still run this frame, but with
    // action, browse and skip all false.
    if (r != 0) {
      action = false;
      browse = false;
      skip = false;
    }
  }
  return result;
}

// Forgets the modal event without deleting it, since its area's tree still holds it. A dialogue
// gets its off message posted here, straight to the queue, because it loses its modal frames
// before ending by itself.
void CSrvEvt::PurgeModal(const char* prefix) {
  // The prefix and the outcome make one line of the trace.
  if (m_pModal) {
    Trace("%spurge cache evt #%u...\n", prefix, m_pModal->Id());
    if (m_pModal->IsDialog()) PostMsg(m_Queue, CAEngineMsg::kDialOnOff, 0, 0, 0);
  } else {
    Trace("%scache evt vide...\n", prefix);
  }
  m_pModal = nullptr;
}

void CSrvEvt::ChangeLieu(uint32_t area) {
  CStrn prefix;
  prefix.Format("INFO: CSrvEvt::ChangeLieu(%u) : ", area);
  // Dispatch runs the modal event whatever area it was filed under, so it is dropped before the
  // new area takes effect.
  PurgeModal(prefix);
  m_nArea = area;
}

void CSrvEvt::CloseChapter() {
  // The modal pointer goes first: closing the chapter in the trees may remove the event it points
  // to.
  PurgeModal("INFO: CSrvEvt::CloseChapter() : ");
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

// ---------------------------------------------------------------------------------------------
// Conversations

namespace {
// Answers null for a null event as well as for one that is no dialogue, so callers can pass a
// lookup's result straight in and make a single test.
IEvtDial* AsDial(CEvent* event) {
  return event && event->IsDialog() ? dynamic_cast<IEvtDial*>(event) : nullptr;
}
}  // namespace

bool CSrvEvt::DialCommand(uint32_t id, uint32_t area, uint32_t code, uint32_t value1,
                          uint32_t value2) {
  IEvtDial* dial = AsDial(GetEventInArea(id, area));
  return dial && dial->Command(code, value1, value2);
}

bool CSrvEvt::DialCommandById(uint32_t id, uint32_t code, uint32_t value1, uint32_t value2) {
  IEvtDial* dial = AsDial(GetEvent(id));
  return dial && dial->Command(code, value1, value2);
}

bool CSrvEvt::DialState(uint32_t id, int32_t kind, uint32_t value, uint32_t& word) {
  IEvtDial* dial = AsDial(GetEvent(id));
  return dial && dial->State(kind, value, word);
}

bool CSrvEvt::AddSubDial(uint32_t area, int32_t level, uint32_t dialId, CSubDialBase* sub) {
  CAreaNode* node = FindAreaNode(m_Areas, area);
  CEvent* event = node ? static_cast<CEvent*>(node->m_Root.FindAt(level, dialId)) : nullptr;
  IEvtDial* dial = AsDial(event);
  // A type outside the seven lists cannot be filed either.
  if (!dial || sub->Type() < 0 || sub->Type() >= CSubDialBase::kTypes) {
    sub->Failed("");
    delete sub;
    return false;
  }
  dial->SubDials(sub->Type()).Insert(sub);
  sub->m_nGroup = event->Scope();
  // The scope just stored serves as the sound's group number; scope 1 is "Quest" in the session
  // the constructor makes. A name that is not bare is only traced: the sub-dialogue stays filed
  // and the answer is still true.
  if ((sub->m_pSession = event->SoundSession())) {
    const char* name = sub->SoundName();
    if (name && *name) {
      if (CAdvSound::IsBareName(name))
        sub->m_pSound =
            sub->m_pSession->AddSound(static_cast<uint32_t>(sub->m_nGroup), name, sub->Id(), 0);
      else
        Trace(
            "** WARNING: \xE9"
            "chec CSrvEvt::AddSubDial() : nom de son refus\xE9 (\"%s\")...\n",
            name);
    }
  }
  sub->m_nInterlocutor = dial->Interlocutor();
  sub->m_nDialId = event->Id();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Factory plumbing

CEventDesc CSrvEvt::BaseDesc(int32_t scope, const CEvtDesc& e) const {
  CEventDesc d;
  d.scope = scope;
  d.id = e.id;
  d.area = e.area;
  d.enabled = e.status;
  d.needsAction = e.action;
  d.subTitle = static_cast<int32_t>(e.comment);
  d.soundName = e.sound1.c_str();
  d.soundVolume = static_cast<int32_t>(e.sound2);
  d.effect = e.fx;
  d.baseJeu = static_cast<int32_t>(e.baseJeu);
  d.baseDoc = static_cast<int32_t>(e.baseDoc);
  d.repeat = e.persist;
  d.cursor = static_cast<int32_t>(e.curseur1);
  d.ownCursor = e.curseur2;
  d.session = m_pSession.get();
  return d;
}

bool CSrvEvt::RegisterEntry(CEvent* event, const CEvtDesc& e) {
  return Register(event, e.trigger, e.dist, static_cast<int32_t>(e.triggerEntity), e.orientation);
}

bool CSrvEvt::RegisterDial(CEvent* event, const CDialDesc& e) {
  if (!Register(event, e.trigger1, e.dist1, static_cast<int32_t>(e.triggerEntity), e.orientation1))
    return false;
  // Reached only when Register kept the event; after a refusal the pointer is already deleted.
  if (IEvtDial* dial = AsDial(event)) dial->SetInventories(m_nInvObject, m_nInvTopic);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Save and restore

bool CSrvEvt::Save() {
  // Using &= rather than && keeps writing after a failure, so BeginBlock and EndBlock stay paired
  // and one failed field does not drop the rest.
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
    // Runs for each object, known or not, to move past its block before the next one is asked for;
    // if it fails, the whole restore stops.
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}
