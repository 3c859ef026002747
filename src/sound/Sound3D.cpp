// 3D sound: the listener and the emulation of 3D in plain buffers.
#include <cmath>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {
// Keeps the 3D settings of sounds and of the listener, and turns them into DirectSound 3D
// parameters or, in emulated mode, into plain volume and pan. Setters on a Params3D only change
// the caller's block, which has to go through Init3DParams first; ApplyBuffer3D, ApplySound3D and
// Play3D then put it to use. Listener setters likewise store values and raise m_listenerChanged,
// and CommitListener sends them on. Vectors pass through m_convert as they are set, so a later
// change of coordinate system leaves stored ones as they are.
void NegateY(float* v) { v[1] = -v[1]; }
bool ValidBuffer3D(const BufferRecord* b) { return b && b->tag == SND_TAG_BUFFER && b->buffer; }
bool ValidSound3D(const SoundRecord* s) { return s && s->tag == SND_TAG_SOUND; }
}  // namespace

int SoundManager::SetCoordinateSystem(int kind, void (*convert)(float* vector)) {
  ClearError();
  m_coordinateSystem = kind;
  // Kind 2 flips Y, so (1, 2, 3) is stored as (1, -2, 3). Kind 4 takes the caller's function,
  // which must edit its three floats in place and may be null. With any other kind vectors are
  // stored as given.
  m_convert = kind == 2 ? NegateY : kind == 4 ? convert : nullptr;
  return 1;
}

// Shared gate for the 3D calls. position is the argument number to report for bad params; 0 skips
// that check, for calls that have no params or test them on their own. The comma expressions
// record the error and still return a bool.
bool SoundManager::Valid3D(Params3D* params, uint32_t position) {
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0), false;
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0), false;
  if (position && (!params || params->tag != SND_TAG_PARAMS3D))
    return Fail(SND_ERR_BAD_ARGUMENT, position), false;
  return true;
}

int SoundManager::Init3DParams(Params3D* params) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  if (!params) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  params->tag = SND_TAG_PARAMS3D;
  DS3DBuffer& b = params->buffer;
  b = DS3DBuffer{};
  b.dwSize = 64;
  b.vPosition = {0, 0, 0};
  b.vVelocity = {0, 0, 0};
  b.dwInsideConeAngle = 360;
  b.dwOutsideConeAngle = 360;
  b.vConeOrientation = {0, 0, 0};
  b.lConeOutsideVolume = 0;
  b.flMinDistance = 1.0f;
  b.flMaxDistance = 1.0e9f;
  b.dwMode = DS3DMODE_NORMAL;
  return 1;
}

int SoundManager::SetConeAngles(Params3D* params, uint32_t inside, uint32_t outside) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  params->buffer.dwInsideConeAngle = inside;
  params->buffer.dwOutsideConeAngle = outside;
  return 1;
}

int SoundManager::SetConeOrientation(Params3D* params, float x, float y, float z) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  float v[3] = {x, y, z};
  if (m_convert) m_convert(v);
  params->buffer.vConeOrientation = {v[0], v[1], v[2]};
  return 1;
}

int SoundManager::SetConeOutsideVolume(Params3D* params, int volume) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  params->buffer.lConeOutsideVolume = VolumeToAttenuation(0, 100, volume);
  return 1;
}

int SoundManager::SetMinDistance(Params3D* params, float distance) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  params->buffer.flMinDistance = distance;
  return 1;
}

int SoundManager::SetMaxDistance(Params3D* params, float distance) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  params->buffer.flMaxDistance = distance;
  return 1;
}

int SoundManager::SetPosition3D(Params3D* params, float x, float y, float z) {
  ClearError();
  if (!Valid3D(params, 1)) return 0;
  float v[3] = {x, y, z};
  if (m_convert) m_convert(v);
  params->buffer.vPosition = {v[0], v[1], v[2]};
  return 1;
}

namespace {
bool HasListener(const ListenerRecord& l) { return l.tag == SND_TAG_LISTENER && l.listener; }
}  // namespace

int SoundManager::SetDistanceFactor(float factor) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (!HasListener(m_listener)) return Fail(SND_ERR_NO_LISTENER, 0);
  m_listener.settings.flDistanceFactor = factor;
  m_listenerChanged = 1;
  return 1;
}

int SoundManager::SetRolloffFactor(float factor) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (!HasListener(m_listener)) return Fail(SND_ERR_NO_LISTENER, 0);
  m_listener.settings.flRolloffFactor = factor;
  m_listenerChanged = 1;
  return 1;
}

int SoundManager::SetListenerOrientation(const D3DVector* front, const D3DVector* top) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (!HasListener(m_listener)) return Fail(SND_ERR_NO_LISTENER, 0);
  if (!front) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!top) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  float f[3] = {front->x, front->y, front->z}, t[3] = {top->x, top->y, top->z};
  if (m_convert) {
    m_convert(f);
    m_convert(t);
  }
  m_listener.settings.vOrientFront = {f[0], f[1], f[2]};
  m_listener.settings.vOrientTop = {t[0], t[1], t[2]};
  m_listenerChanged = 1;
  return 1;
}

int SoundManager::SetListenerPosition(const D3DVector* position) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (!HasListener(m_listener)) return Fail(SND_ERR_NO_LISTENER, 0);
  if (!position) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  float v[3] = {position->x, position->y, position->z};
  if (m_convert) m_convert(v);
  m_listener.settings.vPosition = {v[0], v[1], v[2]};
  m_listenerChanged = 1;
  return 1;
}

int SoundManager::ApplyBuffer3D(BufferRecord* buffer, Params3D* params) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (!ValidBuffer3D(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!params || params->tag != SND_TAG_PARAMS3D) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (m_mode & SND_MODE_EMULATED_3D) {
    // The settings are copied into the record because CommitListener later recomputes volume and
    // pan from them when the listener has moved, with no params at hand.
    buffer->emulated = *params;
    return EmulateBuffer3D(buffer);
  }
  if (!buffer->buffer3D) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  buffer->buffer3D->SetAllParameters(params->buffer, DS3D_IMMEDIATE);
  return 1;
}

int SoundManager::ApplySound3D(int instance, Params3D* params) {
  ClearError();
  if (!Valid3D(nullptr, 0)) return 0;
  if (instance < 0 || instance >= int(m_buffers.size())) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!params || params->tag != SND_TAG_PARAMS3D) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  BufferRecord* buffer = m_buffers[size_t(instance)].get();
  // An instance whose buffer is gone or is not 3D gives 0 with no error code set.
  if (!buffer || !buffer->buffer || !IsBuffer3D(buffer)) return 0;
  if (!InstanceGuard(instance, buffer)) return 0;
  return ApplyBuffer3D(buffer, params);
}

int SoundManager::Play3D(SoundRecord* sound, Params3D* params, uint32_t playFlags) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidSound3D(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!params || params->tag != SND_TAG_PARAMS3D) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  DebugPrint("Playing 3D sound %s", sound->name.c_str());
  bool emulated = (m_mode & SND_MODE_EMULATED_3D) != 0;
  // 0x22 asks for a plain buffer flagged for emulation, 0x01 for one with a 3D interface.
  BufferRecord* buffer = AcquireBuffer(sound, emulated ? 0x22 : 0x01);
  if (!buffer) return 0;
  ApplyBuffer3D(buffer, params);
  // The buffer's settings and the listener are both brought up to date before playback starts; in
  // the other order the first moments would sound with the old ones.
  CommitListener();
  if (!PlayBuffer(buffer, playFlags, emulated ? 3 : 0)) return 0;
  m_lastInstance = IndexOfBuffer(buffer);
  DebugPrint("Playing DS 3D sound buffer at %x. Sound instance=%d",
             uint32_t(reinterpret_cast<uintptr_t>(buffer)), m_lastInstance);
  return 1;
}

int SoundManager::PlaySound3D(SoundRecord* sound, Params3D* params, uint32_t playFlags,
                              int* instance) {
  ClearError();
  if (!ValidSound3D(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!params || params->tag != SND_TAG_PARAMS3D) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!instance) return Fail(SND_ERR_BAD_ARGUMENT, 4);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  *instance = 0;
  if (!Play3D(sound, params, playFlags | SND_BUF_HELD | SND_BUF_HELD2)) return 0;
  *instance = m_lastInstance;
  return 1;
}

int SoundManager::CommitListener() {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  if (m_listener.tag != SND_TAG_LISTENER || !m_listener.listener)
    return Fail(SND_ERR_NO_LISTENER, 0);
  if (m_mode & SND_MODE_EMULATED_3D) {
    // In emulation a listener move affects every emulated buffer, so all of them are recomputed,
    // without looking at m_listenerChanged.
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

// Stands in for DirectSound's 3D mixing with a volume and a pan worked out from the copied params
// and the listener's position and front vector. Cones, velocities, rolloff and distance factor
// play no part.
int SoundManager::EmulateBuffer3D(BufferRecord* buffer) {
  const DS3DBuffer& source = buffer->emulated.buffer;
  const DS3DListener& l = m_listener.settings;
  float dx = source.vPosition.x - l.vPosition.x;
  float dy = source.vPosition.y - l.vPosition.y;
  float dz = source.vPosition.z - l.vPosition.z;
  float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Keeps the divisions below defined when source and listener coincide. The offsets are then 0,
  // so pan comes out as 0 and the source does not count as behind.
  if (distance == 0.0f) distance = 0.00005f;
  float fx = l.vOrientFront.x, fz = l.vOrientFront.z;
  // Only the horizontal part of the front vector is used. A listener looking straight up or down
  // has none, so X is taken as front, which also keeps len above 0.
  if (fx == 0.0f && fz == 0.0f) fx = 1.0f;
  float len = std::sqrt(fx * fx + fz * fz);
  // w is the sideways offset in the horizontal plane. With front (0, 0, 1) and the source at (3,
  // 0, 4) from the listener, distance is 5, w is -3 and pan becomes 60.
  float w = (dx * -fz + dz * fx) / len;
  bool behind = -(fx * dx + fz * dz) / (len * distance) > 0.0f;
  float m = source.flMinDistance, M = source.flMaxDistance;
  float volume;
  // Full volume inside the minimum distance, then inverse falloff: minimum 1 and distance 4 give
  // 25, or 23 after the 5 percent loss behind the listener. From the maximum on, volume stays at
  // 100 * m / M, and a maximum of 0 gives silence instead of a division by 0.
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
