/*
 * Gives adventure events their common behaviour: the start condition, the clocks, the subtitle
 * line, the notices and the saved state. Run or RunTimed advances the clocks through Tick and then
 * hands over to the event's own step method. What an event wants shown is not displayed here but
 * queued in m_Messages. A line queued by ShowLine keeps the event busy until End finds its voice
 * finished or its time used up. Save and Restore handle the shared fields and leave the rest to
 * SaveEvent and RestoreEvent.
 */
#include "adventure/Event.h"

#include "adventure/AEngineMsg.h"
#include "adventure/AdvServices.h"
#include "adventure/AdvSound.h"
#include "adventure/DialScript.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {
using interp::kUndefined;
// Without a voice, a line holds control this long after it was queued.
constexpr float kVoicelessLine = 5.0f;
}  // namespace

void ReleaseStreamChannel(IAdvSound& sound, uint32_t channel) {
  if (sound.ChannelState(channel) == IAdvSound::kNoChannel) {
    Trace(
        "** WARNING: \xE9"
        "chec CSndStream::ReleaseChannel(%u) : canal pas allou\xE9...\n",
        channel);
    return;
  }
  Trace("INFO: CSndStream::ReleaseChannel(%u)...\n", channel);
  sound.ReleaseChannel(channel);
}

// ---------------------------------------------------------------------------------------------
// CEvtCondition

CEvtCondition::CEvtCondition(int32_t zone, int32_t target, int32_t extra, int32_t mode)
    : m_nZone(zone), m_nTarget(target), m_nExtra(extra), m_nMode(mode), m_nModule(kUndefined) {}

// The mode decides what m_nZone means: a trigger zone in mode 0, a distance limit from m_nTarget
// in mode 1. With a limit of 50, a distance of 49.9 becomes 49 and passes, while 50.0 fails; a
// limit of 0 is never met. A distance that cannot be obtained counts as not met.
bool CEvtCondition::Test(IAdvWorld& world, int32_t entity) const {
  if (m_nMode == 0) return world.EntiteInTrigger(entity, static_cast<uint32_t>(m_nZone));
  if (m_nMode == 1) {
    float distance = 0.0f;
    if (!world.EntiteDistance(entity, m_nTarget, distance)) return false;
    // Truncated to a whole unsigned distance; a negative one counts as 0.
    uint32_t whole = distance > 0.0f ? static_cast<uint32_t>(distance) : 0u;
    return whole < static_cast<uint32_t>(m_nZone);
  }
  VX_ASSERT_MSG(false, "mode de condition inconnu");
  return false;
}

// The answer is kept after the first successful question, with kUndefined standing for not asked
// yet.
uint32_t CEvtCondition::Module(IAdvWorld& world) {
  if (m_nModule == kUndefined) {
    // A target not loaded yet (an object a script brings in later) has no module to keep: the
    // question is asked again until it is there, else the event could never run.
    if (m_nMode == 1 && !world.FindEntite(m_nTarget)) return world.EntiteModule(m_nTarget);
    m_nModule = m_nMode == 1 ? world.EntiteModule(m_nTarget)
                             : world.TriggerModule(static_cast<uint32_t>(m_nZone));
  }
  return m_nModule;
}

// ---------------------------------------------------------------------------------------------
// CEvent

CEvent::CEvent(IAdvWorld& world, const CEventDesc& d)
    : CLinker(d.scope, d.id, d.area),
      m_nSubTitle(d.subTitle),
      m_nBaseJeuNotice(d.baseJeu),
      m_nBaseDocNotice(d.baseDoc),
      m_bNeedsAction(d.needsAction ? 1 : 0),
      m_bRepeat(d.repeat ? 1 : 0),
      m_nParamD(d.paramD),
      m_nParamE(d.paramE),
      m_nParamF(d.paramF),
      m_nSoundVolume(d.soundVolume),
      m_nEffect(d.effect),
      m_nBaseJeu(static_cast<int32_t>(kUndefined)),
      m_bOwnCursor(d.ownCursor ? 1 : 0),
      m_nCursor(d.cursor),
      m_bParamH(d.paramH),
      m_World(world),
      m_pSession(d.session) {
  m_bFlag = d.enabled ? 1 : 0;
  if (m_pSession && d.soundName && *d.soundName) {
    // Sound names come from the scripts and name files under the session's folder.
    if (CAdvSound::IsBareName(d.soundName))
      m_pSound = m_pSession->AddSound(static_cast<uint32_t>(d.scope), d.soundName, Id(), 0);
    else
      Trace(
          "** WARNING: \xE9"
          "chec CEvent[%u]::CEvent() : nom de son refus\xE9 (\"%s\")...\n",
          Id(), d.soundName);
  }
  if (m_nEffect != kUndefined) {
    if (!m_World.LoadVFX(m_nEffect)) {
      Trace(
          "** WARNING: CEvent[%u]::CEvent() : \xE9"
          "chec cr\xE9"
          "ation FX #%u...\n",
          Id(), m_nEffect);
      // Marks the effect as absent, so that the destructor releases only an effect that was really
      // loaded.
      m_nEffect = kUndefined;
    }
    m_EffectFrame = "mainD";
  }
}

CEvent::~CEvent() {
  // The entities (the hero above all) must not keep pointing at a destroyed event.
  m_World.ForgetEvent(this);
  delete m_pCondition;
  if (m_nEffect != kUndefined) m_World.ReleaseVFX(m_nEffect);
  m_Messages.DeleteAll();
}

void CEvent::Enable(bool on) {
  m_bFlag = on ? 1 : 0;
  Trace("INFO: CEvent[%u]::Enable(%s)\n", Id(), on ? "true" : "false");
}

// The base event names no actor and leaves the argument untouched.
bool CEvent::GetActor(int32_t&) const { return false; }

// Answers only whether the event is enabled; the condition's mode is asserted, but whether it is
// met is left to InZone.
bool CEvent::Check() {
  VX_ASSERT(!m_pCondition || m_pCondition->m_nMode == 0 || m_pCondition->m_nMode == 1);
  return IsEnabled();
}

// Takes ownership: the condition held before is deleted, and the new one goes with the event. Pass
// a fresh object made with new, or null to have none.
void CEvent::SetCondition(CEvtCondition* condition) {
  delete m_pCondition;
  m_pCondition = condition;
}

// The modules are compared first, so the zone or distance is tested only for an entity in the
// condition's own module. Without a condition the answer is false.
bool CEvent::InZone(int32_t entity) {
  if (!m_pCondition) return false;
  return m_World.EntiteModule(entity) == m_pCondition->Module(m_World) &&
         m_pCondition->Test(m_World, entity);
}

// A negative run clock means not started. The first call gives a step of 0; if the next brings
// 0.04, the clock goes to 0.04 and the step is 0.04. The callers must copy the run clock to
// m_fLastClock afterwards, or the next step would count the same time again.
float CEvent::Tick(float elapsed) {
  if (m_fRunClock < 0.0f) {
    // The first run starts the clock at 0 whatever time has passed before it.
    m_fRunClock = 0.0f;
    m_fLastClock = 0.0f;
  } else {
    m_fRunClock += elapsed;
  }
  float step = m_fRunClock - m_fLastClock;
  m_fSubTitleTimer += step;
  return step;
}

int32_t CEvent::Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool,
                    int32_t* pair, bool) {
  m_bSubTitleSet = 0;
  // A disable request takes effect at the following run and uses up that whole frame: no clock
  // moves, no step is made and a showing line is not ended.
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return 0;
  }
  float step = Tick(elapsed);
  int32_t result = 0;
  // A finished event is still stepped while its line shows.
  if (IsEnabled() && !(m_nStatus == kStatusDone && !m_bSubTitleShowing)) {
    m_fTimer1 += step;
    m_fTimer3 += step;
    // The action is needed only to leave the idle status; the two timers above run on while the
    // event waits for it.
    if (!(m_nStatus == kStatusIdle && m_bNeedsAction && !action)) result = Step(player, pair);
  }
  // A line queued during this very step is not judged yet: its voice may not be playing, and End
  // would take the silent channel for a finished voice.
  if (!m_bSubTitleSet) End(script, false);
  // Added even when the event is disabled, as long as its line is still showing.
  if (m_bSubTitleShowing) result |= kResultKeep;
  m_fLastClock = m_fRunClock;
  return result;
}

// Unlike Run, this looks neither at the enabled flag nor at a disable request, and does not itself
// end a showing line.
int32_t CEvent::RunTimed(int32_t a, int32_t, float elapsed, int32_t c, int32_t d, int32_t e) {
  float step = Tick(elapsed);
  if (m_nStatus == kStatusDone && !m_bSubTitleShowing) return kResultIdle;
  m_fTimer1 += step;
  m_fTimer3 += step;
  int32_t result = m_nStatus != kStatusIdle ? StepActive(a, c, d, e) : StepIdle(a, c);
  m_fLastClock = m_fRunClock;
  return result;
}

// Forced, it only drops the showing flag and posts nothing. Otherwise a line with a voice lasts as
// long as channel 0 plays, and a line without one, or with no script or stream manager to ask,
// lasts until the subtitle timer reaches 5.0. The closing message carries kUndefined in place of a
// line number.
void CEvent::End(CDialScript* script, bool force) {
  if (force) {
    m_bSubTitleShowing = 0;
    return;
  }
  if (!m_bSubTitleShowing) return;
  uint8_t flag = 0;
  const char* voice = nullptr;
  if (m_pStreams && m_pStreams->StreamManagerUp() && script &&
      script->GetString(m_nSubTitle, flag, voice) && voice && *voice) {
    if (m_pStreams->ChannelState(0) == IAdvSound::kPlaying) return;  // the voice still speaks
    ReleaseStreamChannel(*m_pStreams, 0);
  } else if (m_fSubTitleTimer < kVoicelessLine) {
    return;
  }
  PostMsg(m_Messages, CAEngineMsg::kSubTitle, kUndefined);
  m_bSubTitleShowing = 0;
}

int32_t CEvent::ActorId(CLinker* player) const {
  return player ? static_cast<int32_t>(player->Id()) : m_World.PlayerID();
}

// Meant to be called again until it answers true, with the caller keeping started between calls.
// The action matters only for the call that begins the turn; later calls just wait for the
// orientation to finish, then clear started so the flag can serve another turn.
bool CEvent::TurnToward(int32_t actor, int32_t target, bool action, bool& started) {
  if (!started) {
    if (!action) return false;
    m_World.ForcePause(actor, 2, true);
    m_World.BeginOrientationEntiteVersEntite(actor, target);
    started = true;
  }
  if (m_World.OrientationInProgress(actor)) return false;
  started = false;
  return true;
}

void CEvent::WarnRefusedState(const char* owner, const char* state) {
  Trace(
      "** WARNING: \xE9"
      "chec %s[%u] : \xE9tat '%s' refus\xE9, action sans animation...\n",
      owner, Id(), state ? state : "");
}

void CEvent::ShowLine() {
  if (static_cast<uint32_t>(m_nSubTitle) == kUndefined) return;
  PostMsg(m_Messages, CAEngineMsg::kSubTitle, static_cast<uint32_t>(m_nSubTitle), 0xffffff);
  // Tick has already run for this frame, so the new line's time starts counting with the next one.
  m_fSubTitleTimer = 0.0f;
  m_bSubTitleShowing = 1;
  m_bSubTitleSet = 1;
}

void CEvent::PlayOnce() {
  if (!m_pSound) return;
  m_pSound->Play(0);
  m_pSound->SetVolume(static_cast<uint32_t>(m_nSoundVolume));
}

// The two notices are independent, and kUndefined means there is none. The second carries a record
// that is handed over to its message.
void CEvent::PostNotices(int32_t entity) {
  if (static_cast<uint32_t>(m_nBaseDocNotice) != kUndefined)
    PostMsg(m_Messages, CAEngineMsg::kBaseDoc, static_cast<uint32_t>(m_nBaseDocNotice));
  if (static_cast<uint32_t>(m_nBaseJeuNotice) != kUndefined)
    m_Messages.Insert(new CAEngineMsg(
        CAEngineMsg::kBaseJeu, static_cast<uint32_t>(m_nBaseJeuNotice), MakeBaseJeuEntry(entity)));
}

namespace {
bool HoldsLine(const CNodeList& list, uint32_t line) {
  for (CNode* n = list.GetHead(); n; n = n->GetNext()) {
    auto* msg = static_cast<CAEngineMsg*>(n);
    if (msg->Kind() == CAEngineMsg::kSubTitle && msg->m_nValue1 == line) return true;
  }
  return false;
}
}  // namespace

// A posted line is not current at once, so it also counts as running while its message waits in
// this event's list or in the shared queue. Without a running line to compare with, the event's
// own flag decides.
bool CEvent::LineRunning() const {
  if (!m_pRunningLine) return m_bSubTitleShowing != 0;
  const auto line = static_cast<uint32_t>(m_nSubTitle);
  return *m_pRunningLine == line || HoldsLine(m_Messages, line) ||
         (m_pLineQueue && HoldsLine(*m_pLineQueue, line));
}

std::unique_ptr<CBaseJeuRecord> CEvent::MakeBaseJeuEntry(int32_t entity) {
  auto record = std::make_unique<CBaseJeuRecord>(static_cast<uint32_t>(m_nBaseJeu), Id());
  record->m_nCharacter = entity;
  m_World.EntiteFrame(entity, record->m_Frame);
  return record;
}

bool CEvent::Save() {
  // The results are joined with &=, which does not short-circuit, so a failed write still lets the
  // later ones run and the block is closed.
  bool ok = CSaver::BeginBlock();
  ok &= CSaver::WriteString("Class ", "Event");
  ok &= CSaver::WriteUInt("ID    ", Id());
  ok &= CSaver::WriteUInt("Status", static_cast<uint32_t>(m_nStatus));
  ok &= CSaver::WriteUInt("Count ", m_nCount);
  ok &= CSaver::WriteBool("Active", IsEnabled());
  ok &= SaveEvent();
  ok &= CSaver::EndBlock();
  return ok;
}

// Succeeds only when exactly one value was read; otherwise out is left as it was.
bool ReadSavedValue(const char* key, const char* format, uint32_t& out) {
  ParseValue v[1] = {};
  int32_t count = 0;
  const bool ok = CRestore::ReadKey(key, format, v, count) && count == 1;
  if (ok) out = static_cast<uint32_t>(v[0].n);
  return ok;
}

// A field that cannot be read keeps its present value and is only logged; the answer depends on
// RestoreEvent alone.
bool CEvent::Restore() {
  Trace("INFO: CEvent[%u]::Restore()...\n", Id());
  uint32_t value = 0;
  if (ReadSavedValue("Status", "u", value))
    m_nStatus = static_cast<int32_t>(value);
  else
    Trace(
        "** WARNING: CEvent[%u]::Restore() : \xE9"
        "chec restauration status...\n",
        Id());
  if (ReadSavedValue("Count", "u", value))
    m_nCount = value;
  else
    Trace(
        "** WARNING: CEvent[%u]::Restore() : \xE9"
        "chec restauration count...\n",
        Id());
  if (ReadSavedValue("Active", "b", value))
    m_bFlag = value != 0 ? 1 : 0;
  else
    Trace(
        "** WARNING: CEvent[%u]::Restore() : \xE9"
        "chec restauration active...\n",
        Id());
  // The reading position is put back after the event's own part, however far RestoreEvent has
  // read.
  CRestore::PushPosition();
  const bool ok = RestoreEvent();
  CRestore::PopPosition();
  return ok;
}
