#pragma once
// CFXScriptLexico: the tokens of effect scripts (.ses) and effect definitions (.eff). It knows the
// keywords of the language but no grammar; the parsers read the current token's kind, text and
// value directly and call NextToken for every token they consume.
#include <cstdint>
#include <string>

class CFXScriptLexico {
 public:
  // Token kinds, as the parsers compare them.
  enum : int32_t {
    TK_MAPPING = 0,
    TK_TRANSPARENCY = 1,
    TK_PALETTE = 2,
    TK_PARTICLES = 3,
    TK_LBRACE = 4,
    TK_RBRACE = 5,
    TK_LPAREN = 6,
    TK_RPAREN = 7,
    TK_EQUAL = 8,
    TK_MAIN = 9,
    TK_LOOP = 10,
    TK_PARALLEL = 11,
    TK_FRAME = 12,
    TK_COLON = 13,
    TK_SEMICOLON = 14,
    TK_COMMA = 15,
    TK_NUMBER = 16,
    TK_IDENT = 17,
    TK_END = 18,
    // Any other character, and an empty quoted name: no parser tests for it.
    TK_OTHER = 19,
  };

  // A lexer for the file folder + fileName; nothing is read until Load.
  CFXScriptLexico(const char* folder, const char* fileName);
  // A lexer over length bytes the caller keeps alive (with room for one more: a NUL is written
  // just after them). The first token is scanned at once.
  CFXScriptLexico(const char* folder, char* text, uint32_t length);
  virtual ~CFXScriptLexico();
  CFXScriptLexico(const CFXScriptLexico&) = delete;
  CFXScriptLexico& operator=(const CFXScriptLexico&) = delete;

  // Reads the file from the first data channel that has it and scans the first token. False,
  // traced, when no channel has it or it cannot be read; the current token is then the end.
  bool Load();
  void NextToken();
  // The whole file, from the first data channel that has it, in a new buffer with a NUL after
  // its size bytes; null when no channel has it or it cannot be read.
  static char* ReadWhole(const std::string& path, uint32_t& size);
  // 1 + the line feeds consumed outside quoted names + one per comment skipped.
  int GetLine() const { return m_nLine; }
  const std::string& GetFileName() const { return m_FileName; }
  const std::string& GetFolder() const { return m_Folder; }

  // The current token. The text is kept whole; a number's value saturates at 2^31 - 1.
  int32_t m_nToken = TK_END;
  std::string m_Text;
  int32_t m_nValue = 0;

 private:
  std::string m_Folder;
  std::string m_FileName;
  char* m_pText = nullptr;
  uint32_t m_nSize = 0;
  bool m_bOwned = false;
  uint32_t m_nPos = 0;
  int m_nLine = 1;
};
