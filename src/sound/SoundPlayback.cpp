// Playing sounds, instances, and the buffer controls with their unit conversions.
#include <cmath>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {
// A null pointer fails before the tag is read, so callers can pass an unchecked pointer straight
// from their own arguments.
bool ValidPlayingSound(const SoundRecord* s) { return s && s->tag == SND_TAG_SOUND; }
// The DirectSound buffer is checked as well as the tag, because each control below calls through
// buffer->buffer without another test.
bool ValidPlayingBuffer(const BufferRecord* b) { return b && b->tag == SND_TAG_BUFFER && b->buffer; }
}  // namespace

// Turns a linear value into the hundredths of a decibel that DirectSound expects. Values outside
// the range are clamped first. The two ends are answered directly: low gives DSBVOLUME_MIN, which
// also keeps a value of 0 out of the division below, and high gives exactly 0.
int32_t SoundManager::VolumeToAttenuation(int low, int high, int value) {
  if (value < low) value = low;
  if (value > high) value = high;
  if (value == low) return DSBVOLUME_MIN;
  if (value == high) return 0;
  // With the range 0 to 100, a value of 50 gives -2000 * log10(2), cut to -602 (about 6 dB down),
  // and 10 gives -2000. The sum low + high equals the top of the range only while low is 0, as in
  // the calls in this file.
  return int32_t(-2000.0 * std::log10(double(low + high) / double(value)));
}

// The values are only stored here. PlayBuffer applies them when its flags contain
// SND_BUF_PLAY_PARAMS, and the range checks happen then, in the buffer controls.
int SoundManager::SetPlayParams(int pan, int volume, int frequency, int position) {
  ClearError();
  m_playPan = pan;
  m_playVolume = volume;
  m_playFrequency = frequency;
  m_playPosition = position;
  return 1;
}

// Centred, full volume, and a frequency of 0, which DirectSound takes as the buffer's original
// rate.
int SoundManager::ResetPlayParams() { return SetPlayParams(0, 100, 0, 0); }

// ---------------------------------------------------------------------------------------------
// Buffer controls.

int SoundManager::SetBufferVolume(BufferRecord* buffer, int volume) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  // For a bad argument the second value of Fail is the argument's position in the call. For a
  // failed DirectSound call it is that call's result code.
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (volume < 0 || volume > 100) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  int32_t result = buffer->buffer->SetVolume(VolumeToAttenuation(0, 100, volume));
  if (Failed(result)) return Fail(SND_ERR_VOLUME, uint32_t(result));
  return 1;
}

// DirectSound pans by attenuating the opposite channel: positive values quieten the left, negative
// ones the right. The distance to the far side is therefore treated as a volume. A pan of 50
// becomes volume 50, or -602, and is sent as +602; a pan of -50 is sent as -602.
int SoundManager::SetBufferPan(BufferRecord* buffer, int pan) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (pan < -100 || pan > 100) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  // Swapped after the range check. The range is symmetric, so the negated value is still valid,
  // and a centred pan is unaffected.
  if (m_reverseStereo) pan = -pan;
  int32_t value = 0;
  if (pan > 0) value = -VolumeToAttenuation(0, 100, 100 - pan);
  if (pan < 0) value = VolumeToAttenuation(0, 100, 100 + pan);
  int32_t result = buffer->buffer->SetPan(value);
  if (Failed(result)) return Fail(SND_ERR_PAN, uint32_t(result));
  return 1;
}

int SoundManager::SetBufferFrequency(BufferRecord* buffer, int hertz) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  uint32_t value = 0;
  // 0 passes through unchanged because it means the original rate. Any other value is held between
  // 100 and 100000, so 50 becomes 100 and 200000 becomes 100000.
  if (hertz != 0) value = uint32_t(hertz < 100 ? 100 : hertz > 100000 ? 100000 : hertz);
  int32_t result = buffer->buffer->SetFrequency(value);
  if (Failed(result)) return Fail(SND_ERR_FREQUENCY, uint32_t(result));
  return 1;
}

int SoundManager::SetBufferPosition(BufferRecord* buffer, int offset) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  // An offset at or past the end is moved to the last byte: in a 1000-byte buffer, 1000 becomes
  // 999. A buffer without an owner has no size to compare with here, so its offset goes to
  // DirectSound as given.
  if (buffer->owner) {
    int size = int(buffer->owner->description.dwBufferBytes);
    if (offset >= size) offset = size - 1;
  }
  int32_t result = buffer->buffer->SetCurrentPosition(uint32_t(offset));
  if (Failed(result)) return Fail(SND_ERR_POSITION, uint32_t(result));
  return 1;
}

// Unlike PauseBuffer, this ends the notifications and clears the paused flag, so ContinueBuffer
// will refuse the buffer until it is paused again.
int SoundManager::StopBuffer(BufferRecord* buffer) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  int32_t result = buffer->buffer->Stop();
  if (Failed(result)) return Fail(SND_ERR_STOP, uint32_t(result));
  buffer->state &= ~SND_BUF_PAUSED;
  if (buffer->notificationsActive) EndNotifications(buffer);
  // Drops any error EndNotifications left, since the stop itself succeeded.
  ClearError();
  return 1;
}

// DirectSound has no pause of its own: Stop leaves the play cursor where it is, and the paused
// flag records that play may resume from there. Notifications stay active, which a stream ring
// needs to go on being refilled after ContinueBuffer.
int SoundManager::PauseBuffer(BufferRecord* buffer) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  int32_t result = buffer->buffer->Stop();
  if (Failed(result)) return Fail(SND_ERR_PAUSE, uint32_t(result));
  buffer->state |= SND_BUF_PAUSED;
  return 1;
}

int SoundManager::ContinueBuffer(BufferRecord* buffer) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!(buffer->state & SND_BUF_PAUSED)) return Fail(SND_ERR_CONTINUE, 0);
  // DirectSound takes the looping choice anew at each Play. A stream ring must loop even when its
  // sound does not, or play would stop at the end of the ring instead of returning to the refilled
  // segments.
  bool loop = (buffer->state & (SND_BUF_LOOPING | SND_BUF_STREAM_RING)) != 0;
  int32_t result = buffer->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
  if (Failed(result)) return Fail(SND_ERR_CONTINUE, uint32_t(result));
  // Cleared only after Play succeeds, so a failed attempt leaves the buffer paused and can be
  // repeated.
  buffer->state &= ~SND_BUF_PAUSED;
  return 1;
}

// Sets pan, volume, frequency and position before starting, so nothing from the buffer's previous
// use is heard. Without SND_BUF_PLAY_PARAMS the defaults are used, and keepFlags can spare the
// current pan (0x01) or volume (0x02). Frequency and position are reset in either case.
int SoundManager::PlayBuffer(BufferRecord* buffer, uint32_t playFlags, uint32_t keepFlags) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  // The flags are added to the state and outlast this call. That is how the hold flags from
  // PlaySound stay on the buffer until ReleaseInstance clears them.
  buffer->state |= playFlags;
  if (playFlags & SND_BUF_PLAY_PARAMS) {
    SetBufferPan(buffer, m_playPan);
    SetBufferVolume(buffer, m_playVolume);
    SetBufferFrequency(buffer, m_playFrequency);
    SetBufferPosition(buffer, m_playPosition);
  } else {
    if (!(keepFlags & 0x01)) SetBufferPan(buffer, 0);
    if (!(keepFlags & 0x02)) SetBufferVolume(buffer, 100);
    SetBufferFrequency(buffer, 0);
    SetBufferPosition(buffer, 0);
  }
  ClearError();  // the four results are not reported
  int32_t result = buffer->buffer->Play(0, 0, (playFlags & 0x01) ? DSBPLAY_LOOPING : 0);
  if (Failed(result)) return Fail(SND_ERR_PLAY, uint32_t(result));
  buffer->lastPlayTime = timeGetTime();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Plays and instances.

int SoundManager::Play2D(SoundRecord* sound, uint32_t playFlags) {
  // When AcquireBuffer or PlayBuffer fails, 0 is returned without a new error, so whatever they
  // recorded stays visible to the caller. m_lastInstance changes only after a successful play.
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingSound(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  DebugPrint("Playing 2D sound %s", sound->name.c_str());
  BufferRecord* buffer = AcquireBuffer(sound, 0x02);
  if (!buffer) return 0;
  if (!PlayBuffer(buffer, playFlags, 0)) return 0;
  m_lastInstance = IndexOfBuffer(buffer);
  DebugPrint("Playing DS 2D sound buffer at %x. Sound instance=%d",
             uint32_t(reinterpret_cast<uintptr_t>(buffer)), m_lastInstance);
  return 1;
}

// Plays in 2D and hands back the buffer's index as the instance. On failure *instance is 0, which
// InstanceBuffer also accepts as an index, so callers must test the return value and not the
// instance.
int SoundManager::PlaySound(SoundRecord* sound, uint32_t playFlags, int* instance) {
  ClearError();
  if (!instance) return Fail(SND_ERR_BAD_ARGUMENT, 3);
  *instance = 0;
  // The hold flags mark the buffer as belonging to an instance the caller still knows by number.
  if (!Play2D(sound, playFlags | SND_BUF_HELD | SND_BUF_HELD2)) return 0;
  *instance = m_lastInstance;
  return 1;
}

// An instance is an index into m_buffers. A null result has two meanings: with empty false an
// error has been recorded (not open, or index out of range), and with empty true the slot holds no
// usable buffer and no error is set.
BufferRecord* SoundManager::InstanceBuffer(int instance, bool& empty) {
  empty = false;
  // The comma expression records the error through Fail, then yields the null pointer to return.
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0), nullptr;
  if (instance < 0 || instance >= int(m_buffers.size()))
    return Fail(SND_ERR_BAD_ARGUMENT, 1), nullptr;
  BufferRecord* buffer = m_buffers[size_t(instance)].get();
  if (!buffer || !buffer->buffer) empty = true;
  return empty ? nullptr : buffer;
}

// Accepts an instance that is playing or paused, or any instance under SND_MODE_KEEP_INSTANCES.
// Otherwise the sound has ended, so its hold is dropped and the caller gets SND_ERR_INSTANCE. The
// buffer must not be null.
int SoundManager::InstanceGuard(int instance, BufferRecord* buffer) {
  if (IsBufferPlaying(buffer) || (buffer->state & SND_BUF_PAUSED) ||
      (m_mode & SND_MODE_KEEP_INSTANCES)) {
    ClearError();
    return 1;
  }
  // Must come before Fail, because ReleaseInstance clears the thread's error.
  ReleaseInstance(instance);
  return Fail(SND_ERR_INSTANCE, 0);
}

int SoundManager::IsSoundPlaying(int instance) {
  ClearError();
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  if (!buffer) return 0;
  if (IsBufferPlaying(buffer)) {
    ClearError();
    return 1;
  }
  // Called for its side effect. An ended instance is released and leaves SND_ERR_INSTANCE, while a
  // paused one leaves no error, so a caller can tell the two apart although both return 0.
  InstanceGuard(instance, buffer);
  return 0;
}

int SoundManager::StopSound(int instance) {
  ClearError();
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  if (!buffer) return 0;
  int result = StopBuffer(buffer);
  // ReleaseInstance clears the error, so the outcome of StopBuffer is saved and put back around
  // it. The instance is released even when the stop failed.
  sound_detail::LastError error = sound_detail::ThreadError();
  if (!(m_mode & SND_MODE_KEEP_INSTANCES)) ReleaseInstance(instance);
  sound_detail::ThreadError() = error;
  return result;
}

int SoundManager::PauseSound(int instance) {
  ClearError();
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  if (!buffer || !InstanceGuard(instance, buffer)) return 0;
  return PauseBuffer(buffer);
}

int SoundManager::ContinueSound(int instance) {
  ClearError();
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  // Under SND_MODE_KEEP_INSTANCES an ended instance passes the guard. ContinueBuffer then refuses
  // it for lack of the paused flag.
  if (!buffer || !InstanceGuard(instance, buffer)) return 0;
  return ContinueBuffer(buffer);
}

int SoundManager::SetSoundVolume(int instance, int volume) {
  ClearError();
  // Checked before the instance is looked up, so a bad volume cannot cause InstanceGuard to
  // release an ended instance.
  if (volume < 0 || volume > 100) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  if (!buffer || !InstanceGuard(instance, buffer)) return 0;
  return SetBufferVolume(buffer, volume);
}

// Only drops the hold flags; the buffer is neither stopped nor freed.
int SoundManager::ReleaseInstance(int instance) {
  ClearError();
  bool empty;
  BufferRecord* buffer = InstanceBuffer(instance, empty);
  if (!buffer) return 0;
  buffer->state &= ~(SND_BUF_HELD | SND_BUF_HELD2);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Every buffer of a sound.

namespace {
// Applies op to each buffer listed in the sound's slots, passing over indices that are out of
// range or whose record is gone. The first failure ends the loop with op's error in place, and
// later buffers are left untouched. A sound with no buffers succeeds.
template <typename Op>
int ForEachBuffer(SoundManager& sm, SoundRecord* sound, Op op) {
  sound_detail::ClearError();
  if (!sm.m_open) return sound_detail::Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidPlayingSound(sound)) return sound_detail::Fail(SND_ERR_BAD_ARGUMENT, 1);
  for (int32_t index : sound->slots) {
    if (index < 0 || size_t(index) >= sm.m_buffers.size() || !sm.m_buffers[size_t(index)]) continue;
    if (!op(sm.m_buffers[size_t(index)].get())) return 0;
  }
  return 1;
}
}  // namespace

int SoundManager::StopSoundBuffers(SoundRecord* sound) {
  return ForEachBuffer(*this, sound, [this](BufferRecord* b) { return StopBuffer(b); });
}
int SoundManager::PauseSoundBuffers(SoundRecord* sound) {
  return ForEachBuffer(*this, sound, [this](BufferRecord* b) { return PauseBuffer(b); });
}
// ContinueBuffer refuses a buffer that is not paused, so this returns 1 only if each buffer it
// visits is paused, as PauseSoundBuffers leaves them.
int SoundManager::ContinueSoundBuffers(SoundRecord* sound) {
  return ForEachBuffer(*this, sound, [this](BufferRecord* b) { return ContinueBuffer(b); });
}
// The volume is checked inside SetBufferVolume, so for a sound without buffers it is not checked
// at all.
int SoundManager::SetSoundBuffersVolume(SoundRecord* sound, int volume) {
  return ForEachBuffer(*this, sound,
                       [this, volume](BufferRecord* b) { return SetBufferVolume(b, volume); });
}
