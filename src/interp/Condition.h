#pragma once
// Condition nodes: IF chains and the triggers that watch an engine fact. They own a body that the
// program runner runs when the test holds.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "interp/ProgNode.h"

class CCondition : public CProgNode {
 public:
  enum Trigger : int32_t {
    kIf = 0,
    kOnEvent = 1,
    kOnDial = 2,
    kOnConf = 6,
    kOnPuzzle = 7,
    kOnEnter = 8
  };
  enum Op : int32_t { kEq = 1, kNe, kGt, kLt, kGe, kLe };

  // An IF comparison.
  CCondition(int32_t level, int32_t line, std::unique_ptr<IValue> a, std::unique_ptr<IValue> b,
             int32_t op, bool negate)
      : CProgNode(kCondition, level, line, std::move(a), std::move(b)), m_bNot(negate), m_nOp(op) {}

  // The runner's entry: the test without letting counting triggers advance.
  bool Exec(CInterp& interp) override { return Test(interp, false); }
  // consume: the program runner asks, so counting triggers may advance their count.
  virtual bool Test(CInterp& interp, bool consume);
  // After the body ran to its end.
  virtual void AfterBody() {}

  int32_t GetTrigger() const { return m_nTrigger; }
  bool IsDone() const { return m_bDone; }
  void SetDone(bool done) { m_bDone = done; }

  CNodeList m_Body;
  std::unique_ptr<CCondition> m_pNext;  // the next comparison of the chain
  bool m_bAnd = false;                  // connector to the next: '&' (else '|')
  bool m_bNot = false;

 protected:
  CCondition(int32_t trigger, int32_t level, int32_t line, std::unique_ptr<IValue> a)
      : CProgNode(kCondition, level, line, std::move(a)), m_nTrigger(trigger) {}

  int32_t m_nOp = 0;
  int32_t m_nTrigger = kIf;
  bool m_bDone = false;
};

// The decor has trigger volumes of the same name: the interpreter's keep symbols of their own,
// so that a program holding both links.
inline namespace interp_triggers {

// The triggers: fire once, or with PERM every time.
class CTrigger : public CCondition {
 public:
  bool IsPermanent() const { return m_bPerm; }
  uint32_t GetCount() const { return m_nCount; }
  void SetCount(uint32_t count) { m_nCount = count; }
  void AfterBody() override {
    if (!m_bPerm) m_bDone = true;
  }
  // The trigger's block in a save archive, and reading it back from the current block.
  bool Save(CInterp& interp) override;
  virtual bool Restore();

 protected:
  CTrigger(int32_t trigger, int32_t level, int32_t line, std::unique_ptr<IValue> a, bool perm)
      : CCondition(trigger, level, line, std::move(a)), m_bPerm(perm) {}
  // A permanent trigger asked by the runner fires only while its count is below the fact's.
  bool Counted(bool fires, bool consume, uint32_t factCount);
  // The class written in the save ("OnEvent") and named in the restore's lines ("COnEvent").
  virtual const char* SaveName() const = 0;
  virtual const char* LogName() const = 0;
  virtual bool HasCount() const { return true; }

  bool m_bPerm;
  uint32_t m_nCount = 0;
};

}  // namespace interp_triggers

class COnEvent : public CTrigger {
 public:
  COnEvent(int32_t level, int32_t line, std::unique_ptr<IValue> a, bool perm)
      : CTrigger(kOnEvent, level, line, std::move(a), perm) {}
  bool Test(CInterp& interp, bool consume) override;
  const char* SaveName() const override { return "OnEvent"; }
  const char* LogName() const override { return "COnEvent"; }
};

class COnDial : public CTrigger {
 public:
  COnDial(int32_t level, int32_t line, std::unique_ptr<IValue> a, std::unique_ptr<IValue> b,
          int32_t type, bool perm)
      : CTrigger(kOnDial, level, line, std::move(a), perm), m_nType(type) {
    m_pB = std::move(b);
  }
  bool Test(CInterp& interp, bool consume) override;
  const char* SaveName() const override { return "OnDial"; }
  const char* LogName() const override { return "COnDial"; }
  bool Save(CInterp& interp) override;
  int32_t GetType() const { return m_nType; }

 private:
  int32_t m_nType;
};

class COnConf : public CTrigger {
 public:
  COnConf(int32_t level, int32_t line, std::unique_ptr<IValue> a, bool perm)
      : CTrigger(kOnConf, level, line, std::move(a), perm) {}
  bool Test(CInterp& interp, bool consume) override;
  const char* SaveName() const override { return "OnConf"; }
  const char* LogName() const override { return "COnConf"; }
  bool HasCount() const override { return false; }
};

class COnPuzzle : public CTrigger {
 public:
  COnPuzzle(int32_t level, int32_t line, std::unique_ptr<IValue> a, bool perm)
      : CTrigger(kOnPuzzle, level, line, std::move(a), perm) {}
  bool Test(CInterp& interp, bool consume) override;
  const char* SaveName() const override { return "OnPuzzle"; }
  const char* LogName() const override { return "COnPuzzle"; }
};

class COnEnter : public CTrigger {
 public:
  COnEnter(int32_t level, int32_t line, std::unique_ptr<IValue> a, bool perm)
      : CTrigger(kOnEnter, level, line, std::move(a), perm) {}
  bool Test(CInterp& interp, bool consume) override;
  const char* SaveName() const override { return "OnExit"; }
  const char* LogName() const override { return "COnEnter"; }
};
