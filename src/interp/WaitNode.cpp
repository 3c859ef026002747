/*
 * Holds a time-line until a condition is met, by polling Wait with the step time. Callback waits
 * hand an object to the world and idle until it leads to OnCallback; time and comment waits check
 * on later polls. All of these set m_bFired, and the next poll returns true through Report, which
 * readies the node for another use. The orientation wait keeps no state and answers directly.
 */
#include "interp/WaitNode.h"

#include "common/Log.h"
#include "interp/Interp.h"

namespace {
// The callback ids the object manager keys them by.
constexpr int32_t kStateId = 100;
constexpr int32_t kFxId = 100;
constexpr int32_t kPulseId = 500;
// Equal to the pulse id, as the effect id equals the state id; each pair goes through different
// register and unregister calls.
constexpr int32_t kGotoId = 500;
}  // namespace

CWaitNode::CWaitNode(int32_t waitKind, int32_t level, int32_t line, IGEngine* world, uint32_t a,
                     uint32_t b, const char* text)
    : CProgNode(kWait, level, line, IValue::Const(a),
                text ? std::make_unique<IValue>(IValue::kText, b, text) : IValue::Const(b)),
      m_nWaitKind(waitKind),
      m_pWorld(world) {}

bool CWaitNode::Exec(CInterp& /*interp*/) {
  VX_ASSERT_MSG(false, "CWaitNode::Exec");
  return true;
}

bool CWaitNode::Report() {
  m_bFired = false;
  Reset();
  return true;
}

// ---- Callback waits ----

CWaitCallbackNode::~CWaitCallbackNode() {
  // A callback still waiting in the object manager would call a deleted node.
  if (m_bRegistered && !m_bFired && m_pWorld) Unregister();
}

bool CWaitCallbackNode::Wait(CInterp& /*interp*/, double /*stepTime*/) {
  if (m_bFired) return Report();
  if (!m_bRegistered && m_pWorld) {
    // A refused registration is tried again at the next step.
    CWaitCallback* callback = NewCallback();
    m_bRegistered = true;  // before: the manager may call back at once
    // If the flag were set after a callback made inside this call, it would stay true once Report
    // clears m_bFired, and the node's next use would hold without registering.
    if (!Register(callback)) {
      m_bRegistered = false;
      delete callback;
    }
  }
  return false;
}

bool CSyncCallback::Call(uint32_t /*source*/, void* owner) {
  if (owner) static_cast<CWaitNode*>(owner)->OnCallback();
  return true;
}

// A null state becomes empty text, so parameter b is still a text value when NewCallback reads it.
CSyncState::CSyncState(int32_t level, int32_t line, IGEngine* world, uint32_t entity,
                       const char* state, bool wide, bool begin)
    : CWaitCallbackNode(kState, level, line, world, entity, 0, state ? state : "") {
  m_bWide = wide;
  m_bBegin = begin;
}

CWaitCallback* CWaitCallbackNode::NewCallback() const {
  auto* self = const_cast<CWaitCallbackNode*>(this);
  switch (m_nWaitKind) {
    case kState: {
      auto* callback = new CSyncStateCallback(m_pB->GetText(), kStateId, self);
      callback->m_bWide = m_bWide;
      callback->m_bBegin = m_bBegin;
      return callback;
    }
    case kFx: {
      auto* callback = new CSyncFxCallback("FX Callback", kFxId, self);
      const uint32_t delay = GetParamB();
      // Milliseconds become seconds: 1500 gives 1.5, while a zero delay is passed as -1.0.
      callback->m_dTime = delay == 0 ? -1.0 : delay * 0.001;
      callback->m_nInstance = GetParamA();
      return callback;
    }
    case kPulse:
      return new CSyncPulseCallback("Sync", kPulseId, self);
    default:
      return new CSyncGotoCallback("Goto", kGotoId, self);
  }
}

bool CWaitCallbackNode::Register(CWaitCallback* callback) {
  switch (m_nWaitKind) {
    case kState:
      return m_pWorld->EntiteCallback(callback, GetParamA());
    case kFx:
      return m_pWorld->RegisterVFXCallback(callback);
    case kPulse:
      return m_pWorld->EntiteSyncCallback(callback, GetParamA());
    default:
      return m_pWorld->EntiteGotoCallback(callback, GetParamA());
  }
}

// The ids must match those given in NewCallback, as the node keeps no pointer to its callback.
void CWaitCallbackNode::Unregister() {
  switch (m_nWaitKind) {
    case kState:
      m_pWorld->UnregisterEntiteCallback(kStateId, GetParamA());
      break;
    case kFx:
      m_pWorld->UnregisterVFXCallback(kFxId, GetParamA());
      break;
    case kPulse:
      m_pWorld->UnregisterEntiteSyncCallback(kPulseId, GetParamA());
      break;
    default:
      m_pWorld->UnregisterEntiteGotoCallback(kGotoId, GetParamA());
      break;
  }
}

// ---- Waits on time, orientation and comments ----

bool CSyncTime::Wait(CInterp& /*interp*/, double stepTime) {
  if (m_bFired) return Report();
  // The first poll starts the clock and ignores its own step. With 2 seconds and steps of 0.5,
  // poll 5 reaches 2.0 and fires, and poll 6 returns true.
  if (m_dElapsed < 0.0) {
    m_dElapsed = 0.0;
    return false;
  }
  m_dElapsed += stepTime;
  // Whole seconds, compared unsigned (a wait of more than 2^31 s never ends early).
  const double whole = m_dElapsed < 4294967295.0 ? m_dElapsed : 4294967295.0;
  if (static_cast<uint32_t>(whole) >= GetParamA()) m_bFired = true;
  return false;
}

bool CSyncOrient::Wait(CInterp& interp, double /*stepTime*/) {
  return interp.GetAEngine().PersoReady(GetParamA());
}

bool CSyncComm::Wait(CInterp& interp, double /*stepTime*/) {
  if (m_bFired) return Report();
  // The first poll never asks for the current comment, so the shortest wait takes three polls:
  // start, fire, report.
  if (!m_bStarted) {
    m_bStarted = true;
    return false;
  }
  if (interp.GetAEngine().CurrentComment() == interp::kUndefined) m_bFired = true;
  return false;
}
