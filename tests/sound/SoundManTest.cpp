// The game's sound manager on the null output: devices and modes, the listener, .wav buffers,
// sounds and their instances, sessions and groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SoundFixture.h"
#include "geometry3d/Frame.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SoundMan.h"

namespace {

using namespace platform;
using SoundManTest = SoundFixture;

// Low byte first, as WAV files store numbers. The two characters are appended as a list, so a zero
// byte is kept and does not end the string.
void Put16(std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string& s, uint32_t v) {
  // The low half goes first: 0x00010002 becomes the bytes 02 00 01 00.
  Put16(s, uint16_t(v));
  Put16(s, uint16_t(v >> 16));
}

// A 16-bit PCM WAV file of `frames` frames (frame i: the samples i and -i), built chunk by chunk
// so each test can bend one part of it.
struct WavSpec {
  // 1000 stereo frames of 16 bits are 4000 bytes, the size the loading tests expect unless they
  // change a field.
  uint32_t frames = 1000;
  uint16_t channels = 2;
  uint32_t rate = 22050;
  uint32_t formatSize = 18;  // 16 leaves out the extra size
  bool upperIds = false;     // "WAVEFMT " and "DATA"
  std::string before;        // chunks between the format and the data
  // Changes only the number written in the chunk's header; the samples that follow stay the same.
  int64_t dataSize = -1;     // the size the data chunk announces (-1: the true size)
  bool noData = false;
  std::string tail;  // bytes after the data
};

// The bare samples of a spec. MakeWav puts them in the file and the tests compare them with what
// was loaded. Frame 1 in stereo is 1 and -1, stored as 0x0001 and 0xFFFF; in mono only the first
// is written.
std::string Pcm(const WavSpec& spec) {
  std::string pcm;
  for (uint32_t i = 0; i < spec.frames; ++i)
    for (uint16_t c = 0; c < spec.channels; ++c) Put16(pcm, uint16_t(c ? -int(i) : int(i)));
  return pcm;
}

std::string MakeWav(const WavSpec& spec) {
  std::string body = spec.upperIds ? "WAVEFMT " : "WAVEfmt ";
  Put32(body, spec.formatSize);
  Put16(body, 1);
  Put16(body, spec.channels);
  Put32(body, spec.rate);
  // Bytes a second: 22,050 × 2 channels × 2 bytes = 88,200. The next field is the size of one
  // frame, 4 bytes for stereo.
  Put32(body, spec.rate * spec.channels * 2);
  Put16(body, uint16_t(spec.channels * 2));
  Put16(body, 16);
  // A format chunk of 16 bytes ends before this field. From 18 on it is there and says 0 extra
  // bytes, even if the chunk is longer.
  if (spec.formatSize >= 18) Put16(body, 0);
  // Fills a longer format chunk up to its stated size: 20 gives two zero bytes a reader has to
  // skip to find the next chunk.
  body.append(spec.formatSize > 18 ? spec.formatSize - 18 : 0, '\0');
  body += spec.before;
  if (!spec.noData) {
    const std::string pcm = Pcm(spec);
    body += spec.upperIds ? "DATA" : "data";
    Put32(body, spec.dataSize < 0 ? uint32_t(pcm.size()) : uint32_t(spec.dataSize));
    body += pcm;
  }
  body += spec.tail;
  std::string file = "RIFF";
  // The outer size counts the bytes really present from "WAVE" on, even when the data chunk
  // announces more.
  Put32(file, uint32_t(body.size()));
  return file + body;
}

// Writes Sounds/<name>.wav in the test's folder.
std::string WriteSound(const testsupport::TempDir& tmp, const std::string& name,
                       const WavSpec& spec = {}) {
  return tmp.Write("Sounds/" + name + ".wav", MakeWav(spec));
}

std::string ListChunk() {
  // A chunk the reader has no use for and must step over: 8 bytes of header and 10 of content. The
  // size is even, so no padding byte follows.
  std::string c = "LIST";
  Put32(c, 10);
  return c + std::string(10, 'x');
}

// ---------------------------------------------------------------------------------------------
// Devices and modes.

TEST_F(SoundManTest, InitializeListsTheDevicesOrKeepsTheLibrarysError) {
  // The configuration has to be in place before Initialize, which is where the devices are listed.
  ResetSoundSystem(Config(true));
  ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  ASSERT_EQ(CSoundMan::GetDeviceCount(), 2);
  EXPECT_STREQ(CSoundMan::GetDevice(0)->m_Description, "Primary Sound Driver");
  EXPECT_TRUE(CSoundMan::GetDevice(0)->m_bHas3DHardware);
  EXPECT_FALSE(CSoundMan::GetDevice(1)->m_bHas3DHardware);
  CSoundMan::Terminate();
  EXPECT_EQ(CSoundMan::GetDeviceCount(), 0);
  EXPECT_FALSE(CSoundMan::IsInitialized());

  SetSoundLibraryVersion(std::nullopt);  // no sound library installed
  EXPECT_FALSE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  // The version is put back at once, before the checks, so the missing library does not reach into
  // later tests.
  ResetSoundLibraryVersion();
  // The literal is split after \xE9 because the letters that follow would be read as more hex
  // digits of the same character. The trace closes each message with \r\n after the message's own
  // \n.
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CSoundMan::Initialize ()\n\r\n");
  EXPECT_NE(std::string(CSoundMan::GetLastError()).find("SoundManager Error -14"),
            std::string::npos)
      << CSoundMan::GetLastError().GetBuffer();
}

TEST_F(SoundManTest, OpenDeviceChoosesTheModeAndAlwaysNotesTheEmulation) {
  struct Row {
    bool hardware3D, want3D;
    uint32_t mode;
    bool emulated;
    const char* line;
  };
  // The wish for 3D chooses between the 2D and the 3D modes, and the hardware then chooses between
  // the two 3D ones. The emulation flag follows the hardware alone, so it is set even when 2D was
  // asked for.
  const Row rows[] = {
      {true, true, 0xC5, false, "INFO: CSoundMan::OpenDevice () : init 3D hard...\n"},
      {false, true, 0xE5, true, "INFO: CSoundMan::OpenDevice () : init 3D emulation...\n"},
      {false, false, 0x02, true, "INFO: CSoundMan::OpenDevice () : init 2D...\n"},
      {true, false, 0x02, false, "INFO: CSoundMan::OpenDevice () : init 2D...\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.hardware3D) + std::to_string(row.want3D));
    CSoundMan::Terminate();
    ResetSoundSystem(Config(row.hardware3D));
    ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 2.5f));
    // Drops the messages of Initialize; the comparison below takes the whole trace.
    trace.Take();
    ASSERT_TRUE(CSoundMan::OpenDevice(kWindow, 0, row.want3D));
    EXPECT_EQ(Library()->m_mode, row.mode);
    EXPECT_EQ(CSoundMan::m_Emulated, row.emulated);
    EXPECT_EQ(CSoundMan::Is3D(), row.want3D);
    EXPECT_STREQ(CSoundMan::GetDeviceName(), "Primary Sound Driver");
    EXPECT_EQ(trace.Take(),
              std::string(row.line) + "\r\nINFO: CSoundMan::OpenDevice () : OK\n\r\n");
    // The 3D set-up only in 3D: the library's own coordinate conversion and the rolloff.
    EXPECT_EQ(Library()->m_coordinateSystem, row.want3D ? 2 : 1);
    // The third argument of Initialize reaches the listener in 3D. In 2D the listener keeps its
    // 1.0.
    EXPECT_FLOAT_EQ(Library()->m_listener.settings.flRolloffFactor, row.want3D ? 2.5f : 1.0f);
  }
  // A failed open still notes whether the device has 3D hardware.
  CSoundMan::Terminate();
  ResetSoundSystem(Config(false));
  ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  // Cleared by hand, so that only the failed open below can have set it again.
  CSoundMan::m_Emulated = false;
  SoundSystemConfig broken = Config(false);
  // The device is spoilt after Initialize has listed it. The manager still knows it, and the
  // failure comes in OpenDevice and no earlier.
  broken.devices[0].creatable = false;
  ResetSoundSystem(broken);
  trace.Take();
  EXPECT_FALSE(CSoundMan::OpenDevice(kWindow, 0, true));
  EXPECT_TRUE(CSoundMan::m_Emulated);
  EXPECT_FALSE(CSoundMan::IsOpen());
  EXPECT_EQ(trace.Take(),
            "INFO: CSoundMan::OpenDevice () : init 3D emulation...\n\r\n"
            "** WARNING: \xE9"
            "chec CSoundMan::OpenDevice()...\n\r\n");
}

TEST_F(SoundManTest, RolloffAndListenerOnlyIn3D) {
  Open(false);
  // In 2D the three calls refuse without a word in the trace, so callers may make them in either
  // mode.
  EXPECT_FALSE(CSoundMan::ListenerRolloff(-1.0f, false));
  EXPECT_FALSE(CSoundMan::Commit3D());
  CFrame camera;
  EXPECT_FALSE(CSoundMan::SetListener(&camera, true));
  EXPECT_EQ(trace.Take(), "");

  Open(true);
  // Moves the rolloff away from 1.0 first; otherwise the return to it in the next call could not
  // be seen.
  Library()->SetRolloffFactor(4.0f);
  EXPECT_TRUE(CSoundMan::ListenerRolloff(-1.0f, false));
  EXPECT_FLOAT_EQ(Library()->m_listener.settings.flRolloffFactor, 1.0f);
  // A negative factor stands for the default, and the trace shows the value used, not the -1
  // passed in.
  EXPECT_EQ(trace.Take(), "INFO: CSoundMan::ListenerRolloff( 1.00, false)\n\r\n");
  EXPECT_TRUE(CSoundMan::ListenerRolloff(3.5f, true));
  EXPECT_FLOAT_EQ(Library()->m_listener.settings.flRolloffFactor, 3.5f);

  // A camera at (1, 2, 3) turned a quarter turn about z: its local front (0, -1, 0) points
  // along +x in the world, its top (0, 0, 1) stays up. The library negates y (system 2).
  CFrame rig(RootFrame, CVector(1.0f, 2.0f, 3.0f),
             CQuaternion(0.0f, 0.0f, std::sin(0.785398163f), std::cos(0.785398163f)), 1.0f);
  // The camera has no offset or turn of its own. The expected values come from its parent, so
  // reading the local position, 0, 0, 0, would fail.
  CFrame eye(&rig, CVector(0.0f, 0.0f, 0.0f), CQuaternion(), 1.0f);
  EXPECT_TRUE(CSoundMan::SetListener(&eye, false));
  const DS3DListener& l = Library()->m_listener.settings;
  EXPECT_FLOAT_EQ(l.vPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(l.vPosition.y, -2.0f);
  EXPECT_FLOAT_EQ(l.vPosition.z, 3.0f);
  CVector front;
  // The expected front is worked out from the parent's world rotation; the listener must hold the
  // same vector with y negated.
  CQuaternion::Rotate(front, rig.WorldRotation(), CVector(0.0f, -1.0f, 0.0f));
  EXPECT_NEAR(l.vOrientFront.x, front.x, 1e-6);
  EXPECT_NEAR(l.vOrientFront.y, -front.y, 1e-6);
  // A unit vector along an axis has absolute values that add up to 1. One lying askew gives more,
  // 1.41 at 45 degrees, so this catches a wrong angle.
  EXPECT_NEAR(std::abs(l.vOrientFront.x) + std::abs(l.vOrientFront.y), 1.0f, 1e-5);
  EXPECT_NEAR(l.vOrientTop.z, 1.0f, 1e-6);
  EXPECT_TRUE(CSoundMan::Commit3D());
}

// ---------------------------------------------------------------------------------------------
// Buffers and the WAV reader.

TEST_F(SoundManTest, WavFilesLoadWhateverTheirChunkLayout) {
  Open(false);
  struct Row {
    const char* name;
    WavSpec spec;
    bool loads;
    uint32_t bytes;  // the data the buffer holds
  };
  WavSpec short16;
  short16.formatSize = 16;
  short16.before = ListChunk();
  WavSpec upper;
  upper.upperIds = true;
  WavSpec mono;
  mono.channels = 1;
  mono.formatSize = 20;  // two extra bytes skipped
  // The two bytes past the usual 18 belong to the format chunk. A reader that ignored its stated
  // size would look for the next chunk two bytes too early.
  WavSpec overlong;
  // 5001 bytes are announced and the file holds 4002, the samples and the two-byte tail. Cut to
  // whole frames of 4, that leaves 4000, so the tail never becomes sound.
  overlong.dataSize = 4000 + 1001;  // more than the file holds: cut to the whole frames present
  overlong.tail = "ab";
  WavSpec hugeChunk;  // a chunk size that would wrap a 32-bit walk back to its start
  // The size is 0xFFFFFFF8, and with the 8 bytes of header it comes to 0 in 32 bits. A walk adding
  // it that way would stay on this chunk for ever; the load has to fail instead.
  hugeChunk.before = "junk" + std::string("\xF8\xFF\xFF\xFF", 4);
  WavSpec noData;
  noData.noData = true;
  noData.before = ListChunk();
  const Row rows[] = {
      {"short16", short16, true, 4000}, {"upper", upper, true, 4000},
      {"mono", mono, true, 2000},       {"overlong", overlong, true, 4000},
      {"huge", hugeChunk, false, 0},    {"nodata", noData, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteSound(tmp, row.name, row.spec);
    CSoundMan::CSndBuffer buffer(row.name, -1);
    EXPECT_EQ(buffer.Load(folder.c_str(), true), row.loads);
    EXPECT_EQ(buffer.IsLoaded(), row.loads);
    // Taken for each row, even those that load, so that no line is left over for the next one to
    // find.
    std::string lines = Warnings();
    if (row.loads) {
      EXPECT_EQ(buffer.Record()->description.dwBufferBytes, row.bytes);
      EXPECT_EQ(buffer.Record()->format->nChannels, row.spec.channels);
      const std::string pcm = Pcm(row.spec);
      EXPECT_EQ(std::memcmp(buffer.Record()->data.get(), pcm.data(), row.bytes), 0);
    } else {
      // A refused file leaves two lines, first from the reader with the full path, then from the
      // load with the name and folder.
      const std::string path = folder + row.name + ".wav";
      EXPECT_EQ(lines,
                "** WARNING: \xE9"
                "chec CSoundMan::CSndBuffer::OpenWAV('" +
                    path +
                    "') : format fichier invalide...\n\r\n"
                    "** WARNING: Echec CSndBuffer[" +
                    row.name + "]::Load (" + folder +
                    "): fichier introuvable ou invalide...\n\r\n");
    }
  }
  // Not quiet: the warning box too.
  CSoundMan::CSndBuffer missing("absent", -1);
  EXPECT_FALSE(missing.Load(folder.c_str(), false));
  // The quiet flag decides about the box alone. The trace gets its line either way.
  EXPECT_EQ(TakeBoxRecords().size(), 1u);
  EXPECT_NE(trace.Take().find("fichier inexistant"), std::string::npos);
  EXPECT_FALSE(missing.Play(0, nullptr));
  EXPECT_EQ(trace.Take(),
            "** WARNING: CSndBuffer[absent]::Play () sur buffer pas charg\xE9...\n\r\n");
}

TEST_F(SoundManTest, AShortReadFailsTheLoad) {
  Open(false);
  WriteSound(tmp, "cut");
  CSoundMan::CSndBuffer buffer("cut", -1);
  uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
  ASSERT_TRUE(buffer.OpenWAV((folder + "cut.wav").c_str(), &bytes, &rate, &bits, &channels));
  EXPECT_EQ(std::make_tuple(bytes, rate, bits, channels), std::make_tuple(4000u, 22050u, 16u, 2u));
  // Two bytes more than the data chunk holds. The read reports failure and does not pass off 4000
  // bytes as 4002.
  std::vector<uint8_t> more(bytes + 2);
  EXPECT_FALSE(buffer.ReadWAV(more.data(), uint32_t(more.size())));
  // Opening again rewinds the open file.
  ASSERT_TRUE(buffer.OpenWAV((folder + "cut.wav").c_str(), &bytes, &rate, &bits, &channels));
  // The failed read had already used up the data, so a full read succeeds only because the second
  // opening went back to the start.
  EXPECT_TRUE(buffer.ReadWAV(more.data(), bytes));
  EXPECT_TRUE(buffer.CloseWAV());
}

// ---------------------------------------------------------------------------------------------
// Sounds.

TEST_F(SoundManTest, ThreeDimensionalSoundsTakeTheirMinFromTheMax) {
  Open(true);
  WriteSound(tmp, "bell");
  CSoundMan::CSndSession session(folder.c_str());
  CSoundMan::CSndBuffer* buffer = session.GetBuffer("bell", -1, true);
  ASSERT_TRUE(buffer);
  // The minimum is 1/32 of the maximum: 64 gives 2. A maximum of -1 takes the 30 given to
  // Initialize, which gives 0.9375.
  const std::pair<float, float> rows[] = {{64.0f, 2.0f}, {-1.0f, 30.0f * 0.03125f}};
  for (auto [max, min] : rows) {
    // The 99 passed as minimum has no effect; no row expects it.
    CSoundMan::CSound3D sound(buffer, "bell", 1, 99.0f, max);
    ASSERT_TRUE(sound.m_pParams);
    EXPECT_FLOAT_EQ(sound.m_pParams->buffer.flMinDistance, min);
    // The maximum serves to work out the minimum and is not stored. The record keeps DirectSound's
    // own default.
    EXPECT_FLOAT_EQ(sound.m_pParams->buffer.flMaxDistance, DS3DBuffer{}.flMaxDistance);
    EXPECT_EQ(sound.m_pParams->buffer.lConeOutsideVolume, 0);  // volume 100
    EXPECT_TRUE(sound.Distances(0.0f, 32.0f, false));
    // The same rule holds for a later change: 32 / 32 = 1, whatever minimum is passed.
    EXPECT_FLOAT_EQ(sound.m_pParams->buffer.flMinDistance, 1.0f);
    // With no instance playing, the position goes into the record for the next play, and the call
    // still succeeds.
    EXPECT_TRUE(sound.Position(CVector(1.0f, 2.0f, 3.0f), true));  // no instance yet
  }
  // A 3D sound in 2D has no record and plays plain.
  Open(false);
  WriteSound(tmp, "bell");
  CSoundMan::CSndSession plain(folder.c_str());
  CSoundMan::CSound3D* flat = plain.AddSound3D("bell", 3, true);
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->m_pParams);
  // Without a 3D record there is nowhere to keep a position, so the call fails and warns.
  EXPECT_FALSE(flat->Position(CVector(), false));
  EXPECT_EQ(Warnings(),
            "** WARNING: \xE9"
            "chec CSoundMan::CSound3D[bell]::Position()...\n\r\n");
  EXPECT_TRUE(flat->Play(0));
  EXPECT_TRUE(flat->IsPlaying());
}

TEST_F(SoundManTest, EffectVolumesAreScaledByTheSettings) {
  // The two settings work as percentages, one on top of the other: 50 × 80% × 50% = 20, the volume
  // the scaled calls below must carry.
  SoundSettings().General = 80;
  SoundSettings().Bruitage = 50;
  const std::string at20 =
      "SetVolume(" + std::to_string(SoundManager::VolumeToAttenuation(0, 100, 20)) + ")";
  const std::string at50 =
      "SetVolume(" + std::to_string(SoundManager::VolumeToAttenuation(0, 100, 50)) + ")";
  auto volumes = [] {
    // Taking the calls empties the log, so each check sees those made since the one before. The
    // filter keeps the calls whose text begins with SetVolume.
    std::vector<std::string> calls = TakeSoundCalls(), out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [](const std::string& c) { return c.rfind("SetVolume(", 0) == 0; });
    return out;
  };
  Open(true, true);  // 3D hardware: no emulation moves the volume afterwards
  WriteSound(tmp, "step");
  CSoundMan::CSndSession session(folder.c_str());
  CSoundMan::CSound* plain = session.AddSound("step", 1, true);
  CSoundMan::CSound3D* placed = session.AddSound3D("step", 2, true);
  ASSERT_TRUE(plain && placed);
  // Written straight to the field, so nothing is sent or scaled before the plays.
  plain->m_nVolume = 50;
  placed->m_nVolume = 50;
  KeepSoundCalls(true);
  ASSERT_TRUE(plain->Play(0));
  EXPECT_EQ(volumes(), std::vector<std::string>{at50});  // its own volume
  ASSERT_TRUE(placed->Play(0));
  EXPECT_EQ(volumes(), std::vector<std::string>{at20});  // scaled at once
  // The plain sound is scaled here, on an explicit change of volume, while its play above sent the
  // bare 50.
  plain->SetVolume(50);
  EXPECT_EQ(volumes(), std::vector<std::string>{at20});
  KeepSoundCalls(false);
}

TEST_F(SoundManTest, AnEndedOrStoppedInstanceIsForgotten) {
  Open(false);
  WriteSound(tmp, "tick", WavSpec{.frames = 220});  // 10 ms
  WriteSound(tmp, "hum", WavSpec{.frames = 22050});
  CSoundMan::CSndSession session(folder.c_str());
  CSoundMan::CSound* tick = session.AddSound("tick", 1, true);
  CSoundMan::CSound* hum = session.AddSound("hum", 2, true);
  ASSERT_TRUE(tick && hum);

  ASSERT_TRUE(tick->Play(0));
  Advance(50);
  EXPECT_FALSE(tick->IsPlaying());  // the library answers -1510: the instance is gone
  // Asking is what clears the number. Once it is -1, later calls on this sound have no instance to
  // act on.
  EXPECT_EQ(tick->m_nInstance, -1);
  ASSERT_TRUE(hum->Play(1));
  // An old number kept here might by now stand for a buffer playing something else. The sound
  // without an instance refuses, and the hum goes on.
  EXPECT_FALSE(tick->Stop());  // cannot reach the other sound's buffer
  EXPECT_TRUE(hum->IsPlaying());

  ASSERT_TRUE(hum->Stop());
  EXPECT_EQ(hum->m_nInstance, -1);
  ASSERT_TRUE(tick->Play(1));
  // Pause and Resume refuse in the same way after a Stop, and the tick that was started since is
  // left alone.
  EXPECT_FALSE(hum->Pause());
  EXPECT_FALSE(hum->Resume());
  EXPECT_TRUE(tick->IsPlaying());
  EXPECT_TRUE(tick->Pause());
  // A paused sound does not count as playing but keeps its instance, which Resume needs.
  EXPECT_FALSE(tick->IsPlaying());
  EXPECT_TRUE(tick->Resume());
  EXPECT_TRUE(tick->IsPlaying());
}

// ---------------------------------------------------------------------------------------------
// Sessions.

TEST_F(SoundManTest, SessionsShareBuffersByNameAndFallBack) {
  Open(false);
  WriteSound(tmp, "Door");
  tmp.Write("Fallback/wind.wav", MakeWav({}));
  // The closing slash is needed because the file name is joined directly to the folder.
  const std::string fallback = (tmp.Path() / "Fallback").string() + "/";
  CSoundMan::CSndSession session(folder.c_str(), fallback.c_str());

  CSoundMan::CSound* a = session.AddSound("door", 1, true);
  // The two names differ only in case and must find the same buffer, which then counts two users.
  CSoundMan::CSound* b = session.AddSound("DOOR", 2, true);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->m_pBuffer, b->m_pBuffer);
  EXPECT_EQ(a->m_pBuffer->RefCount(), 2);
  EXPECT_EQ(session.m_Buffers.GetCount(), 1);
  EXPECT_TRUE(session.Rem(1));
  // The buffer outlives the first sound and goes with the last one that uses it.
  EXPECT_EQ(session.m_Buffers.GetCount(), 1);
  EXPECT_TRUE(session.Rem(2));
  EXPECT_EQ(session.m_Buffers.GetCount(), 0);
  trace.Take();
  EXPECT_FALSE(session.Rem(2));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CSoundMan::CSndSession::Rem (2) : son inexistant...\n\r\n");
  // Sounds sharing an id go one by one, each by itself.
  CSoundMan::CSound* c = session.AddSound("door", -1, true);
  CSoundMan::CSound* d = session.AddSound("door", -1, true);
  ASSERT_TRUE(c && d);
  // Two sounds have the id -1, so removal by id could take the wrong one. Removal by pointer takes
  // just the one given, and c is still found.
  EXPECT_TRUE(session.RemSound(d));
  EXPECT_EQ(session.m_Sounds.GetCount(), 1);
  EXPECT_EQ(session.m_Sounds.FindById(-1), c);
  EXPECT_FALSE(session.RemSound(nullptr));
  EXPECT_TRUE(session.RemSound(c));
  EXPECT_EQ(session.m_Buffers.GetCount(), 0);

  // From the fallback folder; the primary's failure is only traced.
  ASSERT_TRUE(session.AddSound("wind", 3, false));
  EXPECT_TRUE(TakeBoxRecords().empty());
  trace.Take();
  // Found nowhere: the fallback load warns with a box unless quiet.
  EXPECT_FALSE(session.AddSound("none", 4, false));
  // Two folders were tried, yet there is one box: the first failure stays in the trace, and only
  // the last one is shown.
  EXPECT_EQ(TakeBoxRecords().size(), 1u);
  EXPECT_NE(trace.Take().find("** WARNING: \xE9"
                              "chec CSoundMan::CSndSession::AddSound ('none', 4) : "
                              "impossible de cr\xE9"
                              "er buffer...\n"),
            std::string::npos);
  EXPECT_FALSE(session.AddSound3D("none", 5, true));
  EXPECT_TRUE(TakeBoxRecords().empty());
}

TEST_F(SoundManTest, GroupsStopAndGoTogether) {
  Open(false);
  WriteSound(tmp, "loop", WavSpec{.frames = 22050});
  CSoundMan::CSndSession session(folder.c_str());
  ASSERT_TRUE(session.AddGroup("engine", 7));
  CSoundMan::CSound* free = session.AddSound("loop", 1, true);
  CSoundMan::CSound* grouped = session.AddSound(7, "loop", 2, true);
  CSoundMan::CSound3D* grouped3D = session.AddSound3D(7, "loop", 3, true);
  ASSERT_TRUE(free && grouped && grouped3D);
  // Sounds in a group and outside it draw on the session's one list of buffers, so all three share
  // this one.
  EXPECT_EQ(free->m_pBuffer->RefCount(), 3);
  ASSERT_TRUE(free->Play(1) && grouped->Play(1));

  // StopAll reaches the session's own sounds and leaves those in groups running; they need
  // StopGroup.
  session.StopAll();
  EXPECT_FALSE(free->IsPlaying());
  EXPECT_TRUE(grouped->IsPlaying());
  trace.Take();

  struct Missing {
    bool result;
    const char* line;
  };
  // The calls run while the table is being built, in the order written, since a braced list is
  // evaluated from left to right. The trace must therefore hold the lines in the order of the
  // rows.
  const Missing missing[] = {
      {session.RemGroup(8),
       "** WARNING: \xE9"
       "chec CSoundMan::CSndSession::RemGroup (8) : groupe inexistant...\n\r\n"},
      {session.StopGroup(8),
       "** WARNING: \xE9"
       "chec CSoundMan::CSndSession::StopGroup (8) : groupe inexistant...\n\r\n"},
      {session.AddSound(8, "loop", 4, true) != nullptr,
       "** WARNING: \xE9"
       "chec CSoundMan::CSndSession::AddSound (8, 'loop', 4) : groupe "
       "inexistant...\n\r\n"},
      {session.AddSound3D(8, "loop", 5, true) != nullptr,
       "** WARNING: \xE9"
       "chec CSoundMan::CSndSession::AddSound3D (8, 'loop', 5) : groupe "
       "inexistant...\n\r\n"},
  };
  std::string expected;
  for (const Missing& m : missing) {
    EXPECT_FALSE(m.result);
    expected += m.line;
  }
  EXPECT_EQ(trace.Take(), expected);
  // None of the calls with an unknown id created a group or touched the one that exists.
  EXPECT_EQ(session.m_Groups.GetCount(), 1);
  EXPECT_TRUE(grouped->IsPlaying());

  EXPECT_TRUE(session.StopGroup(7));
  EXPECT_FALSE(grouped->IsPlaying());
  EXPECT_TRUE(session.RemGroup(7));
  EXPECT_EQ(session.m_Groups.GetCount(), 0);
  // Removing the group removed its two sounds and their claims on the buffer, 3 - 2 = 1. The
  // buffer stays for the sound outside the group.
  EXPECT_EQ(free->m_pBuffer->RefCount(), 1);
  EXPECT_EQ(session.m_Buffers.GetCount(), 1);
}

}  // namespace
