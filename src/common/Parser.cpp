/*
 * Loads a text file whole into memory and hands it out as trimmed, non-empty lines, then cuts such
 * lines into words, numbers, quoted texts and keyword records. Load must succeed before lines can
 * be read; the line readers advance a shared position and line counter, which PushPosition and
 * PopPosition save and restore. The text helpers keep no state and work on zero-terminated
 * strings. ParseKey matches a line's first word against a table and returns an array of values,
 * which the caller must release with FreeKeyValues or hand to a CParseKey that releases it.
 */
#include "common/Parser.h"

#include <bit>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/File.h"
#include "common/Log.h"
#include "platform/CodePage.h"

static_assert(std::endian::native == std::endian::little, "UTF-16 files are read in place");

namespace {

// The white space of the default locale; bytes 0x80 to 0xFF never are.
template <typename Ch>
bool IsBlank(Ch c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <typename Ch>
int32_t Length(const Ch* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

template <typename Ch>
void DoTrimLeft(Ch* text) {
  int32_t i = 0;
  while (text[i] && IsBlank(text[i])) ++i;
  if (i == 0 || !text[i]) return;  // nothing to remove, or only blanks: left as it is
  int32_t n = Length(text + i);
  // The ranges overlap, hence memmove; n + 1 moves the terminating zero along with the text.
  std::memmove(text, text + i, size_t(n + 1) * sizeof(Ch));
}

template <typename Ch>
void DoTrimRight(Ch* text) {
  // Unlike the left trim, a text of blanks only becomes empty here.
  int32_t n = Length(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text[n] = 0;
}

template <typename Ch>
Ch* DoFindSpace(const Ch* text) {
  for (; *text; ++text)
    if (IsBlank(*text)) return const_cast<Ch*>(text);
  return nullptr;
}

template <typename Ch>
Ch* DoSkipSpaces(const Ch* text) {
  while (*text && IsBlank(*text)) ++text;
  return *text ? const_cast<Ch*>(text) : nullptr;
}

template <typename Ch>
Ch* DoNextWord(const Ch* text) {
  // Null is passed through, so calls can be chained past the last word. From "ab  cd" the result
  // is "cd", and from "  cd" it is "cd" as well, since only a word under the pointer is skipped.
  if (!text) return nullptr;
  if (*text && !IsBlank(*text)) {
    text = DoFindSpace(text);
    if (!text) return nullptr;
  }
  return DoSkipSpaces(text);
}

// The first two double quotes of text: the opening one and the closing one.
template <typename Ch>
bool FindQuotes(const Ch* text, const Ch*& open, const Ch*& close) {
  // There is no escape character: the next double quote always closes the text. The two results
  // are set only on success.
  const Ch* p = text;
  while (*p && *p != '"') ++p;
  if (!*p) return false;
  const Ch* q = p + 1;
  while (*q && *q != '"') ++q;
  if (!*q) return false;
  open = p;
  close = q;
  return true;
}

// Reads at most max bytes, so a table field filled to its last byte needs no terminating zero.
size_t Bounded(const char* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

// Case is ignored as the C locale does: ASCII letters only.
bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ParseKey also calls this when it stops halfway, so the slots not reached yet are visited too: a
// new ParseValue must start with a null s.
void FreeSlots(ParseValue* values, const char* format, int32_t letters) {
  for (int32_t i = 0; i < letters; ++i)
    if (format[i] == 's') delete[] values[i].s;
  delete[] values;
}

char* CopyText(const char* text, size_t length) {
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// A formatted-input conversion of one value into a 32-bit slot.
uint32_t ConvertLetter(char letter, const char* text) {
  // The letter becomes its own scanf format, for example "%d". When the text does not convert, the
  // variable keeps its 0 and the slot is 0.
  char format[3] = {'%', letter, 0};
  switch (letter) {
    case 'd':
    case 'i':
    case 'n': {
      int v = 0;
      std::sscanf(text, format, &v);
      return uint32_t(v);
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      unsigned v = 0;
      std::sscanf(text, format, &v);
      return v;
    }
    case 'c': {
      char v = 0;
      std::sscanf(text, format, &v);
      // Going through uint8_t prevents sign extension: byte 0xE9 gives 0xE9, not 0xFFFFFFE9.
      return uint8_t(v);
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a': {
      float v = 0;
      std::sscanf(text, format, &v);
      // The slot holds the bit pattern of the float, not a rounded integer: 1.5 is stored as
      // 0x3FC00000.
      return std::bit_cast<uint32_t>(v);
    }
    default:
      // Key tables are the program's own: a letter without a 32-bit conversion is a caller error.
      VX_ASSERT_MSG(false, "lettre de format inconnue");
      return 0;
  }
}

}  // namespace

// Only the name is kept; the file is not opened until Load.
CParse::CParse(const char* fileName) {
  if (fileName) m_pFileName = CopyText(fileName, std::strlen(fileName));
}

CParse::~CParse() {
  delete[] m_pFileName;
  delete[] m_pBuffer;
  m_Stack.DeleteAll();
}

bool CParse::Load(const char* fileName, bool forceDisk) {
  if (fileName) {
    // The copy is made before the old name is released, so the caller may pass this object's own
    // name.
    char* copy = CopyText(fileName, std::strlen(fileName));
    delete[] m_pFileName;
    m_pFileName = copy;
  }
  VX_ASSERT(m_pFileName != nullptr);
  if (!m_pFileName) return false;

  CFile file;
  if (!file.Open(m_pFileName, CFile::kAccessRead | CFile::kShareRead, forceDisk)) {
    Trace("** WARNING: CParse[%s]::Load () : file not found...\n", m_pFileName);
    return false;
  }
  uint32_t bytes = 0;
  bool ok = file.GetLength(bytes);
  bool wide = false;
  if (ok && bytes >= 2) {
    uint8_t mark[2] = {0, 0};
    ok = file.Read(mark, 2);
    // FF FE is the UTF-16 little-endian byte order mark. It is left out of the text and of its
    // size.
    if (ok && mark[0] == 0xFF && mark[1] == 0xFE) {
      wide = true;
      bytes -= 2;
    } else if (ok) {
      // Without the mark, the two bytes just read belong to the text, so reading starts again from
      // the beginning.
      ok = file.Seek(0, 0);
    }
  }
  char16_t* buffer = nullptr;
  if (ok) {
    // The text, then two zero bytes: whole 16-bit units so a wide text is always terminated.
    size_t units = (size_t(bytes) + 2 + 1) / 2;
    // Both kinds of text use a char16_t array, which keeps wide text aligned and lets one delete[]
    // type serve for both. With 5 bytes, units is (5 + 3) / 2 = 4, that is 8 bytes: the text and
    // three zeros.
    buffer = new char16_t[units];
    std::memset(buffer, 0, units * sizeof(char16_t));
    ok = file.Read(buffer, bytes);
  }
  file.Close();
  if (!ok) {
    delete[] buffer;
    Trace("** WARNING: CParse[%s]::Load () : erreur de lecture...\n", m_pFileName);
    return false;
  }
  // The old text is replaced only once the new one has been read completely, so a failed Load
  // leaves the earlier text and reading position in place.
  delete[] m_pBuffer;
  m_pBuffer = buffer;
  m_bWide = wide;
  // The length counts characters of the loaded kind, bytes or 16-bit units, and m_nPosition is an
  // index in the same unit.
  m_nLength = int32_t(wide ? bytes / 2 : bytes);
  m_nPosition = 0;
  m_nLine = 0;
  return true;
}

template <typename Ch>
bool CParse::ReadLineOf(const Ch* text, Ch* buffer, int32_t size) {
  VX_ASSERT(buffer != nullptr && size > 0);
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  if (!text) return false;
  // Work goes on in a local position; the member moves only when a line is handed out.
  int32_t position = m_nPosition;
  for (;;) {
    if (position >= m_nLength) return false;
    int32_t end = position;  // end of the physical line's text
    while (end < m_nLength && text[end] != '\n') ++end;
    int32_t next;
    if (end < m_nLength) {
      next = end + 1;
      // Drops the CR of a CR LF pair. The test against position keeps an empty line from looking
      // at the character before it.
      if (end > position && text[end - 1] == '\r') --end;
    } else {
      next = m_nLength;
      if (text[position] == 0) return false;  // nothing left before the terminating zero
    }
    // Each physical line is counted, including the blank and comment-only ones skipped below, so
    // messages show the line number an editor would show.
    ++m_nLine;
    // A zero inside the line ends it, as it would end a copied string.
    int32_t stop = position;
    while (stop < end && text[stop] != 0) ++stop;
    end = stop;
    int32_t begin = position;
    position = next;
    while (begin < end && IsBlank(text[begin])) ++begin;
    // Cuts the line at the first "//", then trims what is left: "  size 12  // note" comes out as
    // "size 12".
    for (int32_t i = begin; i + 1 < end; ++i) {
      if (text[i] == '/' && text[i + 1] == '/') {
        end = i;
        break;
      }
    }
    while (end > begin && IsBlank(text[end - 1])) --end;
    if (end == begin) continue;

    int32_t n = end - begin;
    if (n > size - 1) {
      Trace(
          "** WARNING: CParse[%s]::ReadLine () : ligne %d trop longue (%d caract\xE8res), "
          "coup\xE9"
          "e \xE0 %d...\n",
          m_pFileName ? m_pFileName : "", m_nLine, n, size - 1);
      // One element is kept for the terminating zero. The rest of a cut line is dropped, not
      // returned by the next call, because position already points to the next physical line.
      n = size - 1;
    }
    for (int32_t i = 0; i < n; ++i) buffer[i] = text[begin + i];
    buffer[n] = 0;
    if (n < end - begin) {
      // The cut may leave blanks at the end; a cut line is still never empty: it began with a
      // character that is not white space.
      while (n > 0 && IsBlank(buffer[n - 1])) buffer[--n] = 0;
    }
    m_nPosition = position;
    return true;
  }
}

bool CParse::ReadLine(char* buffer, int32_t size) {
  return ReadLineOf(reinterpret_cast<const char*>(m_pBuffer), buffer, size);
}

bool CParse::ReadLineW(char16_t* buffer, int32_t size) {
  return ReadLineOf<char16_t>(m_pBuffer, buffer, size);
}

bool CParse::ReadLineNarrow(char* buffer, int32_t size) {
  if (!m_bWide) return ReadLine(buffer, size);
  if (size <= 0) return false;
  // The size limits the line twice: first in 16-bit units as it is read, then in bytes after
  // conversion, since the two lengths may differ.
  std::u16string wide(size_t(size), u'\0');
  if (!ReadLineW(wide.data(), size)) return false;
  const std::string narrow = platform::WideToNarrow(wide.c_str());
  std::strncpy(buffer, narrow.c_str(), size_t(size) - 1);
  // strncpy writes no terminator when the text fills the whole count, so the last byte is set
  // here.
  buffer[size - 1] = 0;
  return true;
}

// Does not return: FatalError traces the text and throws std::domain_error. snprintf cuts the
// message at 1023 characters.
void CParse::Error(const char* context, uint32_t line, const char* message) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s,\n\n[ligne %u]: %s", context ? context : "", line,
                message ? message : "");
  // The text holds file names and file data: it is never a format.
  FatalError("%s", text);
}

// The call needs its "::" because inside the class a plain Warning would name this method.
void CParse::Warning(const char* context, uint32_t line, const char* message) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s,\n\n[ligne %u]: %s", context ? context : "", line,
                message ? message : "");
  ::Warning("%s", text);
}

// A mark is an ordinary list node with the line number in its id and the position in its priority.
// Insert adds it at the tail, where PopPosition takes it, so nested marks come back in reverse
// order.
void CParse::PushPosition() { m_Stack.Insert(new CNode(m_nLine, m_nPosition)); }

void CParse::PopPosition() {
  CNode* mark = m_Stack.GetTail();
  VX_ASSERT(mark != nullptr);
  if (!mark) return;
  // Remove only unlinks, so the mark is still valid while its values are read, and must be deleted
  // here.
  m_Stack.Remove(mark);
  m_nLine = mark->m_nId;
  m_nPosition = mark->m_nPriority;
  delete mark;
}

void CParse::TrimLeft(char* text) { DoTrimLeft(text); }
void CParse::TrimLeftW(char16_t* text) { DoTrimLeft(text); }
void CParse::TrimRight(char* text) { DoTrimRight(text); }
void CParse::TrimRightW(char16_t* text) { DoTrimRight(text); }
char* CParse::FindSpace(const char* text) { return DoFindSpace(text); }
char16_t* CParse::FindSpaceW(const char16_t* text) { return DoFindSpace(text); }
char* CParse::SkipSpaces(const char* text) { return DoSkipSpaces(text); }
char16_t* CParse::SkipSpacesW(const char16_t* text) { return DoSkipSpaces(text); }
char* CParse::NextWord(const char* text) { return DoNextWord(text); }
char16_t* CParse::NextWordW(const char16_t* text) { return DoNextWord(text); }

namespace {
// Counting starts at the first character, so a leading blank gives length 0. "foo_1=2" gives 5, or
// 3 when only letters are allowed.
int32_t IdentLength(const char* source, bool lettersOnly) {
  int32_t n = 0;
  while (source[n] &&
         (IsLetter(source[n]) || (!lettersOnly && (IsDigit(source[n]) || source[n] == '_'))))
    ++n;
  return n;
}
}  // namespace

void CParse::GetIdent(const char* source, char* destination, int32_t size, bool lettersOnly) {
  VX_ASSERT(destination != nullptr && size > 0);
  if (!destination || size <= 0) return;
  int32_t n = IdentLength(source, lettersOnly);
  if (n > size - 1) n = size - 1;
  std::memcpy(destination, source, size_t(n));
  destination[n] = 0;
}

void CParse::GetIdentStrn(const char* source, CStrn& result, bool lettersOnly) {
  result = CStrn(source, IdentLength(source, lettersOnly));
}

bool CParse::GetInt(const char* text, int32_t& result, bool allowNegative) {
  while (*text && IsBlank(*text)) ++text;
  // Without a digit or an allowed minus sign the call fails and result keeps its old value.
  bool negative = *text == '-';
  if (!IsDigit(*text) && !(negative && allowNegative)) return false;
  if (negative) ++text;
  // Decimal conversion up to the first non-digit, held within the 32-bit range.
  int64_t value = 0;
  for (; IsDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    // The cap is one above INT32_MAX so that -2147483648 can still be reached; a positive value is
    // brought down to INT32_MAX below. Capping at each digit also keeps the 64-bit product from
    // overflowing on long digit strings.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  result = int32_t(value);
  return true;
}

bool CParse::GetQuoted(const char* text, char* destination, int32_t size) {
  VX_ASSERT(destination != nullptr && size > 0);
  const char *open, *close;
  if (!destination || size <= 0 || !FindQuotes(text, open, close)) return false;
  int32_t n = int32_t(close - open - 1);
  // A text that is too long is cut and still counts as success. QuotedLength tells the full length
  // beforehand; the buffer needs one more for the zero.
  if (n > size - 1) n = size - 1;
  std::memcpy(destination, open + 1, size_t(n));
  destination[n] = 0;
  return true;
}

bool CParse::GetQuotedStrn(const char* text, CStrn& result) {
  const char *open, *close;
  if (!FindQuotes(text, open, close)) return false;
  result = CStrn(open + 1, int32_t(close - open - 1));
  return true;
}

bool CParse::GetQuotedW(const char16_t* text, CStrnW& result) {
  const char16_t *open, *close;
  if (!FindQuotes(text, open, close)) return false;
  result = CStrnW(open + 1, int32_t(close - open - 1));
  return true;
}

bool CParse::QuotedLength(const char* text, int32_t& length) {
  const char *open, *close;
  if (!FindQuotes(text, open, close)) return false;
  length = int32_t(close - open - 1);
  return true;
}

bool CParse::ParseKey(const KeyRow* table, int32_t rows, const char* line, int32_t& keyIndex,
                      ParseValue*& values, int32_t& count) {
  // Cleared first, so that on each false return the caller holds nothing to release.
  values = nullptr;
  const char* wordEnd = FindSpace(line);
  size_t wordLength = wordEnd ? size_t(wordEnd - line) : std::strlen(line);
  int32_t row = 0;
  for (; row < rows; ++row) {
    const char* key = table[row].key;
    // Lengths are compared first, so a key that merely begins with the word does not match, and
    // SameNoCase stays within both texts. The first matching row wins.
    if (Bounded(key, sizeof table[row].key) == wordLength && SameNoCase(key, line, wordLength))
      break;
  }
  if (row == rows) return false;

  keyIndex = row;
  const char* format = table[row].format;
  int32_t letters = int32_t(Bounded(format, sizeof table[row].format));
  count = letters;
  // A key without values succeeds with a null array, which FreeKeyValues accepts.
  if (letters == 0) return true;
  const char* cursor = wordEnd ? SkipSpaces(wordEnd) : nullptr;

  ParseValue* slots = new ParseValue[size_t(letters)];
  // For the line `SIZE 10 "abc"` and the format "ds", the first pass stores 10 and moves to the
  // quote, and the second copies abc. Text after the last value is ignored.
  for (int32_t i = 0; i < letters; ++i) {
    // The line ran out before the format did: what was copied so far is released and the whole
    // line is refused.
    if (!cursor) {
      FreeSlots(slots, format, letters);
      return false;
    }
    if (format[i] == 's') {
      const char *open, *close;
      if (!FindQuotes(cursor, open, close)) {
        FreeSlots(slots, format, letters);
        return false;
      }
      slots[i].s = CopyText(open + 1, size_t(close - open - 1));
      // Continues behind the closing quote rather than at the next word, because the quoted text
      // may contain blanks.
      cursor = SkipSpaces(close + 1);
    } else {
      slots[i].n = ConvertLetter(format[i], cursor);
      cursor = NextWord(cursor);
    }
  }
  values = slots;
  return true;
}

void CParse::FreeKeyValues(ParseValue*& values, const char* format) {
  if (!values) return;
  // The format must be the one ParseKey used, since it alone tells which slots own a text.
  FreeSlots(values, format, int32_t(Bounded(format, sizeof(KeyRow::format))));
  values = nullptr;
}

// Takes over the array, so the caller must not free it as well. The first value also becomes the
// node's id, which lets FindById find the record; without values the id is -1. The format is kept
// because the destructor needs it to find the owned texts.
CParseKey::CParseKey(int32_t count, ParseValue* values, const char* format)
    : CNode(count > 0 && values ? int32_t(values[0].n) : -1, 0),
      m_nCount(count),
      m_pValues(values),
      m_pFormat(format) {
  VX_ASSERT(count == 0 || values != nullptr);
}

CParseKey::~CParseKey() {
  if (m_pValues) {
    for (int32_t i = 0; i < m_nCount; ++i)
      if (m_pFormat[i] == 's') delete[] m_pValues[i].s;
    delete[] m_pValues;
  }
}

const ParseValue& CParseKey::GetValue(int32_t index) const {
  VX_ASSERT(index >= 0 && index < m_nCount);
  VX_ASSERT(m_pValues != nullptr);
  static const ParseValue none;
  // Repeats the asserted conditions, so if execution goes on after a failed check the caller gets
  // a shared default value instead of reading outside the array.
  if (index < 0 || index >= m_nCount || !m_pValues) return none;
  return m_pValues[index];
}
