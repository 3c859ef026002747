#pragma once
// The analysis of the effect-script language, shared by character effects and object effects:
// MAPPING and TRANSPARENCY sections become parameter objects, main sections become programs.
// The two dialects differ in their messages, in how main and effect calls are read, and in the
// element-start statement that only objects have.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/FXBase.h"
#include "fx/FXScript.h"

class CEntite;
class CFXScriptLexico;

class CFXScriptAnalyse {
 public:
  enum class Dialect { Character, Object };
  // Blocks nested deeper than this fail: the programs are walked recursively.
  static constexpr int kMaxDepth = 200;

  // One main section as read: its element names, its program root and the calls it made.
  struct MainSection {
    std::vector<std::string> names;
    std::shared_ptr<CFXScriptNode> root;
    std::vector<CFXEffetRef> calls;
  };

  CFXScriptAnalyse(Dialect dialect, CFXScriptLexico& lexer, CEntite* entity);

  // Reads the script to its end, handing each main section to onMain. False at the first main
  // block that cannot be read (that section is not handed over).
  bool Analyse(const std::function<void(MainSection&)>& onMain);

  // The effect definitions, in script order; they own their parameter objects.
  std::vector<CFXEffetRef> m_Definitions;

 private:
  void Section(int32_t kind);
  void LitChamps();
  bool MainBlock(const std::function<void(MainSection&)>& onMain, bool& skipped);
  bool Block(CFXScriptNode* parent, int64_t offset);
  bool Instruction(CFXScriptNode* parent, int64_t offset);
  bool AppelEffet(CFXScriptNode* parent, int64_t offset);
  bool EffetParallel(CFXScriptNode* parent, int64_t offset);
  bool Boucle(CFXScriptNode* parent, int64_t offset);
  // Consumes the token of that kind; any other is reported and fails.
  bool Expect(int32_t kind, const char* method, const char* what);
  bool ExpectNumber(const char* method, int32_t& value);
  // "** WARNING: <method>\nFichier <file> : <what> Ligne : <line>".
  void Error(const char* method, const char* what, bool blank = false);
  const char* Method(const char* character, const char* object) const {
    return m_Dialect == Dialect::Character ? character : object;
  }

  Dialect m_Dialect;
  CFXScriptLexico& m_Lex;
  CEntite* m_pEntity;
  CFXChampList m_Fields;
  std::vector<CFXEffetRef> m_Calls;
  int m_nDepth = 0;
};
