#pragma once
// The sound stand-in: sound devices, secondary buffers mixed in software into the primary
// buffer's format, 3D buffers and the listener, the device list, and the version text of the
// sound library's file. Interfaces are shared pointers: releasing one is dropping it.
//
// Mixing (one mixer, shared by every output, so the sound is the same headless and in a window):
// - Each playing buffer is read at its frequency and brought to the primary rate by a linear
//   resampler with a 16.16 fixed-point phase: an output frame is s0 + ((s1 - s0) × phase >> 16)
//   of the two source frames around the phase (the frame after a one-shot's last is its last).
//   At equal rates the phase stays 0 and samples are copied unchanged.
// - 8-bit samples are widened ((u - 128) << 8); a mono buffer feeds both sides.
// - Volume and pan become one gain per side: the side's attenuation is the volume plus, for the
//   side the pan turns away from, minus |pan| (hundredths of a decibel); -10000 or less is
//   silence, otherwise the gain is round(65536 × 10^(att / 2000)) in 1/65536, and each sample is
//   (s × gain + 32768) >> 16 (rounded to nearest, halves up). 0 dB is a gain of exactly 65536: the
//   sample comes out bit for bit. -602 gives 32770/65536, which halves within one step.
// - The sums are 32-bit and saturate to 16 bits once, at the end; then they are brought to the
//   primary format (a mono primary takes (l + r) >> 1, an 8-bit one (s >> 8) + 128).
// - 3D buffers (DSBCAPS_CTRL3D, mode not DISABLE) follow a simple model before volume and pan:
//   with d the source relative to the listener (HEADRELATIVE: the position itself), distance
//   r = |d|, the distance gain is 1 up to the minimum distance m, else m / (m + rolloff × (r - m))
//   with r held at the maximum distance (silence beyond it with DSBCAPS_MUTE3DATMAXDISTANCE);
//   it adds 2000 × log10(gain) to the attenuation. The pan adds 5000 × x / r, x the offset along
//   the listener's right (top × front), held to ±10000.
// The play cursor is the count of source bytes the mixer has consumed; a one-shot that reaches
// its end stops and stands at 0 again.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SoundTypes.h"

namespace platform {

class Window;
class DirectSound;
class DirectSoundBuffer;
class DirectSound3DBuffer;
class DirectSound3DListener;
using DirectSoundPtr = std::shared_ptr<DirectSound>;
using SoundBufferPtr = std::shared_ptr<DirectSoundBuffer>;
using Sound3DBufferPtr = std::shared_ptr<DirectSound3DBuffer>;
using ListenerPtr = std::shared_ptr<DirectSound3DListener>;

// ---------------------------------------------------------------------------------------------
// The machine's sound devices, as the stand-in presents them.

struct SoundDeviceConfig {
  std::optional<Guid> guid;  // none: the primary sound driver
  std::string description;
  std::string module;
  DSCaps caps;
  uint32_t speakerConfig = DSSPEAKER_STEREO;
  bool creatable = true;  // false: creating the device fails (DSERR_NODRIVER)
};

struct SoundSystemConfig {
  std::vector<SoundDeviceConfig> devices;  // in enumeration order
};

// The capabilities of a software device: every format, rates 100..100000, no hardware mixing
// and no 3D hardware. `hardware3D` adds hardware mixing and 3D buffers (a test device).
DSCaps SoftwareDeviceCaps(bool hardware3D = false);
// The devices of a machine whose sound goes to the named output ("null", "sdl"): the primary
// sound driver (no GUID) and the output's own entry. "none": no device at all.
SoundSystemConfig DefaultSoundConfig(const std::string& output = "null");

// Starts the sound over from `config`: no device object, no fault, no playing buffer, the
// primary format 22050 Hz 16-bit stereo, the default listener. Objects made before stay valid
// but are no longer mixed.
void ResetSoundSystem(const SoundSystemConfig& config);
const SoundSystemConfig& CurrentSoundConfig();

// The call log: one line per device, buffer, 3D buffer and listener call ("SetVolume(-602)"),
// kept while on (tests); off by default, and after a reset.
void KeepSoundCalls(bool keep);
std::vector<std::string> TakeSoundCalls();

// ---------------------------------------------------------------------------------------------
// The mixer.

// Mixes `frames` frames of the primary format into `out` and moves every playing buffer on.
// Outputs call it; tests and benchmarks may call it directly.
void MixSound(uint8_t* out, uint32_t frames);
// The primary format (what MixSound produces).
WaveFormatEx PrimaryFormat();
// Bytes produced by MixSound since the last reset.
uint64_t MixedBytes();

// ---------------------------------------------------------------------------------------------
// Devices.

// Calls `callback` for each device, in order, until it answers false. DS_OK.
int32_t DirectSoundEnumerate(
    const std::function<bool(const Guid* guid, const std::string& description,
                             const std::string& module)>& callback);
// Creates the device of `guid` (null: the primary sound driver).
int32_t DirectSoundCreate(const Guid* guid, DirectSoundPtr& out);

class DirectSound : public std::enable_shared_from_this<DirectSound> {
 public:
  explicit DirectSound(size_t device) : m_device(device) {}
  // A primary buffer (DSBCAPS_PRIMARYBUFFER, no format, 0 bytes: one per device, shared) or a
  // secondary one. Refused as the platform does: a description size other than 36, a format
  // other than PCM with 1-2 channels of 8 or 16 bits at 100..100000 Hz and a matching block
  // (DSERR_BADFORMAT), a size outside 4..0x0FFFFFFF (DSERR_INVALIDPARAM); before a cooperative
  // level DSERR_PRIOLEVELNEEDED.
  int32_t CreateSoundBuffer(const DSBufferDesc& desc, SoundBufferPtr& out);
  int32_t GetCaps(DSCaps* caps);
  // A second buffer on the same samples, with its own cursor, controls and status.
  int32_t DuplicateSoundBuffer(const SoundBufferPtr& source, SoundBufferPtr& out);
  int32_t SetCooperativeLevel(Window* window, uint32_t level);
  int32_t GetSpeakerConfig(uint32_t* config);

  size_t DeviceIndex() const { return m_device; }
  uint32_t CooperativeLevel() const { return m_level; }

 private:
  size_t m_device;
  uint32_t m_level = 0;
  std::weak_ptr<DirectSoundBuffer> m_primary;
};

struct SoundSamples;

class DirectSoundBuffer : public std::enable_shared_from_this<DirectSoundBuffer> {
 public:
  ~DirectSoundBuffer();
  DirectSoundBuffer(const DirectSoundBuffer&) = delete;
  DirectSoundBuffer& operator=(const DirectSoundBuffer&) = delete;

  int32_t GetCaps(DSBCaps* caps);
  int32_t GetFormat(WaveFormatEx* format);
  int32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
  int32_t GetStatus(uint32_t* status);
  // Gives the range as one portion, or two when it wraps the end. The caller writes into a
  // staging copy, which Unlock commits (the mixer never reads a half-written range).
  int32_t Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
               uint32_t* secondBytes, uint32_t flags);
  int32_t Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  int32_t Restore();
  // Starts (or resumes at the cursor Stop kept).
  int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  int32_t Stop();
  int32_t SetCurrentPosition(uint32_t position);
  int32_t SetFormat(const WaveFormatEx* format);  // primary buffer only
  int32_t SetVolume(int32_t volume);              // -10000..0
  int32_t GetVolume(int32_t* volume);
  int32_t SetPan(int32_t pan);  // -10000..10000, positive attenuates the left
  int32_t GetPan(int32_t* pan);
  int32_t SetFrequency(uint32_t frequency);  // 0: the format's rate; else 100..100000
  int32_t GetFrequency(uint32_t* frequency);
  // The 3D interface of a DSBCAPS_CTRL3D secondary buffer, the listener of a DSBCAPS_CTRL3D
  // primary buffer; E_NOINTERFACE otherwise.
  int32_t Query3DBuffer(Sound3DBufferPtr& out);
  int32_t QueryListener(ListenerPtr& out);

  // For tests.
  bool IsPrimary() const { return m_primary; }
  bool IsLost() const;
  // Marks the buffer lost (what another program taking the device does).
  void Lose();

 private:
  friend class DirectSound;
  friend class DirectSound3DBuffer;
  friend struct Mixer;
  friend void ResetSoundSystem(const SoundSystemConfig& config);
  DirectSoundBuffer() = default;

  bool m_primary = false;
  uint32_t m_flags = 0;
  WaveFormatEx m_format;
  uint32_t m_bytes = 0;
  std::shared_ptr<SoundSamples> m_samples;
  std::weak_ptr<DirectSound> m_device;
  // The voice, guarded by the mixer's lock.
  uint32_t m_frame = 0;  // the cursor in frames
  uint32_t m_phase = 0;  // fraction of a frame, 1/65536
  bool m_playing = false;
  bool m_looping = false;
  bool m_lost = false;
  int32_t m_volume = 0;
  int32_t m_pan = 0;
  // The side gains of the last mixed block and the volume and pan they came from (the powers
  // are worked out again only when these change; 3D buffers every block).
  int32_t m_gainVolume = 1, m_gainPan = 0, m_gainLeft = 0, m_gainRight = 0;
  uint32_t m_frequency = 0;
  DS3DBuffer m_3d;
  // The range between Lock and Unlock.
  bool m_locked = false;
  uint32_t m_lockOffset = 0;
  uint32_t m_lockBytes = 0;
  std::vector<uint8_t> m_staging;
};

class DirectSound3DBuffer {
 public:
  explicit DirectSound3DBuffer(std::shared_ptr<DirectSoundBuffer> buffer)
      : m_buffer(std::move(buffer)) {}
  int32_t SetAllParameters(const DS3DBuffer& parameters, uint32_t apply);
  int32_t GetAllParameters(DS3DBuffer* parameters);

 private:
  std::shared_ptr<DirectSoundBuffer> m_buffer;
};

class DirectSound3DListener {
 public:
  int32_t SetAllParameters(const DS3DListener& parameters, uint32_t apply);
  int32_t GetAllParameters(DS3DListener* parameters);
};

// ---------------------------------------------------------------------------------------------
// The version information of the sound library's file ("dsound.dll"): its FileVersion text is
// "4.0N.00.0N00" for DirectX N presented (DirectXVersion.h: WENDRIK_DIRECTX), i.e. major 4 and
// minor the DirectX version; no DirectX, no file. Tests may set the text (nullopt: no file).

void SetSoundLibraryVersion(std::optional<std::string> fileVersion);
void ResetSoundLibraryVersion();  // back to the text derived from the DirectX version

// Size of the version block of `file`, 0 when the file has none.
uint32_t GetFileVersionInfoSize(const char* file);
bool GetFileVersionInfo(const char* file, uint32_t size, void* data);
// "\VarFileInfo\Translation" gives the language and code page words;
// "\StringFileInfo\LLLLCCCC\FileVersion" (hexadecimal) the version text, NUL-ended.
bool VerQueryValue(const void* block, const char* subBlock, const void** value, uint32_t* bytes);

}  // namespace platform
