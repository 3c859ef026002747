// The stream channels: .apc files decoded into the sound library's stream rings, with fades.
#include "sound/SndStream.h"

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "framework/Clock.h"
#include "geometry3d/Vector.h"
#include "sound/SoundMan.h"

// "échec" in the trace's code page.
#define ECHEC "\xE9\x63hec"

// A null slot is free. A channel here belongs to this class: InitChannel creates it and
// ReleaseChannel deletes it.
CSndStream::CChannel* CSndStream::m_pChannels[CSndStream::kChannels] = {nullptr, nullptr};
bool CSndStream::m_bInitialized = false;
// Holds a usable time once m_dLastElapsed is 0 or more; Run doesn't read it before that.
double CSndStream::m_dLastTime = 0.0;
double CSndStream::m_dLastElapsed = -1.0;

namespace {

// The fade speed: a full fade from 100 to 0 takes two seconds.
constexpr double kFadeUnitsPerSecond = 50.0;
// The read buffer reads ahead: one file read serves many refills (a refill of the default ring
// takes 690 bytes of codes in stereo, 345 in mono). A host read per refill costs about a third
// of the refill again (bench_sound); what the library and the decoder see stays as with exact
// reads: the position callback answers the decoder's byte position.
constexpr uint32_t kReadBufferBytes = 32768;

// The library calls back through plain functions, so user carries the channel that OpenStream
// passed as its last argument. The bool results reach the library as 1 or 0.
int StreamInfo(const char* name, uint32_t* bytes, uint32_t* rate, uint32_t* bits,
               uint32_t* channels, void* user) {
  return static_cast<CSndStream::CChannel*>(user)->OpenADPCM(name, bytes, rate, bits, channels);
}
int StreamRead(void* destination, uint32_t bytes, void* user) {
  return static_cast<CSndStream::CChannel*>(user)->ReadADPCM(destination, bytes);
}
int32_t StreamPosition(int32_t offset, int origin, void* user) {
  return static_cast<CSndStream::CChannel*>(user)->SeekADPCM(offset, origin);
}
int StreamClose(void* user) { return static_cast<CSndStream::CChannel*>(user)->CloseADPCM(); }

// Null once the sound manager is closed, so a channel that outlives the device can still be
// stopped and deleted without calling into the library.
SoundManager* Library() { return CSoundMan::IsOpen() ? CSoundMan::GetSoundManager() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// A channel.

CSndStream::CChannel::CChannel(const char* name, int32_t loops, int32_t volume, int32_t flags)
    : m_nVolume(volume), m_nLoops(loops), m_nFlags(flags), m_Name(name) {}

// The stream is closed before the buffer is freed, because its callbacks read that buffer and the
// file from another thread. The library's close callback may already have closed the file, hence
// the test.
CSndStream::CChannel::~CChannel() {
  CloseStream();
  m_pReadBuffer.reset();
  m_nReadCapacity = 0;
  if (m_File.IsOpen()) m_File.Close();
}

// Neither the file nor a stream is touched here. Play opens the stream, and the file is opened
// from that stream's first callback.
void CSndStream::CChannel::Open() { m_nState = kStopped; }

// Stop and both destructors come through here, so a second call must do nothing: the null test at
// the top and the reset at the end ensure that.
void CSndStream::CChannel::CloseStream() {
  if (!m_pStream) return;
  if (SoundManager* sm = Library()) {
    sm->StopStream(m_pStream);
    sm->CloseStream(m_pStream);
  }
  m_pStream = nullptr;
}

// Play calls this before it opens or resumes a stream, as both read m_fVolume. Both branches set
// the fade mode, which also drops a fade left over from before a pause. The level comes from
// m_nVolume, which SetVolume doesn't change.
void CSndStream::CChannel::StartVolume(bool fade) {
  if (fade) {
    m_fFadeStart = 0.0f;
    m_fVolume = 0.0f;
    m_fFadeTarget = float(m_nVolume);
    m_nFadeMode = kFadeVolume;
  } else {
    m_fVolume = float(m_nVolume);
    m_nFadeMode = kNoFade;
  }
}

void CSndStream::CChannel::Resume() {
  SoundManager* sm = Library();
  if (!sm) return;
  // A channel paused while stopped has no stream: the library refuses, the state moves on.
  sm->ContinueStream(m_pStream);
  // The ring keeps the volume it was paused at (0 after a fade to a pause): it takes the
  // channel's volume again, so the channel is heard at the volume it reports.
  if (m_pStream) sm->SetStreamVolume(m_pStream, int(m_fVolume));
}

// Opens and starts the stream in one library call, whose result 1 means success. The channel
// passes itself as user data, so it must stay at the same address and alive until CloseStream.
bool CSndStream::CChannel::OpenStream(Params3D* params) {
  SoundManager* sm = Library();
  if (!sm) return false;
  // Has to come before the open: the flag for starting with play parameters makes the stream begin
  // at this volume. With a fade in it is 0, so nothing is heard at full level first.
  sm->SetPlayParams(0, int(m_fVolume), 0, 0);
  // Bit 0 loops, bit 1 starts with the play parameters (the volume above).
  const uint32_t flags = m_nLoops == 1 ? 2 : 3;
  if (params)
    return sm->OpenStream3D(m_Name, params, flags, &m_pStream, StreamInfo, StreamRead,
                            StreamPosition, StreamClose, this) == 1;
  return sm->OpenStream(m_Name, flags, &m_pStream, StreamInfo, StreamRead, StreamPosition,
                        StreamClose, this) == 1;
}

// A paused channel continues where it was, a playing one is refused, and otherwise a new stream is
// opened from the start of the file. The state becomes playing on success; a failed open leaves it
// as it was, so Play can be tried again.
bool CSndStream::CChannel::Play(bool fade) {
  if (m_nState == kPlaying) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel::Play(%s) : canal d\xE9j\xE0 entrain de jouer...\n",
          m_Name.GetBuffer());
    return false;
  }
  StartVolume(fade);
  if (m_nState == kPaused) {
    Resume();
    Trace("INFO: CSndStream::CChannel::Play(%s)...\n", m_Name.GetBuffer());
    m_nState = kPlaying;
    return true;
  }
  if (!OpenStream(nullptr)) {
    Trace("** WARNING: " ECHEC " CSndStream::CChannel::Play(%s)...\n", m_Name.GetBuffer());
    return false;
  }
  Trace("INFO: CSndStream::CChannel::Play(%s)...\n", m_Name.GetBuffer());
  m_nState = kPlaying;
  return true;
}

// With a fade this just sets the target: the state stays playing, and Run calls back with fade
// false when the volume reaches 0. From volume 80 that takes 1.6 seconds.
bool CSndStream::CChannel::Pause(bool fade) {
  if (fade) {
    m_fFadeStart = m_fVolume;
    m_fFadeTarget = 0.0f;
    m_nFadeMode = kFadePause;
    return true;
  }
  if (SoundManager* sm = Library()) sm->PauseStream(m_pStream);
  m_nState = kPaused;
  return true;
}

// Refuses a channel that isn't playing, a paused one included. Closing the stream gives up the
// place in the file, so the next Play begins again from the header. With a fade, Run does the
// closing once the volume is down to 0.
bool CSndStream::CChannel::Stop(bool fade) {
  if (m_nState != kPlaying) return false;
  if (fade) {
    m_fFadeStart = m_fVolume;
    m_fFadeTarget = 0.0f;
    m_nFadeMode = kFadeStop;
    return true;
  }
  CloseStream();
  m_nState = kStopped;
  return true;
}

// A fade asked for here takes the place of one in progress, so it also cancels a pause or stop
// that was still fading out. Without a fade the change is immediate and any fade ends.
bool CSndStream::CChannel::SetVolume(int32_t volume, bool fade) {
  if (fade) {
    m_fFadeStart = m_fVolume;
    m_fFadeTarget = float(volume);
    m_nFadeMode = kFadeVolume;
    return true;
  }
  m_fVolume = float(volume);
  m_nFadeMode = kNoFade;
  if (m_pStream)
    if (SoundManager* sm = Library()) sm->SetStreamVolume(m_pStream, volume);
  return true;
}

// Moves a fade by one frame or, when there is none, looks for the end of the stream. Fades stand
// still unless the channel is playing.
bool CSndStream::CChannel::Run(double elapsed) {
  if (m_nState != kPlaying) return true;
  if (m_nFadeMode != kNoFade) {
    // elapsed is in seconds: a frame of 0.02 s moves the volume by 1 unit. The first frame after
    // Initialize passes 0 and moves nothing.
    const double step = elapsed * kFadeUnitsPerSecond;
    bool complete = false;
    // The direction is the fade's, from its start, not from where the volume stands now.
    if (m_fFadeTarget < m_fFadeStart) {
      m_fVolume = float(double(m_fVolume) - step);
      if (m_fVolume <= m_fFadeTarget) {
        m_fVolume = m_fFadeTarget;
        complete = true;
      }
    } else {
      // A fade whose target equals its start also comes this way and completes on its first step.
      m_fVolume = float(double(m_fVolume) + step);
      if (m_fVolume >= m_fFadeTarget) {
        m_fVolume = m_fFadeTarget;
        complete = true;
      }
    }
    // The library takes whole units, so 49.9 is sent as 49 while m_fVolume keeps the fraction for
    // the next step.
    if (m_pStream)
      if (SoundManager* sm = Library()) sm->SetStreamVolume(m_pStream, int(m_fVolume));
    if (complete) {
      const int32_t mode = m_nFadeMode;
      // The fade has to be marked as over, or the next frame would complete it again and the test
      // for the stream's end below would not be reached.
      m_nFadeMode = kNoFade;
      if (mode == kFadePause) Pause(false);
      if (mode == kFadeStop) Stop(false);
    }
    return true;
  }
  if (m_pStream) {
    SoundManager* sm = Library();
    // Stopping closes the finished stream but keeps the channel in its slot, ready for another
    // Play. A stream that ends during a fade is noticed on a frame after the fade is over.
    if (sm && sm->IsStreamPlaying(m_pStream) != 1) {
      Trace("INFO: CSndStream::CChannel['%s']::Run() : stream termin\xE9\n", m_Name.GetBuffer());
      Stop(false);
    }
  }
  return true;
}

// The library's open callback: reads the header and reports the decoded size and format. The
// decoder itself is set up later, by the first ReadADPCM.
bool CSndStream::CChannel::OpenADPCM(const char* name, uint32_t* pcmSize, uint32_t* rate,
                                     uint32_t* bits, uint32_t* channels) {
  // A file still open is rewound instead of opened again, so the header read below starts at byte
  // 0 in both cases.
  if (m_File.IsOpen()) {
    if (!m_File.Seek(0, 0)) {
      Trace("** WARNING: " ECHEC
            " CSndStream::CChannel::OpenADPCM('%s') : erreur CFile::SeekToBegin()...\n",
            name);
      return false;
    }
  } else if (!m_File.Open(name, CFile::kShareExclusive)) {
    Trace("** WARNING: " ECHEC " CSndStream::CChannel::OpenADPCM('%s') : fichier inexistant...\n",
          name);
    return false;
  }
  // The header's frame count is lowered to the codes the file holds, so a cut file never
  // decodes stale bytes of the read buffer.
  uint32_t length = 0, stereo = 0;
  // The order matters: the length test keeps the unsigned subtraction from wrapping, and the size
  // is computed after the cap, so the library hears of as much sound as the file can give.
  if (!m_File.GetLength(length) || length < ADPCM_HEADER_SIZE ||
      !m_File.Read(m_Header, ADPCM_HEADER_SIZE) ||
      Adpcm_CapFrames(m_Header, length - ADPCM_HEADER_SIZE) != ADPCM_OK ||
      Adpcm_GetPcmSize(m_Header, pcmSize, rate, &stereo) != ADPCM_OK) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel::OpenADPCM('%s') : erreur ::Adpcm_GetPcmSize()...\n",
          name);
    return false;
  }
  *bits = 16;
  *channels = stereo ? 2 : 1;
  m_nChannels = int32_t(*channels);
  // 16-bit samples: 2 bytes a frame in mono, 2 << 1 = 4 in stereo.
  m_nBytesPerFrame = 2 << stereo;
  m_pReadBuffer.reset(new uint8_t[kReadBufferBytes]);
  m_nReadCapacity = kReadBufferBytes;
  // The buffer starts empty with the file just past the header, so the first refill begins at the
  // first code byte.
  m_nReadStart = m_nReadEnd = 0;
  m_nFileLength = length;
  m_bDecoderInit = true;
  return true;
}

// Bytes not yet decoded move to the front of the buffer and the file is read in behind them. A
// call may therefore move or replace the buffer, and pointers into it must be taken afterwards.
bool CSndStream::CChannel::FillReadBuffer(uint32_t need) {
  uint32_t held = m_nReadEnd - m_nReadStart;
  if (need <= held) return true;
  if (need > m_nReadCapacity) {
    std::unique_ptr<uint8_t[]> larger(new uint8_t[need]);
    std::memcpy(larger.get(), m_pReadBuffer.get() + m_nReadStart, held);
    m_pReadBuffer = std::move(larger);
    m_nReadCapacity = need;
  } else {
    // Source and destination can overlap, so memcpy would not do here.
    std::memmove(m_pReadBuffer.get(), m_pReadBuffer.get() + m_nReadStart, held);
  }
  m_nReadStart = 0;
  m_nReadEnd = held;
  uint32_t physical = 0;
  if (!m_File.GetPosition(physical)) return false;
  const uint32_t left = m_nFileLength > physical ? m_nFileLength - physical : 0;
  // Reads as much as fits and the file still has, but at least what is missing. With 100 bytes
  // held, 690 needed and 300 left in the file, min gives 300 and max raises it to 590; the read
  // then fails instead of passing on too little.
  const uint32_t ahead = std::max(std::min(m_nReadCapacity - held, left), need - held);
  // Exactly that many bytes or a failure: a file cut since it was opened ends the refills.
  if (!m_File.Read(m_pReadBuffer.get() + held, ahead)) {
    // The held bytes are dropped too, leaving an empty buffer after a failure.
    m_nReadStart = m_nReadEnd = 0;
    return false;
  }
  m_nReadEnd = held + ahead;
  return true;
}

// The library's refill callback: decodes bytes worth of PCM into destination. It sets up the
// decoder if needed, gets the codes into the buffer, decodes, then moves the buffer on by what was
// used. False tells the library the refill failed.
bool CSndStream::CChannel::ReadADPCM(void* destination, uint32_t bytes) {
  VX_ASSERT(m_File.IsOpen());
  if (m_bDecoderInit) {
    if (Adpcm_InitDecodeStream(m_Header, &m_Decoder) != ADPCM_OK) {
      Trace("** WARNING: " ECHEC
            " CSndStream::CChannel::ReadADPCM() : erreur ::Adpcm_InitDecodeStream()...\n");
      return false;
    }
    // Cleared after success, so a failed setup is tried again on the next read.
    m_bDecoderInit = false;
  }
  const uint32_t frames = bytes / uint32_t(m_nBytesPerFrame);
  // The file position always equals the decoder's byte position: in mono a call that starts on
  // a half-used byte needs one byte less.
  uint32_t need = frames;
  // Stereo takes one code byte a frame, mono half a byte. For 5 mono frames that is 3 bytes from a
  // fresh byte, or 2 when the first frame uses the half left over.
  if (m_nChannels != 2) need = m_Decoder.phase ? frames / 2 : (frames + 1) / 2;
  // A short read would leave the decoder on stale bytes: the refill fails instead (the library
  // then stops refilling).
  if (!FillReadBuffer(need)) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel::ReadADPCM() : tous les samples n'ont pas pu \xEAtre lus...\n");
    return false;
  }
  // Taken after the refill, which may have moved the codes; the decoder is pointed at them anew on
  // each call for the same reason.
  const uint8_t* codes = m_pReadBuffer.get() + m_nReadStart;
  m_Decoder.data = codes;
  auto* pcm = static_cast<int16_t*>(destination);
  uint32_t missing = 0;
  const int result = Adpcm_DecodeStream(&pcm, &m_Decoder, frames, &missing);
  // The decoder advances its data pointer, so the difference is the number of bytes it used.
  m_nReadStart += uint32_t(m_Decoder.data - codes);
  if (result != ADPCM_OK) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel::ReadADPCM() : erreur ::Adpcm_DecodeStream()...\n");
    return false;
  }
  if (missing) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel::ReadADPCM() : tous les samples n'ont pas pu \xEAtre lus...\n");
    return false;
  }
  if (m_Decoder.remaining == 0) {
    // The next read starts again from the header, after the library rewinds a looping stream.
    m_bDecoderInit = true;
    if (m_nLoops > 0) --m_nLoops;
  }
  return true;
}

// Translates the library's origin codes to those of CFile and returns the new position from the
// start of the file, or -1 on failure.
int32_t CSndStream::CChannel::SeekADPCM(int32_t offset, int origin) {
  VX_ASSERT(m_File.IsOpen());
  int from;
  switch (origin) {
    case 1:
      from = 0;
      break;
    case 2:
      from = 1;
      break;
    case 4:
      from = 2;
      break;
    default:
      Trace("** WARNING: " ECHEC
            " CSndStream::CChannel::SeekADPCM(%d, %d) : code seek (%d) inconnu...\n",
            offset, origin, origin);
      return -1;
  }
  // Positions are those of the codes handed to the decoder, not of the bytes read ahead.
  const uint32_t held = m_nReadEnd - m_nReadStart;
  // The file stands ahead of the decoder by the bytes held, so a relative seek is turned into an
  // absolute one. With the file at 33000, 500 bytes held and offset 0, the answer is 32500. The
  // 64-bit step keeps the subtraction from wrapping.
  if (from == 1 && held) {
    uint32_t physical = 0;
    if (!m_File.GetPosition(physical)) return -1;
    offset = int32_t(int64_t(physical) - held + offset);
    from = 0;
  }
  uint32_t position = 0;
  // A refused seek leaves the file where it was, so the bytes read ahead stay good.
  if (!m_File.Seek(offset, from, &position)) return -1;
  // The buffer no longer matches the file's position, so the next read must fill it again.
  m_nReadStart = m_nReadEnd = 0;
  return int32_t(position);
}

// The library's close callback. It leaves the file and buffer as they were before OpenADPCM, which
// can then open the name again for a later Play.
bool CSndStream::CChannel::CloseADPCM() {
  if (m_File.IsOpen()) m_File.Close();
  m_pReadBuffer.reset();
  m_nReadCapacity = 0;
  m_nReadStart = m_nReadEnd = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// A channel placed in 3D.

CSndStream::CChannel3D::CChannel3D(const char* name, int32_t loops, int32_t volume, int32_t flags,
                                   const CVector* position, float minDistance, float maxDistance)
    : CChannel(name, loops, volume, flags) {
  // Without 3D mode m_pParams stays null: Play then falls back to a plain stream and the 3D calls
  // return false.
  if (!CSoundMan::IsOpen() || !CSoundMan::Is3D()) {
    Trace(
        "** WARNING: CSndStream::CChannel3D::CChannel3D() : mode 3D inactif dans gestionnaire "
        "de son...\n");
    return;
  }
  SoundManager* sm = CSoundMan::GetSoundManager();
  m_pParams = std::make_unique<Params3D>();
  sm->Init3DParams(m_pParams.get());
  // -1 stands for the sound manager's default; InitChannel passes it for both distances.
  if (minDistance == -1.0f) minDistance = CSoundMan::DefaultMinDistance();
  if (maxDistance == -1.0f) maxDistance = CSoundMan::DefaultMaxDistance();
  Trace("INFO: CSndStream::CChannel3D::CChannel3D() : min = %5.2f / max = %5.2f\n",
        double(minDistance), double(maxDistance));
  sm->SetMinDistance(m_pParams.get(), minDistance);
  sm->SetMaxDistance(m_pParams.get(), maxDistance);
  sm->SetConeAngles(m_pParams.get(), 0, 0);
  sm->SetConeOrientation(m_pParams.get(), 0.0f, 1.0f, 0.0f);
  sm->SetConeOutsideVolume(m_pParams.get(), 100);
  // There is no stream to apply this to yet; the record takes effect when Play opens one with it.
  Position(position ? *position : CVector(), false);
}

// The base destructor would close the stream too late, after this class's members are gone. Its
// own CloseStream call then finds nothing to do.
CSndStream::CChannel3D::~CChannel3D() {
  // The stream goes before the record it was applied with.
  CloseStream();
  m_pParams.reset();
}

void CSndStream::CChannel3D::Open() { CChannel::Open(); }

// Follows the base Play step by step, except that the stream is opened with the 3D record.
bool CSndStream::CChannel3D::Play(bool fade) {
  if (!m_pParams) return CChannel::Play(fade);
  if (m_nState == kPlaying) {
    Trace("** WARNING: " ECHEC
          " CSndStream::CChannel3D::Play(%s) : canal d\xE9j\xE0 entrain de jouer...\n",
          fade ? "true" : "false");
    return false;
  }
  StartVolume(fade);
  if (m_nState == kPaused) {
    Resume();
    m_nState = kPlaying;
    return true;
  }
  if (!OpenStream(m_pParams.get())) return false;
  m_nState = kPlaying;
  return true;
}

// The record is updated first and keeps the position even if there is no stream, so the next Play
// uses it. With apply true the result is that of the stream update, false when the library refuses
// it.
bool CSndStream::CChannel3D::Position(const CVector& position, bool apply) {
  SoundManager* sm = Library();
  if (m_pParams && sm &&
      sm->SetPosition3D(m_pParams.get(), position.x, position.y, position.z) == 1) {
    if (apply) return sm->ApplyStream3D(m_pStream, m_pParams.get()) == 1;
    return true;
  }
  Trace("** WARNING: " ECHEC " CSndStream::CChannel3D::Position()...\n");
  return false;
}

// Both distances go into the record before it is applied, so the stream gets them together.
bool CSndStream::CChannel3D::Distances(float minDistance, float maxDistance, bool apply) {
  SoundManager* sm = Library();
  if (m_pParams && sm && sm->SetMinDistance(m_pParams.get(), minDistance) == 1 &&
      sm->SetMaxDistance(m_pParams.get(), maxDistance) == 1) {
    Trace("INFO: CSndStream::CChannel3D::Distances() : min = %5.2f / max = %5.2f\n",
          double(minDistance), double(maxDistance));
    if (apply) return sm->ApplyStream3D(m_pStream, m_pParams.get()) == 1;
    return true;
  }
  Trace("** WARNING: " ECHEC " CSndStream::CChannel3D::Distances()...\n");
  return false;
}

bool CSndStream::CChannel3D::Apply3D() {
  SoundManager* sm = Library();
  if (!m_pParams || !sm) return false;
  return sm->ApplyStream3D(m_pStream, m_pParams.get()) == 1;
}

// Applying here also brings in changes made by Position or Distances with apply false, at the next
// frame. The base step goes first, as it may close the stream.
bool CSndStream::CChannel3D::Run(double elapsed) {
  CChannel::Run(elapsed);
  Apply3D();  // every frame; without a stream the library refuses and nothing changes
  return true;
}

// ---------------------------------------------------------------------------------------------
// The two slots.

bool CSndStream::Initialize() {
  // A second call needs Exit in between: the slots are cleared below without deleting what they
  // hold.
  VX_ASSERT(!m_bInitialized);
  if (Adpcm_Init(ADPCM_LIB_VERSION) != ADPCM_OK) {
    Trace("** WARNING: " ECHEC " CSndStream::Initialize() : probl\xE8me init ADPCM...\n");
    return false;
  }
  for (CChannel*& slot : m_pChannels) slot = nullptr;
  // Without a sound device this stays false, and the channel calls below then refuse to do
  // anything. A refused ring size, on the other hand, is traced and the default kept.
  m_bInitialized = CSoundMan::IsOpen();
  m_dLastElapsed = -1.0;
  if (m_bInitialized) {
    Trace("INFO: CSndStream::Initialize() : ok, %d canaux disponibles.\n", kChannels);
    // The seconds are the ring's length at 22050 Hz, 16 bits, stereo (88,200 bytes a second).
    if (CSoundMan::GetSoundManager()->SetStreamBuffer(48, 2730) == 1)
      Trace("INFO: CSndStream::Initialize() : expansion sound-buffer \xE0 %u (%5.2f sec)\n",
            131072u, 131072.0 / 88200.0);
    else
      Trace("** WARNING: CSndStream::Initialize() : " ECHEC
            " expansion sound-buffer: buffer par d\xE9"
            "faut = %u (%5.2f sec)\n",
            88200u, 1.0);
  }
  return m_bInitialized;
}

// The channels are released while the flag is still set, because ReleaseAll and ReleaseChannel
// return at once when it is clear.
void CSndStream::Exit() {
  if (!m_bInitialized) return;
  ReleaseAll();
  m_bInitialized = false;
  m_dLastElapsed = -1.0;
}

// A taken slot is refused, so its channel must be released first. The new channel is stopped and
// silent until PlayChannel.
bool CSndStream::InitChannel(uint32_t n, const char* name, int32_t loops, int32_t volume,
                             int32_t flags, const CVector* position) {
  if (!m_bInitialized) return false;
  VX_ASSERT(n < kChannels && !m_pChannels[n]);
  if (n >= kChannels || m_pChannels[n]) return false;
  CChannel* channel;
  if (flags & 1)
    channel = new CChannel3D(name, loops, volume, flags, position, -1.0f, -1.0f);
  else
    channel = new CChannel(name, loops, volume, flags);
  channel->Open();
  m_pChannels[n] = channel;
  return true;
}

bool CSndStream::Run() {
  if (!m_bInitialized) return false;
  const double now = Vexagen::GetTime();
  // The first run has no earlier time to compare with and counts as 0 seconds, so a fade doesn't
  // jump.
  const double elapsed = m_dLastElapsed < 0.0 ? 0.0 : now - m_dLastTime;
  for (CChannel* channel : m_pChannels)
    if (channel) channel->Run(elapsed);
  // A value of 0 or more marks the first run as done. The time stored next was taken before the
  // channels ran, so the time they took counts in the next frame.
  m_dLastElapsed = elapsed;
  m_dLastTime = now;
  return true;
}

// Besides resuming paused channels, this starts stopped ones again from the beginning.
void CSndStream::PlayAll(bool fade) {
  if (!m_bInitialized) return;
  for (uint32_t n = 0; n < kChannels; ++n)
    if (m_pChannels[n]) PlayChannel(n, fade);
}

void CSndStream::PauseAll(bool fade) {
  if (!m_bInitialized) return;
  for (uint32_t n = 0; n < kChannels; ++n)
    if (m_pChannels[n]) PauseChannel(n, fade);
}

void CSndStream::ReleaseAll() {
  if (!m_bInitialized) return;
  for (uint32_t n = 0; n < kChannels; ++n)
    if (m_pChannels[n]) ReleaseChannel(n);
}

// Null stands for an empty slot, an index out of range and a class not initialised alike; the
// callers don't tell them apart.
CSndStream::CChannel* CSndStream::GetChannel(uint32_t n) {
  if (!m_bInitialized) return nullptr;
  VX_ASSERT(n < kChannels);
  return n < kChannels ? m_pChannels[n] : nullptr;
}

int32_t CSndStream::GetFreeChannel() {
  if (!m_bInitialized) return -1;
  for (int32_t n = 0; n < kChannels; ++n)
    if (!m_pChannels[n]) return n;
  return -1;
}

namespace {

// The channel of slot n, or null after the slot's warning.
CSndStream::CChannel* Allocated(uint32_t n, const char* warning) {
  // The warning is used as a format string and must hold one %u, for the slot.
  CSndStream::CChannel* channel = CSndStream::GetChannel(n);
  if (!channel) Trace(warning, n);
  return channel;
}

}  // namespace

bool CSndStream::PlayChannel(uint32_t n, bool fade) {
  if (!m_bInitialized) return false;
  CChannel* c =
      Allocated(n, "** WARNING: " ECHEC " CSndStream::PlayChannel(%u) : canal pas allou\xE9...\n");
  return c && c->Play(fade);
}

bool CSndStream::PauseChannel(uint32_t n, bool fade) {
  if (!m_bInitialized) return false;
  CChannel* c =
      Allocated(n, "** WARNING: " ECHEC " CSndStream::PauseChannel(%u) : canal pas allou\xE9...\n");
  return c && c->Pause(fade);
}

bool CSndStream::StopChannel(uint32_t n, bool fade) {
  if (!m_bInitialized) return false;
  CChannel* c =
      Allocated(n, "** WARNING: " ECHEC " CSndStream::StopChannel(%u) : canal pas allou\xE9...\n");
  return c && c->Stop(fade);
}

bool CSndStream::SetChannelVolume(uint32_t n, int32_t volume, bool fade) {
  if (!m_bInitialized) return false;
  CChannel* c = Allocated(
      n, "** WARNING: " ECHEC " CSndStream::SetChannelVolume(%u) : canal pas allou\xE9...\n");
  return c && c->SetVolume(volume, fade);
}

bool CSndStream::ReleaseChannel(uint32_t n) {
  if (!m_bInitialized) return false;
  Trace("INFO: CSndStream::ReleaseChannel(%u)...\n", n);
  CChannel* c = Allocated(
      n, "** WARNING: " ECHEC " CSndStream::ReleaseChannel(%u) : canal pas allou\xE9...\n");
  if (!c) return false;
  // The slot is emptied before the delete, so it is free as soon as the channel goes. The sound is
  // cut without a fade; for a soft end, stop with a fade and release afterwards.
  m_pChannels[n] = nullptr;
  delete c;
  return true;
}

// Stays true while a channel fades out to a pause or stop, since the state changes at the end of
// the fade.
bool CSndStream::IsChannelPlaying(uint32_t n) {
  CChannel* c = GetChannel(n);
  return c && c->m_nState == kPlaying;
}

// Gives the volume of the moment, cut to a whole number, not the target of a fade. An empty slot
// also reads 0.
int32_t CSndStream::GetChannelVolume(uint32_t n) {
  CChannel* c = GetChannel(n);
  return c ? int32_t(c->m_fVolume) : 0;
}
