/*
 * Runs a conversation between the hero and an interlocutor as a state machine, stepped once per
 * run through approach, open, talking, closing and returning, then back to idle. Run and RunTimed
 * both lead to DialStep, which hands the open state to OpenStep (click, turn, stance) and the
 * talking state to SubStep (the current sub-dialogue, or the choice of the next). m_nStatus tells
 * where the conversation stands; m_nMode and m_nSub name the sub-dialogue and outlive a single
 * conversation. Sub-dialogues sit in one list per type, and their messages are spliced into the
 * event's own. Scripts steer the event through Command, and the factories at the end build it from
 * descriptions.
 */
#include "adventure/EvtDial.h"

#include <cstring>
#include <vector>

#include "adventure/AEngineMsg.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;
// Automaton events of the interlocutor: stop (and stop talking), back to its own behaviour.
constexpr uint32_t kStop = 19;
constexpr uint32_t kBackToAutonomy = 18;
constexpr uint32_t kStance = 23;  // the hero's stance before some interlocutors
// Interlocutors that first put the hero into a stance.
constexpr int32_t kStanceFor[] = {13, 17};
// A pair with this value in both halves (item, inventory) means that the player used no item.
constexpr int32_t kNoItem = -1;

}  // namespace

CEvtDial::CEvtDial(IAdvWorld& world, const CEventDesc& desc, int32_t interlocutor,
                   bool returnToAutonomy)
    : CEvent(world, desc), m_nInterlocutor(interlocutor), m_bAuto(returnToAutonomy ? 1 : 0) {
  m_nKind = 6;
}

CEvtDial::~CEvtDial() {
  // Sub-dialogues first: their callbacks come off the entities while the event is whole.
  for (CNodeList& list : m_Lists) list.DeleteAll();
}

// The condition's target wins over the interlocutor given at construction, which serves only while
// no condition is set.
int32_t CEvtDial::Partner() const {
  return m_pCondition ? m_pCondition->m_nTarget : m_nInterlocutor;
}

// Without a condition the answer is false, so such an event never leaves idle through Run;
// RunTimed can still start it, because StartAt does not ask.
bool CEvtDial::Holds(int32_t actor) const {
  return m_pCondition && m_pCondition->Test(m_World, actor);
}

// An out-of-range type gives null rather than reading past the lists, so callers can pass m_nMode
// as it stands and need only test the result.
CSubDial* CEvtDial::Find(int32_t type, uint32_t id) const {
  if (type < 0 || type >= CSubDialBase::kTypes) return nullptr;
  return static_cast<CSubDial*>(m_Lists[type].FindById(static_cast<int32_t>(id)));
}

bool CEvtDial::SetActive(int32_t type, uint32_t id, bool on) {
  CSubDial* sub = Find(type, id);
  if (!sub) return false;
  sub->SetActive(on);
  return true;
}

// Switching off in mid-conversation is deferred: m_bDisablePending is raised and DialStep acts on
// it when the current state can be left in order, with the topics unlisted and the dialogue mode
// switched off. Switching on, or switching off while idle, takes effect at once.
void CEvtDial::Enable(bool on) {
  if (on || m_nStatus == kIdle)
    CEvent::Enable(on);
  else
    m_bDisablePending = 1;
}

void CEvtDial::DisableNow(int32_t actor) {
  m_bDisablePending = 0;
  // Calls the base directly: OpenStep gets here with the status still at kOpen, and this class's
  // own Enable() would only raise the pending flag again.
  CEvent::Enable(false);
  m_World.ForcePause(actor, -1, true);
}

void CEvtDial::DialOff() {
  PostMsg(m_Messages, CAEngineMsg::kDialOnOff, 0, static_cast<uint32_t>(Partner()));
  m_bDialOn = false;
}

// Gives up when there is no sub-dialogue to play. The dialogue mode is switched off only if it had
// been switched on, since StartAt can fail before any kDialOnOff message was posted.
void CEvtDial::EndAttempt(int32_t actor, const char* why) {
  Trace("** WARNING: CEvtDial[%u]::%s...\n", Id(), why);
  m_nStatus = kIdle;
  if (m_bDialOn) DialOff();
  m_World.ForcePause(actor, -1, true);
}

// --- The run ---------------------------------------------------------------------------------

int32_t CEvtDial::Run(CLinker* player, CDialScript*, float elapsed, bool action, bool browse,
                      int32_t* pair, bool skip) {
  m_bSubTitleSet = 0;
  // A requested disable clears the flag directly, without the deferral that Enable() applies.
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return 0;
  }
  if (!IsEnabled() || (m_nStatus == kStatusDone && !m_bSubTitleShowing)) return 0;
  const int32_t none[2] = {kNoItem, kNoItem};
  return DialStep(player, elapsed, action, browse, pair ? pair : none, skip);
}

// The timed entry has no player, click or item pair. From idle it starts the sub-dialogue named by
// packed, skipping the approach, and later calls step the conversation as if nothing had been
// pressed.
int32_t CEvtDial::RunTimed(int32_t, int32_t, float elapsed, int32_t packed, int32_t, int32_t) {
  if (m_nStatus == kStatusDone && !m_bSubTitleShowing) return kResultIdle;
  Tick(elapsed);
  if (m_nStatus == kIdle) {
    StartAt(static_cast<uint32_t>(packed));
    return 0;
  }
  const int32_t none[2] = {kNoItem, kNoItem};
  return DialStep(nullptr, elapsed, false, false, none, false);
}

// The states are tested one after the other, not in a switch, so one run can cross several of
// them: idle to approach to open to talking, or closing to returning to idle. The order of the
// blocks matters. Closing is tested before open, so a conversation that OpenStep closes starts its
// way back on the next run. browse is a local copy that OpenStep and SubStep change by reference,
// which is how a click accepted in one reaches the other within the same run.
int32_t CEvtDial::DialStep(CLinker* player, float elapsed, bool action, bool browse,
                           const int32_t* pair, bool skip) {
  const int32_t actor = ActorId(player);
  const int32_t partner = Partner();

  if (m_nStatus == kIdle) {
    if (m_bDisablePending) {
      DisableNow(actor);
    } else if (Holds(actor) && !m_World.IsEntiteDead(partner)) {
      // The interlocutor is told to stop here, once; the approach block then waits for it to be in
      // pause before anything else happens.
      m_World.SetCurrentEvent(actor, this);
      m_nStatus = kApproach;
      m_World.SendEvent(kStop, partner);
    }
  }

  if (m_nStatus == kApproach && m_World.InPause(partner)) {
    if (Holds(actor) && !m_bDisablePending) {
      m_nStatus = kOpen;
      PostMsg(m_Messages, CAEngineMsg::kDialOnOff, 1, static_cast<uint32_t>(partner));
      m_bDialOn = true;
    } else {
      // The hero left, or a disable came, before the dialogue mode was switched on, so there is no
      // DialOff here, only the way back.
      if (m_bAuto)
        PostMsg(m_Messages, CAEngineMsg::kOrient, 1, static_cast<uint32_t>(partner), Id());
      m_nStatus = kClosing;
    }
  }

  if (m_nStatus == kClosing) {
    if (!m_bAuto) {
      m_nStatus = kReturning;
    } else if (m_bQuit) {
      // m_bQuit is raised by Command code 39 and used up here, so the next closing waits for a
      // fresh answer.
      m_bQuit = 0;
      m_World.SendEvent(kBackToAutonomy, partner);
      m_nStatus = kReturning;
    } else {
      // The engine answers with code 39 once the interlocutor has turned back.
      PostMsg(m_Messages, CAEngineMsg::kOrient, 1, static_cast<uint32_t>(partner), Id());
    }
  }

  if (m_nStatus == kReturning) {
    CStrn state;
    m_World.EntiteState(partner, state);
    // An interlocutor that does not go back to its own behaviour is finished with at once. For the
    // others the event is sent again on each run until the state name begins with "aauto".
    if (!m_bAuto || std::strncmp(state, "aauto", 5) == 0) {
      m_nStatus = kIdle;
      if (m_bDisablePending) DisableNow(actor);
    } else {
      m_World.SendEvent(kBackToAutonomy, partner);
    }
  }

  if (m_nStatus == kOpen) {
    const int32_t result = OpenStep(player, actor, action, browse, pair);
    // Zero or more ends the run with that result; -1 means a sub-dialogue or the choice is ready,
    // and the talking block below goes on in the same run.
    if (result >= 0) return result;
  }

  if (m_nStatus == kTalking) {
    // The status goes to idle before the clean-up. The running sub-dialogue is terminated while
    // m_nMode still names it, and only then is the mode changed: an interrupted opening keeps
    // kStand and can be played again, anything else resumes with kRetour.
    if (m_bDisablePending) {
      DialOff();
      m_nStatus = kIdle;
      m_bGone = 1;
      ListTopics(false);
      if (CSubDial* sub = Find(m_nMode, m_nSub)) sub->Terminate();
      if (m_nMode != CSubDial::kStand) m_nMode = CSubDial::kRetour;
      DisableNow(actor);
    } else {
      m_World.SetCurrentEvent(actor, this);
      m_World.TouchActivity(actor);
      // False means that the sub-dialogue is over. The hero's pause is then released if the next
      // step needs a click, so that the player can move about before choosing.
      if (!SubStep(player, actor, elapsed, browse, skip, pair) && m_bNeedsAction)
        m_World.ForcePause(actor, -1, true);
    }
  }
  return KeepWhileActive();
}

// Waits over several runs for the click, the turn and, for some interlocutors, the stance, then
// begins a sub-dialogue. The progress is kept in the shared flags dialTurn and dialStance, because
// the click itself is seen in one run only. Returns -1 to go on to the talking step, or a result
// that ends the run.
int32_t CEvtDial::OpenStep(CLinker*, int32_t actor, bool action, bool& browse,
                           const int32_t* pair) {
  const int32_t partner = Partner();
  if (!Holds(actor) || m_bDisablePending) {
    m_bGone = 1;
    ListTopics(false);
    if (m_bDisablePending) DisableNow(actor);
    DialOff();
    if (m_bAuto) PostMsg(m_Messages, CAEngineMsg::kOrient, 1, static_cast<uint32_t>(partner), Id());
    m_nStatus = kClosing;
    return KeepWhileActive();  // the end of this step
  }
  m_World.SetCurrentEvent(actor, this);

  CEvtShared& shared = Shared();
  // While no turn or stance is under way, the interlocutor is turned toward the hero again on each
  // run, even before the click, so it follows a hero who moves within the zone.
  if (!shared.dialTurn && !shared.dialStance)
    m_World.BeginOrientationEntiteVersEntite(partner, actor);
  if (action || !m_bNeedsAction) {
    if (!shared.dialTurn && !shared.dialStance) {
      m_World.ForcePause(actor, 2, true);
      m_World.BeginOrientationEntiteVersEntite(actor, partner);
      m_World.BeginOrientationEntiteVersEntite(partner, actor);
      shared.dialTurn = true;
    }
  } else if (!shared.dialTurn && !shared.dialStance) {
    return kResultKeep;  // no click yet: the end of this run
  }

  if (!shared.dialStance) {
    // Both must have finished turning. Until then the run ends here, and dialTurn lets the next
    // run past the click test.
    if (m_World.OrientationInProgress(actor) || m_World.EntiteTargetting(partner)) return 0;
    shared.dialTurn = false;
    // The click that opened the conversation was made in an earlier run, so it is raised again as
    // browse for SubStep, whose choice needs it to go on.
    if (m_bNeedsAction) browse = true;
  }

  for (int32_t who : kStanceFor) {
    if (partner != who) continue;
    // The stance event is queued once; dialStance then makes the following runs skip the click and
    // turn tests and come straight back here until the hero's state is "pause02".
    if (!shared.dialStance) {
      m_World.ForcePause(actor, -1, true);
      m_World.SetPauseLevel(actor, 2);
      m_World.QueueEvent(actor, kStance);
      shared.dialStance = true;
    }
    CStrn state;
    m_World.EntiteState(actor, state);
    if (!(state == "pause02")) return 0;
    if (m_bNeedsAction) browse = true;
    shared.dialStance = false;
  }

  const bool begun = pair[0] == kNoItem && pair[1] == kNoItem
                         ? BeginDefault(actor)
                         : BeginWithItem(actor, pair[0], pair[1]);
  // The failed start has already put the status back to idle, so this gives 0.
  if (!begun) return KeepWhileActive();  // the attempt is over
  // In choice mode the Begin functions return true without starting anything. The status is
  // therefore set here, and SubStep reads the same click and pair to choose what to play.
  if (m_nMode == kChoice)
    m_nStatus = kTalking;
  else
    browse = false;  // the first line is not skipped
  return -1;
}

// Steps the current sub-dialogue and, once it is over, decides what follows. True means that the
// talk goes on or a choice is being awaited; false means that a sub-dialogue has just ended, with
// either the choice offered again or the conversation marked for closing.
bool CEvtDial::SubStep(CLinker* player, int32_t actor, float elapsed, bool& browse, bool skip,
                       const int32_t* pair) {
  CSubDial* sub = m_nMode == kChoice ? nullptr : Find(m_nMode, m_nSub);
  if (sub) {
    const bool goesOn = sub->Step(actor, elapsed, browse, skip);
    // Topics put into the topic inventory during this step are noted before the splice, while the
    // messages are still in the sub-dialogue's list, and their kItemCheck messages are posted
    // after it. Only topics active at this point are marked.
    std::vector<uint32_t> topics;
    for (CNode* n = sub->Messages().GetHead(); n; n = n->GetNext()) {
      auto* msg = static_cast<CAEngineMsg*>(n);
      if (msg->Kind() == CAEngineMsg::kPutItem &&
          static_cast<int32_t>(msg->m_nValue2) == m_nInvTopic) {
        CSubDial* topic = Find(CSubDial::kSujet, msg->m_nValue1);
        if (topic && topic->IsActive()) topics.push_back(msg->m_nValue1);
      }
      if (msg->Kind() == CAEngineMsg::kHold && msg->m_nValue1 != 1) browse = false;
    }
    m_Messages.Splice(&sub->Messages());
    for (uint32_t t : topics)
      PostMsg(m_Messages, CAEngineMsg::kItemCheck, t, static_cast<uint32_t>(m_nInvTopic), 2);
    if (goesOn) return true;
  }

  switch (m_nMode) {
    case CSubDial::kStand:
      if (!sub) break;
      // An opening plays once: it is made inactive, and the next click goes through the choice.
      m_nMode = kChoice;
      sub->SetActive(false);
      break;
    case kChoice:
      // With no item, the click plays an active kStand if there is one, otherwise kFin. An item
      // counts only when it comes from the topic or the object inventory; a pair from another
      // inventory is ignored and the choice stays open.
      if (browse || !m_bNeedsAction) {
        if (pair[0] == kNoItem && pair[1] == kNoItem) {
          m_nMode =
              FindActive(CSubDial::kStand, nullptr, false) ? CSubDial::kStand : CSubDial::kFin;
          BeginSubDial(actor, nullptr);
        } else if (pair[1] == m_nInvTopic || pair[1] == m_nInvObject) {
          // kStand is only a passing value: BeginWithItem returns early while the mode is kChoice,
          // and past that test it sets the mode itself.
          m_nMode = CSubDial::kStand;
          BeginWithItem(actor, pair[0], pair[1]);
        }
      }
      return true;
    case CSubDial::kRetour:
      break;
    case CSubDial::kFin:
      if (sub) m_nMode = kChoice;
      break;
    case CSubDial::kSujet:
      // The topic is used up but the mode stays kSujet, so a later opening without an item looks
      // for the next active topic.
      if (sub) sub->SetActive(false);
      break;
    case CSubDial::kGive:
    case CSubDial::kUse:
      if (!sub) return true;
      m_nMode = kChoice;
      sub->SetActive(false);
      break;
    default:
      // Only a damaged state gets here; the choice is offered again.
      Trace("** WARNING: CEvtDial[%u] : mode %d invalide...\n", Id(), m_nMode);
      m_nMode = kChoice;
      sub = nullptr;
      break;
  }
  // sub is still valid although the mode may have changed above. The status is left at kTalking,
  // because it is the talking block that honours the pending disable.
  if (sub && sub->EndsConversation()) {
    m_bGone = 1;
    ListTopics(false);
    m_bDisablePending = 1;  // closes through the talking step on the next run
    return false;
  }
  OfferChoice(player);
  return false;
}

// Reopens the event for the next click. The object inventory is always announced, the topic
// inventory only if the player carries an active topic.
void CEvtDial::OfferChoice(CLinker* player) {
  PostMsg(m_Messages, CAEngineMsg::kGeneral, 1, static_cast<uint32_t>(m_nInvObject));
  ListTopics(true);
  if (FindActive(CSubDial::kSujet, player, true))
    PostMsg(m_Messages, CAEngineMsg::kGeneral, 1, static_cast<uint32_t>(m_nInvTopic));
  m_nStatus = kOpen;
}

// --- Beginning a sub-dialogue ------------------------------------------------------------------

bool CEvtDial::BeginDefault(int32_t actor) {
  if (m_nMode == kChoice) return true;
  CSubDial* sub = nullptr;
  if (!m_bOnce) {
    // Only the first line of each list is looked at.
    auto* stand = static_cast<CSubDial*>(m_Lists[CSubDial::kStand].GetHead());
    auto* fin = static_cast<CSubDial*>(m_Lists[CSubDial::kFin].GetHead());
    if (stand && stand->IsActive()) {
      sub = stand;
      m_nMode = CSubDial::kStand;
    } else if (fin && fin->IsActive()) {
      sub = fin;
      m_nMode = CSubDial::kFin;
    } else {
      EndAttempt(actor, "BeginDefault() : arbo dialogues invalide");
      return false;
    }
  }
  return BeginSubDial(actor, sub);
}

bool CEvtDial::BeginWithItem(int32_t actor, int32_t item, int32_t inventory) {
  if (m_nMode == kChoice) return true;
  CSubDial* sub = nullptr;
  // From the topic inventory, the item number is the topic's id. If no topic has that id, the null
  // result makes BeginSubDial fall back on the first active topic. From another inventory, the
  // item is compared with the object that each active kGive entry expects.
  if (inventory == m_nInvTopic) {
    sub = Find(CSubDial::kSujet, static_cast<uint32_t>(item));  // active or not
    m_nMode = CSubDial::kSujet;
  } else {
    for (CNode* n = m_Lists[CSubDial::kGive].GetHead(); n && !sub; n = n->GetNext()) {
      auto* give = static_cast<CSDGive*>(n);
      if (give->IsActive() && give->m_nObject == item) sub = give;
    }
    if (!sub) {
      // Nothing to say about this object: the attempt ends.
      m_nMode = kChoice;
      m_nStatus = kIdle;
      m_World.ForcePause(actor, -1, true);
      return false;
    }
    m_nMode = CSubDial::kGive;
  }
  return BeginSubDial(actor, sub);
}

// The common end of the starting paths: a null sub means the first active one of the current mode.
// It sets the status to talking and records the id, so that the next SubStep finds the
// sub-dialogue again by mode and id.
bool CEvtDial::BeginSubDial(int32_t actor, CSubDial* sub) {
  if (!sub) sub = FindActive(m_nMode, nullptr, false);
  if (!sub) {
    EndAttempt(actor, "BeginSubDial() : arbo dialogues invalide");
    return false;
  }
  m_nStatus = kTalking;
  m_bGone = 0;
  m_bOnce = 1;
  m_nSub = sub->Id();
  sub->Begin(m_World.PlayerID());
  m_Messages.Splice(&sub->Messages());
  return true;
}

// The high 16 bits of packed give the type and the low 16 bits the id: 0x00030007 is sub-dialogue
// 7 of type 3. The shift of an unsigned value cannot give a negative type, so only the upper bound
// is tested.
void CEvtDial::StartAt(uint32_t packed) {
  const auto type = static_cast<int32_t>(packed >> 16);
  const uint32_t id = packed & 0xffff;
  if (type >= CSubDialBase::kTypes) {
    Trace("** WARNING: CEvtDial[%u]::StartAt() : type de sous-dialogue %d invalide...\n", Id(),
          type);
    return;
  }
  m_nMode = type;
  // The wanted sub-dialogue becomes the sole active one of its type, so a search for the first
  // active one finds it.
  for (CNode* n = m_Lists[type].GetHead(); n; n = n->GetNext())
    static_cast<CSubDial*>(n)->SetActive(static_cast<CSubDial*>(n)->Id() == id);
  // With m_bOnce set, BeginDefault keeps the requested type instead of choosing between kStand and
  // kFin. BeginSubDial clears m_bGone again if the start succeeds.
  if (type != CSubDial::kStand) m_bOnce = m_bGone = 1;
  const int32_t actor = m_World.PlayerID();
  bool begun = false;
  if (type == CSubDial::kSujet)
    begun = BeginWithItem(actor, static_cast<int32_t>(id), m_nInvTopic);
  else if (type == CSubDial::kGive || type == CSubDial::kUse)
    begun = BeginWithItem(actor, static_cast<int32_t>(id), m_nInvObject);
  else
    begun = BeginDefault(actor);
  if (begun) m_nStatus = kTalking;
}

// Returns the first active sub-dialogue of the type. With withInventory, topics and object types
// must also be carried: the sub-dialogue's id is looked up as an item in the matching inventory. A
// player that is null or not a CPerso then matches nothing, while the other types ignore the
// request.
CSubDial* CEvtDial::FindActive(int32_t type, CLinker* player, bool withInventory) {
  if (type < 0 || type >= CSubDialBase::kTypes) return nullptr;
  int32_t inventory = -1;
  if (withInventory && type == CSubDial::kSujet) inventory = m_nInvTopic;
  if (withInventory && (type == CSubDial::kGive || type == CSubDial::kUse))
    inventory = m_nInvObject;
  auto* perso = dynamic_cast<CPerso*>(player);
  for (CNode* n = m_Lists[type].GetHead(); n; n = n->GetNext()) {
    auto* sub = static_cast<CSubDial*>(n);
    if (!sub->IsActive()) continue;
    if (inventory == -1) return sub;
    if (!perso) continue;
    CInventory* inv = perso->GetInvent(inventory);
    if (!inv) {
      Trace(
          "** WARNING: \xE9"
          "chec CPerso[%u]::HasItemInvent(%d, %d): perso n'a pas l'inventaire sp\xE9"
          "cifi\xE9...\n",
          perso->Id(), static_cast<int32_t>(sub->Id()), inventory);
      continue;
    }
    if (inv->HasItem(static_cast<int32_t>(sub->Id()))) return sub;
  }
  return nullptr;
}

// With activeOnly, posts value 2 for the active topics; without it, posts value 1 for every topic,
// active or not, as is done when the conversation is left.
void CEvtDial::ListTopics(bool activeOnly) {
  for (CNode* n = m_Lists[CSubDial::kSujet].GetHead(); n; n = n->GetNext()) {
    auto* sub = static_cast<CSubDial*>(n);
    if (activeOnly && !sub->IsActive()) continue;
    PostMsg(m_Messages, CAEngineMsg::kItemCheck, sub->Id(), static_cast<uint32_t>(m_nInvTopic),
            activeOnly ? 2 : 1);
  }
}

// --- Script controls -------------------------------------------------------------------------

bool CEvtDial::Command(uint32_t code, uint32_t value, uint32_t) {
  switch (code) {
    case 2:
    case 15:
      return SetActive(CSubDial::kSujet, value, true);
    case 3:
    case 16:
      return SetActive(CSubDial::kSujet, value, false);
    case 4:
      return SetActive(CSubDial::kRetour, value, true);
    case 5:
      return SetActive(CSubDial::kRetour, value, false);
    case 11:
      return SetActive(CSubDial::kStand, value, true);
    case 12:
      return SetActive(CSubDial::kStand, value, false);
    case 13:
      return SetActive(CSubDial::kFin, value, true);
    case 14:
      return SetActive(CSubDial::kFin, value, false);
    case 17:
      return SetActive(CSubDial::kUse, value, true);
    case 18:
      return SetActive(CSubDial::kUse, value, false);
    case 19:
      return SetActive(CSubDial::kGive, value, true);
    case 20:
      return SetActive(CSubDial::kGive, value, false);
    case 38:
      Abort();
      return true;
    case 39:
      m_bQuit = 1;
      return true;
    case 40:
      m_bOnce = value != 0 ? 1 : 0;
      return true;
    default:
      return true;
  }
}

// For kinds 1 to 6, word receives the play count and the result tells whether the sub-dialogue is
// of the once kind; kind 4, for example, reads index 3, a topic. False can therefore also mean a
// missing sub-dialogue, in which case word is untouched. For kind 16, word is an input, the type
// whose existence is asked. Kind 17 fills word with the interlocutor and still returns false.
bool CEvtDial::State(int32_t kind, uint32_t value, uint32_t& word) {
  static const int32_t kTypeOfKind[] = {CSubDial::kStand, CSubDial::kRetour, CSubDial::kFin,
                                        CSubDial::kSujet, CSubDial::kGive,   CSubDial::kUse};
  if (kind >= 1 && kind <= 6) {
    CSubDial* sub = Find(kTypeOfKind[kind - 1], value);
    if (!sub) return false;
    word = sub->m_nCount;
    return sub->IsOnce();
  }
  if (kind == 16)
    return word < static_cast<uint32_t>(CSubDialBase::kTypes) &&
           Find(static_cast<int32_t>(word), value) != nullptr;
  if (kind == 17) {
    word = static_cast<uint32_t>(Partner());
    return false;
  }
  return false;
}

// Ends the conversation immediately, without the closing and returning states. The status is set
// to idle before Enable(false), which would otherwise only defer the disable.
void CEvtDial::Abort() {
  Trace("INFO: CEvtDial[%u]::Abort()\n", Id());
  switch (m_nStatus) {
    case kIdle:
      Enable(false);
      break;
    case kOpen:
      DialOff();
      m_nStatus = kIdle;
      Enable(false);
      break;
    case kApproach:
    case kClosing:
    case kReturning:
      m_nStatus = kIdle;
      Enable(false);
      break;
    case kTalking:
      DialOff();
      m_nStatus = kIdle;
      m_bGone = 1;
      ListTopics(false);
      if (CSubDial* sub = Find(m_nMode, m_nSub)) sub->Terminate();
      if (m_nMode != CSubDial::kStand) m_nMode = CSubDial::kRetour;
      CEvent::Enable(false);
      break;
    default:
      break;
  }
}

// The callback is recognised by its distance from the event's id: for event 12, id 3012 gives 3000
// and raises slot 0. The slots do not follow the numeric order of the distances.
bool CEvtDial::Callback(int32_t id) {
  const int32_t offset = id - static_cast<int32_t>(Id());
  switch (offset) {
    case 3000:
      m_bCallbacks[0] = 1;
      break;
    case 4000:
      m_bCallbacks[1] = 1;
      break;
    case 1000:
      m_bCallbacks[2] = 1;
      break;
    case 2000:
      m_bCallbacks[3] = 1;
      break;
    case 6000:
      m_bCallbacks[4] = 1;
      break;
    case 5000:
      m_nStatus = 9;
      break;
    default:
      m_nStatus = 8;
      break;
  }
  return true;
}

// --- Save and restore ------------------------------------------------------------------------

bool CEvtDial::SaveEvent() {
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class", "EvtDial");
  ok &= CSaver::WriteUInt("Mode ", static_cast<uint32_t>(m_nMode));
  ok &= CSaver::WriteUInt("Sub  ", m_nSub);
  ok &= CSaver::WriteBool("Gone ", m_bGone != 0);
  ok &= CSaver::WriteBool("Once ", m_bOnce != 0);
  for (CNodeList& list : m_Lists)
    for (CNode* n = list.GetHead(); n; n = n->GetNext()) ok &= static_cast<CSubDial*>(n)->Save();
  ok &= CSaver::EndBlock();
  return ok;
}

bool CEvtDial::RestoreEvent() {
  CStrn className;
  uint32_t id = 0;
  if (!CRestore::NextObject(false, className, id) || !(className == "EvtDial")) {
    Trace(
        "** WARNING: \xE9"
        "chec CEvtDial[%u]::RestoreEvent() : archive corrompue...\n",
        Id());
    return false;
  }
  Trace("INFO: CEvtDial[%u]::Restore()...\n", Id());
  auto warn = [this](const char* key) {
    Trace(
        "** WARNING: CEvtDial[%u]::RestoreEvent() : \xE9"
        "chec restauration '%s'...\n",
        Id(), key);
  };
  // A key that cannot be read only gives a warning and leaves the constructed value. The mode is
  // also checked against the number of types, since it later serves as a list index.
  uint32_t value = 0;
  if (!ReadSavedValue("Mode", "u", value))
    warn("Mode");
  else if (value >= static_cast<uint32_t>(CSubDialBase::kTypes))
    Trace("** WARNING: CEvtDial[%u]::RestoreEvent() : 'Mode' %u hors limites, ignor\xE9...\n", Id(),
          value);
  else
    m_nMode = static_cast<int32_t>(value);
  if (ReadSavedValue("Sub", "u", value))
    m_nSub = value;
  else
    warn("Sub");
  if (ReadSavedValue("Gone", "b", value))
    m_bGone = value != 0;
  else
    warn("Gone");
  if (ReadSavedValue("Once", "b", value))
    m_bOnce = value != 0;
  else
    warn("Once");

  uint32_t subId = 0;
  // Saved sub-dialogues are matched by type and id with those already built; one that no longer
  // exists is reported and passed over. SkipBlock runs for each block, whatever its class, so that
  // the loop reaches the next one.
  while (CRestore::NextObject(true, className, subId)) {
    if (className == "SubDial") {
      uint32_t type = 0;
      if (!ReadSavedValue("Type", "u", type)) {
        Trace(
            "** WARNING: CEvtDial[%u]::RestoreEvent() : \xE9"
            "chec restauration subdial #%u : pas de type...\n",
            Id(), subId);
      } else if (type >= static_cast<uint32_t>(CSubDialBase::kTypes)) {
        Trace(
            "** WARNING: CEvtDial[%u]::RestoreEvent() : \xE9"
            "chec restauration subdial #%u : type %u hors limites...\n",
            Id(), subId, type);
      } else if (CSubDial* sub = Find(static_cast<int32_t>(type), subId)) {
        sub->Restore();
      } else {
        Trace(
            "** WARNING: CEvtDial[%u]::RestoreEvent() : \xE9"
            "chec restauration subdial #%u : subdial inexistant...\n",
            Id(), subId);
      }
    }
    if (!CRestore::SkipBlock()) return false;
  }

  if (m_nStatus >= kOpen && m_nStatus <= kReturning) {
    if (IsEnabled()) {
      // The conversation starts again from the approach: the interlocutor stands still.
      m_nStatus = kApproach;
      // The approach block waits for the interlocutor to be in pause, and the stop event is sent
      // only from idle. The state is therefore set directly, after clearing queued events that
      // could move it on.
      m_World.PurgeEvtQueue(Partner());
      m_World.SetEntiteState(Partner(), "pause");
    } else {
      m_nStatus = kIdle;
    }
  }
  return true;
}

// --- Factories -------------------------------------------------------------------------------

bool CSrvEvt::CreateEvtDial(int32_t scope, const CDialDesc& entry) {
  CEventDesc d;
  d.scope = scope;
  d.id = entry.id;
  d.area = entry.area;
  d.enabled = entry.status;
  d.needsAction = entry.action;
  d.cursor = static_cast<int32_t>(entry.curseur1);
  d.ownCursor = entry.curseur2;
  d.session = m_pSession.get();
  return RegisterDial(new CEvtDial(m_World, d, static_cast<int32_t>(entry.entite), entry.aauto),
                      entry);
}

bool CSrvEvt::CreateSubDial(int32_t level, uint32_t dialId, uint32_t area,
                            const CSubDialDesc& entry) {
  CNodeList exchanges;
  int32_t number = 1;
  for (const CExchangeDesc& x : entry.exchanges) {
    auto* exchange = new CExchangeList(number++);
    for (uint32_t line : x.values) exchange->AddLine(static_cast<int32_t>(line));
    std::vector<CExchangeList::Pair> pairs;
    // The flat list is read two values at a time up to a (-1, -1) pair or its end, an odd last
    // value being dropped. The closing pair is then always added, so SetPairs gets a terminated
    // array: 4, 7, -1, -1, 9, 9 becomes (4, 7), (-1, -1).
    for (size_t i = 0; i + 1 < x.pairs.size(); i += 2) {
      if (x.pairs[i] == -1 && x.pairs[i + 1] == -1) break;
      pairs.emplace_back(x.pairs[i], x.pairs[i + 1]);
    }
    pairs.emplace_back(-1, -1);
    exchange->SetPairs(pairs.data());
    exchanges.Insert(exchange);
  }
  const auto who = static_cast<int32_t>(entry.entite);
  const auto doc = static_cast<int32_t>(entry.baseDoc);
  const auto jeu = static_cast<int32_t>(entry.baseJeu);
  CSubDial* sub = nullptr;
  switch (entry.kind) {
    case CSubDial::kStand:
      sub = new CSDStand(m_World, entry.id, CSubDial::kStand, who, exchanges, "", 0, kUndefined, doc,
                         jeu, entry.brk, entry.status);
      break;
    // The description's documents, game-base notice and break flag are not used for kRetour and
    // kFin, which get undefined notices and false.
    case CSubDial::kRetour:
      sub = new CSDRetour(m_World, entry.id, CSubDial::kRetour, who, exchanges, "", 0, kUndefined,
                          static_cast<int32_t>(kUndefined), static_cast<int32_t>(kUndefined), false,
                          entry.status);
      break;
    case CSubDial::kFin:
      sub = new CSDFin(m_World, entry.id, CSubDial::kFin, who, exchanges, "", 0, kUndefined,
                       static_cast<int32_t>(kUndefined), static_cast<int32_t>(kUndefined), false,
                       entry.status);
      break;
    case CSubDial::kSujet:
      sub = new CSDSujet(m_World, entry.id, CSubDial::kSujet, who, exchanges, "", 0, kUndefined, doc,
                         jeu, entry.brk, entry.status);
      break;
    case CSubDial::kGive:
      sub = new CSDGive(m_World, entry.id, who, exchanges, entry.text.c_str(),
                        static_cast<int32_t>(entry.number), entry.fx, doc, jeu, entry.brk,
                        entry.status, entry.height, static_cast<int32_t>(entry.access));
      break;
    case CSubDialDesc::kUse: {
      CSDUse::Anim anim{static_cast<int32_t>(entry.anim1),
                        entry.anim2.c_str(),
                        static_cast<int32_t>(entry.access),
                        entry.sync[0].c_str(),
                        entry.sync[1].c_str(),
                        entry.sound3.c_str(),
                        entry.fxFrame.c_str(),
                        entry.fxAccess,
                        entry.fxSync[0].c_str(),
                        entry.fxSync[1].c_str()};
      sub = new CSDUse(m_World, entry.id, who, exchanges, entry.sound1.c_str(),
                       static_cast<int32_t>(entry.sound2), entry.fx, doc, jeu, entry.brk,
                       entry.status, anim);
      break;
    }
    default:
      Trace("** WARNING: dial #%u -> type sous-dial #%u inconnu...\n", dialId, entry.id);
      // No sub-dialogue was built for this type, so the exchanges created above are deleted here.
      exchanges.DeleteAll();
      return false;
  }
  return AddSubDial(area, level, dialId, sub);
}
