// Fuzz target of effect scripts: each input is a script text that the lexer scans to its end,
// that the object analysis reads, and that the character analysis turns into programs run for
// a few seconds. The fatal errors of invalid scripts (std::domain_error) are clean outcomes; a
// crash, an overrun or a hang is not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fx/FXScriptAnalyse.h"
#include "fx/FXScriptLexico.h"
#include "fx/ObjetEffets.h"

namespace {

void Scan(std::string text) {
  const uint32_t length = uint32_t(text.size());
  text.push_back(0);
  CFXScriptLexico lexer("", text.data(), length);
  // Every token takes at least one byte: more tokens than bytes would be a hang.
  for (uint32_t i = 0; i <= length && lexer.m_nToken != CFXScriptLexico::TK_END; ++i)
    lexer.NextToken();
  if (lexer.m_nToken != CFXScriptLexico::TK_END) __builtin_trap();
}

void Objects(std::string text) {
  const uint32_t length = uint32_t(text.size());
  text.push_back(0);
  CObjetEffets analyse(nullptr, "");
  try {
    analyse.Analyse(text.data(), length, "fuzz");
  } catch (const std::domain_error&) {
  }
}

void Characters(std::string text) {
  const uint32_t length = uint32_t(text.size());
  text.push_back(0);
  CFXScriptLexico lexer("", text.data(), length);
  CFXScriptAnalyse analyse(CFXScriptAnalyse::Dialect::Character, lexer, nullptr);
  std::vector<CFXElementScript> templates;
  analyse.Analyse([&](CFXScriptAnalyse::MainSection& main) {
    templates.push_back(CFXElementScript{"e", nullptr, main.root, main.calls});
  });
  for (const CFXElementScript& tmpl : templates) {
    CFXElementScript live = tmpl.Instantiate(nullptr, CFXBase::kCharacter);
    for (uint32_t frame = 0; frame < 90; ++frame)
      if (CFXProgram::RunStep(live.root.get(), 1, frame / 30 * 30, 0, nullptr, 0, 1.0 / 30)) break;
    for (const CFXEffetRef& ref : live.refs) (void)ref.effect->GetUVOffset();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Scan(text);
  Objects(text);
  Characters(text);
  return 0;
}
