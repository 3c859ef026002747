// Position notifications: the play cursor of a buffer polled every 5 ms by a multimedia timer (3D
// modes) or by a worker thread (2D mode), firing the entries it passes, one per poll.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Clock.h"
#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {
// The notification lock; a manager that was never initialised has none and needs none.
void Lock(CriticalSection* section) {
  if (section) EnterCriticalSection(section);
}
void Unlock(CriticalSection* section) {
  if (section) LeaveCriticalSection(section);
}
}  // namespace

int CompareNotifications(const void* a, const void* b) {
  return static_cast<const NotificationEntry*>(a)->position -
         static_cast<const NotificationEntry*>(b)->position;
}

void NotifyTimerProc(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* buffer = reinterpret_cast<BufferRecord*>(user);
  SoundManager* manager = buffer->manager;
  // Under the lock, and only while the list is there: a teardown never frees it mid-poll.
  Lock(manager->m_notifyLock);
  if (buffer->notificationsActive) manager->PollNotifications(buffer);
  Unlock(manager->m_notifyLock);
}

void NotifyThreadProc(void* argument) {
  auto* buffer = static_cast<BufferRecord*>(argument);
  SoundManager* manager = buffer->manager;
  while (buffer->nextNotification != buffer->notificationCount &&
         WaitForSingleObject(buffer->stopEvent, 0) == WAIT_TIMEOUT) {
    manager->PollNotifications(buffer);
    if (buffer->nextNotification == buffer->notificationCount) break;
    SleepMs(uint32_t(manager->m_notifyPeriod));
  }
  buffer->workerThread = 0;
  SetEvent(buffer->threadEnd);
}

int SoundManager::SetNotifications(BufferRecord* buffer, int count, NotificationEntry* entries) {
  ClearError();
  if (!buffer || buffer->tag != SND_TAG_BUFFER) return Fail(SND_ERR_BAD_ARGUMENT, 1);
  if (!entries) return Fail(SND_ERR_BAD_ARGUMENT, 3);
  if (count <= 0) return Fail(SND_ERR_BAD_ARGUMENT, 2);
  std::qsort(entries, size_t(count), sizeof(NotificationEntry), CompareNotifications);
  std::unique_ptr<NotificationEntry[]> copy(new (std::nothrow) NotificationEntry[size_t(count)]);
  if (!copy) {
    buffer->notificationsActive = 0;
    buffer->notificationCount = 0;
    return Fail(SND_ERR_FATAL, 0);
  }
  for (int i = 0; i < count; ++i) {
    copy[size_t(i)] = entries[i];
    NotificationEntry& e = copy[size_t(i)];
    e.unconverted = e.position;
    if (e.position > 0 && (e.flags & 0x01)) {
      if (!buffer->owner) {
        buffer->notificationsActive = 0;
        buffer->notificationCount = 0;
        return Fail(SND_ERR_PERCENT_NOTIFY, 0);
      }
      const SoundRecord* sound = buffer->owner;
      uint32_t size = sound->description.dwBufferBytes;
      uint32_t align = sound->format ? sound->format->nBlockAlign : 0;
      e.position = int32_t(uint32_t(uint64_t(size) * uint32_t(e.position) / 100) - align);
      e.flags &= ~0x02u;
    }
  }
  buffer->notifications = std::move(copy);
  buffer->notificationCount = count;
  buffer->nextNotification = 0;
  buffer->lastCursor = -1;
  buffer->manager = this;
  auto undo = [buffer](int code) {
    if (buffer->stopEvent) CloseHandle(buffer->stopEvent);
    if (buffer->threadEnd) CloseHandle(buffer->threadEnd);
    buffer->stopEvent = buffer->threadEnd = nullptr;
    buffer->notifications.reset();
    buffer->notificationCount = 0;
    buffer->notificationsActive = 0;
    return Fail(code, 0);
  };
  buffer->stopEvent = CreateEvent(false, false);
  if (!buffer->stopEvent) return undo(SND_ERR_NOTIFY_POSITIONS);
  buffer->notificationsActive = 1;
  if (m_mode & SND_MODE_TIMER_NOTIFY) {
    buffer->timer = 0;
    if (m_mode & SND_MODE_START_TIMER) {
      buffer->timer = timeSetEvent(uint32_t(m_notifyPeriod), 0, NotifyTimerProc,
                                   reinterpret_cast<uintptr_t>(buffer), TIME_PERIODIC);
      if (!buffer->timer) return undo(SND_ERR_NOTIFY_POSITIONS);
    }
  } else {
    buffer->threadEnd = CreateEvent(false, false);
    if (!buffer->threadEnd) return undo(SND_ERR_NOTIFY_POSITIONS);
    buffer->workerThread = 1;  // set before the worker runs, which clears it when it leaves
    uintptr_t thread = BeginThread(NotifyThreadProc, 0, buffer);
    if (thread == kNoThread) {
      buffer->workerThread = 0;
      return undo(SND_ERR_NOTIFY_POSITIONS);
    }
  }
  return 1;
}

int SoundManager::PollNotifications(BufferRecord* buffer) {
  if (!buffer->buffer || !buffer->notifications || buffer->notificationCount <= 0) return 0;
  uint32_t cursor = 0;
  if (Failed(buffer->buffer->GetCurrentPosition(&cursor, nullptr))) return 0;
  int32_t count = buffer->notificationCount;
  int32_t next = buffer->nextNotification;
  const NotificationEntry& e = buffer->notifications[size_t(next)];
  const NotificationEntry& p = buffer->notifications[size_t(next == 0 ? count - 1 : next - 1)];
  int32_t d = e.position - int32_t(cursor);
  int32_t span = e.position - p.position;
  bool due = d < 0 || (d > span && span > 0);
  if (count == 1) {
    // One entry is its own predecessor (span 0): by the rule above it would fire at every poll
    // while the cursor is past it. It fires when the cursor passed it since the last poll,
    // once per pass.
    int32_t before = buffer->lastCursor, now = int32_t(cursor);
    due = before <= now ? before <= e.position && e.position < now
                        : e.position >= before || e.position < now;
  }
  buffer->lastCursor = int32_t(cursor);
  if (!due) return 1;
  if (e.function) e.function(this, buffer, e.unconverted);
  ++buffer->nextNotification;
  if (buffer->nextNotification >= count) {
    if ((buffer->state & SND_BUF_LOOPING) && buffer->stopEvent &&
        WaitForSingleObject(buffer->stopEvent, 0) == WAIT_TIMEOUT) {
      buffer->nextNotification = 0;
    } else if (m_mode & SND_MODE_TIMER_NOTIFY) {
      Lock(m_notifyLock);
      StopNotifications(buffer);
      Unlock(m_notifyLock);
    }
  }
  return 1;
}

int SoundManager::EndNotifications(BufferRecord* buffer) {
  if (!buffer || buffer->tag != SND_TAG_BUFFER) return 0;
  if (buffer->stopEvent) SetEvent(buffer->stopEvent);
  if (buffer->threadEnd) {
    WaitForSingleObject(buffer->threadEnd, INFINITE);
    CloseHandle(buffer->threadEnd);
    buffer->threadEnd = nullptr;
  }
  // The timer is ended outside the lock: ending it waits for a poll that is running, and that
  // poll may be waiting for the lock.
  Lock(m_notifyLock);
  uint32_t timer = buffer->timer;
  buffer->timer = 0;
  Unlock(m_notifyLock);
  if (timer) timeKillEvent(timer);
  Lock(m_notifyLock);
  StopNotifications(buffer);
  Unlock(m_notifyLock);
  return 1;
}

int SoundManager::StopNotifications(BufferRecord* buffer) {
  if (buffer->timer) {
    timeKillEvent(buffer->timer);  // from its own callback: returns at once
    buffer->timer = 0;
  }
  if (buffer->stopEvent) {
    CloseHandle(buffer->stopEvent);
    buffer->stopEvent = nullptr;
  }
  if (buffer->buffer) buffer->buffer->Stop();
  buffer->notificationCount = 0;
  buffer->notifications.reset();
  buffer->notificationsActive = 0;
  buffer->state &= ~SND_BUF_NOTIFY;
  return 1;
}
