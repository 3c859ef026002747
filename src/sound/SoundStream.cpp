// Streams: a looping ring of equal segments, each refilled from the caller's decoder when the
// cursor has played it; a sound shorter than the ring is loaded whole and played as a sound.
#include <cstdlib>
#include <cstring>
#include <new>

#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {

bool ValidStream(const StreamRecord* s) { return s && s->tag == SND_TAG_STREAM; }

// OpenStreamCommon gives each entry of a ring the same user pointer, so whichever entry is next
// leads to the right stream.
StreamRecord* StreamOf(BufferRecord* ring) {
  return static_cast<StreamRecord*>(ring->notifications[size_t(ring->nextNotification)].user);
}

}  // namespace

// Called when the cursor reaches position, the last byte of a segment, which means that segment
// has been played and can be overwritten. The new data is assembled in staging and copied in one
// go. If a read or the copy fails, the ring's stopEvent is signalled.
void StreamRefillCallback(SoundManager* manager, BufferRecord* ring, int32_t position) {
  StreamRecord* stream = StreamOf(ring);
  if (stream->refillHook) stream->refillHook(manager, stream, stream->user);
  uint32_t now = timeGetTime();
  // Unsigned subtraction gives the right interval even when timeGetTime wraps round to 0.
  uint32_t elapsed = now - stream->lastRefill;
  stream->lastRefill = now;
  // After a stall longer than the ring, play resumes at the segment being refilled.
  if (elapsed > stream->ringDuration) manager->SetBufferPosition(ring, position);
  const int32_t segment = stream->segmentBytes;
  // The bytes still unread, at most one segment. For 300000 bytes of data with 294912 delivered
  // and 8192-byte segments, n is 5088.
  int32_t n = std::min(segment, stream->dataSize - stream->delivered);
  uint8_t* staging = stream->staging.get();
  if (n > 0 && !stream->read(staging, uint32_t(n), stream->user)) {
    SetEvent(ring->stopEvent);
    return;
  }
  if (n < 0) n = 0;
  if (n == segment) {
    stream->delivered += n;
  } else if (stream->flags & SND_BUF_LOOPING_STREAM) {
    // The data ends inside this segment, so the rest comes from the start again. The hook runs
    // first, then the source goes back to the point recorded at opening. In the example above,
    // 3104 more bytes are read after the 5088.
    if (stream->loopHook) stream->loopHook(manager, stream, stream->user);
    stream->position(stream->dataStart, 1, stream->user);
    if (!stream->read(staging + n, uint32_t(segment - n), stream->user)) {
      SetEvent(ring->stopEvent);
      return;
    }
    // Counting restarts with the bytes already taken from the new pass, which keeps the next
    // refill's remainder correct.
    stream->delivered = segment - n;
  } else {
    stream->delivered += n;
    std::memset(staging + n, 0, size_t(segment - n));
  }
  // position is the segment's last byte, so its start is position - segment + 1: for 16383 and
  // 8192-byte segments, 8192.
  if (!manager->CopyToBuffer(ring, uint32_t(position - segment + 1), uint32_t(segment), staging))
    SetEvent(ring->stopEvent);
}

// The end position is passed once on each trip round the ring, but the sound ends there only on
// the last one. With 300000 bytes in a 262144-byte ring, laps starts at 1 and the end lies near
// 37856. The first pass brings laps to 0 and is ignored; the second brings it to -1 and stops the
// ring. A looping stream has no end and returns at once.
void StreamEndCallback(SoundManager* manager, BufferRecord* ring, int32_t) {
  StreamRecord* stream = StreamOf(ring);
  if (stream->flags & SND_BUF_LOOPING_STREAM) return;
  if (--stream->laps >= 0) return;
  SetEvent(ring->stopEvent);
  ring->buffer->Stop();
  // Runs after the ring has stopped, from inside the notification callback.
  if (stream->endHook) stream->endHook(manager, stream, stream->user);
}

// Only stored here. OpenStreamCommon uses and checks the sizes, and only for streams opened with
// flag 0x20.
int SoundManager::SetStreamBuffer(int segmentCount, int segmentBytes) {
  ClearError();
  m_segmentCount = segmentCount;
  m_segmentBytes = segmentBytes;
  return 1;
}

int SoundManager::ResetStreamBuffer() { return SetStreamBuffer(32, 8192); }

int SoundManager::OpenStream(const char* name, uint32_t flags, StreamRecord** stream,
                             SoundInfoFunction info, SoundReadFunction read,
                             SoundPositionFunction position, SoundCloseFunction close, void* user) {
  return OpenStreamCommon(name, nullptr, false, flags, stream, info, read, position, close, user);
}

int SoundManager::OpenStream3D(const char* name, Params3D* params, uint32_t flags,
                               StreamRecord** stream, SoundInfoFunction info,
                               SoundReadFunction read, SoundPositionFunction position,
                               SoundCloseFunction close, void* user) {
  return OpenStreamCommon(name, params, true, flags, stream, info, read, position, close, user);
}

// Opens both kinds of stream. A sound shorter than the ring is loaded and played as an ordinary
// sound; anything else gets a ring filled once in full, with notifications that keep refilling it.
// *out is null until the stream is playing, so a failure never hands back a half-built record.
// Once info has succeeded, leaving early also means calling close.
int SoundManager::OpenStreamCommon(const char* name, Params3D* params, bool is3D, uint32_t flags,
                                   StreamRecord** out, SoundInfoFunction info,
                                   SoundReadFunction read, SoundPositionFunction position,
                                   SoundCloseFunction close, void* user) {
  ClearError();
  if (out) *out = nullptr;
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!name) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (is3D && (!params || params->tag != SND_TAG_PARAMS3D)) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  // The output pointer is the third argument of OpenStream but the fourth of OpenStream3D.
  if (!out) return Fail(SND_ERR_BAD_ARGUMENT, is3D ? 4 : 3);
  if (!info || !read || !position || !close) return Fail(SND_ERR_BAD_ARGUMENT, 4);
  if (is3D && !(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);

  std::unique_ptr<StreamRecord> stream(new (std::nothrow) StreamRecord);
  if (!stream) return Fail(SND_ERR_MEMORY, 0);
  uint32_t bytes = 0, rate = 0, bits = 0, channels = 0;
  if (!info(name, &bytes, &rate, &bits, &channels, user)) return Fail(SND_ERR_USER_INFO, 0);
  stream->dataSize = int32_t(bytes);
  const uint32_t frame = bits / 8 * channels;
  // In 64 bits: a decoder's header can announce any rate and format.
  const uint64_t perSecond = uint64_t(bits / 8) * channels * rate;
  if (perSecond == 0) {
    // No sound comes out of 0 bytes a second, and every duration would divide by it.
    close(user);
    return Fail(SND_ERR_USER_INFO, 0);
  }
  // By default a segment holds 1/32 of a second, rounded up to a multiple of 4, so the ring lasts
  // about one second. For 176400 bytes a second, 5512.5 becomes 5513, then 5516, and the ring is
  // 176512 bytes.
  int64_t count = 32, bytesEach = int64_t(((perSecond + 31) / 32 + 3) / 4 * 4);
  if (flags & 0x20) {
    count = m_segmentCount;
    bytesEach = m_segmentBytes;
  }
  const int64_t ringBytes = count * bytesEach;
  // Tested on the 64-bit product, before the values are narrowed to int32_t below.
  if (count <= 0 || bytesEach <= 0 || ringBytes > 0x0FFFFFFF) {
    close(user);
    return Fail(SND_ERR_BAD_ARGUMENT, 2);
  }
  const int32_t segmentCount = int32_t(count), segmentBytes = int32_t(bytesEach);
  const int32_t ring = int32_t(ringBytes);
  // In milliseconds, to compare with timeGetTime differences in StreamRefillCallback.
  stream->ringDuration = uint32_t(uint64_t(ring) * 1000 / perSecond);

  // Data exactly as long as the ring is streamed. On that path dataSize is at least ring, so the
  // first read can ask for a whole ring.
  if (ring > stream->dataSize) {
    // Short: the whole sound in one buffer.
    close(user);
    stream->shortSound.reset(new (std::nothrow) SoundRecord);
    if (!stream->shortSound) return Fail(SND_ERR_MEMORY, 0);
    if (!LoadSoundUser(name, stream->shortSound.get(), info, read, close, user, 0)) return 0;
    // Flag 0x08 also turns on 0x01, the bit on which PlayBuffer asks DirectSound to loop.
    uint32_t playFlags = flags | ((flags & 0x08) ? 0x01 : 0);
    int played = is3D ? Play3D(stream->shortSound.get(), params, playFlags)
                      : Play2D(stream->shortSound.get(), playFlags);
    if (!played) {
      sound_detail::LastError error = sound_detail::ThreadError();
      FreeSound(stream->shortSound.get());
      sound_detail::ThreadError() = error;
      return 0;
    }
    stream->flags = flags;
    stream->info = info;
    stream->read = read;
    stream->position = position;
    stream->close = close;
    stream->user = user;
    *out = stream.release();
    return 1;
  }

  // Streamed.
  uint32_t request = is3D ? ((m_mode & SND_MODE_EMULATED_3D) ? 0x2A : 0x09) : 0x0A;
  BufferRecord* ringBuffer = CreateStreamBuffer(ring, rate, bits, channels, request);
  if (!ringBuffer) {
    sound_detail::LastError error = sound_detail::ThreadError();
    close(user);
    sound_detail::ThreadError() = error;
    return 0;
  }
  stream->ring = ringBuffer;
  // SND_BUF_STREAM_RING is what makes ContinueBuffer restart the ring in looping mode.
  ringBuffer->state |= SND_BUF_STREAM_RING | SND_BUF_HELD;
  // Undoes a partly opened stream. The error is taken first because the cleanup may overwrite it;
  // a code of 0 keeps the one the failing call recorded. Notifications end before the source is
  // closed and the buffer released, since the callbacks use both.
  auto abandon = [&](int code, uint32_t detail) {
    sound_detail::LastError error =
        code ? sound_detail::LastError{code, detail} : sound_detail::ThreadError();
    if (ringBuffer->notificationsActive) EndNotifications(ringBuffer);
    close(user);
    ReleaseBuffer(ringBuffer);
    int index = IndexOfBuffer(ringBuffer);
    if (index >= 0) m_buffers[size_t(index)].reset();
    sound_detail::ThreadError() = error;
    return 0;
  };
  std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[size_t(ring)]);
  if (!first) return abandon(SND_ERR_MEMORY, 0);
  // Asked for before the first read, so that a looping stream can return to this point.
  stream->dataStart = position(0, 2, user);
  if (!read(first.get(), uint32_t(ring), user)) return abandon(SND_ERR_READ_FILE, 0);
  stream->delivered = ring;
  stream->segmentCount = segmentCount;
  stream->segmentBytes = segmentBytes;
  stream->flags = flags;
  stream->staging.reset(new (std::nothrow) uint8_t[size_t(segmentBytes)]);
  if (!stream->staging) return abandon(SND_ERR_MEMORY, 0);

  std::unique_ptr<NotificationEntry[]> entries(new (std::nothrow)
                                                   NotificationEntry[size_t(segmentCount) + 1]);
  if (!entries) return abandon(SND_ERR_MEMORY, 0);
  // Each refill entry sits on the last byte of its segment: 5515, 11031 and so on for 5516-byte
  // segments.
  for (int32_t k = 1; k <= segmentCount; ++k) {
    NotificationEntry& e = entries[size_t(k - 1)];
    e.flags = 0x02;
    e.position = k * segmentBytes - 1;
    e.function = StreamRefillCallback;
    e.user = stream.get();
  }
  int32_t end = stream->dataSize % ring;
  for (int32_t k = 1; k <= segmentCount; ++k) {
    int32_t at = k * segmentBytes - 1;
    if (!is3D) {
      // The end is kept off a segment's end by whole frames.
      if (frame && at / int32_t(frame) == end / int32_t(frame)) {
        end = (end / int32_t(frame) - 1) * int32_t(frame);
        break;
      }
    } else if (at == end) {
      end -= 1;
      break;
    }
  }
  NotificationEntry& last = entries[size_t(segmentCount)];
  last.flags = 0x02;
  last.position = end;
  last.function = StreamEndCallback;
  last.user = stream.get();
  stream->laps = stream->dataSize / ring;

  // The callbacks use these functions and user, so they are filled in before notifications are
  // registered and play begins.
  stream->info = info;
  stream->read = read;
  stream->position = position;
  stream->close = close;
  stream->user = user;
  if (!CopyToBuffer(ringBuffer, 0, uint32_t(ring), first.get())) return abandon(0, 0);
  if (!SetNotifications(ringBuffer, segmentCount + 1, entries.get())) return abandon(0, 0);
  // This flag repeats the sound's data. The ring itself is always played looping, which is why
  // PlayBuffer below gets 0x01 in either case.
  if (flags & 0x01) {
    stream->flags |= SND_BUF_LOOPING_STREAM;
    ringBuffer->state |= SND_BUF_LOOPING_STREAM;
  }
  if (is3D) {
    CommitListener();
    ApplyBuffer3D(ringBuffer, params);
  }
  // Set just before play so the first refill measures its delay from the start of the sound and
  // does not take it for a stall.
  stream->lastRefill = timeGetTime();
  if (!PlayBuffer(ringBuffer, flags | 0x01, 0)) return abandon(0, 0);
  if (!is3D)
    DebugPrint("Streaming file %s : %x", name, uint32_t(reinterpret_cast<uintptr_t>(ringBuffer)));
  *out = stream.release();
  ClearError();
  return 1;
}

int SoundManager::StopStream(StreamRecord* stream) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  // A stream loaded whole has no ring, so this and the following controls choose their target by
  // shortSound.
  if (stream->shortSound) return StopSoundBuffers(stream->shortSound.get());
  return StopBuffer(stream->ring);
}

int SoundManager::PauseStream(StreamRecord* stream) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (stream->shortSound) return PauseSoundBuffers(stream->shortSound.get());
  return PauseBuffer(stream->ring);
}

int SoundManager::ContinueStream(StreamRecord* stream) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (stream->shortSound) return ContinueSoundBuffers(stream->shortSound.get());
  return ContinueBuffer(stream->ring);
}

int SoundManager::SetStreamVolume(StreamRecord* stream, int volume) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (stream->shortSound) return SetSoundBuffersVolume(stream->shortSound.get(), volume);
  return SetBufferVolume(stream->ring, volume);
}

int SoundManager::IsStreamPlaying(StreamRecord* stream) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (stream->shortSound) return IsSoundDataPlaying(stream->shortSound.get());
  return IsBufferPlaying(stream->ring);
}

int SoundManager::ApplyStream3D(StreamRecord* stream, Params3D* params) {
  ClearError();
  if (!m_open) return Fail(SND_ERR_NOT_OPEN, 0);
  if (!(m_mode & SND_MODE_3D)) return Fail(SND_ERR_NOT_3D, 0);
  if (!stream) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!params || params->tag != SND_TAG_PARAMS3D) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  // A stream loaded whole is refused here, because there is no ring to apply the parameters to.
  if (!stream->ring) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  return ApplyBuffer3D(stream->ring, params);
}

// Frees the record itself, so the caller's pointer is invalid afterwards. It also works once the
// manager is no longer open; only the stop is skipped then.
int SoundManager::CloseStream(StreamRecord* stream) {
  ClearError();
  if (!ValidStream(stream)) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (m_open) StopStream(stream);
  if (stream->shortSound) {
    FreeSound(stream->shortSound.get());
  } else if (BufferRecord* ring = stream->ring) {
    // StopBuffer normally ends these already. They are still active if the stop failed or was
    // skipped, and must end before the source, staging and ring they use go away.
    if (ring->notificationsActive) EndNotifications(ring);
    stream->close(stream->user);
    stream->staging.reset();
    ReleaseBuffer(ring);
    int index = IndexOfBuffer(ring);
    if (index >= 0) m_buffers[size_t(index)].reset();
    // Under this flag the stream owns user, which must come from malloc. It is freed only after
    // close has used it.
    if (stream->flags & 0x400) std::free(stream->user);
  }
  stream->tag = 0;
  delete stream;
  ClearError();
  return 1;
}
