/*
 * Cuts script text into tokens and keeps just the current one in m_nToken, m_Text and m_nValue.
 * The text is either the caller's buffer or a file read by Load, whose buffer the object then
 * owns. NextToken skips blanks and comments, cuts out one piece of text and lets Classify decide
 * its kind. A lexer built from a file name has nothing to scan until Load succeeds.
 */
#include "fx/FXScriptLexico.h"

#include <cstring>

#include "common/File.h"
#include "common/Log.h"
#include "fx/FXText.h"

namespace {

// The C locale's letters and digits: bytes from 128 up are neither.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first character decides, except for keywords, which must match whole. Quoted text arrives
// without its quotes and is treated alike: '12ab' becomes a number of value 12, and 'loop' the
// keyword.
int32_t Classify(const std::string& text, int32_t& value) {
  if (text.empty()) return CFXScriptLexico::TK_OTHER;
  const char c = text[0];
  if (IsDigit(c)) {
    value = fxtext::LeadingNumber(text);
    return CFXScriptLexico::TK_NUMBER;
  }
  switch (c) {
    case '{':
      return CFXScriptLexico::TK_LBRACE;
    case '}':
      return CFXScriptLexico::TK_RBRACE;
    case '(':
      return CFXScriptLexico::TK_LPAREN;
    case ')':
      return CFXScriptLexico::TK_RPAREN;
    case '=':
      return CFXScriptLexico::TK_EQUAL;
    case ':':
      return CFXScriptLexico::TK_COLON;
    case ';':
      return CFXScriptLexico::TK_SEMICOLON;
    case ',':
      return CFXScriptLexico::TK_COMMA;
    default:
      break;
  }
  static const struct {
    const char* name;
    int32_t kind;
  } kKeywords[] = {{"MAPPING", CFXScriptLexico::TK_MAPPING},
                   {"PALETTE", CFXScriptLexico::TK_PALETTE},
                   {"PARTICLES", CFXScriptLexico::TK_PARTICLES},
                   {"TRANSPARENCY", CFXScriptLexico::TK_TRANSPARENCY},
                   {"Frame", CFXScriptLexico::TK_FRAME},
                   {"loop", CFXScriptLexico::TK_LOOP},
                   {"main", CFXScriptLexico::TK_MAIN},
                   {"parallelEffects", CFXScriptLexico::TK_PARALLEL}};
  // Checked before the identifier test, which would otherwise claim these words too. "MAIN" is the
  // keyword, "main2" an identifier.
  for (const auto& k : kKeywords)
    if (fxtext::SameNoCase(text, k.name)) return k.kind;
  if (IsLetter(c) || c == '_') return CFXScriptLexico::TK_IDENT;
  return CFXScriptLexico::TK_OTHER;
}

}  // namespace

CFXScriptLexico::CFXScriptLexico(const char* folder, const char* fileName)
    : m_Folder(folder ? folder : ""), m_FileName(fileName ? fileName : "") {}

// m_bOwned stays false, so the destructor leaves the caller's buffer alone. A null text counts as
// empty and gives the end token.
CFXScriptLexico::CFXScriptLexico(const char* folder, char* text, uint32_t length)
    : m_Folder(folder ? folder : ""), m_pText(text), m_nSize(text ? length : 0) {
  if (m_pText) m_pText[m_nSize] = 0;
  NextToken();
}

CFXScriptLexico::~CFXScriptLexico() {
  if (m_bOwned) delete[] m_pText;
}

// The caller must release the result with delete[]. Test the pointer, not the size, which can be
// non-zero after a failed read.
char* CFXScriptLexico::ReadWhole(const std::string& path, uint32_t& size) {
  size = 0;
  bool found = false;
  for (int32_t channel = 0; channel < CFile::GetRootCount() && !found; ++channel)
    found = CFile::FileSize(path.c_str(), size, channel);
  if (!found) return nullptr;
  CFile file;
  // A read failure after opening counts as a missing file: no text is better than a part.
  if (!file.Open(path.c_str(), CFile::kAccessRead | CFile::kShareRead)) return nullptr;
  // The sum is made in size_t, so that where it has 64 bits the largest uint32_t size does not
  // wrap to 0.
  char* text = new char[size_t(size) + 1];
  if (!file.Read(text, size)) {
    delete[] text;
    return nullptr;
  }
  file.Close();
  text[size] = 0;
  return text;
}

bool CFXScriptLexico::Load() {
  const std::string path = m_Folder + m_FileName;
  uint32_t size = 0;
  char* text = ReadWhole(path, size);
  if (!text) {
    Trace("** WARNING : CFXScriptLexico::Load : fichier non trouv\xE9 (%s) !\n", path.c_str());
    m_nToken = TK_END;
    m_Text.clear();
    return false;
  }
  // The old buffer is released only once the new text is in hand, so a failed load leaves it in
  // place.
  if (m_bOwned) delete[] m_pText;
  m_pText = text;
  m_nSize = size;
  m_pText[size] = 0;
  m_bOwned = true;
  m_nPos = 0;
  NextToken();
  return true;
}

void CFXScriptLexico::NextToken() {
  m_Text.clear();
  m_nValue = 0;
  // Blanks and comments, any number of them.
  for (;;) {
    while (m_nPos < m_nSize) {
      const char c = m_pText[m_nPos];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      if (c == '\n') ++m_nLine;
      ++m_nPos;
    }
    if (m_nPos < m_nSize && m_pText[m_nPos] == '!') {
      while (m_nPos < m_nSize && m_pText[m_nPos] != '\n' && m_pText[m_nPos] != 0) ++m_nPos;
      if (m_nPos < m_nSize && m_pText[m_nPos] == '\n') ++m_nPos;
      ++m_nLine;
      continue;
    }
    break;
  }
  // The position does not move here, so further calls keep giving the end token; the parsers'
  // loops rely on that to stop.
  if (!m_pText || m_nPos >= m_nSize || m_pText[m_nPos] == 0) {
    m_nToken = TK_END;
    return;
  }
  const char c = m_pText[m_nPos];
  if (IsLetter(c) || c == '_') {
    const uint32_t start = m_nPos;
    // A hyphen continues a name but cannot start one: "a-1" is a single identifier.
    while (m_nPos < m_nSize && (IsLetter(m_pText[m_nPos]) || IsDigit(m_pText[m_nPos]) ||
                                m_pText[m_nPos] == '_' || m_pText[m_nPos] == '-'))
      ++m_nPos;
    m_Text.assign(m_pText + start, m_nPos - start);
  } else if (IsDigit(c)) {
    const uint32_t start = m_nPos;
    while (m_nPos < m_nSize && IsDigit(m_pText[m_nPos])) ++m_nPos;
    m_Text.assign(m_pText + start, m_nPos - start);
  } else if (c == '\'') {
    // Quotes allow names with blanks or other signs. An unclosed quote runs to the end of the
    // text.
    const uint32_t start = ++m_nPos;
    while (m_nPos < m_nSize && m_pText[m_nPos] != '\'' && m_pText[m_nPos] != 0) ++m_nPos;
    m_Text.assign(m_pText + start, m_nPos - start);
    if (m_nPos < m_nSize && m_pText[m_nPos] == '\'') ++m_nPos;
  } else {
    // A sign is a token by itself, so "-5" gives TK_OTHER and then the number 5.
    m_Text.assign(1, c);
    ++m_nPos;
  }
  m_nToken = Classify(m_Text, m_nValue);
}
