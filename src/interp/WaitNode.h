#pragma once
// Sequences (CTR blocks) and the wait nodes of their time-lines. A sequence runs its time-lines
// side by side, one step per frame; a wait node holds its time-line until the world is ready,
// and reports that one call after its condition was met.
#include <cstdint>

#include "common/Node.h"
#include "interp/Engines.h"
#include "interp/ProgNode.h"

class CInterp;

// A compiled CTR block: id = the sequence id; one CListNode per PROG (id = its number) holding
// the time-line's program.
class CCtrNode : public CNode {
 public:
  explicit CCtrNode(uint32_t id) : CNode(static_cast<int32_t>(id)) {}
  CNodeList m_TimeLines;
};

class CWaitNode : public CProgNode {
 public:
  enum WaitKind : int32_t {
    kState = 0,
    kFx = 1,
    kPulse = 2,
    kTime = 3,
    kGoto = 5,
    kOrient = 6,
    kComm = 7,
  };

  // a and b: the parameters, fixed at compile time (numbers; SYNCSTATE's state is b's text).
  CWaitNode(int32_t waitKind, int32_t level, int32_t line, IGEngine* world, uint32_t a,
            uint32_t b = 0, const char* text = nullptr);

  int32_t GetWaitKind() const { return m_nWaitKind; }
  uint32_t GetParamA() const { return m_pA->GetNumber(); }
  uint32_t GetParamB() const { return m_pB->GetNumber(); }
  bool IsFired() const { return m_bFired; }
  bool IsRegistered() const { return m_bRegistered; }

  // Waits never run as statements.
  bool Exec(CInterp& interp) override;
  // One step of the time-line: true once the wait is over (one call after it was met).
  virtual bool Wait(CInterp& interp, double stepTime) = 0;

  // A registered callback calls this when the world is ready.
  void OnCallback() {
    m_bFired = true;
    m_bRegistered = false;
  }

 protected:
  // The reporting call: clears the fired flag and resets the node.
  bool Report();
  virtual void Reset() {}

  int32_t m_nWaitKind;
  IGEngine* m_pWorld;
  bool m_bFired = false;
  bool m_bRegistered = false;
};

// The waits that register a callback with the object manager and hold until it is called.
class CWaitCallbackNode : public CWaitNode {
 public:
  using CWaitNode::CWaitNode;
  ~CWaitCallbackNode() override;
  bool Wait(CInterp& interp, double stepTime) override;

 protected:
  CWaitCallback* NewCallback() const;
  // True when the manager took the callback.
  bool Register(CWaitCallback* callback);
  void Unregister();

  bool m_bWide = false;   // SYNCSTATE
  bool m_bBegin = false;  // SYNCSTATE
};

class CSyncState : public CWaitCallbackNode {
 public:
  CSyncState(int32_t level, int32_t line, IGEngine* world, uint32_t entity, const char* state,
             bool wide, bool begin);
};

class CSyncFx : public CWaitCallbackNode {
 public:
  CSyncFx(int32_t level, int32_t line, IGEngine* world, uint32_t instance, uint32_t delayMs)
      : CWaitCallbackNode(kFx, level, line, world, instance, delayMs) {}
};

class CSyncPulse : public CWaitCallbackNode {
 public:
  CSyncPulse(int32_t level, int32_t line, IGEngine* world, uint32_t entity)
      : CWaitCallbackNode(kPulse, level, line, world, entity) {}
};

class CSyncGoto : public CWaitCallbackNode {
 public:
  CSyncGoto(int32_t level, int32_t line, IGEngine* world, uint32_t entity)
      : CWaitCallbackNode(kGoto, level, line, world, entity) {}
};

class CSyncTime : public CWaitNode {
 public:
  CSyncTime(int32_t level, int32_t line, IGEngine* world, uint32_t seconds)
      : CWaitNode(kTime, level, line, world, seconds) {}
  bool Wait(CInterp& interp, double stepTime) override;

 protected:
  void Reset() override { m_dElapsed = -1.0; }

 private:
  double m_dElapsed = -1.0;  // -1: idle
};

class CSyncOrient : public CWaitNode {
 public:
  CSyncOrient(int32_t level, int32_t line, IGEngine* world, uint32_t character)
      : CWaitNode(kOrient, level, line, world, character) {}
  bool Wait(CInterp& interp, double stepTime) override;
};

class CSyncComm : public CWaitNode {
 public:
  CSyncComm(int32_t level, int32_t line, IGEngine* world)
      : CWaitNode(kComm, level, line, world, 0) {}
  bool Wait(CInterp& interp, double stepTime) override;

 protected:
  void Reset() override { m_bStarted = false; }

 private:
  bool m_bStarted = false;
};

// The callback objects: calling one tells its wait node that the world is ready.
class CSyncCallback : public CWaitCallback {
 public:
  CSyncCallback(const char* name, int32_t id, CWaitNode* owner) : CWaitCallback(name, id, owner) {}
  bool Call(uint32_t source, void* owner) override;
};
class CSyncStateCallback : public CSyncCallback {
 public:
  using CSyncCallback::CSyncCallback;
};
class CSyncFxCallback : public CSyncCallback {
 public:
  using CSyncCallback::CSyncCallback;
};
class CSyncPulseCallback : public CSyncCallback {
 public:
  using CSyncCallback::CSyncCallback;
};
class CSyncGotoCallback : public CSyncCallback {
 public:
  using CSyncCallback::CSyncCallback;
};
