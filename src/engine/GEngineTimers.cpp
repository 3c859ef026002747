// The script timers of the world engine, by number.
#include "common/Log.h"
#include "engine/GEngine.h"
#include "framework/Clock.h"
#include "world/GTimer.h"

namespace {

// The operations share one warning form for a timer that does not exist.
void NoTimer(const char* operation, uint32_t id) {
  // Callers put this call on the left of a comma in their return, so one statement both warns and
  // gives false or 0.
  Trace(
      "** WARNING: \xE9"
      "chec CGEngine::%s(%u) : timer inexistant...\n",
      operation, id);
}

}  // namespace

// Null when no timer has the number. The cast matches the one made when timers are created or
// restored, so a large number is still found: 4294967295 is stored and searched as -1.
CGTimer* CGEngine::FindTimer(uint32_t id) {
  return static_cast<CGTimer*>(m_Timers.FindById(int32_t(id)));
}

// An existing timer with the number is left as it is, and a new one is not started here.
bool CGEngine::CreateTimer(uint32_t id) {
  if (FindTimer(id)) {
    Trace(
        "** WARNING: \xE9"
        "chec CGEngine::CreateTimer(%u) : timer existe d\xE9j\xE0...\n",
        id);
    return false;
  }
  m_Timers.Insert(new CGTimer(int32_t(id)));
  return true;
}

bool CGEngine::ReleaseTimer(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("ReleaseTimer", id), false;
  // Taken out of the list before it is deleted, so that the list does not keep a freed node.
  m_Timers.Remove(timer);
  delete timer;
  return true;
}

bool CGEngine::StartTimer(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("StartTimer", id), false;
  // The timer is handed the time by its caller; start, stop, pause, resume and value all pass the
  // same clock.
  timer->Start(Vexagen::GetTime());
  return true;
}

bool CGEngine::StopTimer(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("StopTimer", id), false;
  timer->Stop(Vexagen::GetTime());
  return true;
}

bool CGEngine::PauseTimer(uint32_t id, bool system) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("PauseTimer", id), false;
  timer->Pause(system, Vexagen::GetTime());
  return true;
}

bool CGEngine::ResumeTimer(uint32_t id, bool system) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("ResumeTimer", id), false;
  timer->Resume(system, Vexagen::GetTime());
  return true;
}

// A missing timer also reads 0, so only the warning tells it from a timer whose value is 0.
int32_t CGEngine::TimerValue(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("TimerValue", id), 0;
  return timer->Value(Vexagen::GetTime());
}

bool CGEngine::TimerRunning(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("TimerRunning", id), false;
  return timer->m_bRunning;
}

bool CGEngine::TimerPaused(uint32_t id) {
  CGTimer* timer = FindTimer(id);
  if (!timer) return NoTimer("TimerPaused", id), false;
  // Reports the ordinary pause alone; a timer with only m_bSysPaused set gives false here.
  return timer->m_bPaused;
}
