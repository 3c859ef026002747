/*
 * Turns script values into command arguments: a plain value yields its number, its variable's
 * current content or its text, while an external call resolves its own arguments in order and
 * hands them to its command.
 */
#include "interp/IValue.h"

#include "common/Log.h"
#include "interp/Interp.h"

CArg IValue::Get(CInterp& interp, int32_t /*level*/, int32_t /*line*/) {
  switch (m_nKind) {
    case kConst:
      return CArg{m_nNumber, nullptr};
    case kVar:
      return CArg{interp.GetVar(m_nNumber), nullptr};
    case kText:
      return CArg{0, m_sText.GetBuffer()};
    default:
      return CArg{};
  }
}

uint32_t IValue::Exec(CInterp& /*interp*/, int32_t /*level*/, int32_t /*line*/) {
  VX_ASSERT_MSG(false, "IValue::Exec on a plain value");
  return 0;
}

uint32_t CExtCall::Exec(CInterp& interp, int32_t level, int32_t line) {
  const size_t count = m_Args.size();
  CArg words[8];
  std::vector<CArg> more;
  CArg* args = words;
  // Eight arguments fit on the stack; a ninth moves them all to the vector. Either storage ends
  // with this call.
  if (count > 8) {
    more.resize(count);
    args = more.data();
  }
  for (size_t i = 0; i < count; ++i) args[i] = m_Args[i]->Get(interp, level, line);
  return m_pCommand->Call(interp, level, count ? args : nullptr);
}
