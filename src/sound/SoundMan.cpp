// The game's sound manager: the device, the listener, .wav buffers, sounds and sessions.
#include "sound/SoundMan.h"

#include <cstring>
#include <string_view>

#include "common/Log.h"
#include "geometry3d/Frame.h"
#include "platform/NoCase.h"
#include "sound/SndStream.h"

// "échec" in the trace's code page.
#define ECHEC "\xE9\x63hec"

// Runs the game's sound output on top of SoundManager: one device for the whole program, and
// sessions that own the sounds. Initialize creates the library manager and copies its device list,
// OpenDevice then picks a mode, and sounds can be built and played from there until CloseDevice or
// Terminate. A session finds or loads a buffer by name, the library pulling the file through the
// WavInfo, WavRead and WavClose callbacks, and wraps it in a CSound or CSound3D. Each sound counts
// itself in its buffer and keeps the number of the library instance playing it. The device state
// is static and shared by all sessions and sounds.
CSoundSettings& SoundSettings() {
  static CSoundSettings settings;
  return settings;
}

bool CSoundMan::m_Emulated = false;
SoundManager* CSoundMan::m_pSoundManager = nullptr;
// True from a successful SelectDevice until CloseDevice or Terminate. While it is true
// m_pSoundManager is set, which is why many methods test this flag alone before using the pointer.
bool CSoundMan::m_bOpen = false;
bool CSoundMan::m_b3D = false;
bool CSoundMan::m_bReverseStereo = false;
int32_t CSoundMan::m_nDevices = 0;
CSoundMan::CDevice** CSoundMan::m_ppDevices = nullptr;
CStrn CSoundMan::m_DeviceName;
CStrn CSoundMan::m_LastError;
// Defaults replaced by Initialize. The maximum distance stands in when a CSound3D is built with
// -1, and the rolloff when ListenerRolloff is given -1.
float CSoundMan::m_fMinDistance = 3.0f;
float CSoundMan::m_fMaxDistance = 30.0f;
float CSoundMan::m_fRolloff = 1.0f;

namespace {

// Takes both variables by reference and leaves them at null and 0, so a second call has nothing to
// delete and GetDeviceCount reports no devices.
void FreeDeviceTable(CSoundMan::CDevice**& table, int32_t& count) {
  for (int32_t i = 0; i < count; ++i) delete table[i];
  delete[] table;
  table = nullptr;
  count = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The manager.

bool CSoundMan::Initialize(float minDistance, float maxDistance, float rolloff) {
  // The defaults are stored before the early return, so calling again with a device open still
  // changes them. The open device keeps its current rolloff until ListenerRolloff is called or the
  // device is opened again in 3D.
  m_fMinDistance = minDistance;
  m_fMaxDistance = maxDistance;
  m_fRolloff = rolloff;
  if (m_bOpen) return true;
  if (m_pSoundManager) Terminate();  // a manager that never opened a device starts afresh
  m_pSoundManager = new SoundManager;
  if (!m_pSoundManager->Init(VEXASND_VERSION, 1)) {
    // The text has to be taken before Exit, which begins by clearing the thread's last error.
    m_LastError = m_pSoundManager->LastErrorText();
    Trace("** WARNING: " ECHEC " CSoundMan::Initialize ()\n");
    m_pSoundManager->Exit();
    delete m_pSoundManager;
    m_pSoundManager = nullptr;
    return false;
  }
  m_nDevices = m_pSoundManager->DeviceCount();
  if (m_nDevices < 0) m_nDevices = 0;
  // One slot more than there are devices. The extra one is never filled, and the loops stop at
  // m_nDevices.
  m_ppDevices = new CDevice*[size_t(m_nDevices) + 1];
  for (int32_t n = 0; n < m_nDevices; ++n) {
    auto* device = new CDevice;
    // A null record leaves the new entry with empty texts and false flags. The entry is still
    // stored, because table index n must stay the library's index n: OpenDevice passes it straight
    // to DeviceInfo.
    if (const DeviceRecord* record = m_pSoundManager->DeviceInfo(n)) {
      device->m_Description = record->description.c_str();
      device->m_Module = record->module.c_str();
      // The library drops caps when the driver refuses to report them; the flags then keep their
      // false defaults.
      if (record->caps) {
        device->m_bHas3DHardware = record->caps->dwMaxHw3DAllBuffers != 0;
        device->m_bCertified = (record->caps->dwFlags & 0x40) != 0;
        device->m_b16BitPrimary = (record->caps->dwFlags & 0x8) != 0;
        device->m_bStereoPrimary = (record->caps->dwFlags & 0x2) != 0;
      }
    }
    m_ppDevices[n] = device;
  }
  return true;
}

// Undoes Initialize and OpenDevice from whatever stage was reached: the manager is tested for null
// and the table is emptied in place. m_LastError is kept, so the reason of a failed Initialize
// stays readable.
void CSoundMan::Terminate() {
  // The stream channels hold library streams whose rings the library frees when it closes:
  // they go first, so no channel is left pointing at a freed ring.
  CSndStream::Exit();
  if (m_pSoundManager) {
    // Exit closes the device if it is still open, so CloseDevice need not have been called before.
    m_pSoundManager->Exit();
    delete m_pSoundManager;
    m_pSoundManager = nullptr;
  }
  FreeDeviceTable(m_ppDevices, m_nDevices);
  m_DeviceName = "";
  m_bOpen = false;
  m_b3D = false;
}

CSoundMan::CDevice* CSoundMan::GetDevice(int32_t n) {
  VX_ASSERT(m_ppDevices && n >= 0 && n < m_nDevices);
  return m_ppDevices[n];
}

SoundManager* CSoundMan::GetSoundManager() {
  VX_ASSERT(m_bOpen);
  return m_pSoundManager;
}

// Picks the mode from the request and the device's hardware 3D buffer count, selects the device,
// then sets up the listener for 3D. A failure leaves m_bOpen, m_b3D and the device name as they
// were.
bool CSoundMan::OpenDevice(platform::Window* window, int32_t n, bool want3D) {
  VX_ASSERT(m_pSoundManager && n >= 0 && n < m_nDevices);
  DeviceRecord* record = m_pSoundManager->DeviceInfo(n);
  if (!record) {
    Trace("** WARNING: " ECHEC " CSoundMan::OpenDevice() : device inconnu...\n");
    return false;
  }
  // Missing caps count as no 3D hardware, so a 3D request on such a device goes to emulation.
  const bool hardware3D = record->caps && record->caps->dwMaxHw3DAllBuffers != 0;
  uint32_t mode;
  if (want3D && hardware3D) {
    Trace("INFO: CSoundMan::OpenDevice () : init 3D hard...\n");
    // The two 3D modes differ by a single bit: 0xC5 | 0x20 gives 0xE5. SelectDevice refuses a mode
    // that has both or neither of its 2D and 3D bits.
    mode = 0xC5;
  } else if (want3D) {
    Trace("INFO: CSoundMan::OpenDevice () : init 3D emulation...\n");
    mode = 0xE5;
  } else {
    Trace("INFO: CSoundMan::OpenDevice () : init 2D...\n");
    mode = 0x02;
  }
  const int result = m_pSoundManager->SelectDevice(window, record, mode);
  m_Emulated = !hardware3D;
  if (result != 1) {
    Trace("** WARNING: " ECHEC " CSoundMan::OpenDevice()...\n");
    return false;
  }
  m_bOpen = true;
  m_b3D = want3D;
  m_DeviceName = record->description.c_str();
  // This must come after SelectDevice, whose Reset puts the coordinate system back to 1 and the
  // listener's factors to 1.0. Set earlier, these values would be lost. The changes are followed
  // by one commit.
  if (m_b3D) {
    m_pSoundManager->SetPrimaryFormat(22050, 16, 2);
    m_pSoundManager->SetCoordinateSystem(2, nullptr);
    m_pSoundManager->SetDistanceFactor(1.0f);
    m_pSoundManager->SetRolloffFactor(m_fRolloff);
    m_pSoundManager->CommitListener();
  }
  Trace("INFO: CSoundMan::OpenDevice () : OK\n");
  return true;
}

// Keeps the manager and the device table, so OpenDevice can be called again without another
// Initialize.
void CSoundMan::CloseDevice() {
  VX_ASSERT(m_bOpen);
  // As in Terminate: the channels' streams must not outlive the rings the library frees.
  CSndStream::Exit();
  m_pSoundManager->Close();
  m_bOpen = false;
}

// Call it after each OpenDevice that needs it: selecting a device resets the library's own flag to
// 0.
void CSoundMan::SetReverseStereo(bool flag) {
  VX_ASSERT(m_bOpen);
  m_bReverseStereo = flag;
  m_pSoundManager->SetReverseStereo(flag ? 1 : 0);
}

// Passing -1 restores the rolloff given to Initialize. With commit false, true means just that the
// value was handed over; a later Commit3D or committing call sends it along with other listener
// changes.
bool CSoundMan::ListenerRolloff(float rolloff, bool commit) {
  if (!m_bOpen || !m_b3D) return false;
  if (rolloff == -1.0f) rolloff = m_fRolloff;
  Trace("INFO: CSoundMan::ListenerRolloff(%5.2f, %s)\n", double(rolloff),
        commit ? "true" : "false");
  m_pSoundManager->SetRolloffFactor(rolloff);
  if (commit) return m_pSoundManager->CommitListener() == 1;
  return true;
}

namespace {

// A direction of the frame's own axes, expressed in the root frame's axes.
platform::D3DVector FrameDirection(CFrame* frame, const CVector& local) {
  // Goes from the frame's axes to the world's with the frame's rotation, then into the root's with
  // the inverse of the root's rotation. Both world rotations must be up to date, which SetListener
  // sees to beforehand.
  CVector world, inRoot;
  CQuaternion::Rotate(world, frame->WorldRotation(), local);
  CQuaternion::InverseRotate(inRoot, RootFrame->WorldRotation(), world);
  // A zero vector has no direction to scale to length 1, so it is passed on as it is.
  if (inRoot.x != 0.0f || inRoot.y != 0.0f || inRoot.z != 0.0f) inRoot.Normalized(inRoot);
  return {inRoot.x, inRoot.y, inRoot.z};
}

}  // namespace

// Places the listener at the frame, in the root frame's axes. With commit false the position and
// orientation wait for Commit3D, so several changes can go out together.
bool CSoundMan::SetListener(CFrame* frame, bool commit) {
  if (!m_bOpen || !m_b3D || !frame) return false;
  CVector position;
  frame->GetPosition(position, RootFrame);
  const platform::D3DVector where{position.x, position.y, position.z};
  m_pSoundManager->SetListenerPosition(&where);
  // FrameDirection reads the world rotations of both frames, so they are refreshed before it is
  // called.
  RootFrame->UpdateWorld();
  frame->UpdateWorld();
  // The frame looks along its own -Y with +Z up. When neither frame is rotated, front is (0, -1,
  // 0) and top is (0, 0, 1).
  const platform::D3DVector front = FrameDirection(frame, CVector(0.0f, -1.0f, 0.0f));
  const platform::D3DVector top = FrameDirection(frame, CVector(0.0f, 0.0f, 1.0f));
  m_pSoundManager->SetListenerOrientation(&front, &top);
  if (commit) return m_pSoundManager->CommitListener() == 1;
  return true;
}

// The tests run left to right, so the manager is not touched unless a device is open in 3D.
bool CSoundMan::Commit3D() { return m_bOpen && m_b3D && m_pSoundManager->CommitListener() == 1; }

// ---------------------------------------------------------------------------------------------
// Buffers and the WAV reader.

namespace {

// Load passes its own this as user data, so the cast back must name exactly CSndBuffer. The bool
// result becomes the library's 1 for success or 0 for failure.
int WavInfo(const char* path, uint32_t* bytes, uint32_t* rate, uint32_t* bits, uint32_t* channels,
            void* user) {
  return static_cast<CSoundMan::CSndBuffer*>(user)->OpenWAV(path, bytes, rate, bits, channels);
}
int WavRead(void* destination, uint32_t bytes, void* user) {
  return static_cast<CSoundMan::CSndBuffer*>(user)->ReadWAV(destination, bytes);
}
int WavClose(void* user) { return static_cast<CSoundMan::CSndBuffer*>(user)->CloseWAV(); }

// Chunk ids have no terminating zero, hence the explicit length. Ignoring case lets the usual "fmt
// " and "data" match the capitals used in OpenWAV.
bool SameId(const char* bytes, const char* id, size_t length) {
  return platform::EqualNoCase(std::string_view(bytes, length), std::string_view(id, length));
}

// Low byte first: the bytes 0x22 0x56 give 0x5622, which is 22050.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

CSoundMan::CSndBuffer::CSndBuffer(const char* name, int32_t id) : CDataNode(name, id) {
  VX_ASSERT(CSoundMan::IsOpen());
  // The record is held by pointer, so its address stays the same from Load, through each play, to
  // FreeSound.
  m_pRecord = std::make_unique<SoundRecord>();
  m_bFlag = 0;
  // Starts at zero users. The CSound constructor adds one, so a buffer obtained from GetBuffer
  // alone is not counted.
  m_nData = 0;
}

// FreeSound needs the record, so the library lets go of it before the record is destroyed. A
// buffer that outlives Terminate finds a null manager and skips that call.
CSoundMan::CSndBuffer::~CSndBuffer() {
  if (m_bFlag && CSoundMan::m_pSoundManager) CSoundMan::m_pSoundManager->FreeSound(m_pRecord.get());
  m_pRecord.reset();
  if (m_File.IsOpen()) m_File.Close();
}

bool CSoundMan::CSndBuffer::Load(const char* folder, bool quiet) {
  VX_ASSERT(CSoundMan::IsOpen());
  // The parts are joined as they are, so the folder must end with its own separator: "snd/" and
  // "door" give "snd/door.wav".
  const CStrn path = CStrn(folder) + GetName() + ".wav";
  if (CSoundMan::m_pSoundManager->LoadSoundUser(path, m_pRecord.get(), WavInfo, WavRead, WavClose,
                                                this, 0)) {
    // Set on success alone. After a failure the buffer stays unloaded and can be tried with
    // another folder, as GetBuffer does.
    m_bFlag = 1;
    return true;
  }
  if (quiet)
    Trace("** WARNING: Echec CSndBuffer[%s]::Load (%s): fichier introuvable ou invalide...\n",
          GetName(), folder);
  else
    Warning("Echec CSndBuffer[%s]::Load (%s) :\nfichier introuvable ou invalide...\n", GetName(),
            folder);
  return false;
}

// Refuses a buffer that is not loaded, so an empty record never reaches the library. The instance
// pointer is the caller's; CSound passes its m_nInstance so that later calls can address this
// play.
bool CSoundMan::CSndBuffer::Play(int mode, int* instance) {
  if (!m_bFlag) {
    Trace("** WARNING: CSndBuffer[%s]::Play () sur buffer pas charg\xE9...\n", GetName());
    return false;
  }
  return CSoundMan::m_pSoundManager->PlaySound(m_pRecord.get(), mode == 1 ? 3 : 2, instance) == 1;
}

bool CSoundMan::CSndBuffer::Play3D(int mode, Params3D* params, int* instance) {
  if (!m_bFlag) {
    Trace("** WARNING: CSndBuffer[%s]::Play () sur buffer pas charg\xE9...\n", GetName());
    return false;
  }
  return CSoundMan::m_pSoundManager->PlaySound3D(m_pRecord.get(), params, mode == 1 ? 3 : 2,
                                                 instance) == 1;
}

// Checks the header, then walks the chunks until the data chunk. The four results are written
// together at the end, so a refused file leaves them alone. On success the file stands at the
// first sample byte, where ReadWAV carries on.
bool CSoundMan::CSndBuffer::OpenWAV(const char* path, uint32_t* size, uint32_t* rate,
                                    uint32_t* bits, uint32_t* channels) {
  if (m_File.IsOpen()) {
    if (!m_File.Seek(0, 0)) {
      Trace("** WARNING: " ECHEC
            " CSoundMan::CSndBuffer::OpenWAV('%s') : erreur CFile::SeekToBegin()...\n",
            path);
      return false;
    }
  } else if (!m_File.Open(path, CFile::kShareExclusive)) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSndBuffer::OpenWAV('%s') : fichier inexistant...\n",
          path);
    return false;
  }
  auto invalid = [&] {
    Trace("** WARNING: " ECHEC
          " CSoundMan::CSndBuffer::OpenWAV('%s') : format fichier invalide...\n",
          path);
    return false;
  };
  uint32_t length = 0;
  if (!m_File.GetLength(length)) return invalid();
  uint8_t head[12];
  if (!m_File.Read(head, 4) || !SameId(reinterpret_cast<char*>(head), "RIFF", 4)) return invalid();
  if (!m_File.Read(head, 4)) return invalid();  // the RIFF size is not used
  // The eight bytes hold the form type and the first chunk's id, so the format chunk must come
  // directly after "WAVE". A file with another chunk in between is refused.
  if (!m_File.Read(head, 8) || !SameId(reinterpret_cast<char*>(head), "WAVEFMT ", 8))
    return invalid();
  // After the 4-byte size, the channels are at offset 6, the rate at 8, the block size at 16 and
  // the bits per sample at 18.
  uint8_t format[22];  // the chunk size, then 18 bytes of format
  if (!m_File.Read(format, sizeof format)) return invalid();
  const uint32_t formatSize = Le32(format);
  const uint16_t formatChannels = Le16(format + 6);
  const uint32_t formatRate = Le32(format + 8);
  const uint16_t blockAlign = Le16(format + 16);
  const uint16_t formatBits = Le16(format + 18);
  // The chunk's end, wherever the 18 bytes read stopped (2 bytes back for a 16-byte chunk).
  // Positions are worked out in 64 bits and bounded by the file: chunk sizes are unsigned.
  uint32_t at = 0;
  if (!m_File.GetPosition(at)) return invalid();
  // For a plain file the 38 bytes read so far put at on 38. A 16-byte format chunk gives 38 - 18 +
  // 16 = 36, where the next chunk header begins; an 18-byte one gives 38.
  int64_t next = int64_t(at) - 18 + int64_t(formatSize);
  for (;;) {
    // A chunk header needs 8 bytes inside the file. Running out of file before a data chunk ends
    // here as invalid.
    if (next < 0 || next + 8 > int64_t(length)) return invalid();
    if (!m_File.Seek(int32_t(next), 0)) return invalid();
    uint8_t chunk[8];
    if (!m_File.Read(chunk, 8)) return invalid();
    const uint32_t chunkSize = Le32(chunk + 4);
    if (SameId(reinterpret_cast<char*>(chunk), "DATA", 4)) {
      // A data chunk announcing more than the file holds is cut to what is there, in whole
      // frames, so the reader never asks for bytes the file does not have.
      uint32_t data = chunkSize;
      // The test at the top of the loop ensured next + 8 is within length, so this subtraction
      // cannot wrap.
      const uint32_t left = length - uint32_t(next + 8);
      // With a 1001-byte file, next at 36 and 4-byte frames, 957 bytes are left; 957 % 4 is 1, so
      // 956 are announced.
      if (data > left) {
        data = left;
        // A zero block size in the header would make the remainder a division by zero.
        if (blockAlign) data -= data % blockAlign;
      }
      *size = data;
      *rate = formatRate;
      *bits = formatBits;
      *channels = formatChannels;
      return true;
    }
    // Skips the 8-byte header and the chunk's body: a 26-byte chunk at 36 leads to 36 + 8 + 26 =
    // 70.
    next += 8 + int64_t(chunkSize);  // always forward: no size can loop the walk
  }
}

// Reads on from the current position, so the samples can be fetched in several pieces after
// OpenWAV.
bool CSoundMan::CSndBuffer::ReadWAV(void* destination, uint32_t bytes) {
  VX_ASSERT(m_File.IsOpen());
  // A short read is a failure: the library then refuses the load instead of playing stale bytes.
  return m_File.Read(destination, bytes);
}

// Closing a file that is not open also succeeds.
bool CSoundMan::CSndBuffer::CloseWAV() {
  if (m_File.IsOpen()) m_File.Close();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sounds.

CSoundMan::CSound::CSound(CSndBuffer* buffer, const char* name, int32_t id)
    : CNode(name, id), m_pBuffer(buffer) {
  VX_ASSERT(buffer);
  // This count keeps a shared buffer alive: DeleteSound frees the buffer when its last sound is
  // gone.
  if (m_pBuffer) ++m_pBuffer->m_nData;
}

// Drops the count but does not free the buffer. That is left to the session, which also has it in
// its list.
CSoundMan::CSound::~CSound() {
  if (m_pBuffer) --m_pBuffer->m_nData;
}

// Must be called right after the library call it judges, because the error it reads belongs to
// this thread's latest operation. Errors other than SND_ERR_INSTANCE leave the instance number in
// place.
bool CSoundMan::CSound::InstanceResult(int result) {
  if (result != 1 && CSoundMan::m_pSoundManager &&
      CSoundMan::m_pSoundManager->LastError() == SND_ERR_INSTANCE)
    m_nInstance = -1;
  return result == 1;
}

bool CSoundMan::CSound::Play(int mode) {
  SoundManager* sm = CSoundMan::GetSoundManager();
  // Pan and volume are handed to the manager and not to the buffer's Play, so they must be set
  // just before each play. Otherwise the sound would start with those of an earlier one.
  sm->SetPlayParams(m_nPan, m_nVolume, 0, 0);
  return m_pBuffer->Play(mode, &m_nInstance);
}

// The value is stored even with nothing playing, for the next Play.
void CSoundMan::CSound::SetVolume(int volume) {
  m_nVolume = volume;
  if (m_nInstance == -1 || !CSoundMan::m_bOpen) return;
  const CSoundSettings& s = SoundSettings();
  // The product is taken before the division to keep precision in integers: volume 80 with both
  // settings at 50 gives 200000 / 10000 = 20.
  InstanceResult(CSoundMan::m_pSoundManager->SetSoundVolume(
      m_nInstance, volume * s.General * s.Bruitage / 10000));
}

// The instance is forgotten whether or not the library managed to stop it, so a second Stop
// returns false without a library call.
bool CSoundMan::CSound::Stop() {
  if (m_nInstance == -1 || !CSoundMan::m_bOpen) return false;
  const bool stopped = CSoundMan::m_pSoundManager->StopSound(m_nInstance) == 1;
  // A stopped instance is the library's to hand out again.
  m_nInstance = -1;
  return stopped;
}

// Keeps the instance number, which Resume needs to continue the same play.
bool CSoundMan::CSound::Pause() {
  if (m_nInstance == -1 || !CSoundMan::m_bOpen) return false;
  return InstanceResult(CSoundMan::m_pSoundManager->PauseSound(m_nInstance));
}

bool CSoundMan::CSound::Resume() {
  if (m_nInstance == -1 || !CSoundMan::m_bOpen) return false;
  return InstanceResult(CSoundMan::m_pSoundManager->ContinueSound(m_nInstance));
}

// Also serves as clean-up: when the library reports the instance as finished, InstanceResult
// resets it to -1.
bool CSoundMan::CSound::IsPlaying() {
  if (m_nInstance == -1 || !CSoundMan::m_bOpen) return false;
  return InstanceResult(CSoundMan::m_pSoundManager->IsSoundPlaying(m_nInstance));
}

// Prepares the 3D parameters that Play3D and Apply3D hand to the library. The unnamed float, the
// minimum distance, is ignored: it is derived from the maximum.
CSoundMan::CSound3D::CSound3D(CSndBuffer* buffer, const char* name, int32_t id, float,
                              float maxDistance)
    : CSound(buffer, name, id) {
  // Without a 3D device m_pParams stays null. Play then falls back to the plain buffer Play, while
  // Position, Distances and Apply3D return false.
  if (!CSoundMan::m_bOpen || !CSoundMan::m_b3D) return;
  SoundManager* sm = CSoundMan::m_pSoundManager;
  m_pParams = std::make_unique<Params3D>();
  sm->Init3DParams(m_pParams.get());
  if (maxDistance == -1.0f) maxDistance = CSoundMan::m_fMaxDistance;
  // The record's max distance keeps the library's default; only the min follows the area.
  sm->SetMinDistance(m_pParams.get(), maxDistance * 0.03125f);
  sm->SetConeAngles(m_pParams.get(), 0, 0);
  sm->SetConeOrientation(m_pParams.get(), 0.0f, 1.0f, 0.0f);
  sm->SetConeOutsideVolume(m_pParams.get(), 100);
}

CSoundMan::CSound3D::~CSound3D() = default;

// Starts the buffer with the stored parameters, then applies them to the instance just obtained.
// False can therefore also mean that the sound started but Apply3D failed.
bool CSoundMan::CSound3D::Play(int mode) {
  SoundManager* sm = CSoundMan::GetSoundManager();
  const CSoundSettings& s = SoundSettings();
  sm->SetPlayParams(m_nPan, m_nVolume * s.General * s.Bruitage / 10000, 0, 0);
  if (!m_pParams) return m_pBuffer->Play(mode, &m_nInstance);
  if (!m_pBuffer->Play3D(mode, m_pParams.get(), &m_nInstance)) return false;
  return Apply3D();
}

bool CSoundMan::CSound3D::Apply3D() {
  if (!m_pParams || m_nInstance == -1 || !CSoundMan::m_bOpen) return false;
  return InstanceResult(CSoundMan::m_pSoundManager->ApplySound3D(m_nInstance, m_pParams.get()));
}

// Writes the position into the parameters first. A playing instance gets it when apply is true;
// with no instance it waits for the next Play, and the result is still true.
bool CSoundMan::CSound3D::Position(const CVector& position, bool apply) {
  if (!m_pParams || !CSoundMan::m_bOpen ||
      CSoundMan::m_pSoundManager->SetPosition3D(m_pParams.get(), position.x, position.y,
                                                position.z) != 1) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSound3D[%s]::Position()...\n", GetName());
    return false;
  }
  if (apply && m_nInstance != -1) return Apply3D();
  return true;
}

// Works like Position. The first argument is ignored and the minimum becomes maxDistance / 32, so
// 64 gives 2. Here -1 does not select the default, unlike in the constructor.
bool CSoundMan::CSound3D::Distances(float, float maxDistance, bool apply) {
  if (!m_pParams || !CSoundMan::m_bOpen ||
      CSoundMan::m_pSoundManager->SetMinDistance(m_pParams.get(), maxDistance * 0.03125f) != 1) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSound3D[%s]::Distances()...\n", GetName());
    return false;
  }
  if (apply && m_nInstance != -1) return Apply3D();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sessions.

CSoundMan::CSndSession::CGroup::~CGroup() { m_Sounds.DeleteAll(); }

CSoundMan::CSndSession::~CSndSession() {
  // Buffers go last, because the destructor of each sound still writes to the count inside its
  // buffer.
  m_Groups.DeleteAll();
  m_Sounds.DeleteAll();
  m_Buffers.DeleteAll();
}

CSoundMan::CSndBuffer* CSoundMan::CSndSession::GetBuffer(const char* name, int32_t id, bool quiet) {
  // A name already in the session returns the shared buffer without touching the disk, and id is
  // then unused.
  if (CNode* found = m_Buffers.FindByName(name, nullptr, true, true))
    return static_cast<CSndBuffer*>(found);
  auto* buffer = new CSndBuffer(name, id);
  // Quiet whatever the caller asked, since the fallback folder may still have the sound.
  bool loaded = buffer->Load(m_Folder, true);
  if (!loaded && !m_Fallback.IsEmpty()) loaded = buffer->Load(m_Fallback, quiet);
  if (!loaded) {
    // A failed buffer never enters the list, so the next request for that name tries the files
    // again.
    delete buffer;
    return nullptr;
  }
  m_Buffers.Insert(buffer);
  return buffer;
}

CSoundMan::CSound* CSoundMan::CSndSession::NewSound(CNodeList& list, const int32_t* group,
                                                    bool placed, const char* name, int32_t id,
                                                    bool quiet) {
  const char* operation = placed ? "AddSound3D" : "AddSound";
  // The buffer gets id -1, as buffers are looked up by name; the caller's id goes to the sound.
  CSndBuffer* buffer = GetBuffer(name, -1, quiet);
  if (!buffer) {
    if (group)
      Trace("** WARNING: " ECHEC
            " CSoundMan::CSndSession::%s (%d, '%s', %d) : impossible de cr\xE9"
            "er buffer...\n",
            operation, *group, name, id);
    else
      Trace("** WARNING: " ECHEC
            " CSoundMan::CSndSession::%s ('%s', %d) : impossible de cr\xE9"
            "er buffer...\n",
            operation, name, id);
    return nullptr;
  }
  // The -1 distances select the manager's default maximum.
  CSound* sound =
      placed ? new CSound3D(buffer, name, id, -1.0f, -1.0f) : new CSound(buffer, name, id);
  list.Insert(sound);
  return sound;
}

CNodeList* CSoundMan::CSndSession::GroupSounds(int32_t group, bool placed, const char* name,
                                               int32_t id) {
  auto* g = static_cast<CGroup*>(m_Groups.FindById(group));
  if (g) return &g->m_Sounds;
  Trace("** WARNING: " ECHEC " CSoundMan::CSndSession::%s (%d, '%s', %d) : groupe inexistant...\n",
        placed ? "AddSound3D" : "AddSound", group, name, id);
  return nullptr;
}

CSoundMan::CSound* CSoundMan::CSndSession::AddSound(const char* name, int32_t id, bool quiet) {
  return NewSound(m_Sounds, nullptr, false, name, id, quiet);
}

CSoundMan::CSound3D* CSoundMan::CSndSession::AddSound3D(const char* name, int32_t id, bool quiet) {
  // The cast holds because placed is true, which makes NewSound build a CSound3D; null passes
  // through unchanged.
  return static_cast<CSound3D*>(NewSound(m_Sounds, nullptr, true, name, id, quiet));
}

CSoundMan::CSound* CSoundMan::CSndSession::AddSound(int32_t group, const char* name, int32_t id,
                                                    bool quiet) {
  // The group is looked up before anything is loaded, so an unknown group costs no file access and
  // leaves no unused buffer.
  CNodeList* list = GroupSounds(group, false, name, id);
  return list ? NewSound(*list, &group, false, name, id, quiet) : nullptr;
}

CSoundMan::CSound3D* CSoundMan::CSndSession::AddSound3D(int32_t group, const char* name, int32_t id,
                                                        bool quiet) {
  CNodeList* list = GroupSounds(group, true, name, id);
  return list ? static_cast<CSound3D*>(NewSound(*list, &group, true, name, id, quiet)) : nullptr;
}

// Common exit for Rem, RemSound and RemGroup. The buffer pointer is saved first because the sound
// is gone when the count is checked. With two sounds on one buffer, the first deletion leaves the
// count at 1 and the buffer stays; the second brings it to 0 and frees it.
void CSoundMan::CSndSession::DeleteSound(CNodeList& list, CSound* sound) {
  CSndBuffer* buffer = sound->m_pBuffer;
  list.Remove(sound);
  delete sound;
  if (buffer && buffer->RefCount() == 0) {
    m_Buffers.Remove(buffer);
    delete buffer;
  }
}

// Searches the sounds outside the groups; those in a group leave through RemGroup.
bool CSoundMan::CSndSession::Rem(int32_t id) {
  auto* sound = static_cast<CSound*>(m_Sounds.FindById(id));
  if (!sound) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSndSession::Rem (%d) : son inexistant...\n", id);
    return false;
  }
  DeleteSound(m_Sounds, sound);
  return true;
}

// Compares addresses and does not look inside sound until it is found in the list, so a pointer
// the session no longer holds gives false.
bool CSoundMan::CSndSession::RemSound(CSound* sound) {
  for (CNode* n = m_Sounds.GetHead(); n; n = n->GetNext()) {
    if (n == sound) {
      DeleteSound(m_Sounds, sound);
      return true;
    }
  }
  return false;
}

// Covers the sounds outside the groups, which stay in the session and can be played again.
// StopGroup does the same for one group.
void CSoundMan::CSndSession::StopAll() {
  for (CNode* n = m_Sounds.GetHead(); n; n = n->GetNext()) static_cast<CSound*>(n)->Stop();
}

bool CSoundMan::CSndSession::AddGroup(const char* name, int32_t id) {
  m_Groups.Insert(new CGroup(name, id));
  return true;
}

// Empties the group through DeleteSound before deleting it, so buffers used by no other sound are
// freed too. The group's destructor alone would lower the counts and leave those buffers in the
// session. Taking the head each time works because DeleteSound unlinks it.
bool CSoundMan::CSndSession::RemGroup(int32_t id) {
  auto* g = static_cast<CGroup*>(m_Groups.FindById(id));
  if (!g) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSndSession::RemGroup (%d) : groupe inexistant...\n",
          id);
    return false;
  }
  while (CNode* head = g->m_Sounds.GetHead()) DeleteSound(g->m_Sounds, static_cast<CSound*>(head));
  m_Groups.Remove(g);
  delete g;
  return true;
}

bool CSoundMan::CSndSession::StopGroup(int32_t id) {
  auto* g = static_cast<CGroup*>(m_Groups.FindById(id));
  if (!g) {
    Trace("** WARNING: " ECHEC " CSoundMan::CSndSession::StopGroup (%d) : groupe inexistant...\n",
          id);
    return false;
  }
  // Stop's results are ignored: a group with nothing playing still counts as stopped.
  for (CNode* n = g->m_Sounds.GetHead(); n; n = n->GetNext()) static_cast<CSound*>(n)->Stop();
  return true;
}
