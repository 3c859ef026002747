/*
 * Opens the sound device with its stream channels, shuts both down again, and plays a demo of one
 * voice followed by looping music. StartSound has to succeed first, since CSoundDemo::Start
 * refuses while the stream channels are not initialised. After that the demo moves on only through
 * Run, which services the streams and watches for the end of the voice. m_nPhase records which
 * channel is in use and tells Stop what to release.
 */
#include "sound/SoundStartup.h"

#include <string_view>

#include "common/Log.h"
#include "platform/NoCase.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

bool StartSound(platform::Window* window, const CSoundStartup& settings) {
  if (!CSoundMan::Initialize(float(settings.MinDist) / 100.0f, float(settings.MaxDist) / 100.0f,
                             float(settings.Rolloff) / 10.0f))
    return false;
  if (CSoundMan::GetDeviceCount() == 0) {
    Trace("** WARNING: StartSound() : aucune carte son...\n");
    return false;
  }
  int32_t device = 0;
  for (int32_t n = 0; n < CSoundMan::GetDeviceCount(); ++n) {
    if (!settings.Driver.IsEmpty() &&
        platform::EqualNoCase(std::string_view(CSoundMan::GetDevice(n)->m_Description),
                              std::string_view(settings.Driver))) {
      device = n;
      break;
    }
  }
  if (!CSoundMan::OpenDevice(window, device, true)) return false;
  CSoundMan::SetReverseStereo(settings.Inversion);
  CSndStream::Initialize();
  return true;
}

void StopSound() {
  CSndStream::ReleaseAll();
  CSoundMan::Terminate();  // clears the channels' initialised flag too
}

bool CSoundDemo::Start(const char* folder) {
  m_Folder = folder;
  m_nPhase = kIdle;
  if (!CSndStream::IsInitialized()) return false;
  const CSoundSettings& s = SoundSettings();
  const CStrn voice = m_Folder + "voice.apc";
  if (CSndStream::GetChannel(0)) CSndStream::ReleaseChannel(0);
  // Multiplying before dividing keeps the precision of integer percentages: 80 general and 50
  // voices give a volume of 40.
  if (CSndStream::InitChannel(0, voice, 1, s.General * s.Voices / 100, 0, nullptr) &&
      CSndStream::PlayChannel(0, false)) {
    m_nPhase = kVoice;
    return true;
  }
  if (CSndStream::GetChannel(0)) CSndStream::ReleaseChannel(0);
  return StartMusic();
}

bool CSoundDemo::StartMusic() {
  const CSoundSettings& s = SoundSettings();
  const CStrn music = m_Folder + "music.apc";
  if (CSndStream::GetChannel(1)) CSndStream::ReleaseChannel(1);
  if (CSndStream::InitChannel(1, music, 0, s.General * s.Musique / 100, 0, nullptr) &&
      CSndStream::PlayChannel(1, true)) {
    m_nPhase = kMusic;
    return true;
  }
  if (CSndStream::GetChannel(1)) CSndStream::ReleaseChannel(1);
  m_nPhase = kIdle;
  return false;
}

void CSoundDemo::Run() {
  CSndStream::Run();
  if (m_nPhase == kVoice && !CSndStream::IsChannelPlaying(0)) {
    CSndStream::ReleaseChannel(0);
    // StartMusic sets the phase to kMusic or kIdle, so this branch runs once per voice even if the
    // music cannot start.
    StartMusic();
  }
}

void CSoundDemo::Stop() {
  // Worked out before the phase is reset. When idle it is -1, so a repeated Stop releases nothing.
  const int32_t channel = m_nPhase == kVoice ? 0 : m_nPhase == kMusic ? 1 : -1;
  m_nPhase = kIdle;
  if (channel >= 0 && CSndStream::GetChannel(uint32_t(channel)))
    CSndStream::ReleaseChannel(uint32_t(channel));
}
