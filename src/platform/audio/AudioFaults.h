#pragma once
// Fault injection for the sound, timer and thread stand-ins: "the k-th call of an operation
// answers a given code", so that tests can drive every error path of the code above. Calls come
// from any thread (timer callbacks, workers): the counters are guarded.
#include <cstdint>

namespace platform {

enum class AudioCall {
  DirectSoundEnumerate,
  DirectSoundCreate,
  GetCaps,  // of a device
  GetSpeakerConfig,
  SetCooperativeLevel,
  CreateSoundBuffer,
  DuplicateSoundBuffer,
  QueryInterface,  // a buffer's 3D buffer or listener interface
  BufferGetCaps,
  GetCurrentPosition,
  GetStatus,
  Lock,  // DSERR_BUFFERLOST also marks the buffer lost until Restore
  Unlock,
  Restore,
  Play,
  Stop,
  SetCurrentPosition,
  SetFormat,
  SetVolume,
  SetPan,
  SetFrequency,
  Set3DParameters,  // a 3D buffer's SetAllParameters
  SetListenerParameters,
  FileVersionInfoSize,  // any non-zero code: the size is 0
  FileVersionInfo,
  VerQueryValue,
  TimeSetEvent,  // any non-zero code: timer id 0
  CreateEvent,   // any non-zero code: no event
  BeginThread,   // any non-zero code: no thread
  CreateCriticalSection,
  MmioInstallIOProc,  // any non-zero code: the install or removal fails
  Count
};

// From the `nth` call of `call` after this one (1 = the next call), `times` calls answer `code`
// (times < 0: every call from then on). Several faults may be armed.
void InjectAudioFault(AudioCall call, int nth, int32_t code, int times = 1);
void ClearAudioFaults();  // also resets the call counters
int AudioCallCount(AudioCall call);

// Counts one call of `call`; returns the injected code, or 0 when none is armed.
int32_t AudioFault(AudioCall call);

}  // namespace platform
