#pragma once
// The multimedia clock and timers, events, worker threads and critical sections, with the meaning
// the sound library relies on.
//
// Real clock: timer callbacks run one after the other on one timer thread, in due order.
// Virtual clock (headless runs, tests): nothing runs on its own. The thread that advances the
// clock (a present, a sleep, an explicit advance) runs the callbacks that fall due on the way,
// in time order, each at its own time; worker threads started here sleep on the virtual clock and
// run, one step each, before the advance goes on, one at a time in the order they were started
// (never alongside the clock's thread or each other, whatever the host's thread timing); and an
// unbounded wait lets virtual time pass in 5 ms steps. So runs with workers and timers repeat
// byte for byte, also on a loaded machine, and do not deadlock.
#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds of the clock in use, as a 32-bit count that wraps (about every 49.7 days). The
// mixer's time base.
uint32_t timeGetTime();

// Periodic and one-shot timers.
using TimerProc = void (*)(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                           uintptr_t reserved2);
constexpr uint32_t TIME_ONESHOT = 0;
constexpr uint32_t TIME_PERIODIC = 1;
constexpr uint32_t TIMERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
// The timer's id (never 0), or 0 when it cannot be made (no procedure, a delay of 0).
uint32_t timeSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerProc proc, uintptr_t user,
                      uint32_t flags);
// Ends a timer. From inside one of its callbacks it returns at once (the callback finishes);
// from another thread it waits until a callback of that timer that is running has returned.
// MMSYSERR_INVALPARAM for an id that is not a live timer.
uint32_t timeKillEvent(uint32_t id);
// Timers alive (tests check that none is left behind).
int LiveTimerCount();

// Periodic work of the platform itself (the null output's mixing), scheduled with the timers
// and before them at equal times. Ended with RemoveClockTick, which waits like timeKillEvent.
uint32_t AddClockTick(uint32_t periodMs, std::function<void()> tick);
void RemoveClockTick(uint32_t id);
// Clock ticks alive (an open null output keeps one; tests check that none is left behind).
int LiveClockTickCount();

// Events.
class SyncEvent;
using EventHandle = SyncEvent*;
// Null when the event cannot be made. An auto-reset event is cleared by the wait it releases.
EventHandle CreateEvent(bool manualReset, bool initialState);
bool SetEvent(EventHandle event);
bool ResetEvent(EventHandle event);
bool CloseHandle(EventHandle event);

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;
// WAIT_OBJECT_0 when the event is (or becomes) signalled within the time, else WAIT_TIMEOUT. A
// wait of 0 only looks (and consumes an auto-reset signal it finds).
uint32_t WaitForSingleObject(EventHandle event, uint32_t milliseconds);

// Threads. The handle, or ~0 when the thread cannot be started.
using ThreadStart = void (*)(void* argument);
constexpr uintptr_t kNoThread = ~uintptr_t(0);
uintptr_t BeginThread(ThreadStart start, unsigned stackSize, void* argument);
// Ends the calling thread started by BeginThread (as returning from its function would).
[[noreturn]] void EndThread();
// Threads started by BeginThread that have not ended yet.
int LiveThreadCount();

// Critical sections: recursive locks. Null when one cannot be made.
class CriticalSection;
CriticalSection* CreateCriticalSection();
void EnterCriticalSection(CriticalSection* section);
void LeaveCriticalSection(CriticalSection* section);
void DeleteCriticalSection(CriticalSection* section);

}  // namespace platform
