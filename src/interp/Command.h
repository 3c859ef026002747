#pragma once
// One external command or variable of the scripts: a keyword of one of the 19 domains, its
// argument count and its handler, which reaches an engine through the interpreter.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"

class CInterp;

// One argument as the handler receives it: a number, or a text. A text stays valid as long as
// the compiled program that holds it.
struct CArg {
  uint32_t n = 0;
  const char* s = nullptr;
};

namespace interp {
constexpr int32_t kDomainCount = 19;
// The domain names in code order.
extern const char kDomains[kDomainCount][4];
}  // namespace interp

// Node keys: name = the keyword (upper case), id = argument count, priority 0, flag 1 for a
// command and 0 for a variable.
class CCommand : public CNode {
 public:
  using Handler = uint32_t (*)(CInterp& interp, int32_t level, const CArg* args);

  CCommand(const char* name, const char* domain, int32_t argCount, bool command, Handler handler)
      : CNode(name, argCount, 0), m_sDomain(domain), m_pHandler(handler) {
    m_bFlag = command ? 1 : 0;
  }

  int32_t GetArgCount() const { return m_nId; }
  bool IsCommand() const { return m_bFlag != 0; }
  const CStrn& GetDomain() const { return m_sDomain; }
  Handler GetHandler() const { return m_pHandler; }

  // args: GetArgCount() arguments, or null when there are none.
  uint32_t Call(CInterp& interp, int32_t level, const CArg* args) const {
    return m_pHandler(interp, level, args);
  }

 private:
  CStrn m_sDomain;
  Handler m_pHandler;
};
