// The stream channels over the sound library on the null output: fades, the end of a stream,
// states without a stream, the .apc callbacks, and voices heard bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ApcCodec.h"
#include "SoundFixture.h"
#include "geometry3d/Vector.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"
#include "sound/SoundStartup.h"

namespace {

using namespace platform;
using apctool::PcmSound;

// A sweep, so that every frame differs from its neighbours.
PcmSound Sweep(uint16_t channels, size_t frames) {
  PcmSound s;
  s.channels = channels;
  s.rate = 22050;
  s.samples.resize(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) {
      const double t = double(i) / s.rate;
      s.samples[i * channels + c] = int16_t(12000 * std::sin(6.2831853 * (150 + 900 * t) * t + c));
    }
  return s;
}

// An .apc file of the sound in the test's folder; its decoded PCM in pcm.
std::string WriteApc(const testsupport::TempDir& tmp, const std::string& name,
                     const PcmSound& sound, std::vector<int16_t>* pcm = nullptr) {
  apctool::ApcEncoded encoded;
  std::string error;
  EXPECT_TRUE(apctool::EncodeApc(sound, encoded, error)) << error;
  if (pcm) *pcm = encoded.reconstruction;
  return tmp.Write(name, std::string(encoded.file.begin(), encoded.file.end()));
}

// What the null output plays of a voice at full volume in the centre: mono samples on both
// sides, stereo as they are.
std::vector<uint8_t> Heard(const std::vector<int16_t>& pcm, uint16_t channels) {
  std::vector<uint8_t> out;
  for (int16_t v : pcm) {
    for (int k = 0; k < (channels == 1 ? 2 : 1); ++k) {
      out.push_back(uint8_t(uint16_t(v) & 0xFF));
      out.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return out;
}

std::vector<std::string> VolumeCalls() {
  std::vector<std::string> calls = TakeSoundCalls(), out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
               [](const std::string& c) { return c.rfind("SetVolume(", 0) == 0; });
  return out;
}

class SndStreamTest : public SoundFixture {
 protected:
  void OpenStreams(bool want3D, bool hardware3D = false) {
    Open(want3D, hardware3D);
    ASSERT_TRUE(CSndStream::Initialize());
    trace.Take();
  }
  // Runs the channels every `ms` of the clock, n times.
  void RunFor(int n, unsigned ms) {
    for (int i = 0; i < n; ++i) {
      Advance(ms);
      CSndStream::Run();
    }
  }
  std::string music, voice;  // a streamed looping music (3 s), a short voice (0.5 s)
  void SetUp() override {
    SoundFixture::SetUp();
    music = WriteApc(tmp, "music.apc", Sweep(2, 66150));
    voice = WriteApc(tmp, "voice.apc", Sweep(2, 11025));
  }
};

// ---------------------------------------------------------------------------------------------
// Set-up and the slots.

TEST_F(SndStreamTest, InitializeNeedsAnOpenDeviceAndAsksForTheLargerRing) {
  ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
  EXPECT_FALSE(CSndStream::Initialize());  // no device open: nothing to play on
  EXPECT_FALSE(CSndStream::Run());
  EXPECT_FALSE(CSndStream::InitChannel(0, music.c_str(), 0, 100, 0, nullptr));
  EXPECT_EQ(CSndStream::GetFreeChannel(), -1);
  ASSERT_TRUE(CSoundMan::OpenDevice(kWindow, 0, true));
  trace.Take();
  ASSERT_TRUE(CSndStream::Initialize());
  EXPECT_EQ(
      trace.Take(),
      "INFO: CSndStream::Initialize() : ok, 2 canaux disponibles.\n\r\n"
      "INFO: CSndStream::Initialize() : expansion sound-buffer \xE0 131072 ( 1.49 sec)\n\r\n");
  EXPECT_EQ(std::make_pair(Library()->m_segmentCount, Library()->m_segmentBytes),
            std::make_pair(48, 2730));
  EXPECT_EQ(CSndStream::GetFreeChannel(), 0);
  ASSERT_TRUE(CSndStream::InitChannel(0, music.c_str(), 0, 100, 0, nullptr));
  EXPECT_EQ(CSndStream::GetFreeChannel(), 1);
  EXPECT_EQ(CSndStream::GetChannel(0)->m_nState, CSndStream::kStopped);
  // Closing the device lets the channels go first: nothing is left pointing at freed rings.
  ASSERT_TRUE(CSndStream::PlayChannel(0, false));
  CSoundMan::CloseDevice();
  EXPECT_FALSE(CSndStream::IsInitialized());
  ASSERT_TRUE(CSoundMan::OpenDevice(kWindow, 0, true));
  EXPECT_TRUE(CSndStream::Initialize());
}

TEST_F(SndStreamTest, OperationsOnAFreeSlotWarn) {
  OpenStreams(false);
  struct Row {
    bool result;
    const char* name;
  };
  const Row rows[] = {
      {CSndStream::PlayChannel(1, false), "PlayChannel"},
      {CSndStream::PauseChannel(1, true), "PauseChannel"},
      {CSndStream::StopChannel(1, false), "StopChannel"},
      {CSndStream::SetChannelVolume(1, 50, false), "SetChannelVolume"},
  };
  std::string expected;
  for (const Row& row : rows) {
    EXPECT_FALSE(row.result) << row.name;
    expected += std::string("** WARNING: \xE9") + "chec CSndStream::" + row.name +
                "(1) : canal pas allou\xE9...\n\r\n";
  }
  EXPECT_EQ(trace.Take(), expected);
  EXPECT_FALSE(CSndStream::ReleaseChannel(1));
  EXPECT_EQ(trace.Take(),
            "INFO: CSndStream::ReleaseChannel(1)...\n\r\n"
            "** WARNING: \xE9"
            "chec CSndStream::ReleaseChannel(1) : canal pas allou\xE9...\n\r\n");
  EXPECT_FALSE(CSndStream::IsChannelPlaying(1));
  EXPECT_EQ(CSndStream::GetChannelVolume(1), 0);
}

// ---------------------------------------------------------------------------------------------
// Fades and the end of a stream.

TEST_F(SndStreamTest, FadesRunAtFiftyUnitsASecondThenStopSendingVolumes) {
  OpenStreams(false);
  ASSERT_TRUE(CSndStream::InitChannel(1, music.c_str(), 0, 100, 0, nullptr));
  CSndStream::CChannel* c = CSndStream::GetChannel(1);
  CSndStream::Run();  // the first run counts nothing
  ASSERT_TRUE(CSndStream::PlayChannel(1, true));
  EXPECT_EQ(c->m_fVolume, 0.0f);
  KeepSoundCalls(true);
  CSndStream::Run();  // the clock only creeps between reads
  EXPECT_NEAR(c->m_fVolume, 0.0f, 0.01);
  const std::pair<int, int> steps[] = {{500, 25}, {500, 50}, {500, 75}, {500, 100}};
  for (auto [ms, volume] : steps) {
    RunFor(1, ms);
    EXPECT_NEAR(c->m_fVolume, volume, 0.01) << ms;
  }
  EXPECT_EQ(c->m_nFadeMode, CSndStream::kNoFade);
  EXPECT_EQ(CSndStream::GetChannelVolume(1), 100);
  VolumeCalls();
  RunFor(10, 100);
  EXPECT_TRUE(VolumeCalls().empty());
  EXPECT_TRUE(CSndStream::IsChannelPlaying(1));

  // Already at the target: complete at the next run, whatever the time.
  ASSERT_TRUE(CSndStream::SetChannelVolume(1, 100, false));
  ASSERT_TRUE(CSndStream::SetChannelVolume(1, 60, false));
  ASSERT_TRUE(CSndStream::SetChannelVolume(1, 60, true));
  CSndStream::Run();
  EXPECT_EQ(c->m_nFadeMode, CSndStream::kNoFade);
  EXPECT_EQ(c->m_fVolume, 60.0f);

  // Down to a pause, then down to a stop, each reaching its state through the runs.
  ASSERT_TRUE(CSndStream::PauseChannel(1, true));
  RunFor(1, 600);
  EXPECT_NEAR(c->m_fVolume, 30.0f, 0.01);
  EXPECT_EQ(c->m_nState, CSndStream::kPlaying);
  RunFor(1, 600);
  EXPECT_EQ(c->m_nState, CSndStream::kPaused);
  EXPECT_EQ(Library()->IsStreamPlaying(c->m_pStream), 0);
  VolumeCalls();
  ASSERT_TRUE(CSndStream::PlayChannel(1, false));  // resumes the paused stream, at its volume
  EXPECT_EQ(Library()->IsStreamPlaying(c->m_pStream), 1);
  EXPECT_EQ(VolumeCalls(), std::vector<std::string>{"SetVolume(0)"});
  ASSERT_TRUE(CSndStream::StopChannel(1, true));
  RunFor(3, 1000);
  EXPECT_EQ(c->m_nState, CSndStream::kStopped);
  EXPECT_EQ(c->m_pStream, nullptr);
  KeepSoundCalls(false);
}

TEST_F(SndStreamTest, LoopsChooseTheStreamFlagsAndCountDown) {
  OpenStreams(false);
  struct Row {
    int loops;
    const std::string* file;
    uint32_t flags;  // the open flags the stream keeps
    int loopsAfter;  // once the whole file has been read
  };
  const Row rows[] = {{1, &voice, 0x2, 0},
                      {0, &voice, 0x3, 0},
                      {2, &voice, 0x3, 1},
                      {1, &music, 0x2, 1},
                      {0, &music, 0x3 | 0x8, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.loops);
    ASSERT_TRUE(CSndStream::InitChannel(0, row.file->c_str(), row.loops, 100, 0, nullptr));
    CSndStream::CChannel* c = CSndStream::GetChannel(0);
    ASSERT_TRUE(CSndStream::PlayChannel(0, false));
    ASSERT_TRUE(c->m_pStream);
    EXPECT_EQ(c->m_pStream->flags, row.flags);
    EXPECT_EQ(c->m_nLoops, row.loopsAfter);  // a short voice is read whole at opening
    ASSERT_TRUE(CSndStream::ReleaseChannel(0));
  }
}

TEST_F(SndStreamTest, TheEndOfAStreamStopsTheChannel) {
  OpenStreams(true);
  ASSERT_TRUE(CSndStream::InitChannel(0, voice.c_str(), 1, 100, 0, nullptr));
  ASSERT_TRUE(CSndStream::PlayChannel(0, false));
  EXPECT_EQ(trace.Take(), "-- ok --    : \"" + voice + "\"\r\n-- ok --    : \"" + voice +
                              "\"\r\nINFO: CSndStream::CChannel::Play(" + voice + ")...\n\r\n");
  EXPECT_FALSE(CSndStream::PlayChannel(0, true));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CSndStream::CChannel::Play(" +
                voice + ") : canal d\xE9j\xE0 entrain de jouer...\n\r\n");
  RunFor(90, 5);  // less than the half second of sound: still playing
  EXPECT_TRUE(CSndStream::IsChannelPlaying(0));
  RunFor(20, 5);
  EXPECT_FALSE(CSndStream::IsChannelPlaying(0));
  EXPECT_EQ(CSndStream::GetChannel(0)->m_nState, CSndStream::kStopped);
  EXPECT_EQ(CSndStream::GetChannel(0)->m_pStream, nullptr);
  EXPECT_EQ(trace.Take(),
            "INFO: CSndStream::CChannel['" + voice + "']::Run() : stream termin\xE9\n\r\n");
  // A missing file fails the play and leaves the channel stopped.
  ASSERT_TRUE(CSndStream::InitChannel(1, (tmp / "none.apc").c_str(), 1, 100, 0, nullptr));
  EXPECT_FALSE(CSndStream::PlayChannel(1, false));
  EXPECT_EQ(CSndStream::GetChannel(1)->m_nState, CSndStream::kStopped);
  EXPECT_NE(Warnings().find("OpenADPCM('" + tmp / "none.apc" + "') : fichier inexistant...\n"),
            std::string::npos);
}

TEST_F(SndStreamTest, WithoutAStreamAChannelMakesNoLibraryCall) {
  OpenStreams(false);
  ASSERT_TRUE(CSndStream::InitChannel(0, music.c_str(), 0, 80, 0, nullptr));
  CSndStream::CChannel* c = CSndStream::GetChannel(0);
  EXPECT_TRUE(CSndStream::PauseChannel(0, false));  // the state is not looked at
  EXPECT_EQ(c->m_nState, CSndStream::kPaused);
  EXPECT_TRUE(CSndStream::PlayChannel(0, false));  // the library refuses a null stream
  EXPECT_EQ(c->m_nState, CSndStream::kPlaying);
  EXPECT_EQ(c->m_pStream, nullptr);
  KeepSoundCalls(true);
  TakeSoundCalls();
  EXPECT_TRUE(CSndStream::StopChannel(0, true));
  CSndStream::Run();
  RunFor(5, 500);
  EXPECT_EQ(c->m_nState, CSndStream::kStopped);
  EXPECT_TRUE(TakeSoundCalls().empty());
  KeepSoundCalls(false);
  EXPECT_FALSE(CSndStream::StopChannel(0, false));  // only from playing
}

// ---------------------------------------------------------------------------------------------
// 3D channels.

TEST_F(SndStreamTest, ThreeDimensionalChannels) {
  const CVector where(1.0f, 2.0f, 3.0f);
  // In 2D: a plain channel that warns when placed.
  OpenStreams(false);
  ASSERT_TRUE(CSndStream::InitChannel(0, music.c_str(), 0, 100, 1, &where));
  EXPECT_EQ(trace.Take(),
            "** WARNING: CSndStream::CChannel3D::CChannel3D() : mode 3D inactif dans gestionnaire "
            "de son...\n\r\n");
  auto* flat = static_cast<CSndStream::CChannel3D*>(CSndStream::GetChannel(0));
  EXPECT_FALSE(flat->m_pParams);
  ASSERT_TRUE(CSndStream::PlayChannel(0, false));
  ASSERT_TRUE(flat->m_pStream && flat->m_pStream->ring);
  EXPECT_EQ(Library()->IsBuffer3D(flat->m_pStream->ring), 0);
  EXPECT_FALSE(flat->Position(where, true));
  EXPECT_NE(Warnings().find("** WARNING: \xE9"
                            "chec CSndStream::CChannel3D::Position()...\n"),
            std::string::npos);
  EXPECT_FALSE(flat->Apply3D());
  CSoundMan::Terminate();

  // In 3D: placed, with the default distances.
  OpenStreams(true, true);
  ASSERT_TRUE(CSndStream::InitChannel(0, music.c_str(), 0, 100, 1, &where));
  EXPECT_EQ(trace.Take(),
            "INFO: CSndStream::CChannel3D::CChannel3D() : min =  3.00 / max = 30.00\n\r\n");
  auto* placed = static_cast<CSndStream::CChannel3D*>(CSndStream::GetChannel(0));
  ASSERT_TRUE(placed->m_pParams);
  EXPECT_FLOAT_EQ(placed->m_pParams->buffer.vPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(placed->m_pParams->buffer.flMaxDistance, 30.0f);
  EXPECT_FALSE(placed->Apply3D());  // no stream yet
  ASSERT_TRUE(CSndStream::PlayChannel(0, false));
  EXPECT_EQ(Library()->IsBuffer3D(placed->m_pStream->ring), 1);
  EXPECT_TRUE(placed->Position(CVector(4.0f, 5.0f, 6.0f), true));
  EXPECT_TRUE(placed->Distances(2.0f, 20.0f, true));
  EXPECT_FALSE(CSndStream::PlayChannel(0, true));
  EXPECT_NE(
      Warnings().find("CSndStream::CChannel3D::Play(true) : canal d\xE9j\xE0 entrain de jouer"),
      std::string::npos);
  EXPECT_TRUE(CSndStream::StopChannel(0, false));
}

// ---------------------------------------------------------------------------------------------
// The .apc callbacks.

TEST_F(SndStreamTest, MonoReadsTakeHalfBytesAcrossCalls) {
  OpenStreams(false);
  std::vector<int16_t> pcm;
  const std::string path = WriteApc(tmp, "odd.apc", Sweep(1, 1001), &pcm);
  CSndStream::CChannel c(path.c_str(), 1, 100, 0);
  uint32_t size = 0, rate = 0, bits = 0, channels = 0;
  ASSERT_TRUE(c.OpenADPCM(path.c_str(), &size, &rate, &bits, &channels));
  EXPECT_EQ(std::make_tuple(size, rate, bits, channels), std::make_tuple(2002u, 22050u, 16u, 1u));
  std::vector<int16_t> out(1001);
  uint32_t at = 0;
  // The position the library sees is that of the codes decoded (the file reads ahead).
  ASSERT_TRUE(c.ReadADPCM(out.data(), 1998));
  EXPECT_EQ(c.SeekADPCM(0, 2), 32 + 500);
  ASSERT_TRUE(c.ReadADPCM(out.data() + 999, 4));
  EXPECT_EQ(c.SeekADPCM(0, 2), 32 + 501);
  ASSERT_TRUE(c.m_File.GetPosition(at));
  EXPECT_EQ(at, 32u + 501);
  EXPECT_EQ(out, pcm);
  EXPECT_TRUE(c.m_bDecoderInit);  // exhausted: the next read starts from the header
  EXPECT_EQ(c.m_nLoops, 0);

  // Positions: from the start, from here, from the end; any other origin is refused.
  EXPECT_EQ(c.SeekADPCM(32, 1), 32);
  EXPECT_EQ(c.SeekADPCM(10, 2), 42);
  EXPECT_EQ(c.SeekADPCM(-1, 4), 532);
  trace.Take();
  EXPECT_EQ(c.SeekADPCM(0, 3), -1);
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CSndStream::CChannel::SeekADPCM(0, 3) : code seek (3) "
            "inconnu...\n\r\n");
  EXPECT_TRUE(c.CloseADPCM());
  EXPECT_FALSE(c.m_File.IsOpen());
}

// A seek the file refuses leaves the channel as it was: the same position, and the bytes read
// ahead still decode the rest of the sound.
TEST_F(SndStreamTest, ARefusedSeekKeepsThePositionAndTheReadAhead) {
  OpenStreams(false);
  std::vector<int16_t> pcm;
  const std::string path = WriteApc(tmp, "seek.apc", Sweep(2, 3000), &pcm);
  struct Row {
    const char* name;
    int32_t offset;
    int origin;
    int faultAt;  // the host seek that fails (0: none; a seek from here asks the position first)
  };
  const Row rows[] = {
      {"before the start, from here", -100000, 2, 0},
      {"before the start, from the start", -1, 1, 0},
      {"before the start, from the end", -100000, 4, 0},
      {"host fault, from here", 0, 2, 2},
      {"host fault, from the start", 32, 1, 1},
      {"host fault, from the end", 0, 4, 1},
  };
  for (const Row& row : rows) {
    for (bool askFirst : {false, true}) {  // the position asked before the next read, or not
      SCOPED_TRACE(std::string(row.name) + (askFirst ? ", position asked" : ""));
      CSndStream::CChannel c(path.c_str(), 1, 100, 0);
      uint32_t size = 0, rate = 0, bits = 0, channels = 0;
      ASSERT_TRUE(c.OpenADPCM(path.c_str(), &size, &rate, &bits, &channels));
      std::vector<int16_t> out(2 * 3000);
      ASSERT_TRUE(c.ReadADPCM(out.data(), 4 * 2000));  // reads the whole file ahead
      if (row.faultAt) InjectFileFault(FileCall::Seek, row.faultAt, ERROR_GEN_FAILURE);
      EXPECT_EQ(c.SeekADPCM(row.offset, row.origin), -1);
      ClearFileFaults();
      if (askFirst) EXPECT_EQ(c.SeekADPCM(0, 2), 32 + 2000);
      EXPECT_TRUE(c.ReadADPCM(out.data() + 2 * 2000, 4 * 1000));
      EXPECT_EQ(out, pcm);
      EXPECT_EQ(c.SeekADPCM(0, 2), 32 + 3000);
    }
  }
}

TEST_F(SndStreamTest, BadFilesFailTheOpeningOrTheRefill) {
  OpenStreams(false);
  std::vector<int16_t> pcm;
  const std::string good = WriteApc(tmp, "good.apc", Sweep(2, 3000), &pcm);
  const std::string bytes = testsupport::ReadFileBytes(good);
  std::string zeroRate = bytes;
  std::memset(&zeroRate[16], 0, 4);
  std::string badMagic = bytes;
  badMagic[0] = 'v';
  struct Row {
    const char* name;
    std::string bytes;
    bool opens;
    uint32_t size;
  };
  const Row rows[] = {
      {"cut.apc", bytes.substr(0, 32 + 1000), true, 4000},  // the frames the file holds
      {"header.apc", bytes.substr(0, 20), false, 0},
      {"rate.apc", zeroRate, false, 0},
      {"magic.apc", badMagic, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = tmp.Write(row.name, row.bytes);
    CSndStream::CChannel c(path.c_str(), 1, 100, 0);
    uint32_t size = 0, rate = 0, bits = 0, channels = 0;
    EXPECT_EQ(c.OpenADPCM(path.c_str(), &size, &rate, &bits, &channels), row.opens);
    if (row.opens) {
      EXPECT_EQ(size, row.size);
      std::vector<int16_t> out(2000);
      EXPECT_TRUE(c.ReadADPCM(out.data(), row.size));
      EXPECT_TRUE(std::equal(out.begin(), out.end(), pcm.begin()));
    } else {
      EXPECT_EQ(Warnings(),
                "** WARNING: \xE9"
                "chec CSndStream::CChannel::OpenADPCM('" +
                    path + "') : erreur ::Adpcm_GetPcmSize()...\n\r\n");
    }
  }
  // A file cut after it was opened: the refill fails instead of decoding stale bytes.
  CSndStream::CChannel c(good.c_str(), 1, 100, 0);
  uint32_t size = 0, rate = 0, bits = 0, channels = 0;
  ASSERT_TRUE(c.OpenADPCM(good.c_str(), &size, &rate, &bits, &channels));
  tmp.Write("good.apc", bytes.substr(0, 32 + 100));
  std::vector<int16_t> out(6000);
  trace.Take();
  EXPECT_FALSE(c.ReadADPCM(out.data(), 4 * 200));
  EXPECT_EQ(trace.Take(),
            "** WARNING: \xE9"
            "chec CSndStream::CChannel::ReadADPCM() : tous les samples "
            "n'ont pas pu \xEAtre lus...\n\r\n");
}

// ---------------------------------------------------------------------------------------------
// Voices heard, end to end.

TEST_F(SndStreamTest, VoicesAreHeardBitForBitUntilTheirEnd) {
  struct Row {
    bool want3D;  // the timer polls the rings in the 3D modes, a worker thread in 2D
    uint16_t channels;
    size_t frames;  // odd lengths; the longer ones are streamed through the ring
  };
  const Row rows[] = {{false, 1, 50001}, {false, 2, 47777}, {true, 1, 50001},
                      {true, 2, 47777},  {false, 2, 20001}, {true, 1, 15001}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.want3D) + " " + std::to_string(row.channels) + " " +
                 std::to_string(row.frames));
    OpenStreams(row.want3D);
    std::vector<int16_t> pcm;
    const std::string path = WriteApc(tmp, "line.apc", Sweep(row.channels, row.frames), &pcm);
    ASSERT_TRUE(CSndStream::InitChannel(0, path.c_str(), 1, 100, 0, nullptr));
    null->TakeCaptured();
    ASSERT_TRUE(CSndStream::PlayChannel(0, false));
    std::vector<uint8_t> heard;
    for (int i = 0; i < 2000 && CSndStream::IsChannelPlaying(0); ++i) {
      RunFor(1, 5);
      std::vector<uint8_t> more = null->TakeCaptured();
      heard.insert(heard.end(), more.begin(), more.end());
    }
    EXPECT_EQ(CSndStream::GetChannel(0)->m_nState, CSndStream::kStopped);
    const std::vector<uint8_t> expected = Heard(pcm, row.channels);
    ASSERT_GE(heard.size(), expected.size());
    const auto first = std::mismatch(expected.begin(), expected.end(), heard.begin());
    EXPECT_EQ(first.first, expected.end())
        << "first difference at byte " << (first.first - expected.begin());
    EXPECT_TRUE(std::all_of(heard.begin() + ptrdiff_t(expected.size()), heard.end(),
                            [](uint8_t b) { return b == 0; }));
    CSoundMan::Terminate();
  }
}

TEST_F(SndStreamTest, ALoopingMusicStartsOverWithoutAGap) {
  for (bool want3D : {false, true}) {
    SCOPED_TRACE(want3D);
    OpenStreams(want3D);
    std::vector<int16_t> pcm;
    std::string path = WriteApc(tmp, "loop.apc", Sweep(2, 30001), &pcm);
    // Bytes after the codes: read ahead with them, then dropped when the stream starts over.
    path = tmp.Write("loop.apc", testsupport::ReadFileBytes(path) + std::string(100, '\x77'));
    ASSERT_TRUE(CSndStream::InitChannel(1, path.c_str(), 0, 100, 0, nullptr));
    null->TakeCaptured();
    ASSERT_TRUE(CSndStream::PlayChannel(1, false));
    std::vector<uint8_t> heard;
    for (int i = 0; i < 700; ++i) {  // 3.5 s: the file (1.36 s) two times and more
      RunFor(1, 5);
      std::vector<uint8_t> more = null->TakeCaptured();
      heard.insert(heard.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(CSndStream::IsChannelPlaying(1));
    std::vector<uint8_t> expected;
    const std::vector<uint8_t> once = Heard(pcm, 2);
    for (int k = 0; k < 2; ++k) expected.insert(expected.end(), once.begin(), once.end());
    ASSERT_GE(heard.size(), expected.size());
    const auto first = std::mismatch(expected.begin(), expected.end(), heard.begin());
    EXPECT_EQ(first.first, expected.end())
        << "first difference at byte " << (first.first - expected.begin());
    CSoundMan::Terminate();
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Start-up, shutdown and the demo.

TEST_F(SndStreamTest, StartSoundFollowsTheSettings) {
  CSoundStartup settings;
  settings.Driver = "NULL AUDIO OUTPUT";  // the second device, named without regard to case
  settings.Inversion = true;
  settings.MinDist = 250;
  settings.MaxDist = 4000;
  settings.Rolloff = 15;
  ASSERT_TRUE(StartSound(kWindow, settings));
  EXPECT_STREQ(CSoundMan::GetDeviceName(), "Null audio output");
  EXPECT_TRUE(CSoundMan::Is3D());
  EXPECT_EQ(Library()->m_reverseStereo, 1);
  EXPECT_FLOAT_EQ(CSoundMan::DefaultMinDistance(), 2.5f);
  EXPECT_FLOAT_EQ(CSoundMan::DefaultMaxDistance(), 40.0f);
  EXPECT_FLOAT_EQ(Library()->m_listener.settings.flRolloffFactor, 1.5f);
  EXPECT_TRUE(CSndStream::IsInitialized());
  StopSound();
  EXPECT_FALSE(CSndStream::IsInitialized());
  EXPECT_FALSE(CSoundMan::IsInitialized());

  settings.Driver = "no such card";  // the first device
  ASSERT_TRUE(StartSound(kWindow, settings));
  EXPECT_STREQ(CSoundMan::GetDeviceName(), "Primary Sound Driver");
  StopSound();
  ResetSoundSystem(DefaultSoundConfig("none"));
  EXPECT_FALSE(StartSound(kWindow, settings));
  EXPECT_FALSE(CSndStream::IsInitialized());
}

TEST_F(SndStreamTest, TheDemoPlaysTheVoiceThenFadesTheMusicIn) {
  SoundSettings().General = 80;
  SoundSettings().Musique = 50;
  OpenStreams(true);
  const std::string sound = (tmp.Path() / "Sound").string() + "/";
  WriteApc(tmp, "Sound/voice.apc", Sweep(1, 4411));  // 0.2 s
  WriteApc(tmp, "Sound/music.apc", Sweep(2, 66150));
  CSoundDemo demo;
  ASSERT_TRUE(demo.Start(sound.c_str()));
  EXPECT_EQ(demo.GetPhase(), CSoundDemo::kVoice);
  EXPECT_TRUE(CSndStream::IsChannelPlaying(0));
  int frames = 0;
  for (; frames < 60 && demo.GetPhase() == CSoundDemo::kVoice; ++frames) {
    Advance(16);
    demo.Run();
  }
  EXPECT_GE(frames, 12);  // the voice lasts 0.2 s
  ASSERT_EQ(demo.GetPhase(), CSoundDemo::kMusic);
  EXPECT_EQ(CSndStream::GetChannel(0), nullptr);
  CSndStream::CChannel* music = CSndStream::GetChannel(1);
  ASSERT_TRUE(music);
  EXPECT_EQ(music->m_nVolume, 40);
  EXPECT_LT(music->m_fVolume, 5.0f);  // fading in
  for (int i = 0; i < 60; ++i) {
    Advance(16);
    demo.Run();
  }
  EXPECT_EQ(CSndStream::GetChannelVolume(1), 40);
  EXPECT_TRUE(CSndStream::IsChannelPlaying(1));

  // Without a voice the music starts at once; with neither file nothing plays.
  CSoundDemo musicOnly;
  std::filesystem::remove(tmp.Path() / "Sound/voice.apc");
  EXPECT_TRUE(musicOnly.Start(sound.c_str()));
  EXPECT_EQ(musicOnly.GetPhase(), CSoundDemo::kMusic);
  std::filesystem::remove(tmp.Path() / "Sound/music.apc");
  CSoundDemo none;
  EXPECT_FALSE(none.Start(sound.c_str()));
  EXPECT_EQ(none.GetPhase(), CSoundDemo::kIdle);
}

}  // namespace
