/*
 * Plays one branch of a conversation as a list of exchanges, each a run of subtitle lines. Begin
 * shows the first line, Step moves on with the player's browse or skip, and Finish closes the
 * branch; from Begin and Step, true means it goes on and false that it is over. Subtitles, item
 * changes and closing records pile up in m_Messages, while effects and animation events go
 * straight to the world. The types at the end wrap Begin or Step with their own work.
 * CSrvEvt::AddSubDial fills in the sound and the dialogue's id after construction, so Begin has to
 * come later.
 */
#include "adventure/SubDial.h"

#include "adventure/AEngineMsg.h"
#include "adventure/Event.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;
constexpr uint32_t kOtherColour = 0x88ff88;
constexpr uint32_t kStopTalking = 19;  // automaton event: the interlocutor stops its line
// Base of the pick events: CSDGive adds its height of 0 to 3, so height 2 sends event 12.
constexpr uint32_t kPickCode = 10;

bool IsSet(int32_t id) { return static_cast<uint32_t>(id) != kUndefined; }

}  // namespace

CSubDial::CSubDial(IAdvWorld& world, uint32_t id, int32_t type, int32_t interlocutor,
                   CNodeList& exchanges, const char* sound, int32_t volume, uint32_t effect,
                   int32_t baseDoc, int32_t baseJeu, bool endsConversation, bool active)
    : CSubDialBase(id, type),
      m_nBaseDoc(baseDoc),
      m_nBaseJeu(baseJeu),
      m_SoundName(sound ? sound : ""),
      m_nVolume(volume),
      m_nEffect(effect),
      m_bEnds(endsConversation ? 1 : 0),
      m_World(world) {
  m_nInterlocutor = interlocutor;
  m_bFlag = active ? 1 : 0;
  // Takes the nodes out of the caller's list; from here on this object owns them and its
  // destructor deletes them.
  m_Exchanges.Splice(&exchanges);
  // An effect that fails to load is set back to undefined, the value that the later uses and the
  // release test for.
  if (m_nEffect != kUndefined) {
    if (m_World.LoadVFX(m_nEffect)) {
      m_EffectFrame = "mainD";
    } else {
      Trace(
          "** WARNING: CSubDial[%u]::CSubDial() : \xE9"
          "chec cr\xE9"
          "ation FX #%u...\n",
          id, m_nEffect);
      m_nEffect = kUndefined;
    }
  }
}

CSubDial::~CSubDial() {
  if (m_nEffect != kUndefined) m_World.ReleaseVFX(m_nEffect);
  m_Messages.DeleteAll();
  m_Exchanges.DeleteAll();
}

void CSubDial::Failed(const char*) {
  // Handed to the exchanges, which keep nothing of it.
}

void CSubDial::PlayOnce() {
  if (!m_pSound) return;
  m_pSound->Play(0);
  m_pSound->SetVolume(static_cast<uint32_t>(m_nVolume));
}

CExchangeList* CSubDial::NextExchange() const {
  return m_pCurrent ? static_cast<CExchangeList*>(m_pCurrent->GetNext()) : nullptr;
}

bool CSubDial::Begin(int32_t) {
  if (m_nStatus == kFinished) return false;
  m_pCurrent = static_cast<CExchangeList*>(m_Exchanges.GetHead());
  m_nStatus = kRunning;
  if (m_pCurrent) {
    // The exchange's items are given once, even if the sub-dialogue begins again.
    for (int32_t i = 0; i < m_pCurrent->PairCount(); ++i) {
      const CExchangeList::Pair p = m_pCurrent->GetPair(i);
      PostMsg(m_Messages, CAEngineMsg::kPutItem, static_cast<uint32_t>(p.first),
              static_cast<uint32_t>(p.second));
    }
    m_pCurrent->ClearPairs();
  }
  // There is no line to show, as with an empty list: the sub-dialogue still counts as running, and
  // a later browse in Step moves on or finishes it.
  if (!m_pCurrent || m_pCurrent->AtEnd()) {
    if (m_pCurrent) m_pCurrent->Rewind();
    PostMsg(m_Messages, CAEngineMsg::kHold, 0);
    m_bFirstEc = 1;
    return true;
  }
  PostMsg(m_Messages, CAEngineMsg::kSubTitle, static_cast<uint32_t>(m_pCurrent->Current()),
          kOtherColour, 1);
  PostMsg(m_Messages, CAEngineMsg::kHold, 1);
  m_pCurrent->Advance();
  return true;
}

bool CSubDial::Step(int32_t actor, float, bool browse, bool skip) {
  if (m_nStatus == kFinished) return false;
  // A skip drops what is left of the exchange and stops the interlocutor's line. Rewinding lets
  // the exchange play from its first line if the sub-dialogue begins again. With browse also set,
  // the code below shows the next exchange's first line in the same call.
  if (skip && m_pCurrent) {
    m_pCurrent->Rewind();
    PostMsg(m_Messages, CAEngineMsg::kEndOfLine);
    m_World.SendEvent(kStopTalking, m_nInterlocutor);
    m_pCurrent = NextExchange();
    if (!m_pCurrent) return Finish(actor);
  }
  if (!browse) return true;
  if (m_nStatus != kRunning) return true;
  m_bFirstEc = 0;
  if (m_pCurrent && !m_pCurrent->AtEnd()) {
    PostMsg(m_Messages, CAEngineMsg::kSubTitle, static_cast<uint32_t>(m_pCurrent->Current()),
            kOtherColour, 1);
    PostMsg(m_Messages, CAEngineMsg::kHold, 1);
    m_pCurrent->Advance();
    return true;
  }
  if (m_pCurrent) m_pCurrent->Rewind();
  PostMsg(m_Messages, CAEngineMsg::kHold, 0);
  m_pCurrent = NextExchange();
  if (m_pCurrent) return true;
  return Finish(actor);
}

bool CSubDial::Finish(int32_t actor) {
  if (IsSet(m_nBaseJeu)) {
    // The second number packs type and id: type 3 with id 42 gives 0x3002a. Only the low 16 bits
    // of the id are kept, so ids that differ by 65536 share a number.
    auto record = std::make_unique<CBaseJeuRecord>(
        m_nDialId, (static_cast<uint32_t>(Type()) << 16) | (Id() & 0xffff));
    record->m_nCharacter = actor;
    m_World.EntiteFrame(actor, record->m_Frame);
    m_World.EntiteFrame(m_nInterlocutor, record->m_Default);
    record->m_nReserved = static_cast<uint32_t>(m_nInterlocutor);
    record->m_Text = "pause";
    m_Messages.Insert(new CAEngineMsg(CAEngineMsg::kBaseJeu, static_cast<uint32_t>(m_nBaseJeu),
                                      std::move(record)));
  }
  if (IsSet(m_nBaseDoc))
    PostMsg(m_Messages, CAEngineMsg::kBaseDoc, static_cast<uint32_t>(m_nBaseDoc));
  ++m_nCount;
  m_nStatus = kFinished;
  m_bOnce = 1;
  return false;
}

// Ends the sub-dialogue from outside: it counts as played, but unlike Finish this posts neither
// the kBaseJeu nor the kBaseDoc message.
bool CSubDial::Terminate() {
  if (m_nStatus == kFinished) {
    Trace(
        "** WARNING: \xE9"
        "chec CSubDial[%u]::Terminate() : session d\xE9j\xE0 finie...\n",
        Id());
    return false;
  }
  m_nStatus = kFinished;
  m_bOnce = 1;
  ++m_nCount;
  return true;
}

// The place in the exchanges is not written, which is why Restore puts a running sub-dialogue back
// at the head of its list.
bool CSubDial::Save() {
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class  ", "SubDial");
  ok &= CSaver::WriteUInt("ID     ", Id());
  ok &= CSaver::WriteUInt("Type   ", static_cast<uint32_t>(Type()));
  ok &= CSaver::WriteBool("Active ", IsActive());
  ok &= CSaver::WriteUInt("Status ", static_cast<uint32_t>(m_nStatus));
  ok &= CSaver::WriteBool("Once   ", m_bOnce != 0);
  ok &= CSaver::WriteBool("FirstEc", m_bFirstEc != 0);
  ok &= CSaver::WriteUInt("Count  ", m_nCount);
  ok &= CSaver::EndBlock();
  return ok;
}

// A missing key is traced and leaves its field as it was; the answer is true all the same. A
// resumed sub-dialogue posts nothing here: its first line appears at the next browse.
bool CSubDial::Restore() {
  Trace("INFO: CSubDial[%u]::Restore()...\n", Id());
  uint32_t value = 0;
  auto warn = [this](const char* operation, const char* key) {
    Trace(
        "** WARNING: CSubDial[%u]::%s() : \xE9"
        "chec restauration '%s'...\n",
        Id(), operation, key);
  };
  if (ReadSavedValue("Active", "b", value))
    SetActive(value != 0);
  else
    warn("Restore", "Active");
  if (ReadSavedValue("Status", "u", value))
    m_nStatus = static_cast<int32_t>(value);
  else
    warn("Restore", "Status");
  // A running sub-dialogue resumes at its first exchange.
  if (m_nStatus == kRunning) m_pCurrent = static_cast<CExchangeList*>(m_Exchanges.GetHead());
  if (ReadSavedValue("Once", "b", value))
    m_bOnce = value != 0;
  else
    warn("RestoreEvent", "Once");
  if (ReadSavedValue("FirstEc", "b", value))
    m_bFirstEc = value != 0;
  else
    warn("RestoreEvent", "FirstEc");
  if (ReadSavedValue("Count", "u", value))
    m_nCount = value;
  else
    warn("Restore", "Count");
  return true;
}

// --- Types ---------------------------------------------------------------------------------

bool CSDSujet::Begin(int32_t actor) {
  // Posted before the base is asked, so the message goes out even when a finished subject refuses
  // to begin.
  PostMsg(m_Messages, CAEngineMsg::kItemCheck, Id(), 1, 1);
  return CSubDial::Begin(actor);
}

// The finished status is undone at once, so Begin accepts the sub-dialogue again; the count and
// the once flag raised by Finish stay.
bool CSDRetour::Step(int32_t actor, float elapsed, bool browse, bool skip) {
  if (CSubDial::Step(actor, elapsed, browse, skip)) return true;
  m_nStatus = kNotBegun;
  return false;
}

CSDGive::CSDGive(IAdvWorld& world, uint32_t id, int32_t interlocutor, CNodeList& exchanges,
                 const char* sound, int32_t volume, uint32_t effect, int32_t baseDoc,
                 int32_t baseJeu, bool endsConversation, bool active, int32_t height,
                 int32_t object)
    : CSubDial(world, id, kGive, interlocutor, exchanges, sound, volume, effect, baseDoc, baseJeu,
               endsConversation, active),
      m_nHeight(height),
      m_nObject(object),
      m_Callbacks(world, [this](int32_t cb) { return Callback(cb); }) {}

bool CSDGive::GetPickHeight(int32_t& height) const {
  height = m_nHeight;
  return true;
}

bool CSDGive::Begin(int32_t actor) {
  if (!CSubDial::Begin(actor)) return false;
  // Set at the start and not only in Finish: the object is taken from the inventory now, so the
  // gift counts as made even if the conversation breaks off.
  m_bOnce = 1;
  PostMsg(m_Messages, CAEngineMsg::kRemoveItem, static_cast<uint32_t>(m_nObject), 0);
  PostMsg(m_Messages, CAEngineMsg::kResetSelection, 1);
  // A height without a pick animation hands the object over without one.
  if (m_nHeight >= 0 && m_nHeight <= 3) {
    static const char* const kWayOut[] = {"pick 0 - pause", "pick 1 - pause", "pick 2 - pause",
                                          "pick 3 - pause"};
    m_World.SendEvent(kPickCode + static_cast<uint32_t>(m_nHeight), -1);
    m_Callbacks.Register(-1, kWayOut[m_nHeight], static_cast<int32_t>(Id()),
                         CStateCallbacks::kObjMan);
  }
  m_bAnimDone = 0;
  if (m_nEffect != kUndefined) {
    m_World.MoveVFXToEntite(m_nEffect, actor, m_EffectFrame, 1);
    m_World.StartVFX(m_nEffect);
    m_bFXDone = 0;
  }
  PlayOnce();
  return true;
}

bool CSDGive::Callback(int32_t) {
  m_bAnimDone = 1;
  return true;
}

CSDUse::CSDUse(IAdvWorld& world, uint32_t id, int32_t interlocutor, CNodeList& exchanges,
               const char* sound, int32_t volume, uint32_t effect, int32_t baseDoc, int32_t baseJeu,
               bool endsConversation, bool active, const Anim& anim)
    : CSubDial(world, id, kUse, interlocutor, exchanges, sound, volume, effect, baseDoc, baseJeu,
               endsConversation, active),
      m_nCode(anim.code),
      m_AnimState(anim.state ? anim.state : ""),
      m_LinkState(anim.linkState ? anim.linkState : ""),
      m_UnlinkState(anim.unlinkState ? anim.unlinkState : ""),
      m_SoundState(anim.soundState ? anim.soundState : ""),
      m_FXBegin(anim.fxBegin ? anim.fxBegin : ""),
      m_FXEnd(anim.fxEnd ? anim.fxEnd : ""),
      m_nAccessory(anim.accessory),
      m_bFXOnAccessory(anim.fxOnAccessory ? 1 : 0),
      m_Callbacks(world, [this](int32_t cb) { return Callback(cb); }) {
  if (anim.fxFrame && *anim.fxFrame && m_nEffect != kUndefined) m_EffectFrame = anim.fxFrame;
  // With no accessory to carry it, the effect is given up now; clearing the number keeps Begin
  // from using it and the destructor from releasing it twice.
  if (m_bFXOnAccessory && !IsSet(m_nAccessory) && m_nEffect != kUndefined) {
    m_World.ReleaseVFX(m_nEffect);
    m_nEffect = kUndefined;
    Trace("** WARNING: CSDUse[ %u ]::CSDUse() : FX sur accessoire inexistant...\n", id);
  }
}

bool CSDUse::Begin(int32_t actor) {
  if (!CSubDial::Begin(actor)) return false;
  const auto id = static_cast<int32_t>(Id());
  PostMsg(m_Messages, CAEngineMsg::kRemoveItem, Id());
  // Each moment is filed under id + moment, and Callback subtracts the id again: for id 40, the
  // code 40 + kLink comes back as kLink.
  auto file = [&](const CStrn& state, int32_t moment) {
    m_Callbacks.Register(-1, state, id + moment, CStateCallbacks::kObjMan);
  };
  // Needs both a state and a code; lacking one of them, the link and unlink states are not filed
  // and the accessory is not attached either.
  if (!m_AnimState.IsEmpty() && IsSet(m_nCode)) {
    file(m_AnimState, kAnim);
    m_World.SendEvent(static_cast<uint32_t>(m_nCode), -1);
    for (uint8_t& moment : m_bMoments) moment = 0;
    if (IsSet(m_nAccessory)) {
      if (!m_LinkState.IsEmpty())
        file(m_LinkState, kLink);
      else
        m_World.AttachMain(actor, m_nAccessory, true);
      if (!m_UnlinkState.IsEmpty()) file(m_UnlinkState, kUnlink);
    }
  }
  if (m_nEffect != kUndefined) {
    m_World.MoveVFXToEntite(m_nEffect, m_bFXOnAccessory ? m_nAccessory : actor, m_EffectFrame, 1);
    if (!m_FXBegin.IsEmpty())
      file(m_FXBegin, kFXBegin);
    else
      m_World.StartVFX(m_nEffect);
    if (!m_FXEnd.IsEmpty()) file(m_FXEnd, kFXEnd);
  }
  if (!m_SoundState.IsEmpty())
    file(m_SoundState, kSound);
  else
    PlayOnce();
  return true;
}

// Only marks that a moment has come, in slots 0 to 5; nothing is attached, started or played here,
// and a code outside the known moments is ignored.
bool CSDUse::Callback(int32_t cb) {
  switch (cb - static_cast<int32_t>(Id())) {
    case kLink:
      m_bMoments[0] = 1;
      break;
    case kUnlink:
      m_bMoments[1] = 1;
      break;
    case kFXBegin:
      m_bMoments[2] = 1;
      break;
    case kFXEnd:
      m_bMoments[3] = 1;
      break;
    case kAnim:
      m_bMoments[4] = 1;
      // Without an unlink state no callback of its own would mark slot 1, so the kAnim moment
      // stands for it.
      if (m_UnlinkState.IsEmpty()) m_bMoments[1] = 1;
      break;
    case kSound:
      m_bMoments[5] = 1;
      break;
    default:
      break;
  }
  return true;
}
