#pragma once
// The values of compiled programs: constants, variables (by flat index), texts and external
// calls. Each belongs to the program node that holds it.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Strn.h"
#include "interp/Command.h"

class CInterp;

class IValue {
 public:
  enum Kind : int32_t { kEmpty = 0, kConst = 1, kVar = 2, kText = 3, kExtCall = 4 };

  IValue(int32_t kind, uint32_t number, const char* text = nullptr)
      : m_nKind(kind), m_nNumber(number), m_sText(text) {}
  virtual ~IValue() = default;
  IValue(const IValue&) = delete;
  IValue& operator=(const IValue&) = delete;

  static std::unique_ptr<IValue> Const(uint32_t value) {
    return std::make_unique<IValue>(kConst, value);
  }
  static std::unique_ptr<IValue> Var(uint32_t index) {
    return std::make_unique<IValue>(kVar, index);
  }
  static std::unique_ptr<IValue> Text(const char* text) {
    return std::make_unique<IValue>(kText, 0, text);
  }

  // The value now: a number, or for a text its own text (number 0).
  virtual CArg Get(CInterp& interp, int32_t level, int32_t line);
  uint32_t GetValue(CInterp& interp, int32_t level, int32_t line) {
    return Get(interp, level, line).n;
  }
  // Only external calls run; for plain values this is a program fault.
  virtual uint32_t Exec(CInterp& interp, int32_t level, int32_t line);

  int32_t GetKind() const { return m_nKind; }
  uint32_t GetNumber() const { return m_nNumber; }
  const CStrn& GetText() const { return m_sText; }

 protected:
  int32_t m_nKind;
  uint32_t m_nNumber;  // the constant, or the flat variable index
  CStrn m_sText;
};

// A call of an external command or variable with its compiled arguments.
class CExtCall : public IValue {
 public:
  CExtCall(const CCommand* command, std::vector<std::unique_ptr<IValue>> args)
      : IValue(kExtCall, 0), m_pCommand(command), m_Args(std::move(args)) {}

  CArg Get(CInterp& interp, int32_t level, int32_t line) override {
    return CArg{Exec(interp, level, line), nullptr};
  }
  uint32_t Exec(CInterp& interp, int32_t level, int32_t line) override;

  const CCommand* GetCommand() const { return m_pCommand; }
  const std::vector<std::unique_ptr<IValue>>& GetArgs() const { return m_Args; }

 private:
  const CCommand* m_pCommand;  // belongs to the interpreter's tables
  std::vector<std::unique_ptr<IValue>> m_Args;
};
