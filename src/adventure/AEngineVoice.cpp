// The adventure engine's spoken lines (voice on stream channel 0, subtitle, talk events), the
// chapter's catalog and dialogue script, and the music on stream channel 1.
#include <stdexcept>

#include "adventure/AEngine.h"
#include "adventure/DialScript.h"
#include "common/Catalog.h"
#include "common/File.h"
#include "common/Log.h"
#include "interp/Engines.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "sound/Adpcm.h"

namespace {

using interp::kUndefined;
constexpr uint32_t kVoice = 0;
constexpr uint32_t kMusic = 1;
// Reading time of a subtitle without a voice, per UTF-16 unit.
constexpr double kReadingTime = 0.0625;

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

// Whole seconds since 1970 of the platform's time source.
uint32_t SystemSeconds() {
  // The date is turned into a day count in years that start in March, which puts the leap day
  // last. For 1 January 1970: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
  // 719468 gives 0.
  const platform::SystemTime t = platform::GetSystemTime();
  // Days from the civil date (proleptic Gregorian).
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return static_cast<uint32_t>(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

}  // namespace

int32_t CAEngine::GeneralLevel() const {
  return m_Services.generalLevel ? m_Services.generalLevel() : 100;
}

int32_t CAEngine::MusicLevel() const {
  return m_Services.musicLevel ? m_Services.musicLevel() : 100;
}

// ---------------------------------------------------------------------------------------------
// Voices

uint32_t CAEngine::VoiceSeconds(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::kAccessRead | CFile::kShareExclusive)) return 0;
  uint8_t header[ADPCM_HEADER_SIZE];
  uint32_t length = 0;
  // Only a whole header counts, and its frames are capped to the codes the file holds.
  if (!file.Read(header, sizeof header) || !file.GetLength(length)) return 0;
  // The cap has to come before the size query, which reads the same header: the duration then
  // follows the codes really present and not the count the header claims.
  int result = Adpcm_CapFrames(header, length - ADPCM_HEADER_SIZE);
  uint32_t size = 0, rate = 0, stereo = 0;
  if (result == ADPCM_OK) result = Adpcm_GetPcmSize(header, &size, &rate, &stereo);
  if (result == ADPCM_ERR_NOTINIT)
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayVoice() : codec voix pas initialis\xE9 (\"%s\")...\n",
        path);
  if (result != ADPCM_OK) return 0;
  return Adpcm_DurationSeconds(size, rate, stereo);
}

// Starts the voice of the current subtitle and sets countdown to its length in whole seconds, or 0
// when the line has no entry, no usable name or no readable file. The length is worked out before
// the stream manager is consulted, so it is set even when nothing can be played.
void CAEngine::PlayVoice(float& countdown) {
  countdown = 0.0f;
  Trace("FAB dialwith %d \n", static_cast<int32_t>(m_nPartner));
  uint8_t flag = 0;
  CStrn voice;
  uint32_t colour = m_nSubTitleColour;
  const bool hasEntry =
      m_nSubTitle != kUndefined && m_pDialScript &&
      m_pDialScript->GetEntry(static_cast<int32_t>(m_nSubTitle), flag, voice, colour);
  // Voice names come from the data and name files under the voices folder: bare names only.
  bool usable = hasEntry && !voice.IsEmpty();
  if (usable && !CAdvSound::IsBareName(voice)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayVoice() : nom de voix refus\xE9 (\"%s\")...\n",
        static_cast<const char*>(voice));
    usable = false;
  }
  const CStrn path = m_VoicesDir + voice + ".apc";
  if (usable) countdown = static_cast<float>(VoiceSeconds(path));
  // Assumed silent until a voice is about to start: every return before the flag is cleared leaves
  // UpdateDialogue to time the line by its text.
  m_bNoVoice = 1;
  if (!m_pSound->StreamManagerUp() || !m_pDialScript) return;

  // Runs before the test for an undefined subtitle, so a call with no subtitle still cuts the
  // voice that is playing.
  if (m_pSound->ChannelState(kVoice) == IAdvSound::kPlaying) {
    m_pSound->StopChannel(kVoice, false);
    ReleaseStreamChannel(*m_pSound, kVoice);
  }
  if (m_nSubTitle == kUndefined) return;
  if (m_pSound->ChannelState(kVoice) != IAdvSound::kNoChannel) m_pSound->ReleaseChannel(kVoice);
  if (!hasEntry) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayVoice() : entr\xE9"
        "e script dial inexistante ...\n");
    return;
  }
  // The entry's colour is kept even for a line without a voice, as GetSubTitle hands it out and
  // UpdateDialogue picks the speaker by it.
  m_nSubTitleColour = colour;
  if (!usable) return;  // the line has no voice
  m_bNoVoice = 0;
  const auto volume = static_cast<uint32_t>(GeneralLevel() * m_nVoicesLevel / 100);
  if (!m_pSound->InitChannel(kVoice, path, 1, volume, false)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayVoice() : \xE9"
        "chec CSndStream::InitChannel(%u, \"%s\")...\n",
        kVoice, static_cast<const char*>(path));
    return;
  }
  if (!m_pSound->PlayChannel(kVoice)) {
    Trace(
        "** WARNING: \xE9"
        "chec CSndStream::PlayChannel(%u) : canal pas allou\xE9...\n",
        kVoice);
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayVoice() : \xE9"
        "chec CSndStream::PlayChannel(%u)...\n",
        kVoice);
  }
}

// Ends the pending line or lets it run on. With a voice the channel's state decides; without one,
// the reading time of the text does. force ends the line at once in both cases, and does nothing
// when no entry is pending.
void CAEngine::UpdateDialogue(bool force) {
  // The old text is cleared before the next line is asked for, and the undefined entry makes later
  // calls return early, so a finished line asks for its continuation only once.
  auto endLine = [this] {
    PostMessage(CAEngineMsg::kSubTitle, kUndefined);
    m_nPendingEntry = kUndefined;
    PostMessage(CAEngineMsg::kContinueDial);
  };
  if (m_pSound->StreamManagerUp() && m_pDialScript && !m_bNoVoice) {
    if (m_nPendingEntry == kUndefined) return;
    if (m_pSound->ChannelState(kVoice) != IAdvSound::kPlaying) {
      endLine();
      return;
    }
    if (force) {
      m_pSound->StopChannel(kVoice, false);
      ReleaseStreamChannel(*m_pSound, kVoice);
      endLine();
      return;
    }
    const int32_t speaker = m_nSubTitleColour == CDialScript::kOtherColour
                                ? static_cast<int32_t>(m_nPartner)
                                : GetPlayerID();
    platform::Srand(m_Services.seconds ? m_Services.seconds() : SystemSeconds());
    int32_t length = 0;
    // A countdown of 5 or more draws its step: a remainder of 0 gives 1, while 1, 2 and 3 end up
    // as 2, so step 2 comes from three remainders in four. From 2 up to 5 the step is 1, below
    // that 0.
    if (m_fVoiceCountdown >= 5.0f) {
      length = 1 + platform::Rand() % 4;
      if (length > 2) length = 2;
    } else if (m_fVoiceCountdown >= 2.0f) {
      length = 1;
    }
    if (speaker != static_cast<int32_t>(kUndefined) && speaker != -1) {
      static const char* const kLogs[] = {"send event dial de 1sec a %d \n",
                                          "send event dial de 2sec a %d \n",
                                          "send event dial de 5sec a %d \n"};
      Trace(kLogs[length], speaker);
      // Event codes run from 30 to 32 in step with kLogs: a countdown of 3.0 gives step 1 and code
      // 31.
      SendEvent(speaker, static_cast<uint32_t>(30 + length));
    }
    return;
  }
  if (m_nPendingEntry == kUndefined) return;
  CStrnW text;
  uint32_t colour = 0;
  GetSubTitle(text, colour);
  // Forty units take 2.5 seconds. With subtitles off GetSubTitle leaves the text empty, so the
  // reading time is 0 and the line does not wait.
  const double reading = text.GetLength() * kReadingTime;
  Trace("send event dial sans voix %f \n", reading);
  if (!(reading > m_dSubTitleTime) || force) endLine();
}

// text is emptied first, so it is usable after a false return, while colour is then left as the
// caller had it. A number the catalog lacks still counts as a subtitle and shows as a placeholder.
bool CAEngine::GetSubTitle(CStrnW& text, uint32_t& colour) {
  text = u"";
  if (m_nSubTitle == kUndefined || !m_pCatalog || !m_bSubTitles) return false;
  colour = m_nSubTitleColour;
  if (!m_pCatalog->GetString(static_cast<int32_t>(m_nSubTitle), text))
    text.Format(u"[ subtitle #%u not found ]", m_nSubTitle);
  return true;
}

namespace {

// Loads a chapter file; a malformed one counts as a failed load, so the game goes on.
template <typename T>
bool LoadChapterFile(T& file) {
  try {
    // Only std::domain_error is turned into a failed load; any other exception passes through to
    // the caller.
    return file.Load();
  } catch (const std::domain_error&) {
    return false;
  }
}

}  // namespace

void CAEngine::EnableSubTitles() {
  if (m_bSubTitles) return;
  m_bSubTitles = true;
  if (m_Services.subTitlesChanged) m_Services.subTitlesChanged(true);
  CStrn name;
  name.Format("Q%02uC%02u_C.cat", m_nQuest, m_nChapter);
  const CStrn path = m_CatalogDir + name;
  m_pCatalog = std::make_unique<CCatalog>(path);
  if (!LoadChapterFile(*m_pCatalog))
    Warning("CAEngine::EnableSubTitles(): impossible de charger\n'%s'",
            static_cast<const char*>(path));
}

// Unlike EnableSubTitles, this notifies even when subtitles are already off. GetSubTitle tests the
// catalog pointer, so it copes with the catalog being gone.
void CAEngine::DisableSubTitles() {
  m_bSubTitles = false;
  if (m_Services.subTitlesChanged) m_Services.subTitlesChanged(false);
  m_pCatalog.reset();
}

void CAEngine::OpenChapter(uint32_t chapter) {
  m_nChapter = chapter;
  m_SrvEvt.m_nChapter = chapter;
  m_pCatalog.reset();
  CStrn name;
  if (m_bSubTitles) {
    name.Format("Q%02uC%02u_C.cat", m_nQuest, chapter);
    const CStrn path = m_CatalogDir + name;
    // A catalog that failed to load stays: it simply yields no strings.
    m_pCatalog = std::make_unique<CCatalog>(path);
    if (!LoadChapterFile(*m_pCatalog))
      Warning("CAEngine::OpenChapter() :\nimpossible de charger le catalogue '%s'",
              static_cast<const char*>(path));
  }
  name.Format("Q%02uC%02u_C.din", m_nQuest, chapter);
  const CStrn path = m_DialogueDir + name;
  // Loaded whether or not subtitles are shown, since an entry also names the voice and the colour.
  // A script that failed to load stays in place, so later lookups pass the null test and rest on
  // GetEntry's answer.
  m_pDialScript = std::make_unique<CDialScript>(path);
  if (!LoadChapterFile(*m_pDialScript))
    Warning("CAEngine::OpenChapter() :\nimpossible de charger le script dialogue '%s'",
            static_cast<const char*>(path));
  OpenScopeSession(2);
}

// ---------------------------------------------------------------------------------------------
// Music

bool CAEngine::PlayMusic(const char* name, uint32_t volume, uint32_t mode) {
  // No stream manager counts as success, so a script is not told of a failure when there is no
  // sound; m_nMusicVolume then keeps its former value.
  if (!m_pSound->StreamManagerUp()) return true;
  if (m_pSound->ChannelState(kMusic) == IAdvSound::kPlaying) {
    m_pSound->StopChannel(kMusic, false);
    ReleaseStreamChannel(*m_pSound, kMusic);
  }
  if (m_pSound->ChannelState(kMusic) != IAdvSound::kNoChannel) m_pSound->ReleaseChannel(kMusic);
  // Kept as the script gave it, before the levels, so ApplyMusicLevel can work the product out
  // again later.
  m_nMusicVolume = volume;
  const CStrn path = m_SoundsDir + name + ".apc";
  // Music names come from the scripts and name files under the sounds folder.
  if (!CAdvSound::IsBareName(name)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayMusic(\"%s\", %u) : nom de musique refus\xE9...\n",
        name ? name : "", volume);
    return false;
  }
  // Levels are percentages, and the division comes last to keep precision: general 80, music 50
  // and volume 90 give 4000 * 90 / 10000 = 36.
  const auto level = static_cast<uint32_t>(GeneralLevel() * MusicLevel()) * volume / 10000;
  if (!m_pSound->InitChannel(kMusic, path, mode, level, false)) {
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayMusic(\"%s\", %u) : \xE9"
        "chec CSndStream::InitChannel(%u, \"%s\")...\n",
        name, volume, kMusic, static_cast<const char*>(path));
    return false;
  }
  if (!m_pSound->PlayChannel(kMusic)) {
    Trace(
        "** WARNING: \xE9"
        "chec CSndStream::PlayChannel(%u) : canal pas allou\xE9...\n",
        kMusic);
    Trace(
        "** WARNING: \xE9"
        "chec CAEngine::PlayMusic(\"%s\", %u) : \xE9"
        "chec CSndStream::PlayChannel(%u)...\n",
        name, volume, kMusic);
    return false;
  }
  return true;
}

bool CAEngine::StopMusic(bool fade) {
  if (!m_pSound->StreamManagerUp()) return true;
  if (m_pSound->ChannelState(kMusic) == IAdvSound::kPlaying)
    return m_pSound->StopChannel(kMusic, fade);
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::StopMusic(%s) : pas de stream en cours...\n",
      TrueFalse(fade));
  return false;
}

void CAEngine::ReleaseMusic() {
  if (!m_pSound->StreamManagerUp()) return;
  if (m_pSound->ChannelState(kMusic) == IAdvSound::kPlaying) m_pSound->StopChannel(kMusic, false);
  ReleaseStreamChannel(*m_pSound, kMusic);
}

// Hands the volume to the channel as it is: the general and music levels must already be
// multiplied in, as ApplyMusicLevel does. A fading channel is accepted too, unlike in StopMusic.
bool CAEngine::SetMusicVolume(uint32_t volume, bool fade) {
  if (!m_pSound->StreamManagerUp()) return true;
  const int32_t state = m_pSound->ChannelState(kMusic);
  if (state == IAdvSound::kPlaying || state == IAdvSound::kFading)
    return m_pSound->SetChannelVolume(kMusic, volume, fade);
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::SetMusicVolume(%u, %s) : pas de stream en cours...\n",
      volume, TrueFalse(fade));
  return false;
}

bool CAEngine::RestoreMusicVolume(bool fade) {
  if (!m_pSound->StreamManagerUp()) return true;
  // The target comes from the channel itself and not from m_nMusicVolume, so the current general
  // and music levels play no part here.
  if (m_pSound->ChannelState(kMusic) == IAdvSound::kPlaying)
    return m_pSound->SetChannelVolume(kMusic, m_pSound->ChannelCreationVolume(kMusic), fade);
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::RestoreMusicVolume(%s) : pas de stream en cours...\n",
      TrueFalse(fade));
  return false;
}

bool CAEngine::GetMusicVolume(uint32_t& volume) {
  if (!m_pSound->StreamManagerUp()) {
    volume = 0;
    return true;
  }
  if (m_pSound->ChannelState(kMusic) == IAdvSound::kPlaying) {
    volume = static_cast<uint32_t>(m_pSound->ChannelVolume(kMusic));
    return true;
  }
  Trace(
      "** WARNING: \xE9"
      "chec CAEngine::GetMusicVolume() : pas de stream en cours...\n");
  return false;
}

// Repeats PlayMusic's product with the levels of the moment, for use after one has changed: with
// general 80 and volume 90, raising music from 50 to 100 moves the channel from 36 to 72.
bool CAEngine::ApplyMusicLevel(bool fade) {
  return SetMusicVolume(
      static_cast<uint32_t>(GeneralLevel() * MusicLevel()) * m_nMusicVolume / 10000, fade);
}
