// The manager object: construction, initialisation, devices, opening and closing, errors.
#include "sound/SoundManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "sound/SoundInternal.h"

using namespace platform;

namespace sound_detail {

namespace {
// The last error of the calling thread: notification threads keep their own, so the main
// thread reads what its own last operation set.
thread_local LastError t_lastError;
}  // namespace

// Holds the life cycle of the library object: Init checks DirectSound and lists the devices,
// SelectDevice opens one of them with its primary buffer and, in 3D, its listener, Close releases
// these, and Exit also drops the device list and the lock. Most steps return 1, or 0 through Fail,
// which records a code and a detail for the calling thread. Many public calls clear that record on
// entry, so an error must be read before the next call. The m_open flag guards the order: the
// device steps refuse to run without it, and SelectDevice refuses to run with it.
LastError& ThreadError() { return t_lastError; }

}  // namespace sound_detail

using sound_detail::ClearError;
using sound_detail::Fail;

SoundManager::SoundManager() {
  Reset();
  // Set outside Reset, which also runs at each SelectDevice, so the budget and the debug switch
  // survive a change of device.
  m_budget = 0x200000;
  // Left open by the library: the debug switch follows WENDRIK_SOUND_DEBUG.
  const char* debug = std::getenv("WENDRIK_SOUND_DEBUG");
  // Any non-empty value other than "0" turns the trace on.
  m_debug = debug && *debug && std::strcmp(debug, "0") != 0;
  SetArchive(nullptr);
  InstallArchiveProc();
}

SoundManager::~SoundManager() {
  // Exit sets the lock to null after deleting it, so it is not deleted twice.
  if (m_notifyLock) DeleteCriticalSection(m_notifyLock);
}

int SoundManager::LastError() const { return sound_detail::ThreadError().code; }
uint32_t SoundManager::LastErrorDetail() const { return sound_detail::ThreadError().detail; }

// Gives the calling thread's own error. ClearError, which Exit and others call first, wipes it.
const char* SoundManager::LastErrorText() const {
  return SoundErrorText(sound_detail::ThreadError().code, sound_detail::ThreadError().detail);
}

void SoundManager::DebugPrint(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  // Text beyond 4095 characters is cut, and the buffer is always terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!m_debug) return;
  OutputDebugString(text);
  OutputDebugString("\n");
}

// Fills the stored settings and leaves the listener interface alone. In 3D, SelectDevice commits
// them once that interface exists.
void SoundManager::InitListener() {
  m_listener.tag = SND_TAG_LISTENER;
  m_listener.settings = DS3DListener{};
  m_listener.settings.vPosition = {0, 0, 0};
  m_listener.settings.vVelocity = {0, 0, 0};
  m_listener.settings.vOrientFront = {0, 0, 1};
  m_listener.settings.vOrientTop = {0, 1, 0};
  m_listener.settings.flDistanceFactor = 1.0f;
  m_listener.settings.flRolloffFactor = 1.0f;
  m_listener.settings.flDopplerFactor = 1.0f;
}

// Runs in the constructor and at the start of each SelectDevice. It leaves the device list, the
// versions and the lock alone, because SelectDevice still needs the record it was given. The
// buffers are dropped without ReleaseBuffer, so it must not run on an open device; SelectDevice
// tests m_open first.
void SoundManager::Reset() {
  m_open = 0;
  m_notifyPeriod = 5;
  m_window = nullptr;
  m_bufferBytes = 0;
  m_directSound.reset();
  m_primary.reset();
  m_listener.listener.reset();
  ClearError();
  m_buffers.clear();
  InitListener();
  m_listenerChanged = 0;
  m_mode = SND_MODE_2D;
  m_coordinateSystem = 1;
  m_convert = nullptr;
  m_playPan = 0;
  m_playVolume = 100;
  m_playFrequency = 0;
  m_playPosition = 0;
  m_segmentCount = 32;
  m_segmentBytes = 8192;
  m_reverseStereo = 0;
  SoftwareBuffers = 0;
  m_lastInstance = -1;
}

// ---------------------------------------------------------------------------------------------
// Initialisation.

int SoundManager::Init(int version, int checkDirectSound) {
  ClearError();
  // A mismatch shows a box and goes on; it does not make Init fail.
  if (version != VEXASND_VERSION) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "VEXASND.H reports to be at version %d\nand LIBRARY indicates version %d.\n"
                  "Check out for updated library\nat technical direction offices.",
                  VEXASND_VERSION, version);
    std::u16string wide;
    // The cast to an unsigned byte keeps characters above 0x7F from turning into negative codes.
    for (const char* p = text; *p; ++p) wide += Cp1252ToUnicode(uint8_t(*p));
    ShowMessageBox(wide, u"WARNING...", BoxIcon::None, BoxButtons::Ok);
  }
  m_versionText = VEXASND_BANNER;
  if (checkDirectSound) {
    if (!ReadDirectSoundVersion()) return 0;
    // The minimum is 4.5: 4.4 is refused with 4 as the detail, while 4.5 and 5.0 pass.
    // ParseVersion guarantees at least two fields, so both numbers come from the file.
    if (m_directSoundVersion[0] < 4) return Fail(SND_ERR_DS_VERSION, 0);
    if (m_directSoundVersion[0] == 4 && m_directSoundVersion[1] < 5)
      return Fail(SND_ERR_DS_VERSION, uint32_t(m_directSoundVersion[1]));
  }
  if (!EnumerateDevices()) return 0;
  // Created once and kept through Close and reopening, until Exit.
  if (!m_notifyLock) {
    m_notifyLock = CreateCriticalSection();
    if (!m_notifyLock) return Fail(SND_ERR_CRITICAL_SECTION, 0);
  }
  return 1;
}

// Reads the version text from the resources of dsound.dll: first the language and code page pair,
// then the FileVersion string stored under that pair.
int SoundManager::ReadDirectSoundVersion() {
  uint32_t size = GetFileVersionInfoSize("dsound.dll");
  if (size == 0) return Fail(SND_ERR_NO_DS_INSTALLED, 0);
  // The nothrow form returns null instead of throwing, so the shortage can be reported as an error
  // code.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return Fail(SND_ERR_MEMORY, 0);
  if (!GetFileVersionInfo("dsound.dll", size, block.get())) return Fail(SND_ERR_WINDOW, 0);
  const void* value = nullptr;
  uint32_t bytes = 0;
  if (!VerQueryValue(block.get(), "\\VarFileInfo\\Translation", &value, &bytes) || bytes < 4)
    return Fail(SND_ERR_WINDOW, 0);
  uint16_t translation[2];
  std::memcpy(translation, value, 4);
  char key[64];
  // Each number becomes four hexadecimal digits: 0x0409 and 0x04B0 give
  // \StringFileInfo\040904b0\FileVersion.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", translation[0],
                translation[1]);
  if (!VerQueryValue(block.get(), key, &value, &bytes)) return Fail(SND_ERR_WINDOW, 0);
  const char* text = static_cast<const char*>(value);
  // The value points into block, which is freed on return, so the text is copied. The length is
  // bounded by the reported size, or by 256 when that is 0.
  m_directSoundVersionText = std::string(text, strnlen(text, bytes ? bytes : 256));
  return ParseVersion(*m_directSoundVersionText);
}

// Splits at the dots and skips empty fields. "4.09.00.0900" gives 4, 9, 0 and 900; "4." has one
// field and fails. Fields after the fourth are counted but not stored.
int SoundManager::ParseVersion(const std::string& text) {
  m_directSoundVersion.reset(new int32_t[4]{0, 0, 0, 0});
  int fields = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    std::string field =
        text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!field.empty()) {
      // Base 10 is stated so that "09" reads as 9 and not as a broken octal number.
      if (fields < 4)
        m_directSoundVersion[fields] = int32_t(std::strtol(field.c_str(), nullptr, 10));
      ++fields;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (fields < 2) return Fail(SND_ERR_VERSION_DETAIL, uint32_t(fields));
  return 1;
}

// Works in two passes: the callback collects every device reported, then each is opened briefly to
// read its capabilities and to drop those that will not open.
int SoundManager::EnumerateDevices() {
  int32_t result = DirectSoundEnumerate(
      [this](const Guid* guid, const std::string& description, const std::string& module) {
        auto record = std::make_unique<DeviceRecord>();
        // DirectSound reports its default device with a null guid. The record then stays without
        // one, and null is passed back when the device is created.
        if (guid) record->guid = *guid;
        record->description = description;
        record->module = module;
        DebugPrint("Found device %s, driver %s, lpguid %x", description.c_str(), module.c_str(),
                   uint32_t(reinterpret_cast<uintptr_t>(guid)));
        m_devices.push_back(std::move(record));
        return true;
      });
  if (Failed(result)) return Fail(SND_ERR_ENUMERATE, uint32_t(result));
  // The index moves on success alone. If B fails among A, B and C, erasing it puts C at index 1,
  // which is the next one tested.
  for (size_t i = 0; i < m_devices.size();) {
    DeviceRecord* device = m_devices[i].get();
    DirectSoundPtr ds;
    if (!Failed(DirectSoundCreate(device->guid ? &*device->guid : nullptr, ds))) {
      // The results of both calls are ignored on purpose of the list: a device that opens stays in
      // it, with null caps if they could not be read.
      GetDeviceCaps(device, ds);
      GetSpeakerConfig(device, ds);
      ++i;
      continue;
    }
    // A device that cannot be opened is dropped; the following ones move up.
    DebugPrint("Skipping device %d : %s. Can't initializing it...", int(i),
               device->description.c_str());
    m_devices.erase(m_devices.begin() + std::ptrdiff_t(i));
  }
  return 1;
}

int SoundManager::GetDeviceCaps(DeviceRecord* device, const DirectSoundPtr& ds) {
  if (!device->caps) device->caps = std::make_unique<DSCaps>();
  // DirectSound checks this size, so it must be set before GetCaps.
  device->caps->dwSize = 96;
  int32_t result = ds->GetCaps(device->caps.get());
  if (Failed(result)) {
    // Null marks unknown capabilities, so readers test the pointer instead of meeting half-filled
    // values.
    device->caps.reset();
    return Fail(SND_ERR_DS_CAPS, uint32_t(result));
  }
  return 1;
}

int SoundManager::GetSpeakerConfig(DeviceRecord* device, const DirectSoundPtr& ds) {
  if (!ds) return Fail(SND_ERR_NO_DS, 0);
  int32_t result = ds->GetSpeakerConfig(&device->speakerConfig);
  if (Failed(result)) return Fail(SND_ERR_SPEAKER, uint32_t(result));
  return 1;
}

int SoundManager::DeviceCount() {
  ClearError();
  return int(m_devices.size());
}

// The record stays owned by the manager and is valid until Exit. A bad index returns null without
// recording an error.
DeviceRecord* SoundManager::DeviceInfo(int index) {
  ClearError();
  if (index < 0 || index >= int(m_devices.size())) return nullptr;
  return m_devices[size_t(index)].get();
}

void SoundManager::FreeDevices() { m_devices.clear(); }

// ---------------------------------------------------------------------------------------------
// Opening and closing.

namespace {
// True when exactly one of the two bits is set; a mode with both or neither is refused.
bool OneOf2D3D(uint32_t mode) { return ((mode & SND_MODE_3D) != 0) != ((mode & SND_MODE_2D) != 0); }
}  // namespace

int SoundManager::SelectDevice(Window* window, DeviceRecord* device, uint32_t mode) {
  ClearError();
  if (m_open) return Fail(SND_ERR_ALREADY_OPEN, 0);
  if (!device || device->tag != SND_TAG_DEVICE) return Fail(SND_ERR_BAD_ARGUMENT, 0);
  if (!OneOf2D3D(mode)) return Fail(SND_ERR_BAD_ARGUMENT, 0);
  // Comes after the argument checks, so a refused call leaves the manager's state as it was, apart
  // from the last error.
  Reset();
  DebugPrint("Selected device = %s", device->description.c_str());
  int32_t result = DirectSoundCreate(device->guid ? &*device->guid : nullptr, m_directSound);
  if (Failed(result)) return Fail(SND_ERR_CREATE_DS, uint32_t(result));
  m_window = window;
  // Set before the steps below, because each of them fails on a manager that is not open.
  m_open = 1;
  m_mode = mode;
  // Undoes a partial opening, releasing the listener and the primary buffer before the device. It
  // does not clear the error, so the failing step's code reaches the caller, and m_open back at 0
  // allows another try.
  auto abandon = [this] {
    m_listener.listener.reset();
    m_primary.reset();
    m_directSound.reset();
    m_open = 0;
    return 0;
  };
  // The level comes first: DirectSound does not let a program change the primary buffer's format
  // at the normal level.
  if (!SetCooperativeLevel(window, DSSCL_EXCLUSIVE)) return abandon();
  if (!CreatePrimaryBuffer(mode)) return abandon();
  if (mode & SND_MODE_3D) {
    if (Failed(m_primary->QueryListener(m_listener.listener))) {
      // Fails with no error code; the primary buffer goes with the device (it was kept, and so
      // lost, by the first version of this step).
      return abandon();
    }
    CommitListener();
  }
  if (!SetPrimaryFormat(22050, 16, 2)) return abandon();
  const DSCaps* caps = device->caps.get();
  // Set when the device mixes buffers in hardware but none of them streaming: 16 in all with 0
  // streaming gives true. Unknown caps give false.
  SoftwareBuffers =
      caps && caps->dwMaxHwMixingAllBuffers != 0 && caps->dwMaxHwMixingStreamingBuffers == 0;
  return 1;
}

int SoundManager::SetCooperativeLevel(Window* window, uint32_t level) {
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  // The detail is the position of the bad argument: 1 for the window, 2 for the level.
  if (!window) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (level < 1 || level > 4) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!m_directSound) return Fail(SND_ERR_NO_DS, 0);
  int32_t result = m_directSound->SetCooperativeLevel(window, level);
  if (Failed(result)) return Fail(SND_ERR_COOPERATIVE, uint32_t(result));
  return 1;
}

int SoundManager::CreatePrimaryBuffer(uint32_t mode) {
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!OneOf2D3D(mode)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!m_directSound) return Fail(SND_ERR_NO_DS, 0);
  // An existing primary buffer is kept and merely started again.
  if (!m_primary) {
    DSBufferDesc desc;
    desc.dwSize = 36;
    // The 3D control flag is what lets SelectDevice obtain a listener from this buffer.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | ((mode & SND_MODE_3D) ? DSBCAPS_CTRL3D : 0);
    int32_t result = m_directSound->CreateSoundBuffer(desc, m_primary);
    if (Failed(result)) return Fail(SND_ERR_CREATE_PRIMARY, uint32_t(result));
  }
  // Looping keeps the primary buffer running, so the output does not stop and restart between
  // sounds.
  m_primary->Play(0, 0, DSBPLAY_LOOPING);
  return 1;
}

int SoundManager::SetPrimaryFormat(uint32_t rate, uint32_t bits, uint32_t channels) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!m_primary) return Fail(SND_ERR_NO_PRIMARY, 0);
  WaveFormatEx format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = uint16_t(channels);
  format.nSamplesPerSec = uint16_t(rate);  // the rate is kept as a 16-bit value
  // For 16 bits and 2 channels a frame is 16 / 8 * 2 = 4 bytes, and 22050 Hz makes 88200 bytes per
  // second.
  format.nBlockAlign = uint16_t(bits / 8 * channels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.wBitsPerSample = uint16_t(bits);
  format.cbSize = 0;
  int32_t result = m_primary->SetFormat(&format);
  if (Failed(result)) return Fail(SND_ERR_PRIMARY_FORMAT, uint32_t(result));
  return 1;
}

// Releases the sound buffers while the device still exists, then the listener, the primary buffer
// and the device. The device list stays, so SelectDevice can follow directly.
int SoundManager::Close() {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN_CLOSE, 0);
  for (auto& slot : m_buffers) {
    // Slots can be empty.
    if (!slot) continue;
    ReleaseBuffer(slot.get());
    slot.reset();
  }
  m_buffers.clear();
  m_listener.listener.reset();
  m_primary.reset();
  m_directSound.reset();
  m_window = nullptr;
  m_open = 0;
  return 1;
}

// Returns Close's result, or 0 when no device was open, so 0 is not necessarily a failure here.
int SoundManager::Exit() {
  ClearError();
  int result = 0;
  if (m_open) result = Close();
  RemoveArchiveProc();
  m_versionText = nullptr;
  m_directSoundVersionText.reset();
  m_directSoundVersion.reset();
  // Every record obtained from DeviceInfo is gone from here on.
  FreeDevices();
  if (m_notifyLock) {
    DeleteCriticalSection(m_notifyLock);
    m_notifyLock = nullptr;
  }
  return result;
}
