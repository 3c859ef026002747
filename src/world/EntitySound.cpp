// Entity sounds: the groups built from the entity database, the per-frame sound step bound to
// the automaton's states, the weighted random draws, the refresh on a module change and the
// stop of everything.
#include "world/EntitySound.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Log.h"
#include "platform/NoCase.h"
#include "platform/Random.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/ObjDef.h"

namespace {

constexpr int32_t kStateGroups = 100;  // B + 100 ... B + 199
constexpr int32_t kNamedGroups = 100;  // B + 200 ... B + 299
constexpr int32_t kEntryGroup = 300;
constexpr int32_t kEndGroup = 301;
constexpr float kDefaultMinDistance = 3.0f;
constexpr float kDefaultMaxDistance = 30.0f;

// The letter of each audio environment, appended to a file name after "_".
constexpr char kEnvLetters[] = {'H', 'T', 'P', 'N', 'C', 'M', 'V'};

// A draw of 0..scale from the shared generator, as the sound step makes it: the percentage
// reaches scale only on the generator's largest value.
int32_t Draw(double scale) { return int32_t(double(platform::Rand()) / 32767.0 * scale); }

// Whole seconds of a timer (a timer never goes below 0; a huge one saturates).
int32_t Seconds(double timer) {
  // The test is negated so that a NaN timer saturates too; casting a NaN or an out-of-range double
  // to int32_t is undefined.
  if (!(timer < 2147483647.0)) return INT32_MAX;
  return timer > 0.0 ? int32_t(timer) : 0;
}

// The state name a description belongs to (empty for none).
std::string StateOf(const CSoundDef& d) { return d.m_Text.GetBuffer() ? d.m_Text.GetBuffer() : ""; }

}  // namespace

// Linear search; if two sounds share an id, the one added first is returned.
CEntitySound* CRandomSoundGroup::Find(int32_t id) {
  for (CEntitySound& s : m_Sounds)
    if (s.id == id) return &s;
  return nullptr;
}

// Tries the file made for the audio environment first, then the plain one. With env 1, "step" is
// looked for as "step_T" and, if that gives no sound, as "step". Returns null when both fail.
ISound* CEntite::AddGroupSound(int32_t group, const CSoundDef& d, int32_t env) {
  const char* file = d.GetName() ? d.GetName() : "";
  ISound* sound = nullptr;
  // The bounds match the seven entries of kEnvLetters; with an environment outside them only the
  // plain name is tried.
  if (env >= 0 && env <= 6) {
    const std::string variant = std::string(file) + "_" + kEnvLetters[env];
    // Quiet, because a sound without a variant for this environment is an ordinary case; only the
    // plain name's failure is worth a warning.
    sound = m_pSoundSession->AddSound3D(group, variant.c_str(), d.m_nId, true);
  }
  if (!sound) sound = m_pSoundSession->AddSound3D(group, file, d.m_nId, false);
  return sound;
}

// Gives the sound the half-open range that starts at the group's total weight, then moves the
// total to its end. Weights 30 and 50 give 0..30 and 30..80: a draw of 45 picks the second sound,
// a draw of 80 or more picks none.
CEntitySound* CEntite::AddWeightedSound(CRandomSoundGroup& group, const CSoundDef& d, int32_t env) {
  if (!m_pSoundSession) return nullptr;
  ISound* sound = AddGroupSound(group.m_nId, d, env);
  // A sound that could not be made takes no share of the weights.
  if (!sound) return nullptr;
  CEntitySound s{sound, d.m_nId, {}};
  s.play.rangeStart = group.m_nTotalWeight;
  // The weight saturates rather than wrapping the ranges of the sounds after it.
  const int64_t end = int64_t(group.m_nTotalWeight) + d.m_nNumber2;
  s.play.rangeEnd = end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : int32_t(end);
  s.play.period = d.m_nNumber3;
  s.play.volume = d.m_nNumber1;
  // A disabled sound still occupies its range, so a draw that lands there plays nothing instead of
  // favouring the others.
  s.play.enabled = d.m_bFlag != 0;
  group.m_nTotalWeight = s.play.rangeEnd;
  group.m_Sounds.push_back(s);
  return &group.m_Sounds.back();
}

CEntitySound* CEntite::AddWeightedSoundNamed(CRandomSoundGroup& group, const CSoundDef& d,
                                             int32_t env) {
  CEntitySound* s = AddWeightedSound(group, d, env);
  // UpdateSounds compares this name with the current state to decide whether the group may play.
  if (s) s->play.state = StateOf(d);
  return s;
}

// Builds every group under ids counted from the entity's base: +0 continuous, +1 animation, +100
// on for states, +200 on for named random groups, +300 entry and +301 end. ReleaseSounds,
// UpdateSounds and StopSounds rely on the same layout.
void CEntite::LoadSounds() {
  if (!m_pSoundSession) return;
  // Loaded twice, the groups would hold every sound twice.
  ReleaseSounds();
  float minimum = kDefaultMinDistance, maximum = kDefaultMaxDistance;
  // The defaults are written again on failure, in case the query changed the values before giving
  // up.
  if (!m_pDecor || !m_pDecor->ModuleSoundDistances(minimum, maximum, m_nMod)) {
    minimum = kDefaultMinDistance;
    maximum = kDefaultMaxDistance;
  }
  // Kept in the member because RefreshSoundDistances compares it with the new module's environment
  // to decide whether to reload.
  m_nAudioEnv = m_pDecor ? m_pDecor->ModuleAudioEnv(m_nMod) : 0;
  if (m_nAudioEnv < 0 || m_nAudioEnv > 6)
    Trace(
        "** WARNING: CEntite[ %s ]::LoadSounds () : environnement audio %d inconnu, noms "
        "simples...\n",
        GetName(), int(m_nAudioEnv));
  const int32_t env = m_nAudioEnv;
  const int32_t base = m_nSoundIdBase;
  auto list = [this](int row, int column) { return m_pSoundLists[row * SOUND_LISTS + column]; };
  // Walks one column over the three rows in order, skipping absent lists; this order decides group
  // numbers and weight ranges.
  auto each = [&](int column, auto&& f) {
    for (int row = 0; row < 3; ++row)
      if (CNodeList* l = list(row, column))
        for (CNode* n = l->GetHead(); n; n = n->GetNext()) f(*static_cast<CSoundDef*>(n));
  };
  // Adds a sound that is timed on its own: the second number is its chance in percent, the third
  // its period in seconds.
  auto plain = [&](int32_t group, const CSoundDef& d, const std::string& state) {
    ISound* sound = AddGroupSound(group, d, env);
    if (!sound) return;
    CEntitySound s{sound, d.m_nId, {}};
    s.play.chance = d.m_nNumber2;
    s.play.period = d.m_nNumber3;
    s.play.volume = d.m_nNumber1;
    s.play.enabled = d.m_bFlag != 0;
    s.play.state = state;
    sound->Distances(minimum, maximum, false);
    m_GroupSounds[group].push_back(s);
  };

  // Continuous sounds.
  m_pSoundSession->AddGroup(GetName(), base);
  // Creates the entry even when no continuous sound follows: a non-empty m_GroupSounds is what
  // tells ReleaseSounds and RefreshSoundDistances that loading took place.
  m_GroupSounds[base];
  each(SOUNDS_GLOBAL, [&](const CSoundDef& d) { plain(base, d, ""); });

  // Animation sounds: one random group for the three rows.
  for (int row = 0; row < 3 && !m_pAnimSoundGroup; ++row)
    if (list(row, SOUNDS_GLOBAL_EX) && list(row, SOUNDS_GLOBAL_EX)->GetHead()) {
      // Made at the first row that has a sound; the loop condition then ends the search, so there
      // is one group at most.
      m_pAnimSoundGroup = new CRandomSoundGroup(GetName(), base + 1);
      m_pSoundSession->AddGroup(GetName(), base + 1);
    }
  if (m_pAnimSoundGroup)
    each(SOUNDS_GLOBAL_EX, [&](const CSoundDef& d) {
      if (CEntitySound* s = AddWeightedSound(*m_pAnimSoundGroup, d, env))
        s->sound->Distances(minimum, maximum, false);
    });

  // State sounds: one group per state name, in order of first appearance.
  std::vector<std::string> states;
  // A name's position in the list is its group number, and case is ignored: "Walk", "Run", "WALK"
  // give Walk +100 and Run +101, with the third sound joining +100.
  each(SOUNDS_STATIC, [&](const CSoundDef& d) {
    const std::string state = StateOf(d);
    size_t i = 0;
    while (i < states.size() && !platform::EqualNoCase(states[i], state)) ++i;
    if (i == states.size()) {
      // A further group would get +200, the first id of the named random groups.
      if (i == size_t(kStateGroups)) {
        Trace("** WARNING: CEntite[ %s ]::LoadSounds () : trop de groupes, '%s' ignor\xE9...\n",
              GetName(), state.c_str());
        return;
      }
      states.push_back(state);
      m_pSoundSession->AddGroup(state.c_str(), base + 100 + int32_t(i));
      // The entry is made before the sound is tried, so a failed sound leaves no gap in the ids;
      // StateGroupCount stops at the first gap.
      m_GroupSounds[base + 100 + int32_t(i)];
    }
    plain(base + 100 + int32_t(i), d, state);
  });

  // Named random groups.
  each(SOUNDS_STATIC_EX, [&](const CSoundDef& d) {
    const std::string state = StateOf(d);
    auto* group =
        static_cast<CRandomSoundGroup*>(m_SoundGroups.FindByName(state.c_str(), nullptr, true));
    if (!group) {
      if (m_SoundGroups.GetCount() == kNamedGroups) {
        Trace("** WARNING: CEntite[ %s ]::LoadSounds () : trop de groupes, '%s' ignor\xE9...\n",
              GetName(), state.c_str());
        return;
      }
      // The count before insertion gives the next free number, so the first group is +200, the
      // second +201.
      group = new CRandomSoundGroup(state.c_str(), base + 200 + m_SoundGroups.GetCount());
      m_SoundGroups.Insert(group);
      m_pSoundSession->AddGroup(state.c_str(), group->m_nId);
    }
    if (CEntitySound* s = AddWeightedSoundNamed(*group, d, env))
      s->sound->Distances(minimum, maximum, false);
  });

  // Entry and end sounds.
  m_pSoundSession->AddGroup(GetName(), base + kEntryGroup);
  m_pSoundSession->AddGroup(GetName(), base + kEndGroup);
  m_GroupSounds[base + kEntryGroup];
  m_GroupSounds[base + kEndGroup];
  each(SOUNDS_SYNC, [&](const CSoundDef& d) {
    const int32_t group = base + (d.m_bSyncA ? kEntryGroup : kEndGroup);
    ISound* sound = AddGroupSound(group, d, env);
    if (!sound) return;
    CEntitySound s{sound, d.m_nId, {}};
    s.play.chance = d.m_nNumber2;
    // A synchronised sound loops when its third number is 1; another one loops under the rule
    // UpdateSound uses for continuous play, chance 100 with period 0.
    s.play.loop = d.m_bSynchronised ? d.m_nNumber3 == 1 : d.m_nNumber2 == 100 && d.m_nNumber3 == 0;
    s.play.volume = d.m_nNumber1;
    s.play.enabled = d.m_bFlag != 0;
    s.play.state = StateOf(d);
    sound->Distances(minimum, maximum, false);
    m_GroupSounds[group].push_back(s);
  });
}

// Removes the groups from the session, then forgets them here. The ids are read from the same
// containers that are emptied, so each container is cleared only after its groups are removed.
void CEntite::ReleaseSounds() {
  // Only groups this entity made are removed: the session knows no others of its ids.
  if (!m_pSoundSession || m_GroupSounds.empty()) return;
  const int32_t base = m_nSoundIdBase;
  m_pSoundSession->RemGroup(base);
  if (m_pAnimSoundGroup) {
    m_pSoundSession->RemGroup(m_pAnimSoundGroup->m_nId);
    delete m_pAnimSoundGroup;
    m_pAnimSoundGroup = nullptr;
  }
  for (int32_t i = 0; i < StateGroupCount(); ++i) m_pSoundSession->RemGroup(base + 100 + i);
  for (CNode* n = m_SoundGroups.GetHead(); n; n = n->GetNext()) m_pSoundSession->RemGroup(n->m_nId);
  m_SoundGroups.DeleteAll();
  m_pSoundSession->RemGroup(base + kEntryGroup);
  m_pSoundSession->RemGroup(base + kEndGroup);
  // Must come last: StateGroupCount reads this map, and its emptiness marks the entity as not
  // loaded.
  m_GroupSounds.clear();
}

// Counts consecutive ids from +100, so it needs no counter of its own: with +100, +101 and +102
// present it gives 3.
int32_t CEntite::StateGroupCount() const {
  int32_t n = 0;
  while (n < kStateGroups && m_GroupSounds.count(m_nSoundIdBase + 100 + n)) ++n;
  return n;
}

void CEntite::PlaceSound(ISound* sound) {
  CVector position;
  GetFrame()->GetPosition(position, RootFrame);
  sound->Position(position, true);
}

// Chance 100 with period 0 means a loop, restarted whenever it is found silent. Otherwise silence
// is timed and a draw is made at each period: with period 5 and chance 40, a draw of 37 after five
// seconds plays the sound, a draw of 63 waits five more.
void CEntite::UpdateSound(CEntitySound& s, double elapsed, bool positional) {
  CSoundPlay& p = s.play;
  if (!p.enabled) return;
  if (p.chance == 100 && p.period == 0) {
    if (!s.sound->IsPlaying()) {
      p.playing = true;
      s.sound->Play(1);
      s.sound->SetVolume(p.volume);
    }
  } else if (!s.sound->IsPlaying()) {
    p.playing = false;
    // Only silent time counts, so the period runs from the end of a sound and not from its start.
    p.timer += elapsed;
    if (Seconds(p.timer) >= p.period) {
      // Reset before the draw, so that a lost draw also waits a whole period.
      p.timer = 0.0;
      if (p.chance >= Draw(100.0)) {
        p.playing = true;
        s.sound->Play(0);
        s.sound->SetVolume(p.volume);
      }
    }
  }
  // Asked again after the start above, so a new sound is placed in the same step.
  if (positional && s.sound->IsPlaying()) PlaceSound(s.sound);
}

// Returns the sound to be placed this step, or null. When started is true the caller must play it
// at once; otherwise the next call finds it silent and treats it as finished.
CEntitySound* CEntite::PickRandom(CRandomSoundGroup& group, double elapsed, bool& started) {
  started = false;
  if (group.m_nCurrent != -1) {
    CEntitySound* current = group.Find(group.m_nCurrent);
    if (current && current->sound->IsPlaying()) return current;
    group.m_nCurrent = -1;
    // The sound that just ended sets the pause before the next draw.
    if (current) group.m_nWait = current->play.period;
  }
  group.m_dTimer += elapsed;
  // The comparison is strict on whole seconds: a wait of 5 lets the draw happen once the timer
  // reaches 6.
  if (Seconds(group.m_dTimer) <= group.m_nWait) return nullptr;
  group.m_dTimer = 0.0;
  const int32_t c = Draw(99.0);
  // Weights totalling less than 100 leave room for silence: with a total of 80, draws from 80 to
  // 99 play nothing and the wait starts again.
  if (c >= group.m_nTotalWeight) return nullptr;
  for (CEntitySound& s : group.m_Sounds)
    if (s.play.enabled && s.play.rangeStart <= c && c < s.play.rangeEnd) {
      group.m_nCurrent = s.id;
      started = true;
      return &s;
    }
  return nullptr;
}

// Clears the timer even when nothing plays, so a group whose state comes back starts its wait from
// zero.
void CEntite::StopCurrent(CRandomSoundGroup& group) {
  if (group.m_nCurrent >= 0)
    if (CEntitySound* current = group.Find(group.m_nCurrent))
      if (current->sound->IsPlaying()) current->sound->Stop();
  group.m_nCurrent = -1;
  group.m_dTimer = 0.0;
}

// Runs once per step with the elapsed seconds. Continuous and animation sounds ignore the state;
// the other groups follow m_StateName, m_PrevStateName and the entered and left flags, which must
// be up to date before the call.
void CEntite::UpdateSounds(double elapsed) {
  if (!m_pSoundSession) return;
  const int32_t base = m_nSoundIdBase;
  auto random = [&](CRandomSoundGroup& group) {
    bool started = false;
    if (CEntitySound* s = PickRandom(group, elapsed, started)) {
      if (started) {
        s->sound->Play(0);
        s->sound->SetVolume(s->play.volume);
      }
      PlaceSound(s->sound);
    }
  };
  // Uses find, since operator[] would add an entry and make an unloaded entity look loaded.
  if (auto it = m_GroupSounds.find(base); it != m_GroupSounds.end())
    for (CEntitySound& s : it->second) UpdateSound(s, elapsed, true);
  if (m_pAnimSoundGroup) random(*m_pAnimSoundGroup);
  for (int32_t i = 0; i < StateGroupCount(); ++i) {
    std::vector<CEntitySound>& sounds = m_GroupSounds[base + 100 + i];
    // The first sound speaks for the whole group, because LoadSounds groups sounds by state name.
    if (!sounds.empty() && sounds.front().play.state == m_StateName) {
      for (CEntitySound& s : sounds) UpdateSound(s, elapsed, true);
    } else {
      m_pSoundSession->StopGroup(base + 100 + i);
    }
  }
  for (CNode* n = m_SoundGroups.GetHead(); n; n = n->GetNext()) {
    auto* group = static_cast<CRandomSoundGroup*>(n);
    if (!group->m_Sounds.empty() && group->m_Sounds.front().play.state == m_StateName)
      random(*group);
    else
      StopCurrent(*group);
  }
  if (auto it = m_GroupSounds.find(base + kEntryGroup); it != m_GroupSounds.end())
    for (CEntitySound& s : it->second) {
      const CSoundPlay& t = s.play;
      if (t.state != m_StateName) {
        // Entering another state cuts a looping entry sound, which would otherwise never end; a
        // one-shot is left to play out.
        if (m_bStateEntered && t.loop && s.sound->IsPlaying()) s.sound->Stop();
        continue;
      }
      // Re-entering the same state does not restart a sound that is still playing; coming from a
      // different state does.
      if (m_bStateEntered && (m_StateName != m_PrevStateName || !s.sound->IsPlaying()))
        if (t.chance >= Draw(100.0)) {
          s.sound->Play(t.loop ? 1 : 0);
          s.sound->SetVolume(t.volume);
        }
      if (s.sound->IsPlaying()) PlaceSound(s.sound);
    }
  if (auto it = m_GroupSounds.find(base + kEndGroup); it != m_GroupSounds.end())
    for (CEntitySound& s : it->second) {
      const CSoundPlay& t = s.play;
      // Tested against the previous state, as the current name has already changed when the left
      // flag is seen. The draw comes last, so sounds of other states take no number from the
      // shared generator.
      if (m_bStateLeft && t.state == m_PrevStateName && t.chance >= Draw(100.0)) {
        s.sound->Play(0);
        s.sound->SetVolume(t.volume);
      }
      // Outside the test above, so an end sound keeps following the entity after the state is
      // gone.
      if (s.sound->IsPlaying()) PlaceSound(s.sound);
    }
}

// Within the same audio environment only the distances change, and they are applied to playing
// sounds as well.
void CEntite::RefreshSoundDistances() {
  // An entity whose sounds were never loaded has nothing to refresh.
  if (!m_pSoundSession || m_GroupSounds.empty()) return;
  float minimum = kDefaultMinDistance, maximum = kDefaultMaxDistance;
  if (!m_pDecor || !m_pDecor->ModuleSoundDistances(minimum, maximum, m_nMod)) {
    minimum = kDefaultMinDistance;
    maximum = kDefaultMaxDistance;
  }
  const int32_t env = m_pDecor ? m_pDecor->ModuleAudioEnv(m_nMod) : 0;
  // The environment's letter is part of the file names, so a change means loading other files;
  // LoadSounds also sets the new distances.
  if (env != m_nAudioEnv) {
    ReleaseSounds();
    LoadSounds();
    return;
  }
  for (auto& [group, sounds] : m_GroupSounds)
    for (CEntitySound& s : sounds) s.sound->Distances(minimum, maximum, true);
  if (m_pAnimSoundGroup)
    for (CEntitySound& s : m_pAnimSoundGroup->m_Sounds) s.sound->Distances(minimum, maximum, true);
  for (CNode* n = m_SoundGroups.GetHead(); n; n = n->GetNext())
    for (CEntitySound& s : static_cast<CRandomSoundGroup*>(n)->m_Sounds)
      s.sound->Distances(minimum, maximum, true);
}

// Stops playback but keeps groups and timers. A random group still names its current sound; the
// next PickRandom finds it silent and begins the pause.
void CEntite::StopSounds() {
  if (!m_pSoundSession) return;
  const int32_t base = m_nSoundIdBase;
  if (m_GroupSounds.count(base)) m_pSoundSession->StopGroup(base);
  if (m_pAnimSoundGroup) m_pSoundSession->StopGroup(m_pAnimSoundGroup->m_nId);
  for (int32_t i = 0; i < StateGroupCount(); ++i) m_pSoundSession->StopGroup(base + 100 + i);
  for (CNode* n = m_SoundGroups.GetHead(); n; n = n->GetNext())
    m_pSoundSession->StopGroup(n->m_nId);
  if (m_GroupSounds.count(base + kEntryGroup)) m_pSoundSession->StopGroup(base + kEntryGroup);
  if (m_GroupSounds.count(base + kEndGroup)) m_pSoundSession->StopGroup(base + kEndGroup);
}
