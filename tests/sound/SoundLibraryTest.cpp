// The sound library at work on the null output and the virtual clock: sounds and buffers,
// playback and instances, 3D sound, position notifications and streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/audio/AudioFaults.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SoundManager.h"

namespace {

using namespace platform;

// Only the address of this byte matters. It gives the library a window pointer that is not null,
// and nothing here reads through it.
char windowToken;
Window* const kWindow = reinterpret_cast<Window*>(&windowToken);

// PCM bytes in memory, handed out through the library's callbacks, with a count of each call.
struct Source {
  // The bytes the callbacks serve. The tests also compare them with the sound that comes out, so
  // they must stay as they were loaded.
  std::vector<uint8_t> pcm;
  uint32_t rate = 22050, bits = 16, channels = 2;
  // Each callback adds one to its own count, failed reads included, so a test can tell how often
  // the library opened, read and closed the source.
  int info = 0, reads = 0, closes = 0;
  bool failRead = false;
  // Read cursor in bytes. Read moves it on, Position can set it and Close puts it back to 0, which
  // lets one Source be loaded several times.
  size_t at = 0;

  // Reports the size and format without touching the cursor. The values are the Source's fields as
  // they stand at the call, so a test sets them before loading.
  static int Info(const char*, uint32_t* bytes, uint32_t* rate, uint32_t* bits, uint32_t* channels,
                  void* user) {
    auto* s = static_cast<Source*>(user);
    ++s->info;
    *bytes = uint32_t(s->pcm.size());
    *rate = s->rate;
    *bits = s->bits;
    *channels = s->channels;
    return 1;
  }
  static int Read(void* destination, uint32_t bytes, void* user) {
    auto* s = static_cast<Source*>(user);
    ++s->reads;
    // A read that would pass the end fails as a whole: nothing is copied and the cursor stays put.
    // With 1380 bytes left, a request for 2760 gets none of them, so the library has to ask for
    // exactly what remains.
    if (s->failRead || s->at + bytes > s->pcm.size()) return 0;
    std::memcpy(destination, s->pcm.data() + s->at, bytes);
    s->at += bytes;
    return 1;
  }
  static int Close(void* user) {
    auto* s = static_cast<Source*>(user);
    ++s->closes;
    s->at = 0;
    return 1;
  }
  // Only origin 1 moves the cursor, to an offset counted from the start of the data. Any other
  // origin leaves it alone and just returns where it is.
  static int32_t Position(int32_t offset, int origin, void* user) {
    auto* s = static_cast<Source*>(user);
    if (origin == 1) s->at = size_t(offset);
    return int32_t(s->at);
  }
};

// 16-bit stereo frames that differ from one another: frame i holds i and ~i.
std::vector<uint8_t> Frames(uint32_t count, uint16_t seed = 0) {
  std::vector<uint8_t> bytes(size_t(count) * 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Both samples are cut to 16 bits: frame 1 with seed 0 holds 0x0001 and 0xFFFE. No two frames
    // repeat below 65,536 frames, so a shifted or repeated piece of sound shows up in a
    // comparison. The seed sets short sounds apart from one another.
    uint16_t l = uint16_t(i + seed), r = uint16_t(~(i + seed));
    std::memcpy(&bytes[4 * i], &l, 2);
    std::memcpy(&bytes[4 * i + 2], &r, 2);
  }
  return bytes;
}

// Runs each test on a fresh sound system, a virtual clock at 0 and a null output that keeps what
// it was given to play. A test calls Open with a mode, loads sources, moves time with Advance and
// then reads the captured bytes, the recorded calls or the last error. Time stands still between
// calls to Advance, so sounds started one after another begin together.
class SoundLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockMode(ClockMode::Virtual);
    ResetVirtualClock(0);
    ResetSoundSystem(DefaultSoundConfig());
    auto output = std::make_unique<NullAudioOutput>(true);
    // The raw pointer has to be taken before the move, which empties the unique_ptr. It is used
    // until TearDown replaces the output.
    null = output.get();
    SetAudioOutput(std::move(output));
  }
  void TearDown() override {
    // The manager goes first, while the output and the clock it was working with are still in
    // place; only then are they put back.
    if (sm) sm->Exit();
    sm.reset();
    SetAudioOutput(nullptr);
    ResetSoundSystem(DefaultSoundConfig());
    SetClockMode(ClockMode::Real);
  }
  // Can be called again within a test to change mode: the old manager exits before a new one is
  // made. A failed assertion here leaves Open but not the test that called it.
  void Open(uint32_t mode) {
    if (sm) sm->Exit();
    sm = std::make_unique<SoundManager>();
    ASSERT_EQ(sm->Init(VEXASND_VERSION, 1), 1);
    ASSERT_EQ(sm->SelectDevice(kWindow, sm->DeviceInfo(0), mode), 1) << sm->LastErrorText();
    // Drops what was captured while opening, so the next TakeCaptured starts with the test's own
    // sound.
    null->TakeCaptured();
  }
  int Load(SoundRecord& sound, Source& source, uint32_t flags = 0) {
    // The Source travels as the user pointer of the callbacks. For a deferred sound it must
    // outlive the load, since later plays call it again.
    return sm->LoadSoundUser("sound", &sound, Source::Info, Source::Read, Source::Close, &source,
                             flags);
  }
  // Code and detail of the last error. For -1360 the detail is the number of the refused argument,
  // counted from 1.
  std::pair<int, uint32_t> Error() const { return {sm->LastError(), sm->LastErrorDetail()}; }
  // The virtual clock counts microseconds: 20 ms becomes 20,000.
  static void Advance(unsigned ms) { AdvanceVirtualClock(uint64_t(ms) * 1000); }

  std::unique_ptr<SoundManager> sm;
  NullAudioOutput* null = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Sounds and buffers.

TEST_F(SoundLibraryTest, LoadingCallsTheCallbacksAsItShould) {
  Open(0x02);
  SoundRecord sound;
  Source bad;
  bad.pcm = Frames(100);
  // Info succeeds and the read then fails, which is the path where a source could be left open.
  // The load must still close it once and leave the record without a tag.
  bad.failRead = true;
  EXPECT_EQ(Load(sound, bad), 0);
  EXPECT_EQ(Error(), std::make_pair(-1380, 2u));
  EXPECT_EQ(sound.tag, 0u);
  EXPECT_EQ(bad.closes, 1);

  // Deferred: no data held; each new buffer reads it again, once.
  Source deferred;
  deferred.pcm = Frames(100);
  ASSERT_EQ(Load(sound, deferred, SND_SOUND_DEFERRED), 1);
  // Loading asked for the format and closed the source without reading.
  EXPECT_EQ(std::make_tuple(deferred.info, deferred.reads, deferred.closes),
            std::make_tuple(1, 0, 1));
  EXPECT_FALSE(sound.data);
  EXPECT_EQ(sound.description.dwFlags, 0x100e2u);
  EXPECT_EQ(sound.format->cbSize, 18u);
  int a, b;
  ASSERT_EQ(sm->PlaySound(&sound, 0, &a), 1);
  // The clock has not moved, so the first buffer is still playing and this play needs a second
  // one, filled by another pass through the callbacks.
  ASSERT_EQ(sm->PlaySound(&sound, 0, &b), 1);
  EXPECT_NE(a, b);
  // Each play added one info, one read and one close: 1 + 2 = 3, 0 + 2 = 2 and 1 + 2 = 3.
  EXPECT_EQ(std::make_tuple(deferred.info, deferred.reads, deferred.closes),
            std::make_tuple(3, 2, 3));
  EXPECT_FALSE(sound.data);
  EXPECT_EQ(sm->FreeSound(&sound), 1);
  EXPECT_EQ(sound.tag, 0u);

  // Each row sets one argument to null, by its position in the call. The detail of the error must
  // be that same position.
  const std::pair<int, uint32_t> missing[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  for (auto [which, detail] : missing) {
    Source s;
    sm->LoadSoundUser(which == 1 ? nullptr : "x", which == 2 ? nullptr : &sound,
                      which == 3 ? nullptr : Source::Info, which == 4 ? nullptr : Source::Read,
                      which == 5 ? nullptr : Source::Close, &s, 0);
    EXPECT_EQ(Error(), std::make_pair(-1360, detail));
  }
}

TEST_F(SoundLibraryTest, BuffersAreReusedRecycledAndHeld) {
  Open(0x02);
  Source source;
  source.pcm = Frames(220);  // 10 ms
  SoundRecord sound;
  ASSERT_EQ(Load(sound, source), 1);
  int first, second, third;
  ASSERT_EQ(sm->PlaySound(&sound, 0, &first), 1);
  ASSERT_EQ(sm->PlaySound(&sound, 0, &second), 1);
  EXPECT_NE(first, second);  // two at once: two buffers
  // 220 frames at 22,050 a second last just under 10 ms, so both plays are over by now.
  Advance(20);
  for (int instance : {first, second}) {
    // Asking about a finished instance releases it, and the answer is an error, not a plain no.
    // The second question must get the same answer.
    EXPECT_EQ(sm->IsSoundPlaying(instance), 0);
    EXPECT_EQ(Error(), std::make_pair(-1510, 0u));
    EXPECT_EQ(sm->IsSoundPlaying(instance), 0);  // still unavailable: nothing plays there
    EXPECT_EQ(Error(), std::make_pair(-1510, 0u));
  }
  ASSERT_EQ(sm->PlaySound(&sound, 0, &third), 1);
  EXPECT_EQ(third, first);  // the first free buffer of the sound
  EXPECT_EQ(sm->IsSoundPlaying(first), 1);
  // One buffer plays, yet the count is 2: the second buffer still belongs to the sound although
  // its play is over.
  EXPECT_EQ(sound.buffersInUse, 2);
  EXPECT_EQ(sm->FreeSound(&sound), 1);

  // Over the budget, the free buffer played longest ago is taken over, even from another sound;
  // a held one never is.
  Source o1, o2, o3;
  o1.pcm = Frames(110, 1);
  o2.pcm = Frames(110, 2);
  o3.pcm = Frames(110, 3);
  SoundRecord s1, s2, s3;
  ASSERT_EQ(Load(s1, o1), 1);
  ASSERT_EQ(Load(s2, o2), 1);
  ASSERT_EQ(Load(s3, o3), 1);
  int held;
  // PlaySound hands out an instance, which holds its buffer until it is stopped or found finished.
  // This one is never asked about, so it stays held long after its 5 ms of sound.
  ASSERT_EQ(sm->PlaySound(&s3, 0, &held), 1);  // oldest of all, but held
  Advance(100);
  ASSERT_EQ(sm->Play2D(&s1, 0), 1);
  // Kept to recognise the record by its address later, when it must have changed owner without
  // being replaced.
  BufferRecord* old = sm->m_buffers[size_t(sm->m_lastInstance)].get();
  // Puts s1 well before s2 in age. Both are over when s4 is played, so the choice between them
  // rests on the time of their last play.
  Advance(890);
  ASSERT_EQ(sm->Play2D(&s2, 0), 1);
  Advance(10);
  // The three buffers of 440 bytes fill this budget exactly, so one more of 440 cannot be added
  // and a free buffer has to be taken over.
  sm->m_budget = sm->m_bufferBytes;  // exceeded from now on
  SoundRecord s4;
  Source o4;
  o4.pcm = Frames(110, 4);
  ASSERT_EQ(Load(s4, o4), 1);
  ASSERT_EQ(sm->Play2D(&s4, 0), 1);
  EXPECT_EQ(sm->m_buffers[size_t(sm->m_lastInstance)].get(), old);
  // The sound that lost its buffer must forget it. A slot still naming the record would let s1
  // play or free what now belongs to s4.
  EXPECT_EQ(std::count(s1.slots.begin(), s1.slots.end(), -1), 1);
  EXPECT_EQ(s1.buffersInUse, 0);
  EXPECT_EQ(old->owner, &s4);
  for (SoundRecord* s : {&s1, &s2, &s3, &s4}) EXPECT_EQ(sm->FreeSound(s), 1);
}

// Runs the same two overlapping plays on two devices and tells from the counted calls whether the
// second buffer was duplicated or created.
TEST_F(SoundLibraryTest, DuplicatesOnlyWithSoftwareBuffers) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software);
    SoundSystemConfig config;
    DSCaps caps = SoftwareDeviceCaps();
    // The reported mixing buffers are what switches the flag: with 8 it is 1, with the unchanged
    // capabilities it is 0.
    if (software) caps.dwMaxHwMixingAllBuffers = 8;
    config.devices = {SoundDeviceConfig{std::nullopt, "Card", "card", caps}};
    ResetSoundSystem(config);
    Open(0x02);
    EXPECT_EQ(sm->SoftwareBuffers, software ? 1 : 0);
    Source source;
    source.pcm = Frames(2205);
    SoundRecord sound;
    ASSERT_EQ(Load(sound, source), 1);
    // The counts below are for the two plays, so they start again from here.
    ClearAudioFaults();
    ASSERT_EQ(sm->Play2D(&sound, 0), 1);
    ASSERT_EQ(sm->Play2D(&sound, 0), 1);
    EXPECT_EQ(AudioCallCount(AudioCall::DuplicateSoundBuffer), software ? 1 : 0);
    EXPECT_EQ(AudioCallCount(AudioCall::CreateSoundBuffer), software ? 1 : 2);
    // A duplicate shares the memory of its original and adds nothing to the total: 2205 frames of
    // 4 bytes are 8820. Two created buffers count twice, 17,640.
    EXPECT_EQ(sm->m_bufferBytes, software ? 8820u : 17640u);
    sm->FreeSound(&sound);
    EXPECT_EQ(sm->m_bufferBytes, 0u);
  }
}

TEST_F(SoundLibraryTest, CopiesWrapAndSurviveALostBuffer) {
  Open(0x02);
  BufferRecord* ring = sm->CreateStreamBuffer(400, 22050, 16, 2, 0x02);
  ASSERT_NE(ring, nullptr);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Four bytes fit before the end of the 400-byte ring, at 396 to 399, and the other four go to
  // its start.
  ASSERT_EQ(sm->CopyToBuffer(ring, 396, 8, bytes), 1);
  void *p1, *p2;
  uint32_t n1, n2;
  // A lock of the whole buffer from offset 0 does not wrap, so the first part covers all 400 bytes
  // and can be indexed directly.
  ASSERT_EQ(ring->buffer->Lock(0, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
  auto* all = static_cast<uint8_t*>(p1);
  EXPECT_EQ(std::vector<uint8_t>(all + 396, all + 400), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(all, all + 4), (std::vector<uint8_t>{5, 6, 7, 8}));
  ring->buffer->Unlock(p1, n1, p2, n2);

  InjectAudioFault(AudioCall::Lock, 1, DSERR_BUFFERLOST);
  EXPECT_EQ(sm->CopyToBuffer(ring, 0, 8, bytes), 1);  // restored, locked again
  // Two lost locks in a row: the copy restores the buffer once and then gives up, with the
  // device's code as the detail.
  InjectAudioFault(AudioCall::Lock, 1, DSERR_BUFFERLOST, 2);
  EXPECT_EQ(sm->CopyToBuffer(ring, 0, 8, bytes), 0);
  EXPECT_EQ(Error(), std::make_pair(-1170, uint32_t(DSERR_BUFFERLOST)));
  // An error other than a lost buffer is not tried again and gets a code of its own.
  InjectAudioFault(AudioCall::Lock, 1, DSERR_INVALIDCALL);
  EXPECT_EQ(sm->CopyToBuffer(ring, 0, 8, bytes), 0);
  EXPECT_EQ(Error(), std::make_pair(-1140, uint32_t(DSERR_INVALIDCALL)));
  EXPECT_EQ(sm->CopyToBuffer(ring, 0, 8, nullptr), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 4u));
}

// ---------------------------------------------------------------------------------------------
// Playback.

TEST_F(SoundLibraryTest, ControlsConvertToDeviceUnits) {
  // The attenuation is 2000 × log10(volume / 100), in hundredths of a decibel and cut toward zero:
  // 75 gives -249.9 and so -249. Volume 0 has no logarithm and takes the floor of -10,000.
  const std::pair<int, int32_t> volumes[] = {{50, -602}, {25, -1204}, {75, -249},
                                             {90, -91},  {0, -10000}, {100, 0}};
  for (auto [volume, hundredths] : volumes)
    EXPECT_EQ(SoundManager::VolumeToAttenuation(0, 100, volume), hundredths) << volume;

  Open(0x02);
  Source source;
  source.pcm = Frames(1000);
  SoundRecord sound;
  ASSERT_EQ(Load(sound, source), 1);
  ASSERT_EQ(sm->Play2D(&sound, SND_BUF_LOOPING), 1);
  BufferRecord* b = sm->m_buffers[size_t(sm->m_lastInstance)].get();
  int32_t value = 0;
  uint32_t hz = 0;
  // Reversed stereo flips the sign before the conversion, so 100 reaches the device as -10,000.
  sm->SetReverseStereo(1);
  ASSERT_EQ(sm->SetBufferPan(b, 100), 1);
  b->buffer->GetPan(&value);
  EXPECT_EQ(value, -10000);
  sm->SetReverseStereo(0);
  // A pan of -50 is converted like a volume of 50, which gives -602 on the left side.
  ASSERT_EQ(sm->SetBufferPan(b, -50), 1);
  b->buffer->GetPan(&value);
  EXPECT_EQ(value, -602);
  EXPECT_EQ(sm->SetBufferPan(b, 101), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 2u));
  // Pairs of the frequency asked for and the one the device gets. Values are held between 100 and
  // 100,000, and 0 stands for the sound's own rate.
  const std::pair<int, uint32_t> frequencies[] = {
      {50, 100}, {200000, 100000}, {0, 22050}, {30000, 30000}};
  for (auto [asked, got] : frequencies) {
    ASSERT_EQ(sm->SetBufferFrequency(b, asked), 1);
    b->buffer->GetFrequency(&hz);
    EXPECT_EQ(hz, got) << asked;
  }
  KeepSoundCalls(true);
  // The buffer holds 1000 frames of 4 bytes, so 4000 is one past its last byte and is brought back
  // to 3999.
  ASSERT_EQ(sm->SetBufferPosition(b, 4000), 1);
  EXPECT_EQ(TakeSoundCalls(), std::vector<std::string>{"SetCurrentPosition(3999)"});
  KeepSoundCalls(false);
  // The play parameters, when a play asks for them.
  sm->SetPlayParams(-100, 50, 11025, 8);
  ASSERT_EQ(sm->Play2D(&sound, SND_BUF_PLAY_PARAMS), 1);
  // The first buffer is still looping, so this play went to another one and the pointer has to be
  // fetched again.
  b = sm->m_buffers[size_t(sm->m_lastInstance)].get();
  b->buffer->GetVolume(&value);
  EXPECT_EQ(value, -602);
  b->buffer->GetPan(&value);
  EXPECT_EQ(value, -10000);
  b->buffer->GetFrequency(&hz);
  EXPECT_EQ(hz, 11025u);
  sm->FreeSound(&sound);
}

TEST_F(SoundLibraryTest, InstancesPauseContinueAndEnd) {
  Open(0x02);
  Source source;
  source.pcm = Frames(1000);
  SoundRecord sound;
  ASSERT_EQ(Load(sound, source), 1);
  int loop;
  // One pass of this loop lasts about 45 ms, so each Advance(100) below would be past the end of a
  // sound played once.
  ASSERT_EQ(sm->PlaySound(&sound, SND_BUF_LOOPING, &loop), 1);
  EXPECT_EQ(sm->ContinueSound(loop), 0);  // playing: nothing to continue
  EXPECT_EQ(Error(), std::make_pair(-1470, 0u));
  ASSERT_EQ(sm->PauseSound(loop), 1);
  Advance(100);
  // Both a paused and a finished instance answer 0. The error tells them apart: it stays 0 here,
  // where a finished one gives -1510.
  EXPECT_EQ(sm->IsSoundPlaying(loop), 0);
  EXPECT_EQ(Error(), std::make_pair(0, 0u));  // paused is not finished
  ASSERT_EQ(sm->ContinueSound(loop), 1);
  Advance(100);  // past the end: still looping
  uint32_t status = 0;
  sm->m_buffers[size_t(loop)]->buffer->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(sm->SetSoundVolume(loop, 101), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 2u));
  ASSERT_EQ(sm->StopSound(loop), 1);
  // Stopping gives up the instance's hold, so the buffer is free for another play.
  EXPECT_EQ(sm->m_buffers[size_t(loop)]->state & SND_BUF_HELD, 0u);
  EXPECT_EQ(sm->IsSoundPlaying(99), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 1u));

  // Keep-instances mode: a finished instance stays and reports no error.
  Open(0x12);
  ASSERT_EQ(Load(sound, source), 1);
  int once;
  ASSERT_EQ(sm->PlaySound(&sound, 0, &once), 1);
  Advance(100);
  EXPECT_EQ(sm->IsSoundPlaying(once), 0);
  EXPECT_EQ(Error(), std::make_pair(0, 0u));
  // In this mode asking does not release the buffer. It stays held after the sound is over, where
  // mode 0x02 would have let it go.
  EXPECT_NE(sm->m_buffers[size_t(once)]->state & SND_BUF_HELD, 0u);
  sm->FreeSound(&sound);
}

// ---------------------------------------------------------------------------------------------
// 3D.

TEST_F(SoundLibraryTest, CoordinatesAndTheEmulation) {
  Open(0xE5);
  Params3D p;
  ASSERT_EQ(sm->Init3DParams(&p), 1);
  // System 2 negates y on the way into the record and system 3 leaves it as given. The conversion
  // happens when the position is set, so p has to be set again after a change.
  sm->SetCoordinateSystem(2, nullptr);
  sm->SetPosition3D(&p, 1, 2, 3);
  EXPECT_EQ(std::make_tuple(p.buffer.vPosition.x, p.buffer.vPosition.y, p.buffer.vPosition.z),
            std::make_tuple(1.0f, -2.0f, 3.0f));
  sm->SetCoordinateSystem(3, nullptr);
  sm->SetPosition3D(&p, 1, 2, 3);
  EXPECT_EQ(p.buffer.vPosition.y, 2.0f);
  EXPECT_EQ(sm->SetPosition3D(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 1u));

  Source source;
  source.pcm = Frames(22050);
  SoundRecord sound;
  ASSERT_EQ(Load(sound, source), 1);
  struct Row {
    D3DVector source;
    float maxDistance;
    D3DVector front;
    int32_t volume, pan;  // device units
  };
  // Loudness falls as 100 / distance: 10 units away gives 10, which is -2000 on the device, and 2
  // units away gives 50. A source behind loses another twentieth: 47.5 is cut to 47 and becomes
  // -655. A pan of 10,000 is full right.
  const Row rows[] = {
      {{10, 0, 0}, 1e9f, {0, 0, 1}, -2000, 10000},   // volume 10, pan 100
      {{0, 0, -2}, 1e9f, {0, 0, 1}, -655, 0},        // 47 (50 × 0.95), behind
      {{0, 0, 0}, 1e9f, {0, 0, 1}, 0, 0},            // at the listener
      {{0, 0, 5}, 0, {0, 0, 1}, -10000, 0},          // no maximum distance: silent
      {{0, 0, 10}, 1e9f, {0, 1, 0}, -2000, -10000},  // straight up faces +x
  };
  for (const Row& row : rows) {
    D3DVector top{0, 1, 0};
    ASSERT_EQ(sm->SetListenerOrientation(&row.front, &top), 1);
    // Position and distance go into the parameter record first. The play then works out volume and
    // pan from it and from the listener as it stands.
    sm->SetPosition3D(&p, row.source.x, row.source.y, row.source.z);
    sm->SetMaxDistance(&p, row.maxDistance);
    int instance;
    ASSERT_EQ(sm->PlaySound3D(&sound, &p, 0, &instance), 1);
    BufferRecord* b = sm->m_buffers[size_t(instance)].get();
    EXPECT_NE(b->state & SND_BUF_EMULATED_3D, 0u);
    // No row expects 1, so a getter that leaves these untouched fails the check.
    int32_t volume = 1, pan = 1;
    b->buffer->GetVolume(&volume);
    b->buffer->GetPan(&pan);
    EXPECT_EQ(volume, row.volume) << row.source.x << "," << row.source.z;
    EXPECT_EQ(pan, row.pan) << row.source.x << "," << row.source.z;
    // Releases the instance before the next row plays the same sound.
    sm->StopSound(instance);
  }
  sm->FreeSound(&sound);

  // 2D: no 3D at all.
  Open(0x02);
  EXPECT_EQ(sm->Init3DParams(&p), 0);
  EXPECT_EQ(Error(), std::make_pair(-1320, 0u));
}

TEST_F(SoundLibraryTest, TheListenerIsSentOnceAChange) {
  Open(0xC5);
  KeepSoundCalls(true);
  ASSERT_EQ(sm->SetDistanceFactor(2.0f), 1);
  ASSERT_EQ(sm->CommitListener(), 1);
  // Nothing has changed since the first commit, so this one succeeds without a call to the device.
  // The factor itself sent nothing either: the log holds a single call.
  ASSERT_EQ(sm->CommitListener(), 1);
  EXPECT_EQ(TakeSoundCalls(), std::vector<std::string>{"Listener.SetAllParameters(0)"});
  KeepSoundCalls(false);
}

// ---------------------------------------------------------------------------------------------
// Position notifications.

struct Fired {
  // Positions in the order they fired, for tests that check the order as well as the count.
  std::vector<int32_t> positions;
};
void Record(SoundManager*, BufferRecord* buffer, int32_t position) {
  // The user pointer is reached through the buffer's current entry, so nextNotification must still
  // name the firing entry while its callback runs.
  auto* f = static_cast<Fired*>(buffer->notifications[size_t(buffer->nextNotification)].user);
  f->positions.push_back(position);
}

TEST_F(SoundLibraryTest, NotificationPositionsAndPolls) {
  Open(0x41);  // timer notifications, but no timer: polls are the test's
  Source source;
  source.pcm = Frames(22050);  // 88,200 bytes
  SoundRecord sound;
  ASSERT_EQ(Load(sound, source), 1);
  ASSERT_EQ(sm->Play2D(&sound, 0), 1);
  BufferRecord* b = sm->m_buffers[size_t(sm->m_lastInstance)].get();
  // With the buffer stopped, the cursor moves only where the test puts it.
  ASSERT_EQ(sm->StopBuffer(b), 1);
  // A percentage of the owner sound's size, less one frame.
  Fired fired;
  NotificationEntry whole{0x03, 100, Record, &fired};
  ASSERT_EQ(sm->SetNotifications(b, 1, &whole), 1);
  // 100 percent of 88,200 bytes, less one 4-byte frame, is 88,196. The cursor of a sound played
  // once could never pass a position at the very end.
  EXPECT_EQ(b->notifications[0].position, 88196);
  EXPECT_EQ(b->notifications[0].unconverted, 100);
  EXPECT_EQ(b->notifications[0].flags, 0x01u);
  EXPECT_EQ(LiveTimerCount(), 0);
  ASSERT_EQ(sm->EndNotifications(b), 1);
  // Two entries at one position fire on two polls; the caller's list is sorted.
  NotificationEntry entries[3] = {
      {0x02, 8000, Record, &fired}, {0x02, 4000, Record, &fired}, {0x02, 4000, Record, &fired}};
  ASSERT_EQ(sm->SetNotifications(b, 3, entries), 1);
  // The sort happens in the caller's own array, so entry 0 is no longer the one written first.
  EXPECT_EQ(entries[0].position, 4000);
  // Past both entries at 4000 and short of the one at 8000. Each poll fires at most one entry, so
  // the pair takes two polls and the third finds nothing due.
  b->buffer->SetCurrentPosition(4400);
  sm->PollNotifications(b);
  EXPECT_EQ(fired.positions.size(), 1u);
  sm->PollNotifications(b);
  EXPECT_EQ(fired.positions.size(), 2u);
  sm->PollNotifications(b);
  EXPECT_EQ(fired.positions.size(), 2u);
  ASSERT_EQ(sm->EndNotifications(b), 1);
  EXPECT_EQ(b->notificationsActive, 0);

  // A percentage needs an owner sound.
  BufferRecord* ring = sm->CreateStreamBuffer(4000, 22050, 16, 2, 0x0A);
  ASSERT_NE(ring, nullptr);
  NotificationEntry percent{0x01, 50, Record, &fired};
  EXPECT_EQ(sm->SetNotifications(ring, 1, &percent), 0);
  EXPECT_EQ(Error(), std::make_pair(-1450, 0u));
  // The refusal leaves nothing half set up: the list is not active and no stop event exists.
  EXPECT_EQ(ring->notificationsActive, 0);
  EXPECT_FALSE(ring->stopEvent);
  sm->FreeSound(&sound);
}

TEST_F(SoundLibraryTest, TimersAndWorkersPollAndEnd) {
  // The same checks run with polls from a timer and with polls from a worker thread.
  for (uint32_t mode : {0xC5u, 0x02u}) {
    SCOPED_TRACE(mode);
    Open(mode);
    Source source;
    source.pcm = Frames(1000);
    SoundRecord sound;
    ASSERT_EQ(Load(sound, source), 1);
    // One entry on a looping buffer: once per pass.
    ASSERT_EQ(sm->Play2D(&sound, SND_BUF_LOOPING), 1);
    BufferRecord* loop = sm->m_buffers[size_t(sm->m_lastInstance)].get();
    Fired perPass;
    NotificationEntry middle{0x02, 2000, Record, &perPass};
    ASSERT_EQ(sm->SetNotifications(loop, 1, &middle), 1);
    Advance(500);
    size_t frames = null->TakeCaptured().size() / 4;
    // The entry at byte 2000 lies at frame 500 and is passed once in each 1000 frames. For 11,025
    // frames, about 500 ms, (11025 - 501) / 1000 + 1 = 11: at frames 500, 1500 and on to 10,500.
    EXPECT_EQ(perPass.positions.size(), (frames - 501) / 1000 + 1);
    ASSERT_EQ(sm->StopBuffer(loop), 1);
    EXPECT_EQ(loop->notificationsActive, 0);

    // A one-shot: after its last entry a timer ends the list; a worker ends and leaves it.
    // (Another sound: a buffer keeps the looping mark of its plays until it is released.)
    SoundRecord other;
    ASSERT_EQ(Load(other, source), 1);
    ASSERT_EQ(sm->Play2D(&other, 0), 1);
    BufferRecord* once = sm->m_buffers[size_t(sm->m_lastInstance)].get();
    Fired fired;
    NotificationEntry two[2] = {{0x02, 400, Record, &fired}, {0x02, 2000, Record, &fired}};
    ASSERT_EQ(sm->SetNotifications(once, 2, two), 1);
    // The sound lasts about 45 ms, so both entries and the end are passed.
    Advance(100);
    EXPECT_EQ(fired.positions, (std::vector<int32_t>{400, 2000}));
    EXPECT_EQ(LiveTimerCount(), 0);
    if (mode == 0xC5) {
      EXPECT_EQ(once->notificationsActive, 0);
    } else {
      while (LiveThreadCount() != 0) std::this_thread::yield();
      // The worker is a real thread and ends in its own time, hence the wait. The list it leaves
      // stays marked active until the buffer is stopped.
      EXPECT_EQ(once->notificationsActive, 1);
      ASSERT_EQ(sm->StopBuffer(once), 1);
      EXPECT_EQ(once->notificationsActive, 0);
    }
    sm->FreeSound(&other);
    sm->FreeSound(&sound);
  }
}

// ---------------------------------------------------------------------------------------------
// Streams.

TEST_F(SoundLibraryTest, ShortStreamsPlayAsSounds) {
  Open(0xE5);
  Source source;
  source.pcm = Frames(12500);  // 50,000 bytes, shorter than the 88,320-byte ring
  StreamRecord* stream = nullptr;
  ASSERT_EQ(sm->OpenStream("voice", 0, &stream, Source::Info, Source::Read, Source::Position,
                           Source::Close, &source),
            1);
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->shortSound);
  EXPECT_EQ(stream->ring, nullptr);
  // The source is opened once to learn its size and, being short, once more to be loaded as a
  // sound, which takes a single read.
  EXPECT_EQ(std::make_tuple(source.info, source.reads, source.closes), std::make_tuple(2, 1, 2));
  EXPECT_EQ(sm->IsStreamPlaying(stream), 1);
  Params3D p;
  sm->Init3DParams(&p);
  // The 3D settings of a stream go to its ring. A short stream has none, so the call refuses the
  // stream as its first argument.
  EXPECT_EQ(sm->ApplyStream3D(stream, &p), 0);
  EXPECT_EQ(Error(), std::make_pair(-1360, 1u));
  EXPECT_EQ(sm->CloseStream(stream), 1);
}

TEST_F(SoundLibraryTest, RingSizesFollowTheFormatOrTheManagersSetting) {
  Open(0x02);
  struct Row {
    uint32_t rate, bits, channels, flags;
    int32_t segmentBytes, segmentCount;
  };
  // Without flag 0x20 a ring holds about one second in 32 segments, each rounded up to a multiple
  // of 4: 88,200 bytes a second give (88200 + 31) / 32 = 2757, so 2760. With the flag, the
  // manager's numbers are used as they are, whatever the format.
  const Row rows[] = {
      {22050, 16, 2, 0x00, 2760, 32},  // 88,320 bytes
      {22050, 16, 1, 0x00, 1380, 32},  // 44,160
      {11025, 8, 1, 0x00, 348, 32},    // (11025 + 31) / 32 = 345, rounded up to 4
      {22050, 16, 2, 0x20, 2730, 48},  // the manager's setting
      {44100, 16, 2, 0x20, 2730, 48},
  };
  // The count comes first, then the bytes of a segment. It is set for the whole table, so the rows
  // without the flag show that they ignore it.
  sm->SetStreamBuffer(48, 2730);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.rate) + " " + std::to_string(row.flags));
    Source source;
    source.rate = row.rate;
    source.bits = row.bits;
    source.channels = row.channels;
    // Twice the ring, so that the stream gets a ring and is not played as a short sound.
    source.pcm.assign(size_t(row.segmentBytes) * row.segmentCount * 2, 0);
    StreamRecord* stream = nullptr;
    ASSERT_EQ(sm->OpenStream("music", row.flags, &stream, Source::Info, Source::Read,
                             Source::Position, Source::Close, &source),
              1);
    EXPECT_EQ(std::make_pair(stream->segmentBytes, stream->segmentCount),
              std::make_pair(row.segmentBytes, row.segmentCount));
    // Milliseconds the ring lasts, cut to a whole number: 88,320 bytes at 88,200 a second are
    // 1001.
    EXPECT_EQ(stream->ringDuration, uint32_t(uint64_t(row.segmentBytes) * row.segmentCount * 1000 /
                                             (row.rate * row.bits / 8 * row.channels)));
    EXPECT_EQ(sm->CloseStream(stream), 1);
  }
  sm->ResetStreamBuffer();
  // A format of no bytes a second makes no ring: refused, and the source is closed.
  Source silent;
  silent.bits = 4;  // 4 / 8 = 0 bytes a sample
  silent.pcm.assign(1000, 0);
  StreamRecord* stream = nullptr;
  EXPECT_EQ(sm->OpenStream("x", 0, &stream, Source::Info, Source::Read, Source::Position,
                           Source::Close, &silent),
            0);
  EXPECT_EQ(Error(), std::make_pair(-1370, 0u));
  EXPECT_EQ(silent.closes, 1);
  // The caller's pointer is still null after the refusal, so there is no stream to close.
  EXPECT_EQ(stream, nullptr);
}

TEST_F(SoundLibraryTest, AStreamOfTwoRingsPlaysThemAndStops) {
  Open(0x02);  // worker threads on the virtual clock
  Source source;
  source.pcm = Frames(44160);  // 176,640 bytes: twice the ring
  StreamRecord* stream = nullptr;
  ASSERT_EQ(sm->OpenStream("music", 0, &stream, Source::Info, Source::Read, Source::Position,
                           Source::Close, &source),
            1);
  ASSERT_TRUE(stream->ring);
  EXPECT_EQ(stream->segmentBytes, 2760);
  EXPECT_EQ(stream->segmentCount, 32);
  EXPECT_EQ(stream->laps, 2);
  auto end =
      std::find_if(stream->ring->notifications.get(), stream->ring->notifications.get() + 33,
                   [](const NotificationEntry& e) { return e.function == StreamEndCallback; });
  // The data ends exactly on the ring's edge: 176,640 modulo 88,320 is 0. The list has 33 entries,
  // one for each of the 32 segments and one for the end.
  EXPECT_EQ(end->position, 0);
  std::vector<uint8_t> heard;
  // Steps of 5 ms are much shorter than a segment's 31 ms, which lets the refills keep pace. The
  // 2.1 s cover the 2003 ms the data lasts.
  for (int i = 0; i < 420; ++i) {  // 2.1 s
    Advance(5);
    std::vector<uint8_t> more = null->TakeCaptured();
    heard.insert(heard.end(), more.begin(), more.end());
  }
  ASSERT_GE(heard.size(), source.pcm.size());
  // Each byte must be heard in order and once, across both the refilled segments and the wrap from
  // the ring's end to its start.
  EXPECT_TRUE(std::equal(source.pcm.begin(), source.pcm.end(), heard.begin()));
  EXPECT_EQ(sm->IsStreamPlaying(stream), 0);
  // The count of laps drops below zero once the end has been reached and the stream has stopped.
  EXPECT_EQ(stream->laps, -1);
  int closes = source.closes;
  EXPECT_EQ(sm->CloseStream(stream), 1);
  EXPECT_EQ(source.closes, closes + 1);
  EXPECT_EQ(sm->IndexOfBuffer(nullptr), -1);
}

TEST_F(SoundLibraryTest, TheEndOfTheDataFillsASegmentAsTheStreamLoopsOrNot) {
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    Open(0xC5);
    Source source;
    // 22,080 frames fill the ring and 345 more, 1380 bytes, fill half of the 2760-byte segment
    // after it. What goes into the other half is what the flag decides.
    source.pcm = Frames(22080 + 345);  // the ring and half a segment
    StreamRecord* stream = nullptr;
    ASSERT_EQ(sm->OpenStream("music", flags, &stream, Source::Info, Source::Read, Source::Position,
                             Source::Close, &source),
              1);
    std::vector<uint8_t> heard;
    // 1.1 s is about 97,000 bytes, enough to hear the ring and the whole segment after it, 91,080
    // bytes.
    for (int i = 0; i < 220; ++i) {  // 1.1 s: the ring and a few segments more
      Advance(5);
      std::vector<uint8_t> more = null->TakeCaptured();
      heard.insert(heard.end(), more.begin(), more.end());
    }
    const size_t ring = 88320, half = 1380;
    ASSERT_GE(heard.size(), ring + 2760);
    EXPECT_TRUE(std::equal(source.pcm.begin(), source.pcm.end(), heard.begin()));
    if (flags) {
      // A looping stream fills the rest of the segment from the start of its data, with no gap
      // between the two.
      EXPECT_TRUE(
          std::equal(source.pcm.begin(), source.pcm.begin() + half, heard.begin() + ring + half));
    } else {
      // A stream played once pads the segment with zeros, which are silence in 16-bit sound.
      // Without them the old bytes of the ring would be heard again.
      EXPECT_TRUE(std::all_of(heard.begin() + ring + half, heard.begin() + ring + 2760,
                              [](uint8_t v) { return v == 0; }));
    }
    EXPECT_EQ(sm->StopStream(stream), 1);
    // A stopped stream is not a paused one, so there is nothing to continue.
    EXPECT_EQ(sm->ContinueStream(stream), 0);
    EXPECT_EQ(Error(), std::make_pair(-1470, 0u));
    EXPECT_EQ(sm->CloseStream(stream), 1);
  }
}

TEST_F(SoundLibraryTest, AThreeDimensionalStreamKeepsItsEndOffASegmentEnd) {
  Open(0xE5);
  Source source;
  // The data ends one ring and two segments in, less a byte: on the second segment's last byte.
  source.pcm = Frames(22080 + 1380);
  // 93,839 bytes end at 5519 in the ring, where the second segment's own entry already stands.
  source.pcm.resize(88320 + 2 * 2760 - 1);
  Params3D p;
  ASSERT_EQ(sm->Init3DParams(&p), 1);
  StreamRecord* stream = nullptr;
  ASSERT_EQ(sm->OpenStream3D("music", &p, 0, &stream, Source::Info, Source::Read, Source::Position,
                             Source::Close, &source),
            1);
  auto end =
      std::find_if(stream->ring->notifications.get(), stream->ring->notifications.get() + 33,
                   [](const NotificationEntry& e) { return e.function == StreamEndCallback; });
  // The end entry moves back one byte, from 5519 to 5518, so it does not share its position with
  // the segment's entry.
  EXPECT_EQ(end->position, 2 * 2760 - 2);
  EXPECT_NE(stream->ring->state & SND_BUF_EMULATED_3D, 0u);
  // This stream has a ring, so the 3D settings can be applied, unlike those of a short stream.
  EXPECT_EQ(sm->ApplyStream3D(stream, &p), 1);
  EXPECT_EQ(sm->CloseStream(stream), 1);
}

}  // namespace

namespace {

TEST_F(SoundLibraryTest, ARefillAfterAStallMovesTheCursorToItsSegment) {
  Open(0x41);  // polls are the test's own
  Source source;
  source.pcm = Frames(44160);
  StreamRecord* stream = nullptr;
  ASSERT_EQ(sm->OpenStream("music", 0, &stream, Source::Info, Source::Read, Source::Position,
                           Source::Close, &source),
            1);
  BufferRecord* ring = stream->ring;
  // Stopped on the device and not through the library, which would end the notification list this
  // test needs.
  ring->buffer->Stop();  // the cursor moves only as the test says
  // Just past 0, where the end entry of a stream of exactly two rings stands. It comes first in
  // the sorted list and must fire before the entry of the first segment can.
  ring->buffer->SetCurrentPosition(4);
  sm->PollNotifications(ring);             // the end entry at 0 fires first
  // The first segment's entry is at 2759, so the next poll finds it passed and refills that
  // segment.
  ring->buffer->SetCurrentPosition(2800);  // past the first segment's last byte
  Advance(5);                              // within the ring's duration: no move
  KeepSoundCalls(true);
  sm->PollNotifications(ring);
  std::vector<std::string> calls = TakeSoundCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetCurrentPosition(2759)"), 0);
  ring->buffer->SetCurrentPosition(5600);
  // Drops the test's own move to 5600 from the log, so that only moves made by the poll are
  // counted.
  TakeSoundCalls();
  // After more time than the ring lasts, the cursor may have gone round and its place no longer
  // tells which segment is due. The refill then sets it to the segment's last byte, 2 × 2760 - 1 =
  // 5519.
  Advance(1100);  // a stall longer than the ring (1001 ms)
  sm->PollNotifications(ring);
  calls = TakeSoundCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetCurrentPosition(5519)"), 1);
  KeepSoundCalls(false);
  EXPECT_EQ(sm->CloseStream(stream), 1);
}

}  // namespace
