// 3D sound: the listener and the emulation of 3D in plain buffers.
#include <cmath>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

int SoundManager::CommitListener() {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  if (m_listener.tag != SND_TAG_LISTENER || !m_listener.listener)
    return Fail(SND_ERR_NO_LISTENER, 0);
  if (m_mode & SND_MODE_EMULATED_3D) {
    EmulateAll3D();
    return 1;
  }
  if (m_listenerChanged) {
    m_listener.listener->SetAllParameters(m_listener.settings, DS3D_IMMEDIATE);
    m_listenerChanged = 0;
  }
  return 1;
}

int SoundManager::EmulateAll3D() {
  for (auto& slot : m_buffers)
    if (slot && slot->buffer && (slot->state & SND_BUF_EMULATED_3D)) EmulateBuffer3D(slot.get());
  return 1;
}

int SoundManager::EmulateBuffer3D(BufferRecord* buffer) {
  const DS3DBuffer& source = buffer->emulated.buffer;
  const DS3DListener& l = m_listener.settings;
  float dx = source.vPosition.x - l.vPosition.x;
  float dy = source.vPosition.y - l.vPosition.y;
  float dz = source.vPosition.z - l.vPosition.z;
  float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (distance == 0.0f) distance = 0.00005f;
  float fx = l.vOrientFront.x, fz = l.vOrientFront.z;
  if (fx == 0.0f && fz == 0.0f) fx = 1.0f;
  float len = std::sqrt(fx * fx + fz * fz);
  float w = (dx * -fz + dz * fx) / len;
  bool behind = -(fx * dx + fz * dz) / (len * distance) > 0.0f;
  float m = source.flMinDistance, M = source.flMaxDistance;
  float volume;
  if (distance < m)
    volume = 100.0f;
  else if (distance < M)
    volume = 100.0f * m / distance;
  else
    volume = M == 0.0f ? 0.0f : 100.0f * m / M;
  if (behind) volume *= 0.95f;
  int pan = int(-100.0f * w / distance);
  SetBufferVolume(buffer, int(volume));
  SetBufferPan(buffer, pan);
  return 1;
}
