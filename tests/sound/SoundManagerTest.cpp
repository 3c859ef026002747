// The sound library's manager: initialisation, devices, opening in each mode, closing, errors.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DirectXVersion.h"
#include "platform/MessageBox.h"
#include "platform/audio/AudioFaults.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SoundManager.h"

namespace {

using namespace platform;

// Only the address of this byte matters. It gives the tests a distinct, non-null window pointer
// that can be passed on and compared, but no Window object lives there, so the pointer must never
// be dereferenced.
char managerWindowToken;
Window* const kManagerWindow = reinterpret_cast<Window*>(&managerWindowToken);

// The clock, the sound system, the library version and the audio output are set through free
// functions and outlive any single SoundManager. SetUp therefore puts them all into a known state,
// and TearDown puts them back for whatever test runs next.
class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockMode(ClockMode::Virtual);
    ResetVirtualClock(0);
    ResetSoundSystem(DefaultSoundConfig());
    ResetSoundLibraryVersion();
    SetAudioOutput(std::make_unique<NullAudioOutput>());
    // The result is thrown away on purpose: boxes recorded by an earlier test would otherwise
    // upset the exact counts checked after Init.
    TakeBoxRecords();
  }
  // The real clock has to come back here, or later tests in the same process would run on virtual
  // time.
  void TearDown() override {
    SetAudioOutput(nullptr);
    ResetSoundSystem(DefaultSoundConfig());
    ResetSoundLibraryVersion();
    SetClockMode(ClockMode::Real);
  }
  // Pairs code and detail so that one comparison checks both. The last error is kept per thread,
  // so this must run on the thread whose failing call is being examined.
  static std::pair<int, uint32_t> Error(const SoundManager& sm) {
    return {sm.LastError(), sm.LastErrorDetail()};
  }
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it covers
  // both of them as well as the test body.
  testsupport::QuietPlatform quiet;
};

TEST_F(SoundManagerTest, InitReadsTheVersionAndListsTheDevices) {
  SoundManager sm;
  EXPECT_EQ(sm.m_mode, uint32_t(SND_MODE_2D));
  EXPECT_EQ(sm.m_budget, 0x200000u);
  // The second argument switches the version check on; VersionChecks shows that with 0 Init
  // succeeds even when no version is available.
  ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1) << sm.LastErrorText();
  EXPECT_STREQ(sm.m_versionText, "Vexa Sound Library Version 1.09.2 (DX8 SDK compiled)");
  ASSERT_TRUE(sm.m_directSoundVersionText);
  EXPECT_EQ(*sm.m_directSoundVersionText, "4.07.00.0700");
  // The parts of the version text are stored as numbers, so leading zeros vanish: in
  // "4.07.00.0700" the part "07" becomes 7 and "0700" becomes 700.
  EXPECT_EQ(sm.m_directSoundVersion[0], 4);
  EXPECT_EQ(sm.m_directSoundVersion[1], 7);
  EXPECT_EQ(sm.m_directSoundVersion[3], 700);
  EXPECT_TRUE(TakeBoxRecords().empty());
  ASSERT_EQ(sm.DeviceCount(), 2);
  DeviceRecord* primary = sm.DeviceInfo(0);
  ASSERT_NE(primary, nullptr);
  // The tag marks a genuine record. SelectDevice refuses a record whose tag is 0, as
  // SelectDeviceFailures checks.
  EXPECT_EQ(primary->tag, 24u);
  // The primary driver is the entry without a GUID; opening it is logged as
  // DirectSoundCreate(primary).
  EXPECT_FALSE(primary->guid);
  EXPECT_EQ(primary->description, "Primary Sound Driver");
  ASSERT_TRUE(primary->caps);
  EXPECT_EQ(primary->caps->dwSize, 96u);
  EXPECT_EQ(primary->speakerConfig, DSSPEAKER_STEREO);
  EXPECT_TRUE(sm.DeviceInfo(1)->guid);
  // With two devices the valid indices are 0 and 1. Anything outside gives null, and the check of
  // Error below shows that such a lookup leaves no error behind.
  EXPECT_EQ(sm.DeviceInfo(2), nullptr);
  EXPECT_EQ(sm.DeviceInfo(-1), nullptr);
  EXPECT_EQ(Error(sm), std::make_pair(0, 0u));
  // Exit passes on the result of closing, and no device was opened here, hence 0. The device list
  // is emptied all the same.
  EXPECT_EQ(sm.Exit(), 0);
  EXPECT_EQ(sm.DeviceCount(), 0);

  // Another header version is only shown.
  SoundManager other;
  // A differing version number does not stop Init: it still returns 1 and puts up one box, in
  // which the number passed in appears as the second of the two.
  EXPECT_EQ(other.Init(109000, 1), 1);
  std::vector<BoxRecord> boxes = TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"WARNING...");
  EXPECT_EQ(boxes[0].text,
            u"VEXASND.H reports to be at version 109028\nand LIBRARY indicates version 109000.\n"
            u"Check out for updated library\nat technical direction offices.");
  other.Exit();
}

// Each row feeds Init one version, either as text or through a simulated DirectX installation, and
// checks the result together with the error code and its detail.
TEST_F(SoundManagerTest, VersionChecks) {
  struct Row {
    std::optional<std::string> text;
    int directX;  // presented when there is no text of the test's own
    int result;
    int code;
    uint32_t detail;
  };
  // The lowest version accepted is 4.5. Parts compare as numbers, so "4.05.00.0000" passes just as
  // "4.5" does, while "4.4" fails with its minor number 4 as the detail. A higher major number
  // passes whatever follows it, as "5.0" shows. "4" and "..4.." each hold a single number and are
  // reported as malformed, not as too old.
  const Row rows[] = {
      {"4.4", 0, 0, -1410, 4},
      {"4.5", 0, 1, 0, 0},
      {"4.05.00.0000", 0, 1, 0, 0},
      {"4", 0, 0, -1440, 1},
      {"..4..", 0, 0, -1440, 1},
      {"3.9", 0, 0, -1410, 0},
      {"5.0", 0, 1, 0, 0},
      {std::nullopt, 0x300, 0, -1410, 3},
      {std::nullopt, 0x600, 1, 0, 0},
      {std::nullopt, 0, 0, -1430, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.value_or("DirectX " + std::to_string(row.directX)));
    InstalledDirectX system(row.directX);
    // Exactly one source is set for each row. When a text is given, the directX column goes
    // unused.
    if (row.text)
      SetSoundLibraryVersion(row.text);
    else
      SetDirectXSystem(&system);
    SoundManager sm;
    EXPECT_EQ(sm.Init(VEXASND_VERSION, 1), row.result);
    EXPECT_EQ(Error(sm), std::make_pair(row.code, row.detail));
    sm.Exit();
    // The pointer refers to a local of this iteration, so it must be withdrawn before that object
    // is destroyed. The checks above are EXPECTs, which do not leave the loop early and skip this.
    SetDirectXSystem(nullptr);
    ResetSoundLibraryVersion();
  }
  // Without the check, no version is read at all.
  SetSoundLibraryVersion(std::nullopt);
  SoundManager unchecked;
  EXPECT_EQ(unchecked.Init(VEXASND_VERSION, 0), 1);
  unchecked.Exit();
  ResetSoundLibraryVersion();
  // The version information calls failing: a window error.
  for (AudioCall call : {AudioCall::FileVersionInfo, AudioCall::VerQueryValue}) {
    ClearAudioFaults();
    InjectAudioFault(call, 1, 1);
    SoundManager sm;
    EXPECT_EQ(sm.Init(VEXASND_VERSION, 1), 0);
    // The injected value 1 does not reach the caller; the detail stays 0 for both calls.
    EXPECT_EQ(Error(sm), std::make_pair(-1420, 0u));
    sm.Exit();
  }
}

// Device B is the one configured so that it cannot be opened. Init has to leave it out and still
// succeed with A and C.
TEST_F(SoundManagerTest, DevicesThatCannotOpenAreDropped) {
  SoundSystemConfig config;
  SoundDeviceConfig a{Guid{1}, "A", "a.drv", SoftwareDeviceCaps()};
  SoundDeviceConfig b{Guid{2}, "B", "b.drv", SoftwareDeviceCaps(), DSSPEAKER_STEREO, false};
  SoundDeviceConfig c{Guid{3}, "C", "c.drv", SoftwareDeviceCaps(), DSSPEAKER_QUAD};
  config.devices = {a, b, c};
  ResetSoundSystem(config);
  SetDebugSinkCapture();
  SoundManager sm;
  // This must be set before Init, because the trace lines checked below are written while Init
  // builds the device list.
  sm.m_debug = 1;
  ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1);
  ASSERT_EQ(sm.DeviceCount(), 2);
  EXPECT_EQ(sm.DeviceInfo(0)->description, "A");
  // The list closes up over the dropped device: C was third in the configuration but is reached at
  // index 1. The 1 in the "Skipping device" line is B's own position, not an index into the
  // finished list.
  EXPECT_EQ(sm.DeviceInfo(1)->description, "C");
  EXPECT_EQ(sm.DeviceInfo(1)->speakerConfig, DSSPEAKER_QUAD);
  std::string trace = TakeDebugCapture();
  EXPECT_NE(trace.find("Found device B, driver b.drv, lpguid "), std::string::npos);
  EXPECT_NE(trace.find("Skipping device 1 : B. Can't initializing it...\n"), std::string::npos);
  sm.Exit();

  // Capabilities that cannot be read leave the record without them; the list stands.
  ResetSoundSystem(DefaultSoundConfig());
  InjectAudioFault(AudioCall::GetCaps, 1, DSERR_GENERIC);
  SoundManager caps;
  EXPECT_EQ(caps.Init(VEXASND_VERSION, 1), 1);
  EXPECT_EQ(caps.DeviceCount(), 2);
  // The fault hits only the first capability query, so device 0 stays listed with empty caps while
  // device 1 has its own. Code that reads caps must test for presence first.
  EXPECT_FALSE(caps.DeviceInfo(0)->caps);
  EXPECT_TRUE(caps.DeviceInfo(1)->caps);
  caps.Exit();

  // The enumeration itself failing, or the lock that cannot be made.
  InjectAudioFault(AudioCall::DirectSoundEnumerate, 1, DSERR_GENERIC);
  SoundManager enumeration;
  EXPECT_EQ(enumeration.Init(VEXASND_VERSION, 1), 0);
  EXPECT_EQ(Error(enumeration), std::make_pair(-1080, uint32_t(DSERR_GENERIC)));
  InjectAudioFault(AudioCall::CreateCriticalSection, 1, 1);
  SoundManager lock;
  EXPECT_EQ(lock.Init(VEXASND_VERSION, 1), 0);
  EXPECT_EQ(Error(lock), std::make_pair(-1460, 0u));
}

// Opening is compared as a whole sequence, because DirectSound ties the steps together: the
// cooperative level has to be set before the primary buffer's format may be changed, and a primary
// buffer is created with a size of 0 bytes.
TEST_F(SoundManagerTest, EachModeMakesItsDeviceCallsInOrder) {
  struct Row {
    uint32_t mode;
    std::vector<std::string> calls;
    bool listener;
  };
  const Row rows[] = {
      {0xC5,
       {"DirectSoundCreate(primary)", "SetCooperativeLevel(3)",
        "CreateSoundBuffer(flags=0x11,bytes=0)", "Play(0x1)",
        "QueryInterface(IDirectSound3DListener)", "SetFormat(22050,16,2)"},
       true},
      {0xE5,
       {"DirectSoundCreate(primary)", "SetCooperativeLevel(3)",
        "CreateSoundBuffer(flags=0x11,bytes=0)", "Play(0x1)",
        "QueryInterface(IDirectSound3DListener)", "SetFormat(22050,16,2)"},
       true},
      {0x02,
       {"DirectSoundCreate(primary)", "SetCooperativeLevel(3)",
        "CreateSoundBuffer(flags=0x1,bytes=0)", "Play(0x1)", "SetFormat(22050,16,2)"},
       false},
  };
  // The two modes containing the 0x1 bit ask for buffer flags 0x11 and then query a listener. Mode
  // 0x02 asks for flags 0x1 and makes no query. The 0x20 bit that separates 0xE5 from 0xC5 changes
  // none of these calls.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    SoundManager sm;
    ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1);
    // Recording starts after Init and is emptied once, so the comparison sees only the calls
    // SelectDevice makes.
    KeepSoundCalls(true);
    TakeSoundCalls();
    ASSERT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(0), row.mode), 1) << sm.LastErrorText();
    EXPECT_EQ(TakeSoundCalls(), row.calls);
    EXPECT_EQ(sm.m_open, 1);
    EXPECT_EQ(sm.m_mode, row.mode);
    EXPECT_EQ(sm.m_window, kManagerWindow);
    EXPECT_EQ(sm.m_listener.listener != nullptr, row.listener);
    EXPECT_TRUE(sm.GetDirectSound());
    // The test passes no format; 22050 Hz, 16 bit, stereo is what SelectDevice applies by itself,
    // read back here from the simulated device.
    EXPECT_EQ(PrimaryFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(PrimaryFormat().wBitsPerSample, 16u);
    EXPECT_EQ(PrimaryFormat().nChannels, 2u);
    EXPECT_EQ(sm.SoftwareBuffers, 0);  // the software device has no hardware mixing
    // A device is open this time, so Exit closes it and returns 1.
    EXPECT_EQ(sm.Exit(), 1);
    EXPECT_FALSE(sm.GetDirectSound());
    KeepSoundCalls(false);
  }
}

TEST_F(SoundManagerTest, OpeningAndClosingEdgeCases) {
  SoundManager sm;
  ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1);
  // Settings made before the opening are all reset by it.
  sm.m_coordinateSystem = 2;
  sm.m_convert = [](float* v) { v[1] = -v[1]; };
  sm.m_playPan = 40;
  sm.m_playVolume = 7;
  sm.m_playFrequency = 11025;
  sm.m_playPosition = 12;
  sm.m_reverseStereo = 1;
  sm.m_segmentCount = 4;
  ASSERT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(1), 0xE5), 1);
  EXPECT_EQ(sm.m_coordinateSystem, 1);
  EXPECT_EQ(sm.m_convert, nullptr);
  EXPECT_EQ(std::make_tuple(sm.m_playPan, sm.m_playVolume, sm.m_playFrequency, sm.m_playPosition),
            std::make_tuple(0, 100, 0, 0));
  EXPECT_EQ(sm.m_reverseStereo, 0);
  EXPECT_EQ(sm.m_segmentCount, 32);
  EXPECT_EQ(sm.m_segmentBytes, 8192);
  EXPECT_EQ(sm.m_lastInstance, -1);
  EXPECT_EQ(sm.m_listener.settings.vOrientFront.z, 1.0f);

  // Twice: refused, the first device stays open.
  DirectSoundPtr first = sm.GetDirectSound();
  // The second request names another device and another mode, so the unchanged pointer and the
  // unchanged 0xE5 prove that it was refused before anything was altered.
  EXPECT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(0), 0x02), 0);
  EXPECT_EQ(Error(sm), std::make_pair(-1010, 0u));
  EXPECT_EQ(sm.GetDirectSound(), first);
  EXPECT_EQ(sm.m_mode, 0xE5u);

  EXPECT_EQ(sm.Close(), 1);
  EXPECT_EQ(sm.Close(), 0);
  EXPECT_EQ(Error(sm), std::make_pair(-1020, 0u));
  // Changing the primary format needs an open device; on a closed manager it fails with its own
  // code, -1060, not the -1020 of Close.
  EXPECT_EQ(sm.SetPrimaryFormat(22050, 16, 2), 0);
  EXPECT_EQ(Error(sm), std::make_pair(-1060, 0u));
  // A closed manager opens again; Exit then returns the close's result.
  ASSERT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(0), 0x02), 1);
  EXPECT_EQ(sm.Exit(), 1);
  // The first Exit has already closed the device, so a repeated one finds nothing open and returns
  // 0.
  EXPECT_EQ(sm.Exit(), 0);
  EXPECT_EQ(sm.DeviceCount(), 0);
}

// Each row breaks a single step of opening. The test then checks the error, that nothing is left
// held, and that the same manager can still open a device afterwards.
TEST_F(SoundManagerTest, SelectDeviceFailures) {
  struct Row {
    const char* name;
    // A function rather than a ready-made fault, so that it is armed after Init. Init drops
    // devices it cannot open, so a fault armed earlier could be used up there.
    std::function<void()> arm;
    Window* window;
    uint32_t mode;
    bool badRecord;
    std::pair<int, uint32_t> error;
  };
  // Bad arguments share the code -1360, and detail 1 singles out the missing window. Mode 0x03
  // sets both of the low two bits and 0xC4 neither; exactly one is required. A missing listener
  // leaves the error at 0/0, so callers must go by the return value of SelectDevice and not by
  // LastError.
  const Row rows[] = {
      {"mode with both 2D and 3D", [] {}, kManagerWindow, 0x03, false, {-1360, 0}},
      {"mode with neither", [] {}, kManagerWindow, 0xC4, false, {-1360, 0}},
      {"a record without its tag", [] {}, kManagerWindow, 0x02, true, {-1360, 0}},
      {"no window", [] {}, nullptr, 0x02, false, {-1360, 1}},
      {"the device cannot be made",
       [] { InjectAudioFault(AudioCall::DirectSoundCreate, 1, DSERR_NODRIVER); },
       kManagerWindow,
       0x02,
       false,
       {-1030, uint32_t(DSERR_NODRIVER)}},
      {"the level is refused",
       [] { InjectAudioFault(AudioCall::SetCooperativeLevel, 1, DSERR_ALLOCATED); },
       kManagerWindow,
       0x02,
       false,
       {-1040, uint32_t(DSERR_ALLOCATED)}},
      {"no primary buffer",
       [] { InjectAudioFault(AudioCall::CreateSoundBuffer, 1, DSERR_OUTOFMEMORY); },
       kManagerWindow,
       0xC5,
       false,
       {-1090, uint32_t(DSERR_OUTOFMEMORY)}},
      {"no listener: no error code",
       [] { InjectAudioFault(AudioCall::QueryInterface, 1, DSERR_NOINTERFACE); },
       kManagerWindow,
       0xC5,
       false,
       {0, 0}},
      {"the format is refused",
       [] { InjectAudioFault(AudioCall::SetFormat, 1, DSERR_BADFORMAT); },
       kManagerWindow,
       0x02,
       false,
       {-1050, uint32_t(DSERR_BADFORMAT)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SoundManager sm;
    ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1);
    DeviceRecord bad;
    bad.tag = 0;
    row.arm();
    EXPECT_EQ(sm.SelectDevice(row.window, row.badRecord ? &bad : sm.DeviceInfo(0), row.mode), 0);
    EXPECT_EQ(Error(sm), row.error);
    // Nothing stays open or held: the primary buffer and the listener go with the device.
    EXPECT_EQ(sm.m_open, 0);
    EXPECT_FALSE(sm.GetDirectSound());
    EXPECT_FALSE(sm.m_primary);
    EXPECT_FALSE(sm.m_listener.listener);
    ClearAudioFaults();
    // Opening succeeds on the very manager that has just failed, without another Init, once the
    // injected faults are cleared.
    EXPECT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(0), 0xC5), 1);
    sm.Exit();
  }
  // A null record on a manager that was never initialised is answered with 0.
  EXPECT_EQ(SoundManager().SelectDevice(kManagerWindow, nullptr, 0x02), 0);
}

TEST_F(SoundManagerTest, SoftwareBuffersFollowTheCapabilities) {
  struct Row {
    uint32_t mixing, streaming;
    int expect;
  };
  // The flag is 1 only when the card mixes buffers in hardware but has none for streaming (16/0).
  // With no hardware mixing (0/0), or with streaming buffers available (16/16), it stays 0.
  for (const Row& row : {Row{0, 0, 0}, Row{16, 0, 1}, Row{16, 16, 0}}) {
    SoundSystemConfig config;
    DSCaps caps = SoftwareDeviceCaps();
    caps.dwMaxHwMixingAllBuffers = row.mixing;
    caps.dwMaxHwMixingStreamingBuffers = row.streaming;
    config.devices = {SoundDeviceConfig{std::nullopt, "Card", "card", caps}};
    ResetSoundSystem(config);
    SoundManager sm;
    ASSERT_EQ(sm.Init(VEXASND_VERSION, 1), 1);
    ASSERT_EQ(sm.SelectDevice(kManagerWindow, sm.DeviceInfo(0), 0xC5), 1);
    EXPECT_EQ(sm.SoftwareBuffers, row.expect) << row.mixing << "/" << row.streaming;
    sm.Exit();
  }
}

TEST_F(SoundManagerTest, TheLastErrorBelongsToTheCallingThread) {
  SoundManager sm;
  EXPECT_EQ(sm.Close(), 0);
  std::pair<int, uint32_t> other;
  // Both threads fail on the same manager but in different ways, -1020 here and -1060 in the
  // worker, so a shared error slot would be noticed. The join comes before other is read, which
  // keeps that access free of a race.
  std::thread([&] {
    EXPECT_EQ(sm.SetPrimaryFormat(22050, 16, 2), 0);
    other = Error(sm);
  }).join();
  EXPECT_EQ(other, std::make_pair(-1060, 0u));
  EXPECT_EQ(Error(sm), std::make_pair(-1020, 0u));
  EXPECT_STREQ(sm.LastErrorText(),
               "SoundManager Error -1020\tSound Manager is not Opened. Can't close.");
}

TEST_F(SoundManagerTest, ErrorTexts) {
  // The detail is printed in lower-case hexadecimal without a 0x prefix, so 0xAB in the table
  // below appears as "ab".
  EXPECT_STREQ(SoundErrorText(-1050, 0x88780096),
               "SoundManager Error -1050\tcannot set format for primary buffer (88780096).");
  const std::pair<int, const char*> rows[] = {
      {-1010, "Sound Manager already Opened. Can't open twice."},
      {-1020, "Sound Manager is not Opened. Can't close."},
      {-1030, "cannot create direct sound object (ab)."},
      {-1040, "cannot set priority level for application and device (ab)."},
      {-1050, "cannot set format for primary buffer (ab)."},
      {-1060, "Sound manager not opened"},
      {-1070, "Primary buffer not allocated"},
      {-1080, "Enumarate device failed (ab)."},
      {-1090, "Undefined error."},
      {-1100, "cant open given sound file."},
      {-1110, "error while reading sound file (ab)."},
      {-1120, "cannot allocate memory for sound (ab)."},
      {-1130, "Really fatal error (ab)."},
      {-1140, "error locking secondary buffer (ab)."},
      {-1150, "error unlocking secondary buffer (ab)."},
      {-1160, "get status failed (ab)."},
      {-1170, "buffer lost (ab)."},
      {-1180, "can't allocate buffer (ab)."},
      {-1190, "can't play sound (ab)."},
      {-1200, "Dialog box failed"},
      {-1210, "stop sound failed (ab)."},
      {-1220, "set volume failed (ab)."},
      {-1230, "set pan failed (ab)."},
      {-1240, "set frequency failed (ab)."},
      {-1250, "set position failed (ab)."},
      {-1260, "set position failed (ab)."},
      {-1270, "directsound object getcaps failed (ab)."},
      {-1280, "getspeaker config failed (ab)."},
      {-1290, "get 3d buffer interface failed (ab)."},
      {-1300, "get property set interface failed (ab)."},
      {-1310, "get property set interface failed (ab)."},
      {-1320, "Sound manager was not opened in 3D mode"},
      {-1330, "get sound notify interface failed (ab)."},
      {-1340, "set notify positions failed (ab)."},
      {-1350, "DirectSound Not initialized."},
      {-1360, "Undefined error."},
      {-1370, "LoadSoundUser user info failed."},
      {-1380, "LoadSoundUser user read failed."},
      {-1390, "No listener exist."},
      {-1400, "Bad system coordinates (ab)."},
      {-1410, "Unsupported DirectSound Version (ab)."},
      {-1420, "Window error (ab)."},
      {-1430, "No DirectSound Installed (ab)."},
      {-1440, "Bad DirectSoundVersion detail (ab)."},
      {-1450, "cannot use percent notification (ab)."},
      {-1460, "cannot create critical section object (ab)."},
      {-1470, "cannot continue the sound (ab)."},
      {-1480, "cannot pause the sound (ab)."},
      {-1490, "cannot get sound buffer format (ab)."},
      {-1500, "cannot get sound buffer caps (ab)."},
      {-1510, "Given instance is now unavailable (ab)."},
      {-1520, "Undefined error."},
      {0, "Undefined error."},
      {12, "Undefined error."},
  };
  for (auto [code, message] : rows) {
    char prefix[64];
    // The code is padded to at least four characters: 0 is preceded by three spaces and 12 by two,
    // while the negative codes are already five wide.
    std::snprintf(prefix, sizeof prefix, "SoundManager Error %4d\t", code);
    EXPECT_EQ(std::string(SoundErrorText(code, 0xAB)), std::string(prefix) + message);
  }
}

}  // namespace
