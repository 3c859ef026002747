// Fuzz target of effect definitions: each input is a definition text that an effect reads
// through the lexer. Whatever the bytes, the reading ends (every entry or element takes at least
// one token) with a kind or a refusal; a crash, an overrun or a hang is not an outcome.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fx/FXEffet.h"
#include "fx/FXScriptLexico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t length = uint32_t(text.size());
  text.push_back(0);
  CFXScriptLexico lexer("", text.data(), length);
  CFXEffet effect(nullptr, nullptr, "", "fuzz");
  const bool read = effect.Read(lexer);
  if (read != (effect.GetKind() != CFXEffet::kNoKind)) __builtin_trap();
  if (lexer.m_nToken != CFXScriptLexico::TK_END && read) __builtin_trap();
  // Every element (three names each) and every entry (one) took tokens of the text.
  if (effect.GetElements().size() > size_t(length) + 1) __builtin_trap();
  return 0;
}
