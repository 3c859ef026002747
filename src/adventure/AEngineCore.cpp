// The adventure engine's frame step, clock, message drain, area changes and story boundaries.
#include <algorithm>
#include <vector>

#include "adventure/AEngine.h"
#include "adventure/Confrontation.h"
#include "common/Log.h"
#include "framework/Clock.h"
#include "interp/Engines.h"

namespace {
using interp::kUndefined;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Clock

double CAEngine::Now() const { return m_Services.clock ? m_Services.clock() : Vexagen::GetTime(); }

// A running clock adds the time since the last stamp to what an earlier freeze banked. With no
// offset, a stamp at 10.0, a freeze at 10.3 and an unfreeze at 15.0 give 0.1 + 0.3 = 0.4 at 15.1,
// so the pause itself is not counted.
double CAEngine::Elapsed() const {
  if (m_bFrozen) return m_dFrozenElapsed;
  return Now() - m_dLastStamp + m_dTimeOffset + m_dFrozenElapsed;
}

void CAEngine::Restamp() { m_dLastStamp = Now(); }

// Banks the running part of the frame, then stops the clock. The bank must be computed before
// m_bFrozen is set, since from then on Elapsed() returns the banked value alone. Freezes do not
// nest: a second call only warns.
void CAEngine::FreezeTime() {
  if (m_bFrozen) {
    Trace(
        "** WARNING: CAEngine::FreezeTime() : temps d\xE9"
        "j\xE0 suspendu...\n");
    return;
  }
  m_dFrozenElapsed = Now() - m_dLastStamp + m_dTimeOffset;
  m_bFrozen = 1;
}

void CAEngine::UnFreezeTime() {
  if (!m_bFrozen) {
    Trace("** WARNING: CAEngine::UnFreezeTime() : temps pas suspendu...\n");
    return;
  }
  // Stamping now drops the paused span, while m_dFrozenElapsed keeps the time that ran before the
  // freeze until Run() clears it.
  Restamp();
  m_bFrozen = 0;
}

// ---------------------------------------------------------------------------------------------
// Frame step

int32_t CAEngine::Run() {
  // The clock is restarted on each of these frames, so the first real adventure frame does not
  // receive all the time spent waiting.
  if (!m_pWorld->HasTrackerCamera()) {
    // Nothing of the adventure runs before the camera tracker exists.
    m_dFrozenElapsed = 0.0;
    Restamp();
    return m_pWorld->Run();
  }
  const double elapsed = Elapsed();
  m_dSubTitleTime += elapsed;
  // The countdown may end slightly below zero; the test then stops it from being lowered further.
  if (m_fVoiceCountdown > 0.0f) m_fVoiceCountdown -= static_cast<float>(Elapsed());
  UpdateDialogue(false);
  // These one-frame outputs are cleared here and set again by the message drain below, so the game
  // task can read them between two calls of Run().
  m_bDialOn = m_bDialOff = m_bAutoSave = 0;
  bool nextBrowse = false;
  // A line still running keeps the browse input from the events.
  const bool browse = m_bBrowse && m_nPendingEntry == kUndefined;
  CPerso* player = GetPersoInArea(static_cast<uint32_t>(GetPlayerID()), m_nArea);
  // The dispatch comes before the drain, so messages that events post during it are handled in the
  // same frame.
  const int32_t result = m_SrvEvt.Dispatch(player, m_pDialScript.get(), static_cast<float>(elapsed),
                                           m_bAction != 0, browse, m_nSelected, m_bSkip != 0);
  m_bEventInControl = (result & CEvent::kResultKeep) ? 1 : 0;
  // The test is for exactly 1, not for a bit. This exit skips both the drain and the world's step,
  // so messages already queued wait for a later frame.
  if (result == 1) return 2;

  // Taken from the head each time: a handler may append messages, handled in this same loop.
  while (CNode* head = m_Queue.GetHead()) {
    // The message leaves the queue before it is handled, because the handler may insert the same
    // node into a notice list or delete it.
    m_Queue.Remove(head);
    auto* msg = static_cast<CAEngineMsg*>(head);
    if (!HandleMessage(msg, nextBrowse)) delete msg;
  }

  // Clearing the bank also matters while time is frozen: Elapsed() then returns 0 on the following
  // frames instead of counting the banked time again.
  m_dFrozenElapsed = 0.0;
  m_bAction = 0;
  // Browse input lasts one frame unless a continue message handled in this drain asked for it to
  // be held.
  m_bBrowse = nextBrowse ? 1 : 0;
  // Stamped before the world's step, so the time that step takes counts in the next frame's
  // elapsed time.
  Restamp();
  const int32_t world = m_pWorld->Run();
  if (world == 1) {
    ChangeLieu();
    // The clock restarts after an area change, so the time spent loading does not advance the
    // subtitle and voice timers.
    m_dFrozenElapsed = 0.0;
    Restamp();
  }
  return world;
}

void CAEngine::PostMessage(int32_t kind, uint32_t value1, uint32_t value2, uint32_t value3) {
  PostMsg(m_Queue, kind, value1, value2, value3);
}

void CAEngine::Comment(uint32_t text, int32_t speaker) {
  uint32_t colour = 0xffffff;
  // The undefined speaker is tested first and keeps the narrator's white. Only a speaker other
  // than the player replaces m_nPartner, so a player's line leaves the interlocutor as it was.
  if (static_cast<uint32_t>(speaker) != kUndefined) {
    if (speaker == GetPlayerID()) {
      colour = 0x88ffff;
    } else {
      colour = 0x88ff88;
      m_nPartner = static_cast<uint32_t>(speaker);
    }
  }
  PostMessage(CAEngineMsg::kSubTitle, text, colour, 1);
}

// The return value settles ownership: false leaves the message for Run() to delete, true means
// that a notice list now holds it or that it is already deleted. A new case that stores the
// message must return true, or the list would keep a dangling node.
bool CAEngine::HandleMessage(CAEngineMsg* msg, bool& nextBrowse) {
  const uint32_t v1 = msg->m_nValue1;
  const uint32_t v2 = msg->m_nValue2;
  const uint32_t v3 = msg->m_nValue3;
  switch (msg->Kind()) {
    case CAEngineMsg::kPutItem:
      // The message carries the item first and the inventory second, the reverse of the order the
      // inventory methods take.
      PutItemPlayer(static_cast<int32_t>(v2), static_cast<int32_t>(v1), false);
      return false;
    case CAEngineMsg::kRemoveItem:
      RemItemPlayer(static_cast<int32_t>(v2), static_cast<int32_t>(v1));
      return false;
    case CAEngineMsg::kItemCheck: {
      const int32_t player = GetPlayerID();
      // The notice goes on only when a player exists and holds the item; otherwise the message is
      // dropped without a trace.
      if (player < 0 || !HasItemInvent(static_cast<uint32_t>(player), static_cast<int32_t>(v2),
                                       static_cast<int32_t>(v1)))
        return false;
      m_ItemChecks.Insert(msg);
      return true;
    }
    case CAEngineMsg::kSubTitle:
      m_nSubTitle = v1;
      m_nSubTitleColour = v2;
      m_dSubTitleTime = 0.0;
      // While this entry is pending, Run() withholds the browse input from the events.
      m_nPendingEntry = v1;
      PlayVoice(m_fVoiceCountdown);
      Trace("INFO: nouveau sous-titre #%u...\n", v1);
      return false;
    case CAEngineMsg::kBaseJeu:
      m_BaseJeuNotices.Insert(msg);
      return true;
    case CAEngineMsg::kBaseDoc:
      m_BaseDocNotices.Insert(msg);
      return true;
    case CAEngineMsg::kDisablePerso:
      EnablePerso(v1, false);
      return false;
    case CAEngineMsg::kHold:
      // Only the value 1 turns the hold on; any other value turns it off. The flag decides whether
      // a later continue message keeps the browse input.
      m_bHold = v1 == 1 ? 1 : 0;
      return false;
    case CAEngineMsg::kDialOnOff:
      if (v1 == 1) {
        m_bDialOn = 1;
        m_nPartner = v2;
        Trace("COM_DIAL pCom->DialON () %d\n", static_cast<int32_t>(v2));
      } else {
        Trace("COM_DIAL pCom->DialON () null\n");
        m_bDialOff = 1;
      }
      return false;
    case CAEngineMsg::kGeneral:
      m_GeneralNotices.Insert(msg);
      return true;
    case CAEngineMsg::kOrient: {
      CPerso* perso = GetPerso(v2);
      if (!perso) {
        Trace(
            "** WARNING: CAEngine::Run() : demande d'orientation de perso sur perso inexistant "
            "(#%u)...\n",
            v2);
        return false;
      }
      // OrienteToTarget also answers true when the character has no target.
      if (perso->OrienteToTarget()) m_SrvEvt.DialCommandById(v3, 39, 0, 0);
      return false;
    }
    case CAEngineMsg::kAutoSave:
      Trace("INFO: CAEngine::Run() : demande de sauvegarde auto...\n");
      m_bAutoSave = 1;
      return false;
    case CAEngineMsg::kContinueDial:
      nextBrowse = m_bHold == 1;
      return false;
    case CAEngineMsg::kEndOfLine:
      m_bSkip = 0;
      m_fVoiceCountdown = 0.0f;
      // The message is deleted before the dialogue update, and returning true keeps Run() from
      // deleting it a second time.
      delete msg;
      UpdateDialogue(true);
      return true;  // already deleted
    case CAEngineMsg::kResetSelection:
      m_nSelected[0] = m_nSelected[1] = -1;
      return false;
    case CAEngineMsg::kConfHit:
    case CAEngineMsg::kConfUse: {
      // A handler may end its confrontation: walk a copy of the list.
      const std::vector<IConfrontation*> confs = m_ActiveConfs;
      for (IConfrontation* conf : confs) {
        auto* handler = dynamic_cast<IAdvConfHandler*>(conf);
        // Confrontations that do not implement the handler interface are passed over.
        if (!handler) continue;
        if (msg->Kind() == CAEngineMsg::kConfHit)
          handler->OnShotResult(v1, v2, v3 != 0);
        else
          handler->OnEventDone(v1);
      }
      return false;
    }
    default:
      return false;  // every other kind is dropped
  }
}

void CAEngine::AddActiveConf(IConfrontation* conf) {
  // A confrontation is listed once, however often it is added, so each hit or use message reaches
  // it a single time.
  if (std::find(m_ActiveConfs.begin(), m_ActiveConfs.end(), conf) == m_ActiveConfs.end())
    m_ActiveConfs.push_back(conf);
}

IConfrontation* CAEngine::NewConfrontation(const CConfDesc& desc, CInterp& interp) {
  return new CConfrontation(*this, desc, &interp);
}

void CAEngine::RemoveActiveConf(IConfrontation* conf) {
  // This only forgets the pointer, since the list does not own its confrontations. Removing one
  // that is not listed does nothing.
  m_ActiveConfs.erase(std::remove(m_ActiveConfs.begin(), m_ActiveConfs.end(), conf),
                      m_ActiveConfs.end());
}

// ---------------------------------------------------------------------------------------------
// Areas

namespace {

// The linkers of an area's tree, collected so that the caller may change the tree.
std::vector<CLinker*> Collect(CAreaNode* node) {
  std::vector<CLinker*> linkers;
  // An area without a node yields an empty list, so callers can pass the result of FindAreaNode
  // unchecked.
  if (!node) return linkers;
  // The walk position is kept in the tree itself, so it must be reset before each collection.
  node->m_Root.ResetWalk();
  while (CLinker* l = node->m_Root.Next()) linkers.push_back(l);
  return linkers;
}

// Moves a linker that walked along into the new area's tree; false (the linker kept where it
// was, rather than lost) when the new tree refuses it.
bool Transfer(CLinker* linker, CAreaNode* from, CAreaNode* to, uint32_t quest, uint32_t chapter) {
  // The linker's area number is changed between leaving one tree and entering the other, and put
  // back if the new tree refuses it. If the old tree refuses it too, the linker is deleted, so a
  // caller must not touch it after a false result.
  from->m_Root.Remove(linker);
  linker->m_nArea = static_cast<uint32_t>(to->m_nId);
  if (to->m_Root.Add(linker, quest, chapter)) return true;
  linker->m_nArea = static_cast<uint32_t>(from->m_nId);
  if (!from->m_Root.Add(linker, quest, chapter)) delete linker;
  return false;
}

}  // namespace

// Works in three passes: release what stays behind, load what waits in the new area, then transfer
// what walked along. The travellers go last because their entities are still alive, and the
// loading pass would otherwise load them again.
void CAEngine::ChangePersos(uint32_t from, uint32_t to) {
  CAreaNode* oldNode = FindAreaNode(m_PersoLinkers, from);
  std::vector<CPerso*> moving;
  for (CLinker* l : Collect(oldNode)) {
    auto* perso = static_cast<CPerso*>(l);
    uint32_t area = 0;
    // An entity already in the new area followed the change, so neither it nor its effects are
    // released.
    if (m_pWorld->EntiteArea(perso->m_nId, area) && area == to) {
      moving.push_back(perso);
      continue;
    }
    // The state is synchronised before the release, while the entity still exists.
    perso->SyncState();
    if (perso->m_nFX != kUndefined) m_pWorld->ReleaseVFX(perso->m_nFX);
    for (CNode* n = perso->m_LinkedFX.GetHead(); n; n = n->GetNext())
      m_pWorld->ReleaseVFX(static_cast<uint32_t>(n->m_nId));
    if (!m_pWorld->ReleaseEntite(0, perso->m_nId))
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::ReleasePerso(%d) : perso inexistant...\n",
          perso->m_nId);
  }
  // The node is made if needed, because travellers need a destination tree even in an area that
  // has no characters registered.
  CAreaNode* newNode = GetOrMakeAreaNode(m_PersoLinkers, to);
  for (CLinker* l : Collect(newNode)) {
    auto* perso = static_cast<CPerso*>(l);
    if (!perso->Load(to)) continue;
    perso->Update();
    if (perso->m_nFX != kUndefined && m_pWorld->LoadVFX(perso->m_nFX, perso->m_nId, 0) &&
        perso->m_bFXStarted)
      m_pWorld->StartVFX(perso->m_nFX);
    // In a linked effect's node the id is the effect, the name is the frame it hangs on and the
    // flag tells whether it was started.
    for (CNode* n = perso->m_LinkedFX.GetHead(); n; n = n->GetNext()) {
      const auto effect = static_cast<uint32_t>(n->m_nId);
      const bool started = n->m_bFlag != 0;
      if (m_pWorld->LoadVFX(effect, perso->m_nId, n->GetName(), started) && started)
        m_pWorld->StartVFX(effect);
    }
  }
  for (CPerso* perso : moving) {
    // The id is copied first because a failed transfer may delete the character that the warning
    // names.
    const int32_t id = perso->m_nId;
    if (!Transfer(perso, oldNode, newNode, m_nQuest, m_nChapter))
      Trace(
          "** WARNING: CAEngine::ChangeLieu () : \xE9"
          "chec transfert linker du perso #%d...\n",
          id);
  }
}

// Follows the same three passes as ChangePersos, for effects placed in areas: those already in the
// new area are set aside, then transferred after the loading pass.
void CAEngine::ChangeEffects(uint32_t from, uint32_t to) {
  CAreaNode* oldNode = FindAreaNode(m_FXLinkers, from);
  std::vector<CAdvFX*> moving;
  for (CLinker* l : Collect(oldNode)) {
    auto* fx = static_cast<CAdvFX*>(l);
    uint32_t area = 0;
    if (m_pWorld->VFXArea(fx->Id(), area) && area == to) {
      moving.push_back(fx);
      continue;
    }
    fx->SyncState();
    m_pWorld->ReleaseVFX(fx->Id());
  }
  CAreaNode* newNode = GetOrMakeAreaNode(m_FXLinkers, to);
  for (CLinker* l : Collect(newNode)) {
    auto* fx = static_cast<CAdvFX*>(l);
    if (m_pWorld->LoadVFX(fx->Id(), fx->m_nBox, to, fx->IsEnabled()) && fx->m_bStart)
      m_pWorld->StartVFX(fx->Id());
  }
  for (CAdvFX* fx : moving) {
    const int32_t id = fx->m_nId;
    if (!Transfer(fx, oldNode, newNode, m_nQuest, m_nChapter))
      Trace(
          "** WARNING: CAEngine::ChangeLieu () : \xE9"
          "chec transfert linker de l'effet #%d...\n",
          id);
  }
}

void CAEngine::ChangeLieu() {
  uint32_t area = 0;
  // Nothing happens when no area is loaded or the area is unchanged, so a repeated call is
  // harmless.
  if (!m_pWorld->CurrentArea(area) || area == m_nArea) return;
  const uint32_t from = m_nArea;

  // The dialogue is forced forward before any character is released; then a line still shown has
  // its voice on channel 0 stopped and its subtitle cleared.
  UpdateDialogue(true);
  if (m_nSubTitle != kUndefined) {
    if (m_pSound->StreamManagerUp()) {
      if (m_pSound->ChannelState(0) == IAdvSound::kPlaying) m_pSound->StopChannel(0, false);
      ReleaseStreamChannel(*m_pSound, 0);
    }
    m_nSubTitle = kUndefined;
  }

  ChangePersos(from, area);
  ChangeEffects(from, area);

  for (CLinker* l : Collect(FindAreaNode(m_Sound3DLinkers, from)))
    static_cast<CAdvSound*>(l)->Unload();
  for (CLinker* l : Collect(GetOrMakeAreaNode(m_Sound3DLinkers, area)))
    static_cast<CAdvSound*>(l)->Load();

  for (CLinker* l : Collect(FindAreaNode(m_ExitLinkers, area))) l->Update();
  for (CLinker* l : Collect(FindAreaNode(m_DoorLinkers, area))) l->Update();
  for (CLinker* l : Collect(FindAreaNode(m_ObjDecLinkers, area))) {
    auto* object = static_cast<CLinkObjDec*>(l);
    // Handing the object its own state changes nothing in the linker; it applies that state again
    // to the newly loaded decor.
    object->SetActive(object->IsActive());
  }
  for (CLinker* l : Collect(FindAreaNode(m_DecSndLinkers, area))) l->Update();

  // m_nArea holds the old area until this point; the steps above work from the two local area
  // numbers.
  m_nArea = area;
  m_SrvEvt.ChangeLieu(area);
  m_pWorld->SetAreaChanged();
  m_pWorld->FinalizeArea();
  m_pWorld->RestartFrameClock();
}

bool CAEngine::LoadArea(uint32_t area) {
  if (!m_pWorld->LoadArea(area)) return false;
  // The change is followed at once here, without waiting for Run() to see the world report it.
  ChangeLieu();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Quests and chapters

void CAEngine::RunCallbacks(CNodeList& list, uint32_t quest, bool start) {
  // Each callback is called once per walk; one without the keep flag is deleted after its call.
  CNode* n = list.GetHead();
  while (n) {
    auto* callback = static_cast<CQuestCallback*>(n);
    // The next node is read before the call, since this one may be deleted afterwards. A callback
    // must therefore not delete the node that follows it.
    CNode* next = n->GetNext();
    const auto number = static_cast<uint32_t>(callback->m_nId);
    if (start)
      Trace("INFO: CAEngine::NewQuest(%u) : appel callback #%u...\n", quest, number);
    else
      Trace("INFO: CAEngine::CloseQuest() : appel callback #%u...\n", number);
    callback->Call(quest, callback->m_nValue);
    if (!callback->m_bKeep) {
      if (start)
        Trace("INFO: CAEngine::NewQuest(%u) : destruction callback #%u...\n", quest, number);
      else
        Trace("INFO: CAEngine::CloseQuest() : destruction callback #%u...\n", number);
      list.Remove(callback);
      delete callback;
    }
    n = next;
  }
}

bool CAEngine::NewQuest(uint32_t quest) {
  // The previous quest is closed before the world is asked for the new one, so it is closed even
  // when this method returns false.
  CloseQuest();
  if (!m_pWorld->NewQuete(quest)) return false;
  m_nQuest = quest;
  // The session and both quest numbers are set before the start callbacks, which can then load
  // sounds and rely on the new quest.
  OpenScopeSession(1);
  m_SrvEvt.m_nQuest = quest;
  RunCallbacks(m_QuestStart, quest, true);
  return true;
}

void CAEngine::CloseQuest() {
  // End callbacks run first, while the quest's characters, sounds and other objects still exist.
  RunCallbacks(m_QuestEnd, m_nQuest, false);
  const int32_t player = GetPlayerID();
  // This must be checked before CloseScope deletes the character. A player loaded with quest scope
  // (1) goes with the quest, and the flag tells the game task.
  if (CPerso* perso = player >= 0 ? GetPerso(static_cast<uint32_t>(player)) : nullptr)
    if (perso->Scope() == 1) m_bPlayerReleased = 1;
  CloseScope(1);
}

void CAEngine::CloseChapter() {
  UpdateDialogue(true);
  // The events of the chapter clear the entities' references to them as they are destroyed.
  const int32_t player = GetPlayerID();
  if (CPerso* perso = player >= 0 ? GetPerso(static_cast<uint32_t>(player)) : nullptr)
    if (perso->Scope() == 2) m_bPlayerReleased = 1;
  CloseScope(2);
  // The confrontations are forgotten, not deleted. The ended flag is raised whether or not one was
  // in progress.
  m_ActiveConfs.clear();
  m_bConfInProgress = 0;
  m_bConfEnded = 1;
}

// ---------------------------------------------------------------------------------------------
// Accessories

bool CAEngine::LoadAccess(int32_t scope, uint32_t object, bool enabled) {
  if (!CheckScope(scope, "LoadAccess")) return false;
  const auto id = static_cast<int32_t>(object);
  if (!m_pWorld->LoadObjet(id, -1, -1)) return false;
  // The object is loaded first and then disabled if asked. Its id is recorded only after a
  // successful load, so a failure leaves the scope's list unchanged.
  if (!enabled) m_pWorld->Enable(id, false);
  m_Access[scope].Insert(new CNode(id));
  return true;
}

bool CAEngine::UnloadAccess(int32_t scope, uint32_t object) {
  if (!CheckScope(scope, "UnloadAccess")) return false;
  const auto id = static_cast<int32_t>(object);
  if (CNode* n = m_Access[scope].FindById(id)) {
    m_Access[scope].Remove(n);
    delete n;
  }
  // The release is attempted even when the scope's list had no such id, and it alone decides the
  // result. The first argument selects the kind of entity: 4 for these objects, 0 for characters
  // in ChangePersos.
  if (m_pWorld->ReleaseEntite(4, id)) return true;
  Trace(
      "** WARNING: \xE9"
      "chec CObjMan::ReleaseObjet(%d) : objet inexistant...\n",
      id);
  return false;
}
