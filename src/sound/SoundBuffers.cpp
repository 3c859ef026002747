// Sounds and the manager's buffer table: loading through the caller's callbacks, creating,
// duplicating, recycling, filling and releasing buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {
// Loads sounds through the caller's info, read and close callbacks and gives them device buffers
// from one shared table, m_buffers. AcquireBuffer is the main path: it tries a free buffer the
// sound already has, then a duplicate, then, once the budget is reached, the free buffer played
// longest ago, and at last a new one, filled through FillBuffer. A sound keeps table indices in
// slots, while an acquired record points back through owner, so the two have to change together.
bool ValidSound(const SoundRecord* s) { return s && s->tag == SND_TAG_SOUND; }
bool ValidBuffer(const BufferRecord* b) { return b && b->tag == SND_TAG_BUFFER; }
bool OneOf(uint32_t request) { return ((request & 0x01) != 0) != ((request & 0x02) != 0); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Sounds.

int SoundManager::InitBufferDesc(DSBufferDesc* desc, std::unique_ptr<WaveFormatEx>& format,
                                 uint32_t bytes, uint32_t rate, uint32_t bits, uint32_t channels) {
  if (!desc) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  *desc = DSBufferDesc{};
  desc->dwSize = 36;
  desc->dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                  DSBCAPS_GETCURRENTPOSITION2;
  desc->dwBufferBytes = bytes;
  format.reset(new (std::nothrow) WaveFormatEx);
  if (!format) return Fail(SND_ERR_MEMORY, 1);
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = uint16_t(channels);
  format->nSamplesPerSec = rate;
  // One frame holds a sample for each channel: 16 bits and 2 channels give 4 bytes, and at 44100
  // Hz the next line gives 176400 bytes per second. It must come before that line, which reads it.
  format->nBlockAlign = uint16_t(bits / 8 * channels);
  format->nAvgBytesPerSec = format->nBlockAlign * rate;
  format->wBitsPerSample = uint16_t(bits);
  format->cbSize = 18;
  desc->lpwfxFormat = format.get();
  return 1;
}

int SoundManager::LoadSoundUser(const char* name, SoundRecord* sound, SoundInfoFunction info,
                                SoundReadFunction read, SoundCloseFunction close, void* user,
                                uint32_t flags) {
  ClearError();
  if (!name) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!sound) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!info) return Fail(SND_ERR_BAD_ARGUMENT, 3);
  if (!read) return Fail(SND_ERR_BAD_ARGUMENT, 4);
  if (!close) return Fail(SND_ERR_BAD_ARGUMENT, 5);
  sound->tag = SND_TAG_SOUND;
  sound->name = name;
  sound->info = info;
  sound->read = read;
  sound->close = close;
  sound->user = user;
  sound->flags = flags;
  // Old buffers are forgotten here, not released, so a sound that still owns some has to go
  // through FreeSound before it is loaded again.
  sound->slots.clear();
  sound->buffersInUse = 0;
  sound->data.reset();
  sound->fill = nullptr;
  uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
  if (!info(sound->name.c_str(), &bytes, &rate, &bits, &channels, user)) {
    sound->tag = 0;
    sound->name.clear();
    return Fail(SND_ERR_USER_INFO, 0);
  }
  if (!InitBufferDesc(&sound->description, sound->format, bytes, rate, bits, channels)) {
    sound->tag = 0;
    sound->name.clear();
    return 0;
  }
  // A deferred sound keeps its name, callbacks and description but no samples. FillBuffer reads
  // them for the copy and drops them right after, so they take no memory in between.
  if (flags & SND_SOUND_DEFERRED) {
    close(user);
    return 1;
  }
  if (!ReadSoundData(sound, false)) {
    sound->tag = 0;
    sound->format.reset();
    sound->description.lpwfxFormat = nullptr;
    sound->name.clear();
    return 0;
  }
  return 1;
}

// Reads the samples into sound->data. again is set when the source was closed since the load, so
// info runs once more to start a new round of info, read and close. The values it returns are not
// used; the size stays the one from the first load.
int SoundManager::ReadSoundData(SoundRecord* sound, bool again) {
  if (again) {
    uint32_t bytes, rate, bits, channels;
    if (!sound->info(sound->name.c_str(), &bytes, &rate, &bits, &channels, sound->user))
      return Fail(SND_ERR_USER_INFO, 0);
  }
  uint32_t size = sound->description.dwBufferBytes;
  // The block gets 16 bytes more than the sound. 0xFFFFFFEF is the largest size for which size +
  // 16 still fits in 32 bits; one more would wrap to 0.
  sound->data.reset(size <= 0xFFFFFFEFu ? new (std::nothrow) uint8_t[size + 16] : nullptr);
  if (!sound->data) {
    sound->close(sound->user);
    return Fail(SND_ERR_MEMORY, 1);
  }
  if (!sound->read(sound->data.get(), size, sound->user)) {
    sound->data.reset();
    sound->close(sound->user);
    return Fail(SND_ERR_USER_READ, 2);
  }
  sound->close(sound->user);
  return 1;
}

void SoundManager::FreeSoundData(SoundRecord* sound) { sound->data.reset(); }

int SoundManager::FreeSound(SoundRecord* sound) {
  ClearError();
  if (!ValidSound(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  // Table slots of this sound's buffers are emptied but not erased: other sounds hold indices into
  // the table, and those would shift.
  for (auto& slot : m_buffers) {
    if (!slot || slot->owner != sound) continue;
    ReleaseBuffer(slot.get());
    slot.reset();
  }
  sound->slots.clear();
  sound->buffersInUse = 0;
  // With this flag the sound owns user, which must then come from malloc, since std::free releases
  // it.
  if (sound->flags & SND_SOUND_FREE_USER) {
    std::free(sound->user);
    sound->user = nullptr;
  }
  if (!(sound->flags & SND_SOUND_DEFERRED)) FreeSoundData(sound);
  sound->data.reset();
  sound->format.reset();
  sound->description.lpwfxFormat = nullptr;
  sound->name.clear();
  sound->tag = 0;
  ClearError();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The buffer table.

int SoundManager::IndexOfBuffer(BufferRecord* buffer) {
  for (size_t i = 0; i < m_buffers.size(); ++i)
    if (buffer && m_buffers[i].get() == buffer) return int(i);
  return -1;
}

// Puts a record in the first empty slot, or in a new one at the end, and makes the table its
// owner. If *record is null a record is created; otherwise the one passed in is taken over, as
// with a finished duplicate. Records are held by pointer, so they stay put when the table grows.
int SoundManager::AllocBufferSlot(BufferRecord** record) {
  size_t slot = m_buffers.size();
  for (size_t i = 0; i < m_buffers.size(); ++i)
    if (!m_buffers[i]) {
      slot = i;
      break;
    }
  if (slot == m_buffers.size()) {
    try {
      m_buffers.emplace_back();
    } catch (const std::bad_alloc&) {
      return Fail(SND_ERR_FATAL, 1);
    }
  }
  if (!*record) {
    *record = new (std::nothrow) BufferRecord;
    if (!*record) return Fail(SND_ERR_FATAL, 2);
  }
  m_buffers[slot].reset(*record);
  return 1;
}

// The buffer must already be in the table, since its index is what gets stored. A hole left by
// RemoveBufferFromSound is reused first: slots {4, -1, 7} and index 9 become {4, 9, 7}. The list
// grows only when it has no hole.
int SoundManager::AddBufferToSound(BufferRecord* buffer, SoundRecord* sound) {
  int index = IndexOfBuffer(buffer);
  size_t slot = sound->slots.size();
  for (size_t i = 0; i < sound->slots.size(); ++i)
    if (sound->slots[i] == -1) {
      slot = i;
      break;
    }
  if (slot == sound->slots.size()) {
    try {
      sound->slots.push_back(-1);
    } catch (const std::bad_alloc&) {
      return Fail(SND_ERR_FATAL, 2);
    }
  }
  sound->slots[slot] = index;
  ++sound->buffersInUse;
  DebugPrint("Adding buffer %d for sound %s (current=%d,max=%d)", index, sound->name.c_str(),
             sound->buffersInUse, int(sound->slots.size()));
  return 1;
}

int SoundManager::RemoveBufferFromSound(BufferRecord* buffer, SoundRecord* sound) {
  int index = IndexOfBuffer(buffer);
  for (int32_t& slot : sound->slots) {
    // A buffer that is not in the table has index -1, the same value that marks an empty slot.
    // Without the index test it would match a hole and lower buffersInUse for nothing.
    if (slot != index || index < 0) continue;
    slot = -1;
    --sound->buffersInUse;
    DebugPrint("Suppressing buffer %d for sound %s (current=%d,max=%d)", index, sound->name.c_str(),
               sound->buffersInUse, int(sound->slots.size()));
    break;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Making buffers.

int SoundManager::CreateBuffer(const DSBufferDesc* desc, BufferRecord* record, uint32_t request) {
  if (!desc) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!ValidBuffer(record)) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  // A request needs exactly one of 0x01 (a 3D interface) and 0x02 (a plain buffer); 0x08 adds
  // position notifications and 0x20 marks the buffer for 3D emulation. So 0x22 passes, while 0x03
  // and 0x20 alone are refused.
  if (!OneOf(request)) return Fail(SND_ERR_BAD_ARGUMENT, 3);
  if (!m_directSound) return Fail(SND_ERR_NO_DS, 0);
  // The description is adjusted for this request only; the sound's own stays as it was.
  DSBufferDesc wanted = *desc;
  if (request & 0x01) wanted.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
  if (SoftwareBuffers) wanted.dwFlags = (wanted.dwFlags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE;
  if (request & 0x08) wanted.dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
  int32_t result = m_directSound->CreateSoundBuffer(wanted, record->buffer);
  if (Failed(result)) return Fail(SND_ERR_ALLOC_BUFFER, uint32_t(result));
  if (request & 0x01) {
    result = record->buffer->Query3DBuffer(record->buffer3D);
    if (Failed(result)) return Fail(SND_ERR_3D_INTERFACE, uint32_t(result));
  }
  if (request & 0x08) record->state |= SND_BUF_NOTIFY;
  if (request & 0x20) record->state |= SND_BUF_EMULATED_3D;
  m_bufferBytes += desc->dwBufferBytes;
  return 1;
}

int SoundManager::CreateSoundBuffer(SoundRecord* sound, BufferRecord* record, uint32_t request) {
  return CreateBuffer(&sound->description, record, request);
}

BufferRecord* SoundManager::CreateStreamBuffer(int32_t bytes, uint32_t rate, uint32_t bits,
                                               uint32_t channels, uint32_t request) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0), nullptr;
  if (bytes <= 0) return Fail(SND_ERR_BAD_ARGUMENT, 1), nullptr;
  if (!OneOf(request)) return Fail(SND_ERR_BAD_ARGUMENT, 5), nullptr;
  BufferRecord* record = nullptr;
  if (!AllocBufferSlot(&record)) return nullptr;
  DSBufferDesc desc;
  std::unique_ptr<WaveFormatEx> format;
  if (!InitBufferDesc(&desc, format, uint32_t(bytes), rate, bits, channels) ||
      !CreateBuffer(&desc, record, request)) {
    // ReleaseBuffer clears the error, so the one that caused the failure is saved and put back for
    // the caller. The index must be looked up while the record is still in the table; the reset
    // then deletes the record.
    sound_detail::LastError error = sound_detail::ThreadError();
    ReleaseBuffer(record);
    m_buffers[size_t(IndexOfBuffer(record))].reset();
    sound_detail::ThreadError() = error;
    return nullptr;
  }
  return record;
}

int SoundManager::DuplicateBuffer(BufferRecord* record, BufferRecord* source, uint32_t request) {
  if (!ValidBuffer(record)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!ValidBuffer(source) || !source->buffer) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  if (!OneOf(request)) return Fail(SND_ERR_BAD_ARGUMENT, 3);
  // Returns 0 with no error recorded when duplicates are off or the device refuses one;
  // AcquireBuffer then goes on to make a separate buffer.
  if (!SoftwareBuffers || !m_directSound) return 0;
  if (Failed(m_directSound->DuplicateSoundBuffer(source->buffer, record->buffer))) return 0;
  // A duplicate plays the same sample memory as its source, so it needs no FillBuffer and is not
  // added to m_bufferBytes. The mark tells ReleaseBuffer not to subtract it.
  record->duplicate = true;
  if (request & 0x01) {
    int32_t result = record->buffer->Query3DBuffer(record->buffer3D);
    if (Failed(result)) return Fail(SND_ERR_3D_INTERFACE, uint32_t(result));
  }
  if (request & 0x08) record->state |= SND_BUF_NOTIFY;
  if (request & 0x20) record->state |= SND_BUF_EMULATED_3D;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Filling.

int SoundManager::CopyToBuffer(BufferRecord* buffer, uint32_t offset, uint32_t bytes,
                               const void* source) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!source) return Fail(SND_ERR_BAD_ARGUMENT, 4);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A lock that runs past the end of the buffer comes back in two pieces. In a buffer of 1000
  // bytes, offset 900 and 300 bytes give n1 = 100 and n2 = 200, and the second piece is filled
  // from source + 100.
  int32_t result = buffer->buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
  // A lost buffer gets one Restore and one more try; if that lock fails too, the error is
  // SND_ERR_BUFFER_LOST whatever the device code.
  if (result == DSERR_BUFFERLOST) {
    buffer->buffer->Restore();
    result = buffer->buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
    if (Failed(result)) return Fail(SND_ERR_BUFFER_LOST, uint32_t(result));
  }
  if (Failed(result)) return Fail(SND_ERR_LOCK, uint32_t(result));
  std::memcpy(p1, source, n1);
  if (p2 && n2) std::memcpy(p2, static_cast<const uint8_t*>(source) + n1, n2);
  result = buffer->buffer->Unlock(p1, n1, p2, n2);
  if (Failed(result)) return Fail(SND_ERR_UNLOCK, uint32_t(result));
  return 1;
}

int SoundManager::FillBufferByCallback(BufferRecord* buffer, SoundRecord* sound) {
  if (!sound->fill) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t result = buffer->buffer->Lock(0, sound->description.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
  if (Failed(result)) return Fail(SND_ERR_LOCK, uint32_t(result));
  sound->fill(p1, sound->data.get(), n1, sound->user);
  if (p2) DebugPrint("Problem : should not have two buffers portions");
  result = buffer->buffer->Unlock(p1, n1, p2, n2);
  if (Failed(result)) return Fail(SND_ERR_UNLOCK, uint32_t(result));
  return 1;
}

int SoundManager::FillBuffer(BufferRecord* buffer, SoundRecord* sound) {
  if (!ValidBuffer(buffer) || !buffer->buffer) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!ValidSound(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  // The fill function takes precedence, so with SND_SOUND_FILL set a deferred sound is not read
  // from its source.
  if (sound->flags & SND_SOUND_FILL) return FillBufferByCallback(buffer, sound);
  bool deferred = (sound->flags & SND_SOUND_DEFERRED) != 0;
  if (deferred) ReadSoundData(sound, true);
  int result = CopyToBuffer(buffer, 0, sound->description.dwBufferBytes, sound->data.get());
  if (deferred) FreeSoundData(sound);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Finding and acquiring.

int SoundManager::IsBufferFree(BufferRecord* buffer) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!buffer->buffer) return 0;  // no device buffer: not free, and never chosen
  uint32_t status = 0;
  int32_t result = buffer->buffer->GetStatus(&status);
  if (Failed(result)) return Fail(SND_ERR_STATUS, uint32_t(result));
  return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) == 0;
}

// Counts anything but a clear free answer as playing, so a failed status query also gives 1.
int SoundManager::IsBufferPlaying(BufferRecord* buffer) { return IsBufferFree(buffer) != 1; }

int SoundManager::IsSoundDataPlaying(SoundRecord* sound) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidSound(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  for (int32_t index : sound->slots) {
    if (index < 0 || size_t(index) >= m_buffers.size() || !m_buffers[size_t(index)]) continue;
    if (IsBufferFree(m_buffers[size_t(index)].get()) != 1) return 1;
  }
  return 0;
}

int SoundManager::IsBuffer3D(BufferRecord* buffer) {
  if (!ValidBuffer(buffer)) return 0;
  return buffer->buffer3D != nullptr || (buffer->state & SND_BUF_EMULATED_3D) != 0;
}

// Tells whether a buffer is the right kind for a request; whether it is playing is left to
// IsBufferFree. Held and paused buffers are refused, and the notify flag has to agree both ways. A
// buffer with a 3D interface serves only 0x01 requests, one without it only 0x02. Request 0x22
// also needs the emulation flag, while a plain 0x02 accepts a buffer with or without it.
bool SoundManager::Matches(BufferRecord* b, uint32_t request) {
  if (!b || !b->buffer) return false;
  if (b->state & (SND_BUF_HELD | SND_BUF_PAUSED)) return false;
  if (((b->state & SND_BUF_NOTIFY) != 0) != ((request & 0x08) != 0)) return false;
  if (b->buffer3D) return (request & 0x01) != 0;
  if (!(request & 0x02)) return false;
  return !(request & 0x20) || (b->state & SND_BUF_EMULATED_3D);
}

BufferRecord* SoundManager::FindFreeBuffer(SoundRecord* sound, uint32_t request) {
  for (int32_t index : sound->slots) {
    if (index < 0 || size_t(index) >= m_buffers.size()) continue;
    BufferRecord* b = m_buffers[size_t(index)].get();
    if (Matches(b, request) && IsBufferFree(b) == 1) return b;
  }
  return nullptr;
}

// Unlike FindFreeBuffer it also takes a buffer that is playing, because a duplicate only needs the
// same samples and type.
BufferRecord* SoundManager::FindSimilarBuffer(SoundRecord* sound, uint32_t request) {
  for (int32_t index : sound->slots) {
    if (index < 0 || size_t(index) >= m_buffers.size()) continue;
    BufferRecord* b = m_buffers[size_t(index)].get();
    if (Matches(b, request)) return b;
  }
  return nullptr;
}

BufferRecord* SoundManager::FindOldestFreeBuffer() {
  uint32_t now = timeGetTime();
  BufferRecord* best = nullptr;
  uint32_t bestAge = 0;
  for (auto& slot : m_buffers) {
    BufferRecord* b = slot.get();
    if (!b || !b->buffer || (b->state & (SND_BUF_HELD | SND_BUF_PAUSED))) continue;
    if (IsBufferFree(b) != 1) continue;
    // Unsigned subtraction stays right when timeGetTime wraps: a play at 0xFFFFFFF0 seen at 0x10
    // is 32 ms old. A buffer with age 0 is not picked, since the test below is strict.
    uint32_t age = now - b->lastPlayTime;
    if (age > bestAge) {
      best = b;
      bestAge = age;
    }
  }
  return best;
}

BufferRecord* SoundManager::AcquireBuffer(SoundRecord* sound, uint32_t request) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0), nullptr;
  if (!ValidSound(sound)) return Fail(SND_ERR_BAD_ARGUMENT, 1), nullptr;
  if (!OneOf(request)) return Fail(SND_ERR_BAD_ARGUMENT, 2), nullptr;
  if (BufferRecord* free = FindFreeBuffer(sound, request)) {
    ClearError();
    return free;
  }
  DebugPrint("Can't find ready VSM buffer of specified type with that sound");
  if (BufferRecord* similar = FindSimilarBuffer(sound, request)) {
    auto* record = new (std::nothrow) BufferRecord;
    if (record && DuplicateBuffer(record, similar, request)) {
      DebugPrint("Duplicating similar buffer.");
      // The record enters the table only after the duplicate worked, so a failed one needs just
      // the delete below. AddBufferToSound has to follow, as it looks the index up in the table.
      if (!AllocBufferSlot(&record)) return nullptr;
      record->owner = sound;
      AddBufferToSound(record, sound);
      ClearError();
      return record;
    }
    delete record;
  }
  BufferRecord* record = nullptr;
  // The budget is a trigger, not a hard limit. With 900 bytes in use and a budget of 1000, a sound
  // of 100 bytes already starts the search, but if no idle buffer is found a new one is still
  // created. At most one buffer is recycled, whatever its size.
  if (m_bufferBytes + sound->description.dwBufferBytes >= m_budget) record = FindOldestFreeBuffer();
  if (record) {
    DebugPrint("Founded other VSM 2D/3D buffer no more used %x",
               uint32_t(reinterpret_cast<uintptr_t>(record)));
    // The former sound must drop its index; otherwise it would later find this buffer among its
    // own and play the new sound's samples.
    if (record->owner) RemoveBufferFromSound(record, record->owner);
    ReleaseBuffer(record);
    record->owner = nullptr;
  } else {
    DebugPrint("cannot find another VSM 2D/3D buffer");
    if (!AllocBufferSlot(&record)) return nullptr;
    DebugPrint("Creating new VSM buffer of specified type at %x (%d)",
               uint32_t(reinterpret_cast<uintptr_t>(record)), int(m_buffers.size()));
  }
  ClearError();
  if (!CreateSoundBuffer(sound, record, request)) return nullptr;
  DebugPrint("DS Sound buffer of specified type created at %x",
             uint32_t(reinterpret_cast<uintptr_t>(record->buffer.get())));
  if (!FillBuffer(record, sound)) return nullptr;
  record->owner = sound;
  AddBufferToSound(record, sound);
  ClearError();
  return record;
}

// Drops the device side of a record and resets it for reuse. The record stays in its table slot,
// and callers take care of owner and slots.
int SoundManager::ReleaseBuffer(BufferRecord* buffer) {
  ClearError();
  if (!ValidBuffer(buffer)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (buffer->buffer) {
    DSBCaps caps;
    caps.dwSize = 20;
    // A duplicate added nothing to the bytes in use: taking its size off would wrap the count
    // below zero and leave every later acquisition over the budget.
    if (!Failed(buffer->buffer->GetCaps(&caps)) && !buffer->duplicate)
      m_bufferBytes -= caps.dwBufferBytes;
  }
  buffer->duplicate = false;
  buffer->buffer3D.reset();
  if (buffer->notificationsActive) EndNotifications(buffer);
  if (buffer->threadEnd) CloseHandle(buffer->threadEnd);
  if (buffer->stopEvent) CloseHandle(buffer->stopEvent);
  buffer->threadEnd = buffer->stopEvent = nullptr;
  buffer->state = 0;
  buffer->buffer.reset();
  ClearError();
  return 1;
}
