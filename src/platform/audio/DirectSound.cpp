/*
 * A software sound device behind a DirectSound-like interface: it lists devices, creates buffers,
 * mixes the playing ones and answers version queries for the sound library. Creating or
 * duplicating a buffer enters it in the mixer's voice list; Lock and Unlock fill its samples, Play
 * marks it, and the output pulls blocks through MixSound, which advances the cursors. One mutex
 * guards the mixer and buffer state, another the device configuration and call log. The two are
 * not held together, and Log takes the second itself, so it must not be called with that one held.
 */
#include "platform/audio/DirectSound.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/DirectXVersion.h"
#include "platform/audio/AudioFaults.h"

namespace platform {

// The samples of a buffer and its duplicates. Kept as 16-bit words (so 16-bit samples are read
// as what they are) and seen as bytes by the lock and 8-bit voices.
struct SoundSamples {
  std::vector<int16_t> words;
  uint32_t size = 0;
  // An odd size is rounded up to a whole word, so 5 bytes take 3 words. The fill byte goes into
  // both halves: 128 gives 0x8080.
  void Assign(uint32_t bytes, uint8_t fill) {
    size = bytes;
    words.assign((size_t(bytes) + 1) / 2, int16_t(uint16_t(fill) * 0x101));
  }
  // Viewing the words as bytes is allowed by the aliasing rules; the reverse, words over a byte
  // array, would not be.
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  const int16_t* Words() const { return words.data(); }
};

namespace {

// Every buffer's voice state, the primary format, the listener and the voice list: one lock,
// taken once per mixed block and once per buffer call.
struct MixerState {
  std::mutex lock;
  // Not owning: a buffer is entered once it is filled in and its destructor takes it out. Primary
  // buffers are not entered.
  std::vector<DirectSoundBuffer*> voices;
  WaveFormatEx primary;
  DS3DListener listener;
  // Output produced since the last reset, silence included; it serves as the primary buffer's play
  // position.
  uint64_t mixedBytes = 0;
  std::vector<int32_t> sums;  // stereo accumulators of one block
};

MixerState& Mix() {
  static MixerState* state = [] {
    auto* s = new MixerState;  // never destroyed: output threads may mix during exit
    s->primary = PcmFormat(22050, 16, 2);
    return s;
  }();
  return *state;
}

struct SystemState {
  std::mutex lock;
  SoundSystemConfig config = DefaultSoundConfig();
  bool keepCalls = false;
  std::vector<std::string> calls;
  // Two levels: an empty outer value means no override, an empty inner one means the override says
  // there is no version.
  std::optional<std::optional<std::string>> versionOverride;
};
SystemState& System() {
  static SystemState* state = new SystemState;
  return *state;
}

// Takes the system lock, so a caller holding it would deadlock. The attribute lets the compiler
// check arguments against the format; text beyond 255 characters is cut.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.keepCalls) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s.calls.emplace_back(text);
}

// The mixer relies on this: MixFormat knows just these four layouts, and cursor arithmetic divides
// by nBlockAlign, which must be 4 for 16-bit stereo, for example.
bool ValidFormat(const WaveFormatEx& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
         f.nBlockAlign == f.wBitsPerSample / 8 * f.nChannels;
}

// Compared by value in DirectSoundCreate, so the two must stay different from each other.
constexpr Guid kNullOutputGuid{0x57454E44, 0x4E55, 0x4C4C, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr Guid kSdlOutputGuid{0x57454E44, 0x5344, 0x4C32, {0x80, 0, 0, 0, 0, 0, 0, 2}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The system.

DSCaps SoftwareDeviceCaps(bool hardware3D) {
  DSCaps caps;
  caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                 DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
                 DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
  // The flag alters just the reported capabilities; the mixing in this file does not look at it.
  if (!hardware3D) caps.dwFlags |= DSCAPS_EMULDRIVER;
  caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps.dwPrimaryBuffers = 1;
  caps.dwPlayCpuOverheadSwBuffers = 1;
  if (hardware3D) {
    caps.dwMaxHwMixingAllBuffers = caps.dwFreeHwMixingAllBuffers = 32;
    caps.dwMaxHwMixingStaticBuffers = caps.dwFreeHwMixingStaticBuffers = 32;
    caps.dwMaxHwMixingStreamingBuffers = caps.dwFreeHwMixingStreamingBuffers = 32;
    caps.dwMaxHw3DAllBuffers = caps.dwFreeHw3DAllBuffers = 32;
    caps.dwMaxHw3DStaticBuffers = caps.dwFreeHw3DStaticBuffers = 32;
    caps.dwMaxHw3DStreamingBuffers = caps.dwFreeHw3DStreamingBuffers = 32;
  }
  return caps;
}

// "none" gives an empty list. Otherwise there are two entries with the same capabilities: one
// without a guid, found by a null guid, and one with its own. Any name but "sdl" gets the null
// output's entry.
SoundSystemConfig DefaultSoundConfig(const std::string& output) {
  SoundSystemConfig config;
  if (output == "none") return config;
  SoundDeviceConfig primary;
  primary.description = "Primary Sound Driver";
  primary.caps = SoftwareDeviceCaps();
  config.devices.push_back(primary);
  SoundDeviceConfig own = primary;
  if (output == "sdl") {
    own.guid = kSdlOutputGuid;
    own.description = "SDL audio output";
    own.module = "sdl";
  } else {
    own.guid = kNullOutputGuid;
    own.description = "Null audio output";
    own.module = "null";
  }
  config.devices.push_back(own);
  return config;
}

// Starts afresh with a new configuration. The system lock is released before the faults and the
// mixer are reset. A version override is left in place.
void ResetSoundSystem(const SoundSystemConfig& config) {
  {
    SystemState& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    s.config = config;
    s.keepCalls = false;
    s.calls.clear();
  }
  ClearAudioFaults();
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  // Buffers that still exist are stopped and dropped from the list. They stay valid objects but
  // are no longer mixed, and their destructors then find nothing to remove.
  for (DirectSoundBuffer* voice : m.voices) voice->m_playing = false;
  m.voices.clear();
  m.primary = PcmFormat(22050, 16, 2);
  m.listener = DS3DListener{};
  m.mixedBytes = 0;
}

const SoundSystemConfig& CurrentSoundConfig() { return System().config; }

void KeepSoundCalls(bool keep) {
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keepCalls = keep;
}

std::vector<std::string> TakeSoundCalls() {
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  // Hands over the log and leaves it empty, so each call returns what was logged since the one
  // before.
  return std::exchange(s.calls, {});
}

// ---------------------------------------------------------------------------------------------
// The mixer.

struct Mixer {
  // One side's gain in 1/65536 from an attenuation in hundredths of a decibel.
  static int32_t Gain(double attenuation) {
    // Examples: 0 gives 65536 (unchanged), -600, which is -6 dB, gives 32846, and the minimum
    // gives true silence. The result never exceeds 65536, which the 32-bit products in MixRun
    // need.
    if (attenuation <= DSBVOLUME_MIN) return 0;
    if (attenuation >= 0) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, attenuation / 2000.0)));
  }

  // The 3D model's attenuation and pan for a buffer (see the header).
  static void Model3D(const DirectSoundBuffer& b, const DS3DListener& l, double& attenuation,
                      double& pan) {
    // Works out the distance to the listener for the attenuation, then the share of it along the
    // listener's right-hand axis for the pan. The caller adds both to the buffer's own volume and
    // pan.
    const DS3DBuffer& p = b.m_3d;
    attenuation = 0;
    pan = 0;
    if (p.dwMode == DS3DMODE_DISABLE) return;
    double dx = p.vPosition.x, dy = p.vPosition.y, dz = p.vPosition.z;
    // A head-relative position is already measured from the listener; any other is moved so that
    // the listener is the origin.
    if (p.dwMode != DS3DMODE_HEADRELATIVE) {
      dx -= l.vPosition.x;
      dy -= l.vPosition.y;
      dz -= l.vPosition.z;
    }
    double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A minimum distance of 0 or less would silence everything or divide by zero, so 1 is used.
    // The maximum is never below the minimum.
    double m = p.flMinDistance > 0 ? p.flMinDistance : 1.0;
    double maxDistance = std::max(double(p.flMaxDistance), m);
    // Past the maximum distance the sound is cut only if the buffer asked for it; otherwise it
    // keeps the level it has at that distance.
    if (r > maxDistance && (b.m_flags & DSBCAPS_MUTE3DATMAXDISTANCE)) {
      attenuation = DSBVOLUME_MIN;
      return;
    }
    double held = std::min(r, maxDistance);
    if (held > m) {
      // With minimum 1, rolloff 1 and distance 4 the gain is 1 / (1 + 3) = 0.25, about -1204
      // hundredths of a decibel. Closer than the minimum there is no attenuation. The test for a
      // positive gain guards the logarithm.
      double gain = m / (m + double(l.flRolloffFactor) * (held - m));
      attenuation = gain > 0 ? 2000.0 * std::log10(gain) : DSBVOLUME_MIN;
    }
    // A source exactly at the listener has no direction: it stays centred, and the division by r
    // is avoided.
    if (r > 0) {
      const D3DVector& f = l.vOrientFront;
      const D3DVector& t = l.vOrientTop;
      // The cross product of top and front points to the right: top (0,1,0) and front (0,0,1) give
      // (1,0,0).
      double rx = double(t.y) * f.z - double(t.z) * f.y;
      double ry = double(t.z) * f.x - double(t.x) * f.z;
      double rz = double(t.x) * f.y - double(t.y) * f.x;
      double len = std::sqrt(rx * rx + ry * ry + rz * rz);
      // Parallel or zero orientation vectors give no right-hand axis; the plain x axis is used
      // then, as it is for head-relative positions.
      double x =
          p.dwMode == DS3DMODE_HEADRELATIVE || len == 0 ? dx : (dx * rx + dy * ry + dz * rz) / len;
      // A source straight to the right gets 5000, which lowers the left side by 50 dB; one at 45
      // degrees gets about 3536.
      pan = std::clamp(5000.0 * x / r, -10000.0, 10000.0);
    }
  }

  // Pan lowers the far side and leaves the near one alone: volume -600 with pan 1000 gives -1600
  // on the left and -600 on the right.
  static void Gains(const DirectSoundBuffer& b, const DS3DListener& l, int32_t& left,
                    int32_t& right) {
    double volume = b.m_volume, pan = b.m_pan;
    if (b.m_flags & DSBCAPS_CTRL3D) {
      double a3, p3;
      Model3D(b, l, a3, p3);
      volume += a3;
      pan = std::clamp(pan + p3, -10000.0, 10000.0);
    }
    left = Gain(volume + std::min(0.0, -pan));
    right = Gain(volume + std::min(0.0, pan));
  }

  template <int Bits>
  static int32_t Sample(const SoundSamples& samples, size_t index) {
    if constexpr (Bits == 8) {
      // Unsigned 8-bit samples rest at 128; they are centred and scaled to the 16-bit range, so 0
      // becomes -32768 and 255 becomes 32512.
      return (int32_t(reinterpret_cast<const uint8_t*>(samples.Words())[index]) - 128) << 8;
    } else {
      return samples.Words()[index];
    }
  }

  // Equal rates: `run` frames from `frame` on, none past the end. Kept simple so the compiler
  // turns it into vector code.
  // `Sum` is int32_t for the sums of several voices, or int16_t when a lone voice writes the
  // output directly: one voice at a gain of at most 65536 always fits 16 bits, since
  // (s * g + 32768) >> 16 stays within s's own range.
  template <bool Store, typename Sum>
  static void Put(Sum& sum, int32_t value) {
    // Decided at compile time, so the inner loops carry no test for it.
    if constexpr (Store)
      sum = Sum(value);
    else
      sum += value;
  }

  // Scales each sample by its side's gain with rounding, writing two values per frame whatever the
  // source layout. Gains must lie in 0 to 65536: the largest product plus the rounding 32768 then
  // still fits 32 bits. The caller makes sure that the run does not pass the buffer's end.
  template <int Bits, int Channels, bool Store, typename Sum>
  static void MixRun(const SoundSamples& samples, uint32_t frame, Sum* __restrict sums,
                     uint32_t run, int32_t gl, int32_t gr) {
    if constexpr (Bits == 16 && Channels == 2 && std::is_same_v<Sum, int16_t>) {
      // A lone voice: the same rounding in 16-bit lanes, so that it vectorises without 32-bit
      // multiplies. With g' the gain's low 16 bits read as signed, s * g = s * g' + 65536 * s
      // when g >= 32768; s * g' splits into its high half h (floored) and low half l, and
      // (s * g + 32768) >> 16 = h + (l >> 15) + (g >= 32768 ? s : 0), exactly, for g <= 65536.
      const int16_t* __restrict src = samples.Words() + size_t(frame) * 2;
      // Traced for gain 40000 and sample 1000: hl is -25536, the product -25536000 has high half
      // -390 and low half 23040, whose top bit is 0, and the mask adds 1000, giving 610. At gain
      // 65536 hl is 0 and the mask alone passes the sample through.
      const int16_t hl = int16_t(uint16_t(gl)), hr = int16_t(uint16_t(gr));
      const int16_t ml = gl >= 32768 ? -1 : 0, mr = gr >= 32768 ? -1 : 0;
      for (size_t i = 0; i < size_t(run); ++i) {
        int16_t a = src[2 * i], b = src[2 * i + 1];
        int32_t pa = int32_t(a) * hl, pb = int32_t(b) * hr;
        sums[2 * i] = int16_t(int16_t(pa >> 16) + int16_t(uint16_t(pa) >> 15) + int16_t(a & ml));
        sums[2 * i + 1] =
            int16_t(int16_t(pb >> 16) + int16_t(uint16_t(pb) >> 15) + int16_t(b & mr));
      }
    } else if constexpr (Bits == 16 && Channels == 2) {
      const int16_t* __restrict src = samples.Words() + size_t(frame) * 2;
      for (size_t i = 0; i < size_t(run); ++i) {
        Put<Store>(sums[2 * i], (int32_t(src[2 * i]) * gl + 32768) >> 16);
        Put<Store>(sums[2 * i + 1], (int32_t(src[2 * i + 1]) * gr + 32768) >> 16);
      }
    } else if constexpr (Bits == 16) {
      // A mono sample feeds both sides, each with its own gain.
      const int16_t* __restrict src = samples.Words() + frame;
      for (size_t i = 0; i < size_t(run); ++i) {
        int32_t v = src[i];
        Put<Store>(sums[2 * i], (v * gl + 32768) >> 16);
        Put<Store>(sums[2 * i + 1], (v * gr + 32768) >> 16);
      }
    } else {
      const uint8_t* __restrict src =
          reinterpret_cast<const uint8_t*>(samples.Words()) + size_t(frame) * Channels;
      for (size_t i = 0; i < size_t(run); ++i) {
        // Centred and scaled as in Sample, so that 8-bit and 16-bit voices mix at the same level.
        int32_t l = (int32_t(src[Channels * i]) - 128) << 8;
        int32_t r = Channels == 2 ? (int32_t(src[Channels * i + 1]) - 128) << 8 : l;
        Put<Store>(sums[2 * i], (l * gl + 32768) >> 16);
        Put<Store>(sums[2 * i + 1], (r * gr + 32768) >> 16);
      }
    }
  }

  // Mixes one voice into the sums (Store: the first voice of a block writes them, so they need
  // no clearing); the voice's cursor moves on. `produced` is the frames it gave; returns false
  // when a one-shot reached its end.
  template <int Bits, int Channels, bool Store, typename Sum>
  static bool MixVoice(DirectSoundBuffer& b, Sum* sums, uint32_t frames, uint32_t step, int32_t gl,
                       int32_t gr, uint32_t& produced) {
    constexpr uint32_t block = Bits / 8 * Channels;
    const SoundSamples& samples = *b.m_samples;
    // Whole frames; bytes left over at the end are not played.
    const uint32_t count = b.m_bytes / block;
    produced = 0;
    if (count == 0) return false;
    // The cursor can stand on such a leftover: in a 102-byte buffer with 4-byte frames, position
    // 100 is frame 25 of 25, which wraps to 0 here.
    uint32_t frame = b.m_frame % count;
    uint32_t phase = b.m_phase;
    const bool loop = b.m_looping;
    uint32_t i = 0;
    // Equal rates and no fraction pending: samples are copied in runs without interpolation. The
    // phase stays 0 throughout, so it need not be stored again.
    if (step == 65536 && phase == 0) {
      while (i < frames) {
        // A run ends at the block's or the buffer's end, whichever comes first. With 100 frames
        // wanted and 30 left, a looping voice gives 30, returns to frame 0 and goes on.
        uint32_t run = std::min(frames - i, count - frame);
        MixRun<Bits, Channels, Store, Sum>(samples, frame, sums + 2 * size_t(i), run, gl, gr);
        i += run;
        produced = i;
        frame += run;
        if (frame >= count) {
          if (!loop) {
            // A finished one-shot is rewound, so that the next Play starts from the beginning.
            b.m_frame = 0;
            b.m_phase = 0;
            return false;
          }
          frame = 0;
        }
      }
      b.m_frame = frame;
      return true;
    }
    // Resampling: phase is the position between two frames in 1/65536, and the output is
    // interpolated linearly between them.
    for (; i < frames; ++i) {
      size_t at = size_t(frame) * Channels;
      int32_t l = Sample<Bits>(samples, at);
      int32_t r = Channels == 2 ? Sample<Bits>(samples, at + 1) : l;
      if (phase) {
        // After the last frame comes the first one when looping; a one-shot repeats its last
        // frame, so nothing is read past the end.
        uint32_t next = frame + 1 < count ? frame + 1 : loop ? 0 : frame;
        size_t at1 = size_t(next) * Channels;
        int32_t l1 = Sample<Bits>(samples, at1);
        int32_t r1 = Channels == 2 ? Sample<Bits>(samples, at1 + 1) : l1;
        // 64 bits, because a difference of up to 65535 times the phase overflows 32. From 0 to
        // 1000 at phase 32768 this gives 500.
        l += int32_t((int64_t(l1 - l) * phase) >> 16);
        r += int32_t((int64_t(r1 - r) * phase) >> 16);
      }
      Put<Store>(sums[2 * i], (l * gl + 32768) >> 16);
      Put<Store>(sums[2 * i + 1], (r * gr + 32768) >> 16);
      produced = i + 1;
      // With step 98304 (1.5 frames) a phase of 0 becomes 1 frame and 32768, then 2 more frames
      // and 0.
      phase += step;
      frame += phase >> 16;
      phase &= 0xFFFF;
      if (frame >= count) {
        if (!loop) {
          b.m_frame = 0;
          b.m_phase = 0;
          return false;
        }
        // A remainder, not a subtraction: one step can be longer than a very short buffer.
        frame %= count;
      }
    }
    b.m_frame = frame;
    b.m_phase = phase;
    return true;
  }

  template <bool Store, typename Sum>
  static bool MixFormat(DirectSoundBuffer& b, Sum* sums, uint32_t frames, uint32_t step, int32_t gl,
                        int32_t gr, uint32_t& produced) {
    // Joins bits and channels into one number, so 161 is 16-bit mono. The default is 16-bit
    // stereo, the one layout left that ValidFormat admits.
    switch (b.m_format.wBitsPerSample * 10 + b.m_format.nChannels) {
      case 81:
        return MixVoice<8, 1, Store, Sum>(b, sums, frames, step, gl, gr, produced);
      case 82:
        return MixVoice<8, 2, Store, Sum>(b, sums, frames, step, gl, gr, produced);
      case 161:
        return MixVoice<16, 1, Store, Sum>(b, sums, frames, step, gl, gr, produced);
      default:
        return MixVoice<16, 2, Store, Sum>(b, sums, frames, step, gl, gr, produced);
    }
  }

  // A lost buffer is skipped until Restore.
  static bool Audible(const DirectSoundBuffer& b) {
    return b.m_playing && !b.m_lost && !b.m_primary && b.m_samples;
  }

  // The step and gains a voice plays with in this block.
  static void Controls(MixerState& m, DirectSoundBuffer& b, uint32_t outRate, uint32_t& step,
                       int32_t& gl, int32_t& gr) {
    // A frequency of 0 stands for the rate of the buffer's own format.
    uint32_t rate = b.m_frequency ? b.m_frequency : b.m_format.nSamplesPerSec;
    // Source frames per output frame in 1/65536: 44100 into 22050 gives 131072. The shift needs 64
    // bits, since rates from 65536 up would overflow 32.
    step = uint32_t((uint64_t(rate) << 16) / outRate);
    // A step of 0 would hold the cursor in place for ever.
    if (step == 0) step = 1;
    // Worked out for every block, because the listener or the source may have moved.
    if (b.m_flags & DSBCAPS_CTRL3D) {
      Gains(b, m.listener, gl, gr);
      return;
    }
    // For other buffers the gains depend on volume and pan alone, so they are kept until either
    // changes, which saves the power function on most blocks.
    if (b.m_gainVolume != b.m_volume || b.m_gainPan != b.m_pan) {
      Gains(b, m.listener, b.m_gainLeft, b.m_gainRight);
      b.m_gainVolume = b.m_volume;
      b.m_gainPan = b.m_pan;
    }
    gl = b.m_gainLeft;
    gr = b.m_gainRight;
  }

  // Expects the mixer lock to be held and `out` to have room for `frames` frames of the primary
  // format.
  static void MixAll(MixerState& m, uint8_t* out, uint32_t frames) {
    const uint32_t outRate = m.primary.nSamplesPerSec ? m.primary.nSamplesPerSec : 22050;
    const bool mono = m.primary.nChannels == 1;
    const bool eight = m.primary.wBitsPerSample == 8;
    // Counts the audible voices first; `lone` is the first of them and is used when there is no
    // other.
    DirectSoundBuffer* lone = nullptr;
    int audible = 0;
    for (DirectSoundBuffer* b : m.voices)
      if (Audible(*b) && ++audible == 1) lone = b;
    // The direct path writes 16-bit stereo through an int16_t pointer, hence the alignment test;
    // an odd address takes the general path.
    if (audible == 1 && !mono && !eight &&
        reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
      // A lone voice into the usual primary format: no sums and no saturation pass (it cannot
      // overflow), the same bytes as the general path.
      uint32_t step, produced = 0;
      int32_t gl, gr;
      Controls(m, *lone, outRate, step, gl, gr);
      int16_t* to = reinterpret_cast<int16_t*>(out);
      // False means that the one-shot ended within this block; the rest of the block becomes
      // silence below.
      if (!MixFormat<true>(*lone, to, frames, step, gl, gr, produced)) lone->m_playing = false;
      std::fill(to + 2 * size_t(produced), to + 2 * size_t(frames), int16_t(0));
      m.mixedBytes += uint64_t(frames) * m.primary.nBlockAlign;
      return;
    }
    // Old sums are not cleared here: the first audible voice overwrites them and later ones add to
    // them.
    m.sums.resize(size_t(frames) * 2);
    int32_t* sums = m.sums.data();
    bool stored = false;
    for (DirectSoundBuffer* b : m.voices) {
      if (!Audible(*b)) continue;
      uint32_t step;
      int32_t gl, gr;
      Controls(m, *b, outRate, step, gl, gr);
      uint32_t produced = 0;
      bool on;
      if (!stored) {
        on = MixFormat<true>(*b, sums, frames, step, gl, gr, produced);
        // What the first voice did not write is silence for the voices after it.
        std::fill(sums + 2 * size_t(produced), sums + 2 * size_t(frames), 0);
        stored = true;
      } else {
        on = MixFormat<false>(*b, sums, frames, step, gl, gr, produced);
      }
      if (!on) b->m_playing = false;
    }
    // With no audible voice the sums still hold an earlier block, which would be heard again.
    if (!stored) std::fill(sums, sums + 2 * size_t(frames), 0);
    if (!mono && !eight) {
      // The usual primary format: one saturating pass straight into the output (a byte pointer
      // of any alignment; the compiler turns the small copies into vector stores).
      const int32_t* __restrict from = sums;
      uint8_t* __restrict to = out;
      for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        // Clamped after all voices are added, so loud voices that cancel each other are not
        // distorted: 30000 + 30000 - 30000 stays 30000, while 40000 becomes 32767.
        int16_t v = int16_t(std::clamp(from[i], -32768, 32767));
        std::memcpy(to + 2 * i, &v, 2);
      }
    } else {
      for (uint32_t i = 0; i < frames; ++i) {
        int32_t l = std::clamp(sums[2 * i], -32768, 32767);
        int32_t r = std::clamp(sums[2 * i + 1], -32768, 32767);
        int32_t side[2] = {l, r};
        int n = 2;
        if (mono) {
          // The mean of both sides always stays within 16 bits.
          side[0] = (l + r) >> 1;
          n = 1;
        }
        for (int c = 0; c < n; ++c) {
          // Back to unsigned 8-bit: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
          if (eight) {
            *out++ = uint8_t((side[c] >> 8) + 128);
          } else {
            int16_t v = int16_t(side[c]);
            std::memcpy(out, &v, 2);
            out += 2;
          }
        }
      }
    }
    // Silent blocks count too, so the primary buffer's position keeps moving.
    m.mixedBytes += uint64_t(frames) * m.primary.nBlockAlign;
  }
};

void MixSound(uint8_t* out, uint32_t frames) {
  MixerState& m = Mix();
  // Held for the whole block: a buffer call made meanwhile waits and takes effect from the next
  // block.
  std::lock_guard<std::mutex> guard(m.lock);
  Mixer::MixAll(m, out, frames);
}

WaveFormatEx PrimaryFormat() {
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.primary;
}

uint64_t MixedBytes() {
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  return m.mixedBytes;
}

// ---------------------------------------------------------------------------------------------
// Devices.

int32_t DirectSoundEnumerate(
    const std::function<bool(const Guid*, const std::string&, const std::string&)>& callback) {
  if (int32_t fault = AudioFault(AudioCall::DirectSoundEnumerate)) return fault;
  // The list is copied, so the callback runs without the lock and may itself call functions that
  // take it.
  std::vector<SoundDeviceConfig> devices;
  {
    SystemState& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    devices = s.config.devices;
  }
  Log("DirectSoundEnumerate()");
  // The entry without a guid is reported with a null pointer. A callback answering false ends the
  // listing, which still counts as success.
  for (const SoundDeviceConfig& d : devices)
    if (!callback(d.guid ? &*d.guid : nullptr, d.description, d.module)) break;
  return DS_OK;
}

int32_t DirectSoundCreate(const Guid* guid, DirectSoundPtr& out) {
  out.reset();
  // Fetched first but returned after the log line, so that a failing call is logged and counted as
  // well.
  int32_t fault = AudioFault(AudioCall::DirectSoundCreate);
  SystemState& s = System();
  std::optional<size_t> index;
  bool creatable = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    const auto& devices = s.config.devices;
    for (size_t i = 0; i < devices.size(); ++i) {
      // A null guid asks for the entry that has none; a given guid must be equal to the entry's.
      bool match = guid ? devices[i].guid && *devices[i].guid == *guid : !devices[i].guid;
      if (match) {
        index = i;
        creatable = devices[i].creatable;
        break;
      }
    }
    // The primary driver stands for the first device when none is marked primary.
    if (!guid && !index && !devices.empty()) {
      index = 0;
      creatable = devices[0].creatable;
    }
  }
  // Logged after the block above has released the lock that Log takes.
  Log("DirectSoundCreate(%s)", guid ? "guid" : "primary");
  if (fault) return fault;
  if (!index || !creatable) return DSERR_NODRIVER;
  // The object keeps the device's index, not its configuration, so later queries read the
  // configuration in force at that time.
  out = std::make_shared<DirectSound>(*index);
  return DS_OK;
}

int32_t DirectSound::CreateSoundBuffer(const DSBufferDesc& desc, SoundBufferPtr& out) {
  out.reset();
  Log("CreateSoundBuffer(flags=0x%x,bytes=%u)", desc.dwFlags, desc.dwBufferBytes);
  if (int32_t fault = AudioFault(AudioCall::CreateSoundBuffer)) return fault;
  // The size field must match the expected layout of the structure before anything else in it is
  // used.
  if (desc.dwSize != 36) return DSERR_INVALIDPARAM;
  // SetCooperativeLevel accepts nothing below DSSCL_NORMAL, so 0 means that it has not succeeded
  // yet.
  if (m_level == 0) return DSERR_PRIOLEVELNEEDED;
  if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
    // A primary buffer takes its format through SetFormat and has no samples of its own.
    if (desc.lpwfxFormat || desc.dwBufferBytes) return DSERR_INVALIDPARAM;
    // As long as somebody holds the primary buffer, further requests get the same one; the device
    // does not keep it alive.
    if (auto primary = m_primary.lock()) {
      out = primary;
      return DS_OK;
    }
    std::shared_ptr<DirectSoundBuffer> b(new DirectSoundBuffer);
    b->m_primary = true;
    b->m_flags = desc.dwFlags;
    b->m_format = PrimaryFormat();
    // A weak reference, so a buffer does not keep its device alive.
    b->m_device = weak_from_this();
    m_primary = b;
    out = b;
    return DS_OK;
  }
  if (!desc.lpwfxFormat || !ValidFormat(*desc.lpwfxFormat)) return DSERR_BADFORMAT;
  if (desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX)
    return DSERR_INVALIDPARAM;
  std::shared_ptr<DirectSoundBuffer> b(new DirectSoundBuffer);
  b->m_flags = desc.dwFlags;
  b->m_format = *desc.lpwfxFormat;
  b->m_format.cbSize = 0;
  b->m_bytes = desc.dwBufferBytes;
  b->m_samples = std::make_shared<SoundSamples>();
  // Silence: 0 for 16-bit samples, 128 for 8-bit ones.
  b->m_samples->Assign(desc.dwBufferBytes, b->m_format.wBitsPerSample == 8 ? 128 : 0);
  b->m_device = weak_from_this();
  // Entered last, when every field is set: an output thread may look at it as soon as the lock is
  // free.
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  m.voices.push_back(b.get());
  out = b;
  return DS_OK;
}

int32_t DirectSound::GetCaps(DSCaps* caps) {
  Log("GetCaps()");
  if (int32_t fault = AudioFault(AudioCall::GetCaps)) return fault;
  if (!caps || caps->dwSize != 96) return DSERR_INVALIDPARAM;
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  // ResetSoundSystem may have put a shorter list in place since this object was created.
  if (m_device >= s.config.devices.size()) return DSERR_NODRIVER;
  *caps = s.config.devices[m_device].caps;
  // The copy has overwritten the caller's size field with the configured one, so it is set again.
  caps->dwSize = 96;
  return DS_OK;
}

int32_t DirectSound::DuplicateSoundBuffer(const SoundBufferPtr& source, SoundBufferPtr& out) {
  out.reset();
  Log("DuplicateSoundBuffer()");
  if (int32_t fault = AudioFault(AudioCall::DuplicateSoundBuffer)) return fault;
  if (!source || source->m_primary) return DSERR_INVALIDPARAM;
  std::shared_ptr<DirectSoundBuffer> b(new DirectSoundBuffer);
  b->m_flags = source->m_flags;
  b->m_format = source->m_format;
  b->m_bytes = source->m_bytes;
  // The samples are shared, not copied: data written through either buffer is heard in both. The
  // cursor and play state belong to each buffer.
  b->m_samples = source->m_samples;
  b->m_device = weak_from_this();
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  m.voices.push_back(b.get());
  out = b;
  return DS_OK;
}

int32_t DirectSound::SetCooperativeLevel(Window* window, uint32_t level) {
  Log("SetCooperativeLevel(%u)", level);
  if (int32_t fault = AudioFault(AudioCall::SetCooperativeLevel)) return fault;
  // The window is only checked for null and not kept.
  if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  m_level = level;
  return DS_OK;
}

int32_t DirectSound::GetSpeakerConfig(uint32_t* config) {
  Log("GetSpeakerConfig()");
  if (int32_t fault = AudioFault(AudioCall::GetSpeakerConfig)) return fault;
  if (!config) return DSERR_INVALIDPARAM;
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  if (m_device >= s.config.devices.size()) return DSERR_NODRIVER;
  *config = s.config.devices[m_device].speakerConfig;
  return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// Buffers.

DirectSoundBuffer::~DirectSoundBuffer() {
  if (m_primary) return;
  MixerState& m = Mix();
  // Waits for a block being mixed to finish, so the mixer does not touch a buffer that is going
  // away.
  std::lock_guard<std::mutex> guard(m.lock);
  m.voices.erase(std::remove(m.voices.begin(), m.voices.end(), this), m.voices.end());
}

bool DirectSoundBuffer::IsLost() const {
  std::lock_guard<std::mutex> guard(Mix().lock);
  return m_lost;
}

// Puts the buffer in the lost state: it falls silent, and Lock and Play are refused until Restore.
void DirectSoundBuffer::Lose() {
  std::lock_guard<std::mutex> guard(Mix().lock);
  m_lost = true;
  m_playing = false;
}

int32_t DirectSoundBuffer::GetCaps(DSBCaps* caps) {
  Log("Buffer.GetCaps()");
  if (int32_t fault = AudioFault(AudioCall::BufferGetCaps)) return fault;
  if (!caps || caps->dwSize != 20) return DSERR_INVALIDPARAM;
  caps->dwFlags = m_flags | (m_primary ? 0 : DSBCAPS_LOCSOFTWARE);
  // The primary buffer reports one second of the output format as its size.
  caps->dwBufferBytes = m_primary ? PrimaryFormat().nAvgBytesPerSec : m_bytes;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

int32_t DirectSoundBuffer::GetFormat(WaveFormatEx* format) {
  if (!format) return DSERR_INVALIDPARAM;
  *format = m_primary ? PrimaryFormat() : m_format;
  return DS_OK;
}

int32_t DirectSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (int32_t fault = AudioFault(AudioCall::GetCurrentPosition)) return fault;
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  if (m_primary) {
    // The position runs round that one second; the fallback of 1 avoids a division by zero.
    uint32_t size = m.primary.nAvgBytesPerSec ? m.primary.nAvgBytesPerSec : 1;
    if (play) *play = uint32_t(m.mixedBytes % size);
    if (write) *write = uint32_t(m.mixedBytes % size);
    return DS_OK;
  }
  uint32_t block = m_format.nBlockAlign;
  // The fraction between frames is left out, so the position falls on a frame boundary.
  uint32_t cursor = m_frame * block;
  if (play) *play = cursor;
  // At 22050 Hz in 16-bit mono the lead is 110 frames, or 220 bytes, wrapping at the buffer's end.
  // A stopped buffer has both cursors in the same place.
  if (write) {
    // The write cursor leads the play cursor by what the mixer may already hold: 5 ms.
    uint32_t ahead = std::max<uint32_t>(1, m_format.nSamplesPerSec / 200) * block;
    *write = m_playing ? uint32_t((uint64_t(cursor) + ahead) % m_bytes) : cursor;
  }
  return DS_OK;
}

int32_t DirectSoundBuffer::GetStatus(uint32_t* status) {
  if (int32_t fault = AudioFault(AudioCall::GetStatus)) return fault;
  if (!status) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  *status = 0;
  // The primary buffer always counts as playing.
  if (m_playing || m_primary) *status |= DSBSTATUS_PLAYING;
  if (m_playing && m_looping) *status |= DSBSTATUS_LOOPING;
  // An assignment on purpose: a lost buffer reports nothing else.
  if (m_lost) *status = DSBSTATUS_BUFFERLOST;
  return DS_OK;
}

// Gives the caller a private copy of the range instead of the samples themselves, so that the
// mixer can go on reading while the caller writes. Unlock copies the result back.
int32_t DirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                                void** second, uint32_t* secondBytes, uint32_t flags) {
  Log("Lock(%u,%u,0x%x)", offset, bytes, flags);
  // Cleared before any check, so every failure leaves null pointers and zero sizes.
  if (first) *first = nullptr;
  if (firstBytes) *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  int32_t fault = AudioFault(AudioCall::Lock);
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  // An injected loss acts like a real one, and later calls see it as well.
  if (fault == DSERR_BUFFERLOST) {
    m_lost = true;
    m_playing = false;
  }
  if (fault) return fault;
  if (m_lost) return DSERR_BUFFERLOST;
  if (m_primary) return DSERR_PRIOLEVELNEEDED;
  if (!first || !firstBytes) return DSERR_INVALIDPARAM;
  // One lock at a time, because there is a single staging area for each buffer.
  if (m_locked) return DSERR_INVALIDCALL;
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    uint32_t block = m_format.nBlockAlign;
    uint32_t ahead = std::max<uint32_t>(1, m_format.nSamplesPerSec / 200) * block;
    // The given offset is ignored and replaced by the write cursor as GetCurrentPosition reports
    // it.
    offset = m_playing ? uint32_t((uint64_t(m_frame) * block + ahead) % m_bytes) : m_frame * block;
  }
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = m_bytes;
  if (bytes == 0 || bytes > m_bytes || offset >= m_bytes) return DSERR_INVALIDPARAM;
  // A range may wrap: in a 1000-byte buffer, 300 bytes from 900 are 100 at the end and 200 from
  // the start.
  uint32_t n1 = std::min(bytes, m_bytes - offset);
  uint32_t n2 = bytes - n1;
  // Without a second pointer the caller could not reach the wrapped part, so the call is refused
  // before anything is locked.
  if (n2 && !second) return DSERR_INVALIDPARAM;
  m_staging.resize(bytes);
  const uint8_t* data = m_samples->Bytes();
  // Filled with the present samples, so a caller that changes just some bytes keeps the others.
  std::memcpy(m_staging.data(), data + offset, n1);
  if (n2) std::memcpy(m_staging.data() + n1, data, n2);
  m_locked = true;
  m_lockOffset = offset;
  m_lockBytes = bytes;
  *first = m_staging.data();
  *firstBytes = n1;
  if (n2) {
    *second = m_staging.data() + n1;
    *secondBytes = n2;
  }
  return DS_OK;
}

int32_t DirectSoundBuffer::Unlock(void* first, uint32_t firstBytes, void* second,
                                  uint32_t secondBytes) {
  Log("Unlock(%u,%u)", firstBytes, secondBytes);
  if (int32_t fault = AudioFault(AudioCall::Unlock)) return fault;
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  // The pointer must be the one Lock gave out, and a lock must be open.
  if (!m_locked || first != m_staging.data()) return DSERR_INVALIDPARAM;
  uint32_t n1 = std::min(m_lockBytes, m_bytes - m_lockOffset);
  uint32_t n2 = m_lockBytes - n1;
  // The caller may report fewer bytes than it locked but not more. The second pointer is checked
  // only when bytes are reported for it.
  if (firstBytes > n1 || (secondBytes && (second != m_staging.data() + n1 || secondBytes > n2)))
    return DSERR_INVALIDPARAM;
  // The committed bytes: what the caller says it wrote, from the start of each portion.
  uint8_t* data = m_samples->Bytes();
  // Done under the mixer lock, so a block hears either the old or the new data, not a mixture.
  std::memcpy(data + m_lockOffset, m_staging.data(), firstBytes);
  if (secondBytes) std::memcpy(data, m_staging.data() + n1, secondBytes);
  // Reached only on success: after a refused call the lock stays open and Unlock can be tried
  // again.
  m_locked = false;
  return DS_OK;
}

int32_t DirectSoundBuffer::Restore() {
  Log("Restore()");
  if (int32_t fault = AudioFault(AudioCall::Restore)) return fault;
  std::lock_guard<std::mutex> guard(Mix().lock);
  // The samples are still there and playback is not resumed; the caller must call Play again.
  m_lost = false;
  return DS_OK;
}

int32_t DirectSoundBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
  Log("Play(0x%x)", flags);
  if (int32_t fault = AudioFault(AudioCall::Play)) return fault;
  std::lock_guard<std::mutex> guard(Mix().lock);
  if (m_lost) return DSERR_BUFFERLOST;
  // Accepted without effect, since the primary buffer is not a voice.
  if (m_primary) return DS_OK;
  // The cursor is not touched, so Play after Stop goes on where it stopped.
  m_playing = true;
  m_looping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

int32_t DirectSoundBuffer::Stop() {
  Log("Stop()");
  if (int32_t fault = AudioFault(AudioCall::Stop)) return fault;
  std::lock_guard<std::mutex> guard(Mix().lock);
  m_playing = false;
  return DS_OK;
}

int32_t DirectSoundBuffer::SetCurrentPosition(uint32_t position) {
  Log("SetCurrentPosition(%u)", position);
  if (int32_t fault = AudioFault(AudioCall::SetCurrentPosition)) return fault;
  std::lock_guard<std::mutex> guard(Mix().lock);
  if (m_primary) return DSERR_INVALIDCALL;
  if (position >= m_bytes) return DSERR_INVALIDPARAM;
  // Rounded down to a whole frame: byte 7 with 4-byte frames is frame 1.
  m_frame = position / m_format.nBlockAlign;
  // A leftover fraction would start playback between two frames.
  m_phase = 0;
  return DS_OK;
}

int32_t DirectSoundBuffer::SetFormat(const WaveFormatEx* format) {
  if (format)
    Log("SetFormat(%u,%u,%u)", format->nSamplesPerSec, format->wBitsPerSample, format->nChannels);
  if (int32_t fault = AudioFault(AudioCall::SetFormat)) return fault;
  if (!m_primary) return DSERR_INVALIDCALL;
  if (!format || !ValidFormat(*format)) return DSERR_BADFORMAT;
  auto device = m_device.lock();
  // The output format is shared by all voices, so changing it needs at least priority level on a
  // device that still exists.
  if (!device || device->CooperativeLevel() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  // Built anew from three fields, so the derived ones agree with each other. Voices adapt at the
  // next block, where Controls works out their steps.
  m.primary = PcmFormat(format->nSamplesPerSec, format->wBitsPerSample, format->nChannels);
  m_format = m.primary;
  return DS_OK;
}

int32_t DirectSoundBuffer::SetVolume(int32_t volume) {
  Log("SetVolume(%d)", volume);
  if (int32_t fault = AudioFault(AudioCall::SetVolume)) return fault;
  // A buffer must have been created with this control; otherwise the call is refused whatever the
  // value.
  if (!(m_flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  // Controls notices the change at the next block and works out new gains.
  m_volume = volume;
  return DS_OK;
}

int32_t DirectSoundBuffer::GetVolume(int32_t* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  *volume = m_volume;
  return DS_OK;
}

int32_t DirectSoundBuffer::SetPan(int32_t pan) {
  Log("SetPan(%d)", pan);
  if (int32_t fault = AudioFault(AudioCall::SetPan)) return fault;
  if (!(m_flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  // Like the volume, heard from the next mixed block on.
  m_pan = pan;
  return DS_OK;
}

int32_t DirectSoundBuffer::GetPan(int32_t* pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  *pan = m_pan;
  return DS_OK;
}

int32_t DirectSoundBuffer::SetFrequency(uint32_t frequency) {
  Log("SetFrequency(%u)", frequency);
  if (int32_t fault = AudioFault(AudioCall::SetFrequency)) return fault;
  if (!(m_flags & DSBCAPS_CTRLFREQUENCY) || m_primary) return DSERR_CONTROLUNAVAIL;
  if (frequency != DSBFREQUENCY_ORIGINAL &&
      (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  // DSBFREQUENCY_ORIGINAL is stored as 0, which Controls and GetFrequency replace with the rate of
  // the buffer's format.
  m_frequency = frequency;
  return DS_OK;
}

int32_t DirectSoundBuffer::GetFrequency(uint32_t* frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  *frequency = m_frequency ? m_frequency : m_format.nSamplesPerSec;
  return DS_OK;
}

int32_t DirectSoundBuffer::Query3DBuffer(Sound3DBufferPtr& out) {
  out.reset();
  Log("QueryInterface(IDirectSound3DBuffer)");
  if (int32_t fault = AudioFault(AudioCall::QueryInterface)) return fault;
  if (m_primary || !(m_flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  // Holds a shared reference, so the sound buffer lives at least as long as this interface.
  out = std::make_shared<DirectSound3DBuffer>(shared_from_this());
  return DS_OK;
}

int32_t DirectSoundBuffer::QueryListener(ListenerPtr& out) {
  out.reset();
  Log("QueryInterface(IDirectSound3DListener)");
  if (int32_t fault = AudioFault(AudioCall::QueryInterface)) return fault;
  // The listener is reached through a primary buffer created with 3D control; ordinary buffers
  // give Query3DBuffer instead.
  if (!m_primary || !(m_flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  out = std::make_shared<DirectSound3DListener>();
  return DS_OK;
}

int32_t DirectSound3DBuffer::SetAllParameters(const DS3DBuffer& parameters, uint32_t apply) {
  Log("3DBuffer.SetAllParameters(%u)", apply);
  if (int32_t fault = AudioFault(AudioCall::Set3DParameters)) return fault;
  if (parameters.dwSize != 64) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  // The whole set is replaced and heard from the next block; `apply` is logged but does not delay
  // anything.
  m_buffer->m_3d = parameters;
  return DS_OK;
}

int32_t DirectSound3DBuffer::GetAllParameters(DS3DBuffer* parameters) {
  if (!parameters) return DSERR_INVALIDPARAM;
  std::lock_guard<std::mutex> guard(Mix().lock);
  *parameters = m_buffer->m_3d;
  return DS_OK;
}

int32_t DirectSound3DListener::SetAllParameters(const DS3DListener& parameters, uint32_t apply) {
  Log("Listener.SetAllParameters(%u)", apply);
  if (int32_t fault = AudioFault(AudioCall::SetListenerParameters)) return fault;
  if (parameters.dwSize != 64) return DSERR_INVALIDPARAM;
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  // There is one listener for the whole mixer, so every listener object sets and reads the same
  // values.
  m.listener = parameters;
  return DS_OK;
}

int32_t DirectSound3DListener::GetAllParameters(DS3DListener* parameters) {
  if (!parameters) return DSERR_INVALIDPARAM;
  MixerState& m = Mix();
  std::lock_guard<std::mutex> guard(m.lock);
  *parameters = m.listener;
  return DS_OK;
}

// ---------------------------------------------------------------------------------------------
// Version information of the sound library's file.

namespace {

// Written at the start of the version block and spelled in hexadecimal in the FileVersion key,
// which VerQueryValue builds from the block.
constexpr uint16_t kLanguage = 0x0409;
constexpr uint16_t kCodePage = 0x04B0;

std::optional<std::string> LibraryVersionText() {
  {
    SystemState& s = System();
    std::lock_guard<std::mutex> guard(s.lock);
    // An override holding no text is returned as it is and means that no version is available.
    if (s.versionOverride) return *s.versionOverride;
  }
  IDirectXSystem& system = DirectXSystem();
  auto* installed = dynamic_cast<InstalledDirectX*>(&system);
  int version = installed ? installed->Version() : kDefaultDirectXVersion;
  if (version <= 0) return std::nullopt;
  char text[32];
  // Version 0x0700 gives "4.07.00.0700": the high byte and low byte in decimal, then the whole
  // number in hexadecimal.
  std::snprintf(text, sizeof text, "4.%02d.%02d.%04x", version >> 8, version & 0xFF, version);
  return std::string(text);
}

// The block: the translation words, then the version text and its NUL.
struct VersionBlockHeader {
  uint16_t language;
  uint16_t codePage;
};

}  // namespace

// Passing an empty value makes the library appear to have no version, unlike
// ResetSoundLibraryVersion, which goes back to the installed one.
void SetSoundLibraryVersion(std::optional<std::string> fileVersion) {
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  s.versionOverride = std::move(fileVersion);
}

void ResetSoundLibraryVersion() {
  SystemState& s = System();
  std::lock_guard<std::mutex> guard(s.lock);
  s.versionOverride.reset();
}

namespace {
// Compares the file name alone, ignoring case and any folder before it, with either kind of slash.
bool IsSoundLibrary(const char* file) {
  if (!file) return false;
  std::string name(file);
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == "dsound.dll";
}
}  // namespace

uint32_t GetFileVersionInfoSize(const char* file) {
  if (AudioFault(AudioCall::FileVersionInfoSize)) return 0;
  std::optional<std::string> text = IsSoundLibrary(file) ? LibraryVersionText() : std::nullopt;
  if (!text) return 0;
  // The header's 4 bytes, the text and its NUL: "4.07.00.0700" needs 17. Zero means that there is
  // no version information.
  return uint32_t(sizeof(VersionBlockHeader) + text->size() + 1);
}

bool GetFileVersionInfo(const char* file, uint32_t size, void* data) {
  if (AudioFault(AudioCall::FileVersionInfo)) return false;
  std::optional<std::string> text = IsSoundLibrary(file) ? LibraryVersionText() : std::nullopt;
  // The buffer is checked for the full size first, so nothing is written on failure.
  if (!text || !data || size < sizeof(VersionBlockHeader) + text->size() + 1) return false;
  VersionBlockHeader header{kLanguage, kCodePage};
  auto* bytes = static_cast<uint8_t*>(data);
  std::memcpy(bytes, &header, sizeof header);
  std::memcpy(bytes + sizeof header, text->c_str(), text->size() + 1);
  return true;
}

// Looks up one of two entries in a block filled by GetFileVersionInfo. No size is passed, so the
// block must be complete. The value returned points into it and lasts only as long as the block
// does.
bool VerQueryValue(const void* block, const char* subBlock, const void** value, uint32_t* bytes) {
  if (AudioFault(AudioCall::VerQueryValue)) return false;
  if (!block || !subBlock || !value) return false;
  const auto* data = static_cast<const uint8_t*>(block);
  VersionBlockHeader header;
  std::memcpy(&header, data, sizeof header);
  if (std::strcmp(subBlock, "\\VarFileInfo\\Translation") == 0) {
    *value = data;
    if (bytes) *bytes = sizeof header;
    return true;
  }
  char key[64];
  // For the block written above this is "\StringFileInfo\040904b0\FileVersion".
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", header.language,
                header.codePage);
  // Hexadecimal digits in either case name the same translation.
  if (strcasecmp(subBlock, key) != 0) return false;
  const char* text = reinterpret_cast<const char*>(data + sizeof header);
  *value = text;
  // The length reported includes the terminating NUL.
  if (bytes) *bytes = uint32_t(std::strlen(text) + 1);
  return true;
}

}  // namespace platform
