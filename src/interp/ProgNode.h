#pragma once
// Compiled program nodes. A program is a CNodeList of them, built once from a script section and
// run many times. Node keys: id = the kind, priority = the level (0 game, 1 quest, 2 chapter).
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "interp/IValue.h"

class CInterp;

class CProgNode : public CNode {
 public:
  enum Kind : int32_t { kExtCall = 1, kInstr = 2, kCondition = 3, kWait = 4 };

  CProgNode(int32_t kind, int32_t level, int32_t line, std::unique_ptr<IValue> a = nullptr,
            std::unique_ptr<IValue> b = nullptr)
      : CNode(kind, level), m_pA(std::move(a)), m_pB(std::move(b)), m_nLine(line) {}

  int32_t GetKind() const { return m_nId; }
  int32_t GetLevel() const { return m_nPriority; }
  int32_t GetLine() const { return m_nLine; }
  IValue* GetA() const { return m_pA.get(); }
  IValue* GetB() const { return m_pB.get(); }

  // An external command statement calls operand A; other kinds override it.
  virtual bool Exec(CInterp& interp);
  // Program nodes write nothing into a save archive; triggers write their state.
  virtual bool Save(CInterp& /*interp*/) { return true; }

 protected:
  std::unique_ptr<IValue> m_pA;
  std::unique_ptr<IValue> m_pB;
  int32_t m_nLine;
};

// SET ... PUZZLE.
class CInstrNode : public CProgNode {
 public:
  enum Op : int32_t {
    kSet = 0,
    kAdd = 1,
    kSub = 2,
    kMul = 3,
    kDiv = 4,
    kEndC = 5,
    kRun = 6,
    kOver = 7,
    kCpc = 9,
    kActivate = 10,
    kEndConf = 11,
    kPuzzle = 12,
  };

  CInstrNode(int32_t op, int32_t level, int32_t line, std::unique_ptr<IValue> a,
             std::unique_ptr<IValue> b = nullptr)
      : CProgNode(kInstr, level, line, std::move(a), std::move(b)), m_nOp(op) {}

  int32_t GetOp() const { return m_nOp; }
  bool Exec(CInterp& interp) override;

 private:
  int32_t m_nOp;
  bool m_bDivWarned = false;  // a division by zero is reported once per statement
};
