#pragma once
// CParse: one whole text file in memory, handed out line by line, and the token routines every
// reader of the program's own text formats takes its lines apart with.
//
// A file is ANSI (Windows-1252) or, when it starts with the UTF-16 little-endian byte-order mark,
// UTF-16. Lines are cleaned before they are returned: leading and trailing white space removed,
// everything from "//" on removed (quotes do not protect it), empty lines skipped but counted.
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"

// One value of a parsed key line: a number, or for the letter 's' an owned heap text.
struct ParseValue {
  uint32_t n = 0;
  char* s = nullptr;
};

class CParse {
 public:
  // A row of a key table: the key and its value letters ('s' a quoted text, any other letter a
  // formatted-input conversion storing one 32-bit value).
  struct KeyRow {
    char key[16];
    char format[32];
  };

  explicit CParse(const char* fileName = nullptr);
  virtual ~CParse();
  CParse(const CParse&) = delete;
  CParse& operator=(const CParse&) = delete;

  // Reads the file whole (null: the recorded name). False, with a trace line, when it cannot be
  // opened or read; the previous buffer is then kept.
  bool Load(const char* fileName = nullptr, bool forceDisk = false);
  // The next non-empty cleaned line, cut to size - 1 characters with a trace warning when longer.
  // False at the end of the text.
  bool ReadLine(char* buffer, int32_t size);
  bool ReadLineW(char16_t* buffer, int32_t size);
  // ReadLine for either kind of file: a UTF-16 line comes in the narrow code page.
  bool ReadLineNarrow(char* buffer, int32_t size);

  // "%s,\n\n[ligne %u]: %s" from the context, line and message; Error is fatal.
  [[noreturn]] static void Error(const char* context, uint32_t line, const char* message);
  static void Warning(const char* context, uint32_t line, const char* message);

  // Saves and restores (position, line) on a stack.
  void PushPosition();
  void PopPosition();

  // Token routines: white space is blank, tab, LF, VT, FF and CR.
  static void TrimLeft(char* text);  // an all-blank text is left as it is
  static void TrimLeftW(char16_t* text);
  static void TrimRight(char* text);
  static void TrimRightW(char16_t* text);
  static char* FindSpace(const char* text);
  static char16_t* FindSpaceW(const char16_t* text);
  static char* SkipSpaces(const char* text);  // null for an empty or all-blank text
  static char16_t* SkipSpacesW(const char16_t* text);
  static char* NextWord(const char* text);  // null when no word follows
  static char16_t* NextWordW(const char16_t* text);
  // The leading run of letters (lettersOnly) or of letters, digits and '_', cut to size - 1.
  static void GetIdent(const char* source, char* destination, int32_t size, bool lettersOnly);
  static void GetIdentStrn(const char* source, CStrn& result, bool lettersOnly);
  // An integer after leading blanks: a digit, or '-' when allowed, must start it.
  static bool GetInt(const char* text, int32_t& result, bool allowNegative);
  // The text between the first two double quotes (cut to size - 1 for the buffer form).
  static bool GetQuoted(const char* text, char* destination, int32_t size);
  static bool GetQuotedStrn(const char* text, CStrn& result);
  static bool GetQuotedW(const char16_t* text, CStrnW& result);
  static bool QuotedLength(const char* text, int32_t& length);
  // Matches the line's first word against the table (ignoring case) and converts its values.
  // On success values is null for a key without letters, else a new array the caller frees with
  // FreeKeyValues (or hands to a CParseKey).
  static bool ParseKey(const KeyRow* table, int32_t rows, const char* line, int32_t& keyIndex,
                       ParseValue*& values, int32_t& count);
  static void FreeKeyValues(ParseValue*& values, const char* format);

  const char* GetFileName() const { return m_pFileName; }
  bool IsWide() const { return m_bWide; }
  int32_t GetLength() const { return m_nLength; }
  int32_t GetPosition() const { return m_nPosition; }
  uint32_t GetLineNumber() const { return uint32_t(m_nLine); }
  // Back to the start of the text (position and line 0).
  void Rewind() {
    m_nPosition = 0;
    m_nLine = 0;
  }

 protected:
  char* m_pFileName = nullptr;
  char16_t* m_pBuffer = nullptr;  // the text and two zero bytes; bytes for an ANSI file
  int32_t m_nLength = 0;          // characters: bytes (ANSI) or 16-bit units (UTF-16)
  int32_t m_nPosition = 0;        // first character not yet consumed
  int32_t m_nLine = 0;            // physical lines consumed
  bool m_bWide = false;
  CNodeList m_Stack;  // marks: id = line, priority = position

 private:
  template <typename Ch>
  bool ReadLineOf(const Ch* text, Ch* buffer, int32_t size);
};

// One parsed key line kept in a list: id = the first value, or -1 without values.
class CParseKey : public CNode {
 public:
  // Takes ownership of values (count slots, one per letter of format; format is not owned).
  CParseKey(int32_t count, ParseValue* values, const char* format);
  ~CParseKey() override;

  const ParseValue& GetValue(int32_t index) const;
  int32_t GetCount() const { return m_nCount; }
  const char* GetFormat() const { return m_pFormat; }

 private:
  int32_t m_nCount;
  ParseValue* m_pValues;
  const char* m_pFormat;
};
