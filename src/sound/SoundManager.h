#pragma once
// The sound library: a flat procedural layer over the platform's sound devices. One manager
// object holds the whole state; every operation is one of its methods, returns 1 or 0 (or a
// record or null) and keeps the reason of a failure as the calling thread's last error (a code
// from the table below and a detail: a device result, the position of a bad argument, or a small
// number named with each failure). Records begin with a tag word telling their kind.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/DirectSound.h"
#include "platform/audio/Mmio.h"
#include "platform/audio/Multimedia.h"

class BigFileArchive;

// The library version a caller is built against; Init shows a warning box for another one.
constexpr int VEXASND_VERSION = 109028;
constexpr const char* VEXASND_BANNER = "Vexa Sound Library Version 1.09.2 (DX8 SDK compiled)";

// Error codes (SoundErrorText gives their messages).
enum SoundError : int {
  SND_OK = 0,
  SND_ERR_ALREADY_OPEN = -1010,
  SND_ERR_NOT_OPEN_CLOSE = -1020,
  SND_ERR_CREATE_DS = -1030,
  SND_ERR_COOPERATIVE = -1040,
  SND_ERR_PRIMARY_FORMAT = -1050,
  SND_ERR_NOT_OPEN = -1060,
  SND_ERR_NO_PRIMARY = -1070,
  SND_ERR_ENUMERATE = -1080,
  SND_ERR_CREATE_PRIMARY = -1090,
  SND_ERR_OPEN_FILE = -1100,
  SND_ERR_READ_FILE = -1110,
  SND_ERR_MEMORY = -1120,
  SND_ERR_FATAL = -1130,
  SND_ERR_LOCK = -1140,
  SND_ERR_UNLOCK = -1150,
  SND_ERR_STATUS = -1160,
  SND_ERR_BUFFER_LOST = -1170,
  SND_ERR_ALLOC_BUFFER = -1180,
  SND_ERR_PLAY = -1190,
  SND_ERR_DIALOG = -1200,
  SND_ERR_STOP = -1210,
  SND_ERR_VOLUME = -1220,
  SND_ERR_PAN = -1230,
  SND_ERR_FREQUENCY = -1240,
  SND_ERR_POSITION = -1250,
  SND_ERR_POSITION2 = -1260,
  SND_ERR_DS_CAPS = -1270,
  SND_ERR_SPEAKER = -1280,
  SND_ERR_3D_INTERFACE = -1290,
  SND_ERR_PROPERTY_SET = -1300,
  SND_ERR_PROPERTY_SET2 = -1310,
  SND_ERR_NOT_3D = -1320,
  SND_ERR_NOTIFY_INTERFACE = -1330,
  SND_ERR_NOTIFY_POSITIONS = -1340,
  SND_ERR_NO_DS = -1350,
  SND_ERR_BAD_ARGUMENT = -1360,
  SND_ERR_USER_INFO = -1370,
  SND_ERR_USER_READ = -1380,
  SND_ERR_NO_LISTENER = -1390,
  SND_ERR_COORDINATES = -1400,
  SND_ERR_DS_VERSION = -1410,
  SND_ERR_WINDOW = -1420,
  SND_ERR_NO_DS_INSTALLED = -1430,
  SND_ERR_VERSION_DETAIL = -1440,
  SND_ERR_PERCENT_NOTIFY = -1450,
  SND_ERR_CRITICAL_SECTION = -1460,
  SND_ERR_CONTINUE = -1470,
  SND_ERR_PAUSE = -1480,
  SND_ERR_BUFFER_FORMAT = -1490,
  SND_ERR_BUFFER_CAPS = -1500,
  SND_ERR_INSTANCE = -1510,
  SND_ERR_ARCHIVE_PROC = -1520,
};

// The error text of a code and detail: "SoundManager Error %4d\t" and the code's message, its
// "(%x)" filled with the detail in lower-case hexadecimal. One static buffer that every call
// overwrites.
const char* SoundErrorText(int code, uint32_t detail);

// The mode word of SelectDevice.
enum ModeFlags : uint32_t {
  SND_MODE_3D = 0x01,
  SND_MODE_2D = 0x02,
  SND_MODE_NOEFFECT = 0x04,
  SND_MODE_KEEP_INSTANCES = 0x10,
  SND_MODE_EMULATED_3D = 0x20,
  SND_MODE_TIMER_NOTIFY = 0x40,
  SND_MODE_START_TIMER = 0x80,
};

// Record tags.
constexpr uint32_t SND_TAG_DEVICE = 24;
constexpr uint32_t SND_TAG_PARAMS3D = 68;
constexpr uint32_t SND_TAG_STREAM = 84;
constexpr uint32_t SND_TAG_LISTENER = 88;
constexpr uint32_t SND_TAG_SOUND = 96;
constexpr uint32_t SND_TAG_BUFFER = 132;

// One enumerated device.
struct DeviceRecord {
  uint32_t tag = SND_TAG_DEVICE;
  std::optional<platform::Guid> guid;  // none: the primary sound driver
  std::string description;
  std::string module;
  std::unique_ptr<platform::DSCaps> caps;  // none when reading them failed
  uint32_t speakerConfig = 0;
};

// The listener block of the manager.
struct ListenerRecord {
  uint32_t tag = SND_TAG_LISTENER;
  platform::ListenerPtr listener;
  platform::DS3DListener settings;
};

// A source's 3D settings (owned by the caller).
struct Params3D {
  uint32_t tag = SND_TAG_PARAMS3D;
  platform::DS3DBuffer buffer;
};

struct SoundRecord;
struct BufferRecord;
struct StreamRecord;
class SoundManager;

// A position notification: function(manager, buffer record, unconverted position).
using NotifyFunction = void (*)(SoundManager* manager, BufferRecord* buffer, int32_t position);
struct NotificationEntry {
  uint32_t flags = 0;  // 0x01 percentage of the owner sound's size, 0x02 bytes
  int32_t position = 0;
  NotifyFunction function = nullptr;
  void* user = nullptr;
  int32_t unconverted = 0;
};

// The caller's data callbacks of a sound or a stream.
using SoundInfoFunction = int (*)(const char* name, uint32_t* bytes, uint32_t* rate, uint32_t* bits,
                                  uint32_t* channels, void* user);
using SoundReadFunction = int (*)(void* destination, uint32_t bytes, void* user);
using SoundCloseFunction = int (*)(void* user);
using SoundFillFunction = void (*)(void* destination, const void* data, uint32_t bytes, void* user);
using SoundPositionFunction = int32_t (*)(int32_t offset, int origin, void* user);
using StreamHook = void (*)(SoundManager* manager, StreamRecord* stream, void* user);

// Sound flags.
constexpr uint32_t SND_SOUND_DEFERRED = 0x200;
constexpr uint32_t SND_SOUND_FREE_USER = 0x400;
constexpr uint32_t SND_SOUND_FILL = 0x40000;

// A sound: PCM data in memory and the description of the buffers that play it.
struct SoundRecord {
  uint32_t tag = 0;
  std::string name;
  std::unique_ptr<uint8_t[]> data;  // size + 16 bytes
  platform::DSBufferDesc description;
  std::unique_ptr<platform::WaveFormatEx> format;  // what description.lpwfxFormat points at
  std::vector<int32_t> slots;                      // buffer-table indices, -1 for an empty slot
  int32_t buffersInUse = 0;
  SoundInfoFunction info = nullptr;
  SoundReadFunction read = nullptr;
  SoundCloseFunction close = nullptr;
  SoundFillFunction fill = nullptr;
  void* user = nullptr;
  uint32_t flags = 0;
};

// Buffer state flags.
constexpr uint32_t SND_BUF_LOOPING = 0x01;
constexpr uint32_t SND_BUF_PLAY_PARAMS = 0x02;
constexpr uint32_t SND_BUF_LOOPING_STREAM = 0x08;
constexpr uint32_t SND_BUF_STREAM_RING = 0x10;
constexpr uint32_t SND_BUF_PAUSED = 0x40;
constexpr uint32_t SND_BUF_HELD = 0x80;
constexpr uint32_t SND_BUF_NOTIFY = 0x100;
constexpr uint32_t SND_BUF_HELD2 = 0x80000;
constexpr uint32_t SND_BUF_EMULATED_3D = 0x100000;

// A secondary buffer of the manager's buffer table.
struct BufferRecord {
  uint32_t tag = SND_TAG_BUFFER;
  platform::SoundBufferPtr buffer;
  uint32_t state = 0;
  SoundRecord* owner = nullptr;
  platform::Sound3DBufferPtr buffer3D;
  uint8_t notificationsActive = 0;
  int32_t nextNotification = 0;
  int32_t notificationCount = 0;
  int32_t lastCursor = -1;  // the cursor at the previous poll (a list of one entry uses it)
  std::unique_ptr<NotificationEntry[]> notifications;
  uintptr_t workerThread = 0;  // 0: none
  Params3D emulated;
  uint32_t lastPlayTime = 0;
  platform::EventHandle threadEnd = nullptr;
  platform::EventHandle stopEvent = nullptr;
  SoundManager* manager = nullptr;
  uint32_t timer = 0;
  bool duplicate = false;  // shares another buffer's samples: not counted in the bytes in use
};

class SoundManager {
 public:
  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // --- manager and devices
  int Init(int version, int checkDirectSound);
  int Exit();
  int DeviceCount();
  DeviceRecord* DeviceInfo(int index);
  int SelectDevice(platform::Window* window, DeviceRecord* device, uint32_t mode);
  int SetPrimaryFormat(uint32_t rate, uint32_t bits, uint32_t channels);
  int Close();
  void SetReverseStereo(int flag) { m_reverseStereo = flag; }
  platform::DirectSoundPtr GetDirectSound() const { return m_directSound; }
  const char* LastErrorText() const;
  void DebugPrint(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int LastError() const;
  uint32_t LastErrorDetail() const;

  // --- archive input procedure
  int InstallArchiveProc();
  int RemoveArchiveProc();
  // The archive the procedure opens files from (none: every open fails). Library-wide.
  static void SetArchive(BigFileArchive* archive);
  static BigFileArchive* Archive();

  // --- sounds and buffers
  int LoadSoundUser(const char* name, SoundRecord* sound, SoundInfoFunction info,
                    SoundReadFunction read, SoundCloseFunction close, void* user, uint32_t flags);
  int FreeSound(SoundRecord* sound);
  BufferRecord* AcquireBuffer(SoundRecord* sound, uint32_t request);
  int ReleaseBuffer(BufferRecord* buffer);
  int IsBufferFree(BufferRecord* buffer);
  int IsBufferPlaying(BufferRecord* buffer);
  int IsSoundDataPlaying(SoundRecord* sound);
  int IsBuffer3D(BufferRecord* buffer);
  BufferRecord* CreateStreamBuffer(int32_t bytes, uint32_t rate, uint32_t bits, uint32_t channels,
                                   uint32_t request);
  int CopyToBuffer(BufferRecord* buffer, uint32_t offset, uint32_t bytes, const void* source);
  int IndexOfBuffer(BufferRecord* buffer);

  // --- playback and instances
  int SetPlayParams(int pan, int volume, int frequency, int position);
  int ResetPlayParams();
  int PlaySound(SoundRecord* sound, uint32_t playFlags, int* instance);
  int Play2D(SoundRecord* sound, uint32_t playFlags);
  int PlayBuffer(BufferRecord* buffer, uint32_t playFlags, uint32_t keepFlags);
  int IsSoundPlaying(int instance);
  int StopSound(int instance);
  int PauseSound(int instance);
  int ContinueSound(int instance);
  int SetSoundVolume(int instance, int volume);
  int ReleaseInstance(int instance);
  int StopBuffer(BufferRecord* buffer);
  int PauseBuffer(BufferRecord* buffer);
  int ContinueBuffer(BufferRecord* buffer);
  int SetBufferVolume(BufferRecord* buffer, int volume);
  int SetBufferPan(BufferRecord* buffer, int pan);
  int SetBufferFrequency(BufferRecord* buffer, int hertz);
  int SetBufferPosition(BufferRecord* buffer, int offset);
  int StopSoundBuffers(SoundRecord* sound);
  int PauseSoundBuffers(SoundRecord* sound);
  int ContinueSoundBuffers(SoundRecord* sound);
  int SetSoundBuffersVolume(SoundRecord* sound, int volume);
  static int32_t VolumeToAttenuation(int low, int high, int value);

  // --- 3D sound and listener
  int SetCoordinateSystem(int kind, void (*convert)(float* vector));
  int Init3DParams(Params3D* params);
  int SetConeAngles(Params3D* params, uint32_t inside, uint32_t outside);
  int SetConeOrientation(Params3D* params, float x, float y, float z);
  int SetConeOutsideVolume(Params3D* params, int volume);
  int SetMinDistance(Params3D* params, float distance);
  int SetMaxDistance(Params3D* params, float distance);
  int SetPosition3D(Params3D* params, float x, float y, float z);
  int SetDistanceFactor(float factor);
  int SetRolloffFactor(float factor);
  int SetListenerOrientation(const platform::D3DVector* front, const platform::D3DVector* top);
  int SetListenerPosition(const platform::D3DVector* position);
  int CommitListener();
  int ApplyBuffer3D(BufferRecord* buffer, Params3D* params);
  int ApplySound3D(int instance, Params3D* params);
  int Play3D(SoundRecord* sound, Params3D* params, uint32_t playFlags);
  int PlaySound3D(SoundRecord* sound, Params3D* params, uint32_t playFlags, int* instance);
  int EmulateAll3D();
  int EmulateBuffer3D(BufferRecord* buffer);

  // --- position notifications
  int SetNotifications(BufferRecord* buffer, int count, NotificationEntry* entries);
  int PollNotifications(BufferRecord* buffer);
  int EndNotifications(BufferRecord* buffer);
  int StopNotifications(BufferRecord* buffer);

  // --- streams
  int OpenStream(const char* name, uint32_t flags, StreamRecord** stream, SoundInfoFunction info,
                 SoundReadFunction read, SoundPositionFunction position, SoundCloseFunction close,
                 void* user);
  int OpenStream3D(const char* name, Params3D* params, uint32_t flags, StreamRecord** stream,
                   SoundInfoFunction info, SoundReadFunction read, SoundPositionFunction position,
                   SoundCloseFunction close, void* user);
  int CloseStream(StreamRecord* stream);
  int StopStream(StreamRecord* stream);
  int PauseStream(StreamRecord* stream);
  int ContinueStream(StreamRecord* stream);
  int SetStreamVolume(StreamRecord* stream, int volume);
  int IsStreamPlaying(StreamRecord* stream);
  int ApplyStream3D(StreamRecord* stream, Params3D* params);
  int SetStreamBuffer(int segmentCount, int segmentBytes);
  int ResetStreamBuffer();

  // --- fields, in the order the library keeps them
  const char* m_versionText = nullptr;
  std::optional<std::string> m_directSoundVersionText;
  std::unique_ptr<int32_t[]> m_directSoundVersion;  // major, minor, third, fourth
  platform::CriticalSection* m_notifyLock = nullptr;
  platform::Window* m_window = nullptr;
  int m_open = 0;
  int m_debug = 0;  // trace lines go to the debug output while set (WENDRIK_SOUND_DEBUG=1)
  uint32_t m_bufferBytes = 0;
  int m_coordinateSystem = 1;
  void (*m_convert)(float* vector) = nullptr;
  uint32_t m_mode = SND_MODE_2D;
  int m_listenerChanged = 0;
  int m_reverseStereo = 0;
  int m_notifyPeriod = 5;
  platform::DirectSoundPtr m_directSound;
  platform::SoundBufferPtr m_primary;
  ListenerRecord m_listener;
  std::vector<std::unique_ptr<DeviceRecord>> m_devices;
  std::vector<std::unique_ptr<BufferRecord>> m_buffers;  // empty slots are null
  int m_lastInstance = -1;
  int m_playPan = 0, m_playVolume = 100, m_playFrequency = 0, m_playPosition = 0;
  int m_segmentBytes = 8192, m_segmentCount = 32;
  uint32_t m_budget = 0x200000;
  int SoftwareBuffers = 0;

 private:
  void Reset();
  void InitListener();
  int ReadDirectSoundVersion();
  int ParseVersion(const std::string& text);
  int EnumerateDevices();
  int GetDeviceCaps(DeviceRecord* device, const platform::DirectSoundPtr& ds);
  int GetSpeakerConfig(DeviceRecord* device, const platform::DirectSoundPtr& ds);
  int SetCooperativeLevel(platform::Window* window, uint32_t level);
  int CreatePrimaryBuffer(uint32_t mode);
  void FreeDevices();

  int InitBufferDesc(platform::DSBufferDesc* desc, std::unique_ptr<platform::WaveFormatEx>& format,
                     uint32_t bytes, uint32_t rate, uint32_t bits, uint32_t channels);
  int ReadSoundData(SoundRecord* sound, bool again);
  void FreeSoundData(SoundRecord* sound);
  int FillBuffer(BufferRecord* buffer, SoundRecord* sound);
  int FillBufferByCallback(BufferRecord* buffer, SoundRecord* sound);
  int CreateBuffer(const platform::DSBufferDesc* desc, BufferRecord* record, uint32_t request);
  int CreateSoundBuffer(SoundRecord* sound, BufferRecord* record, uint32_t request);
  int DuplicateBuffer(BufferRecord* record, BufferRecord* source, uint32_t request);
  BufferRecord* FindFreeBuffer(SoundRecord* sound, uint32_t request);
  BufferRecord* FindSimilarBuffer(SoundRecord* sound, uint32_t request);
  BufferRecord* FindOldestFreeBuffer();
  int AllocBufferSlot(BufferRecord** record);
  int AddBufferToSound(BufferRecord* buffer, SoundRecord* sound);
  int RemoveBufferFromSound(BufferRecord* buffer, SoundRecord* sound);
  bool Matches(BufferRecord* buffer, uint32_t request);
  BufferRecord* InstanceBuffer(int instance, bool& empty);
  int InstanceGuard(int instance, BufferRecord* buffer);
  bool Valid3D(Params3D* params, uint32_t position);
  int OpenStreamCommon(const char* name, Params3D* params, bool is3D, uint32_t flags,
                       StreamRecord** stream, SoundInfoFunction info, SoundReadFunction read,
                       SoundPositionFunction position, SoundCloseFunction close, void* user);
};

// A stream: a looping ring refilled segment by segment, or a whole short sound.
struct StreamRecord {
  uint32_t tag = SND_TAG_STREAM;
  BufferRecord* ring = nullptr;
  int32_t dataStart = 0;
  int32_t dataSize = 0;
  int32_t delivered = 0;
  int32_t laps = 0;
  int32_t segmentCount = 0;
  int32_t segmentBytes = 0;
  std::unique_ptr<uint8_t[]> staging;
  uint32_t flags = 0;
  std::unique_ptr<SoundRecord> shortSound;
  SoundInfoFunction info = nullptr;
  SoundReadFunction read = nullptr;
  SoundPositionFunction position = nullptr;
  SoundCloseFunction close = nullptr;
  void* user = nullptr;
  StreamHook endHook = nullptr, loopHook = nullptr, refillHook = nullptr;
  uint32_t ringDuration = 0;
  uint32_t lastRefill = 0;
};

// The library's notification procedures.
void NotifyTimerProc(uint32_t id, uint32_t message, uintptr_t user, uintptr_t, uintptr_t);
void NotifyThreadProc(void* buffer);
int CompareNotifications(const void* a, const void* b);
void StreamRefillCallback(SoundManager* manager, BufferRecord* ring, int32_t position);
void StreamEndCallback(SoundManager* manager, BufferRecord* ring, int32_t position);

// The library's mmio input procedure for the FOURCC "VBFM" (names like "theme.VBFM+apc").
intptr_t ArchiveMmioProc(platform::MmioInfo* info, uint32_t message, intptr_t param1,
                         intptr_t param2);
constexpr uint32_t VBFM_FOURCC = platform::MmioFourCC('V', 'B', 'F', 'M');
