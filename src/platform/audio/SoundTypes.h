#pragma once
// Records, flags and result codes of the sound stand-in, with the layouts and numeric values the
// sound library relies on (sizes in dwSize words, flag bits, failure codes).
#include <cstdint>

#include "platform/DirectXErrors.h"
#include "platform/display/DisplayTypes.h"

namespace platform {

constexpr uint32_t kFacilityDirectSound = 0x878;
constexpr int32_t MakeDSHResult(uint32_t code) {
  return MakeHResult(1, kFacilityDirectSound, code);
}

constexpr int32_t DS_OK = S_OK;
constexpr int32_t DSERR_ALLOCATED = MakeDSHResult(10);
constexpr int32_t DSERR_CONTROLUNAVAIL = MakeDSHResult(30);
constexpr int32_t DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr int32_t DSERR_INVALIDCALL = MakeDSHResult(50);
constexpr int32_t DSERR_GENERIC = E_FAIL;
constexpr int32_t DSERR_PRIOLEVELNEEDED = MakeDSHResult(70);
constexpr int32_t DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr int32_t DSERR_BADFORMAT = MakeDSHResult(100);
constexpr int32_t DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr int32_t DSERR_NODRIVER = MakeDSHResult(120);
constexpr int32_t DSERR_ALREADYINITIALIZED = MakeDSHResult(130);
constexpr int32_t DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr int32_t DSERR_BUFFERLOST = MakeDSHResult(150);  // 0x88780096
constexpr int32_t DSERR_OTHERAPPHASPRIO = MakeDSHResult(160);
constexpr int32_t DSERR_UNINITIALIZED = MakeDSHResult(170);
constexpr int32_t DSERR_NOINTERFACE = E_NOINTERFACE;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The PCM format record (18 bytes in the platform's layout; cbSize counts extra bytes after it).
struct WaveFormatEx {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;

  // Field by field: the record has padding, whose bytes a copy need not keep.
  bool operator==(const WaveFormatEx&) const = default;
};

// A PCM format record with its block and byte rate worked out.
inline WaveFormatEx PcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  WaveFormatEx f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = uint16_t(bits / 8 * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

// Buffer capability flags.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t DSBCAPS_STATIC = 0x2;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

// The description of a buffer to create (dwSize 36 in the platform's layout).
struct DSBufferDesc {
  uint32_t dwSize = 36;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwReserved = 0;
  const WaveFormatEx* lpwfxFormat = nullptr;
  Guid guid3DAlgorithm;
};

// What a buffer reports of itself (dwSize 20).
struct DSBCaps {
  uint32_t dwSize = 20;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwUnlockTransferRate = 0;
  uint32_t dwPlayCpuOverhead = 0;
};

// Device capability flags.
constexpr uint32_t DSCAPS_PRIMARYMONO = 0x1;
constexpr uint32_t DSCAPS_PRIMARYSTEREO = 0x2;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x4;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x8;
constexpr uint32_t DSCAPS_CONTINUOUSRATE = 0x10;
constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;
constexpr uint32_t DSCAPS_CERTIFIED = 0x40;
constexpr uint32_t DSCAPS_SECONDARYMONO = 0x100;
constexpr uint32_t DSCAPS_SECONDARYSTEREO = 0x200;
constexpr uint32_t DSCAPS_SECONDARY8BIT = 0x400;
constexpr uint32_t DSCAPS_SECONDARY16BIT = 0x800;

// What a device reports of itself (dwSize 96: 24 words).
struct DSCaps {
  uint32_t dwSize = 96;
  uint32_t dwFlags = 0;
  uint32_t dwMinSecondarySampleRate = 0;
  uint32_t dwMaxSecondarySampleRate = 0;
  uint32_t dwPrimaryBuffers = 0;
  uint32_t dwMaxHwMixingAllBuffers = 0;
  uint32_t dwMaxHwMixingStaticBuffers = 0;
  uint32_t dwMaxHwMixingStreamingBuffers = 0;
  uint32_t dwFreeHwMixingAllBuffers = 0;
  uint32_t dwFreeHwMixingStaticBuffers = 0;
  uint32_t dwFreeHwMixingStreamingBuffers = 0;
  uint32_t dwMaxHw3DAllBuffers = 0;
  uint32_t dwMaxHw3DStaticBuffers = 0;
  uint32_t dwMaxHw3DStreamingBuffers = 0;
  uint32_t dwFreeHw3DAllBuffers = 0;
  uint32_t dwFreeHw3DStaticBuffers = 0;
  uint32_t dwFreeHw3DStreamingBuffers = 0;
  uint32_t dwTotalHwMemBytes = 0;
  uint32_t dwFreeHwMemBytes = 0;
  uint32_t dwMaxContigFreeHwMemBytes = 0;
  uint32_t dwUnlockTransferRateHwBuffers = 0;
  uint32_t dwPlayCpuOverheadSwBuffers = 0;
  uint32_t dwReserved1 = 0;
  uint32_t dwReserved2 = 0;
};
static_assert(sizeof(DSCaps) == 96);

// Cooperative levels.
constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

// Speaker configurations.
constexpr uint32_t DSSPEAKER_HEADPHONE = 1;
constexpr uint32_t DSSPEAKER_MONO = 2;
constexpr uint32_t DSSPEAKER_QUAD = 3;
constexpr uint32_t DSSPEAKER_STEREO = 4;
constexpr uint32_t DSSPEAKER_SURROUND = 5;

// Buffer status bits and play flags.
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;
constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;

// Control ranges.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_CENTER = 0;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 100000;
// Sizes a secondary buffer may have.
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;

struct D3DVector {
  float x = 0, y = 0, z = 0;
};

// 3D modes of a buffer and the apply flags of 3D settings.
constexpr uint32_t DS3DMODE_NORMAL = 0;
constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t DS3DMODE_DISABLE = 2;
constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;

// The 3D settings of one buffer (dwSize 64).
struct DS3DBuffer {
  uint32_t dwSize = 64;
  D3DVector vPosition;
  D3DVector vVelocity;
  uint32_t dwInsideConeAngle = 360;
  uint32_t dwOutsideConeAngle = 360;
  D3DVector vConeOrientation{0, 0, 1};
  int32_t lConeOutsideVolume = 0;
  float flMinDistance = 1.0f;
  float flMaxDistance = 1.0e9f;
  uint32_t dwMode = DS3DMODE_NORMAL;
};

// The listener's settings (dwSize 64).
struct DS3DListener {
  uint32_t dwSize = 64;
  D3DVector vPosition;
  D3DVector vVelocity;
  D3DVector vOrientFront{0, 0, 1};
  D3DVector vOrientTop{0, 1, 0};
  float flDistanceFactor = 1.0f;
  float flRolloffFactor = 1.0f;
  float flDopplerFactor = 1.0f;
};

}  // namespace platform
