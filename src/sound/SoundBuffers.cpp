// Buffers of the manager's table: release and the volume and pan controls.
#include <cmath>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

int32_t SoundManager::VolumeToAttenuation(int low, int high, int value) {
  if (value < low) value = low;
  if (value > high) value = high;
  if (value == low) return DSBVOLUME_MIN;
  if (value == high) return 0;
  return int32_t(-2000.0 * std::log10(double(low + high) / double(value)));
}

int SoundManager::SetBufferVolume(BufferRecord* buffer, int volume) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!buffer || buffer->tag != SND_TAG_BUFFER) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (volume < 0 || volume > 100) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!buffer->buffer) return 0;
  int32_t result = buffer->buffer->SetVolume(VolumeToAttenuation(0, 100, volume));
  if (Failed(result)) return Fail(SND_ERR_VOLUME, uint32_t(result));
  return 1;
}

int SoundManager::SetBufferPan(BufferRecord* buffer, int pan) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!buffer || buffer->tag != SND_TAG_BUFFER) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (pan < -100 || pan > 100) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!buffer->buffer) return 0;
  if (m_reverseStereo) pan = -pan;
  int32_t value = 0;
  if (pan > 0) value = -VolumeToAttenuation(0, 100, 100 - pan);
  if (pan < 0) value = VolumeToAttenuation(0, 100, 100 + pan);
  int32_t result = buffer->buffer->SetPan(value);
  if (Failed(result)) return Fail(SND_ERR_PAN, uint32_t(result));
  return 1;
}

int SoundManager::ReleaseBuffer(BufferRecord* buffer) {
  ClearError();
  if (!buffer || buffer->tag != SND_TAG_BUFFER) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (buffer->buffer) {
    DSBCaps caps;
    caps.dwSize = 20;
    if (!Failed(buffer->buffer->GetCaps(&caps))) m_bufferBytes -= caps.dwBufferBytes;
  }
  buffer->buffer3D.reset();
  if (buffer->threadEnd) CloseHandle(buffer->threadEnd);
  if (buffer->stopEvent) CloseHandle(buffer->stopEvent);
  buffer->threadEnd = buffer->stopEvent = nullptr;
  buffer->state = 0;
  buffer->buffer.reset();
  return 1;
}
