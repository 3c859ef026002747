/*
 * Implements two growable strings, CStrn over char and CStrnW over char16_t, on top of shared
 * template helpers. Each owns a heap buffer whose capacity counts the closing NUL, so capacity is
 * at least length + 1, and no NUL may lie inside the text. Growth goes through Assign and Append,
 * which replace the buffer when it is too small; trimming, truncating and deleting work in place
 * and keep the capacity. Positions are checked by assertion, and a position equal to the length is
 * not valid, so an empty string has none.
 */
#include "common/Strn.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"
#include "platform/WideFormat.h"

namespace {

constexpr int kFormatBuffer = 2048;

// The narrow classification of the C locale the program runs in.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// The cast matters in both narrow tests: the ctype functions are undefined for negative values
// other than EOF, and a plain char above 0x7F can be negative.
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The wide classification: every character Unicode calls white space.
bool IsSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

template <typename Ch>
int32_t TextLength(const Ch* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// At most max characters of text, stopping at its NUL: a count larger than the text never reads
// past the text's end.
template <typename Ch>
int32_t BoundedLength(const Ch* text, int32_t max) {
  // The limit is tested before the character is read, so text needs no NUL when it holds at least
  // max characters.
  int32_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

template <typename Ch>
Ch* NewBuffer(int32_t capacity) {
  Ch* buffer = new Ch[size_t(capacity)];
  buffer[0] = 0;
  return buffer;
}

template <typename Ch>
int32_t FindChar(const Ch* buffer, int32_t length, Ch c, int32_t start) {
  for (int32_t i = start; i < length; ++i)
    if (buffer[i] == c) return i;
  return -1;
}

template <typename Ch>
int32_t FindText(const Ch* buffer, int32_t length, const Ch* text, int32_t start) {
  // An empty text matches at start, since comparing zero characters gives equality. With length 5
  // and n 2 the last position tried is 3.
  int32_t n = TextLength(text);
  for (int32_t i = start; i + n <= length; ++i)
    if (std::char_traits<Ch>::compare(buffer + i, text, size_t(n)) == 0) return i;
  return -1;
}

// Leading white space out, the rest moved to position 0; a text made only of white space
// becomes empty.
template <typename Ch>
int32_t TrimLeftIn(Ch* buffer, int32_t length) {
  int32_t i = 0;
  while (i < length && IsSpace(buffer[i])) ++i;
  // The + 1 takes the NUL along: for two blanks and "ab", i is 2, three characters move and 2 is
  // returned. Ch selects the narrow or the Unicode IsSpace.
  if (i > 0) std::char_traits<Ch>::move(buffer, buffer + i, size_t(length - i + 1));
  return length - i;
}

template <typename Ch>
int32_t TrimRightIn(Ch* buffer, int32_t length) {
  while (length > 0 && IsSpace(buffer[length - 1])) --length;
  buffer[length] = 0;
  return length;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CStrn

CStrn::CStrn() : m_pBuffer(NewBuffer<char>(1)), m_nCapacity(1), m_nLength(0) {}

CStrn::CStrn(const char* text, int32_t length) {
  // Null gives an empty string, a negative length the whole text, any other at most length
  // characters: ("abc", 10) gives "abc", ("abc", 2) gives "ab".
  int32_t n = !text ? 0 : length < 0 ? TextLength(text) : BoundedLength(text, length);
  m_pBuffer = NewBuffer<char>(n + 1);
  m_nCapacity = n + 1;
  m_nLength = n;
  // Skipped for n 0, where text may be null and memcpy would be undefined.
  if (n) std::memcpy(m_pBuffer, text, size_t(n));
  m_pBuffer[n] = 0;
}

CStrn::CStrn(const CStrn& other) : CStrn(other.m_pBuffer, other.m_nLength) {}

CStrn::CStrn(char c, int32_t count) {
  int32_t n = count > 0 && c ? count : 0;  // NULs would hide behind the length
  m_pBuffer = NewBuffer<char>(n + 1);
  m_nCapacity = n + 1;
  m_nLength = n;
  std::memset(m_pBuffer, c, size_t(n));
  m_pBuffer[n] = 0;
}

CStrn::~CStrn() { delete[] m_pBuffer; }

void CStrn::Assign(const char* text, int32_t length) {
  // Capacity never shrinks: a shorter text reuses the buffer, a longer one gets exactly the room
  // it needs.
  if (m_nCapacity < length + 1) {
    char* buffer = NewBuffer<char>(length + 1);
    std::memcpy(buffer, text, size_t(length));  // text may lie in the old buffer
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = length + 1;
  } else {
    // memmove because text may be part of this very buffer, where the ranges can overlap.
    std::memmove(m_pBuffer, text, size_t(length));
  }
  m_nLength = length;
  m_pBuffer[length] = 0;
}

void CStrn::Append(const char* text, int32_t length) {
  // For 3 characters plus 2 this is 6, the NUL included. A string can be appended to itself:
  // length is passed by value, and the old buffer is freed only after both copies.
  int32_t needed = m_nLength + length + 1;
  if (m_nCapacity < needed) {
    char* buffer = NewBuffer<char>(needed);
    std::memcpy(buffer, m_pBuffer, size_t(m_nLength));
    std::memcpy(buffer + m_nLength, text, size_t(length));  // before the old buffer goes
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = needed;
  } else {
    std::memmove(m_pBuffer + m_nLength, text, size_t(length));
  }
  m_nLength += length;
  m_pBuffer[m_nLength] = 0;
}

CStrn& CStrn::operator=(const CStrn& other) {
  if (this != &other) Assign(other.m_pBuffer, other.m_nLength);
  return *this;
}

CStrn& CStrn::operator=(const char* text) {
  VX_ASSERT(text != nullptr);
  Assign(text, TextLength(text));
  return *this;
}

CStrn& CStrn::operator+=(const char* text) {
  VX_ASSERT(text != nullptr);
  Append(text, TextLength(text));
  return *this;
}

CStrn& CStrn::operator+=(const CStrn& other) {
  Append(other.m_pBuffer, other.m_nLength);
  return *this;
}

CStrn& CStrn::operator+=(char c) {
  // A NUL is dropped; it would count in the length yet end the text for functions that stop at a
  // NUL.
  if (c) Append(&c, 1);
  return *this;
}

CStrn operator+(const CStrn& left, const CStrn& right) {
  CStrn result(left);
  result += right;
  return CStrn(result);
}

CStrn operator+(const CStrn& left, const char* right) {
  VX_ASSERT(right != nullptr);
  CStrn result(left);
  result += right;
  return CStrn(result);
}

CStrn operator+(const CStrn& left, char right) {
  CStrn result(left);
  result += right;
  return CStrn(result);
}

CStrn operator+(char left, const CStrn& right) {
  CStrn result(left, 1);
  result += right;
  return CStrn(result);
}

void CStrn::Format(const char* format, ...) {
  // The result is built apart and assigned last, so an argument may point into this string's own
  // text. Output is cut at 2047 characters, and a formatting error leaves the string empty.
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = 0;
  Assign(buffer, TextLength(buffer));
}

void CStrn::TrimLeft() { m_nLength = TrimLeftIn(m_pBuffer, m_nLength); }

void CStrn::TrimRight() { m_nLength = TrimRightIn(m_pBuffer, m_nLength); }

CStrn CStrn::Mid(int32_t position) const {
  VX_ASSERT(position >= 0 && position < m_nLength);
  return CStrn(m_pBuffer + position, m_nLength - position);
}

CStrn CStrn::Mid(int32_t position, int32_t count) const {
  VX_ASSERT(position >= 0);
  VX_ASSERT(position < m_nLength);
  VX_ASSERT(count >= 1);
  VX_ASSERT(position + count <= m_nLength);
  return CStrn(m_pBuffer + position, count);
}

CStrn CStrn::Left(int32_t count) const {
  VX_ASSERT(count >= 1);
  return CStrn(m_pBuffer, count < m_nLength ? count : m_nLength);
}

CStrn CStrn::Right(int32_t count) const {
  VX_ASSERT(count >= 1);
  if (count >= m_nLength) return CStrn(*this);
  return CStrn(m_pBuffer + m_nLength - count, count);
}

// Returns the line at position without its line feed and leaves in m_nCursor where the next one
// starts, or -1 after a line that ends without a line feed. On "ab\n\ncd" positions 0, 3 and 4
// give "ab", an empty string and "cd". When the text ends with a line feed the cursor equals the
// length, which is not a valid position, so the caller must compare the two before going on.
CStrn CStrn::GetLine(int32_t position) {
  VX_ASSERT(position >= 0 && position < m_nLength);
  int32_t i = FindChar(m_pBuffer, m_nLength, '\n', position);
  if (i < 0) {
    m_nCursor = -1;
    return Mid(position);
  }
  m_nCursor = i + 1;
  // An empty line gives an empty string; the walk goes on after its line feed.
  if (i == position) return CStrn();
  return Mid(position, i - position);
}

void CStrn::Reverse(int32_t index, int32_t count) {
  // Tested before the assertions, so a count of 0 is accepted even on an empty string; -1 means up
  // to the end.
  if (count == 0) return;
  VX_ASSERT(index >= 0);
  VX_ASSERT(index < m_nLength);
  if (count == -1) count = m_nLength - index;
  VX_ASSERT(index + count <= m_nLength);
  // The copy keeps the original characters while the buffer is overwritten: "abcd" with index 1
  // and count 2 becomes "acbd".
  CStrn part = Mid(index, count);
  for (int32_t i = 0; i < count; ++i) m_pBuffer[index + i] = part.GetAt(count - 1 - i);
}

char CStrn::GetAt(int32_t index) const {
  VX_ASSERT(index >= 0);
  VX_ASSERT(index < m_nLength);
  return m_pBuffer[index];
}

void CStrn::SetAt(char c, int32_t index) {
  VX_ASSERT(index >= 0 && index < m_nLength);
  VX_ASSERT(c != 0);  // a NUL would cut the text behind the length's back
  m_pBuffer[index] = c;
}

int CStrn::Compare(const char* text) const {
  VX_ASSERT(text != nullptr);
  int r = std::strcmp(m_pBuffer, text);  // strcmp compares as unsigned char
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool operator==(const CStrn& left, const char* right) {
  // Null equals no string, not even an empty one.
  return right && std::strcmp(left.GetBuffer(), right) == 0;
}

int32_t CStrn::Find(char c, int32_t start) const {
  // Has to precede the assertion, which no start can meet on an empty string.
  if (m_nLength == 0) return -1;
  VX_ASSERT(start >= 0 && start < m_nLength);
  return FindChar(m_pBuffer, m_nLength, c, start);
}

int32_t CStrn::Find(const char* text, int32_t start) const {
  if (m_nLength == 0) return -1;
  VX_ASSERT(text != nullptr);
  VX_ASSERT(start >= 0 && start < m_nLength);
  return FindText(m_pBuffer, m_nLength, text, start);
}

int32_t CStrn::FindSpace(int32_t start) const {
  // Unlike Find, this has no answer for an empty string; the caller checks for that first, as for
  // the two searches below.
  VX_ASSERT(start >= 0 && start < m_nLength);
  for (int32_t i = start; i < m_nLength; ++i)
    if (IsSpace(m_pBuffer[i])) return i;
  return -1;
}

int32_t CStrn::FindNonSpace(int32_t start) const {
  VX_ASSERT(start >= 0 && start < m_nLength);
  for (int32_t i = start; i < m_nLength; ++i)
    if (!IsSpace(m_pBuffer[i])) return i;
  return -1;
}

int32_t CStrn::FindNonIdent(int32_t start) const {
  VX_ASSERT(start >= 0 && start < m_nLength);
  // Gives the end of an identifier beginning at start: on "foo1+2" from 0 the result is 4. -1
  // means it runs to the end of the text.
  for (int32_t i = start; i < m_nLength; ++i)
    if (!IsIdent(m_pBuffer[i])) return i;
  return -1;
}

void CStrn::Truncate(int32_t position) {
  VX_ASSERT(position >= 0 && position < m_nLength);
  m_nLength = position;
  m_pBuffer[position] = 0;
}

// Removes the count characters in front of position and keeps the one at it: "abcdef" with
// position 4 and count 2 becomes "abef", moving "ef" and the NUL, 6 - 4 + 1 = 3 bytes.
void CStrn::DeleteBefore(int32_t position, int32_t count) {
  VX_ASSERT(position >= 0);
  VX_ASSERT(position < m_nLength);
  VX_ASSERT(count >= 1);
  VX_ASSERT(position - count >= 0);
  std::memmove(m_pBuffer + position - count, m_pBuffer + position,
               size_t(m_nLength - position + 1));
  m_nLength -= count;
}

void CStrn::MakeUpper() {
  for (int32_t i = 0; i < m_nLength; ++i)
    m_pBuffer[i] = char(std::toupper(static_cast<unsigned char>(m_pBuffer[i])));
}

void CStrn::MakeLower() {
  for (int32_t i = 0; i < m_nLength; ++i)
    m_pBuffer[i] = char(std::tolower(static_cast<unsigned char>(m_pBuffer[i])));
}

// ---------------------------------------------------------------------------------------------
// CStrnW

CStrnW::CStrnW() : m_pBuffer(NewBuffer<char16_t>(1)), m_nCapacity(1), m_nLength(0) {}

CStrnW::CStrnW(const char16_t* text, int32_t length) {
  int32_t n = !text ? 0 : length < 0 ? TextLength(text) : BoundedLength(text, length);
  m_pBuffer = NewBuffer<char16_t>(n + 1);
  m_nCapacity = n + 1;
  m_nLength = n;
  std::char_traits<char16_t>::copy(m_pBuffer, text ? text : u"", size_t(n));
  m_pBuffer[n] = 0;
}

// Conversion comes first, so length counts wide characters, not the bytes of text. The converted
// string lives until the delegated constructor has copied it.
CStrnW::CStrnW(const char* text, int32_t length)
    : CStrnW(platform::NarrowToWide(text ? text : "").c_str(), length) {}

// Passes -1 because the narrow length need not equal the number of wide characters.
CStrnW::CStrnW(const CStrn& text) : CStrnW(text.GetBuffer(), -1) {}

CStrnW::CStrnW(const CStrnW& other) : CStrnW(other.m_pBuffer, other.m_nLength) {}

CStrnW::CStrnW(char16_t c, int32_t count) {
  int32_t n = count > 0 && c ? count : 0;
  m_pBuffer = NewBuffer<char16_t>(n + 1);
  m_nCapacity = n + 1;
  m_nLength = n;
  std::char_traits<char16_t>::assign(m_pBuffer, size_t(n), c);
  m_pBuffer[n] = 0;
}

CStrnW::~CStrnW() { delete[] m_pBuffer; }

void CStrnW::Assign(const char16_t* text, int32_t length) {
  if (m_nCapacity < length + 1) {
    char16_t* buffer = NewBuffer<char16_t>(length + 1);
    std::char_traits<char16_t>::copy(buffer, text, size_t(length));
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = length + 1;
  } else {
    std::char_traits<char16_t>::move(m_pBuffer, text, size_t(length));
  }
  m_nLength = length;
  m_pBuffer[length] = 0;
}

void CStrnW::Append(const char16_t* text, int32_t length) {
  int32_t needed = m_nLength + length + 1;
  if (m_nCapacity < needed) {
    char16_t* buffer = NewBuffer<char16_t>(needed);
    std::char_traits<char16_t>::copy(buffer, m_pBuffer, size_t(m_nLength));
    std::char_traits<char16_t>::copy(buffer + m_nLength, text, size_t(length));
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nCapacity = needed;
  } else {
    std::char_traits<char16_t>::move(m_pBuffer + m_nLength, text, size_t(length));
  }
  m_nLength += length;
  m_pBuffer[m_nLength] = 0;
}

CStrnW& CStrnW::operator=(const CStrnW& other) {
  if (this != &other) Assign(other.m_pBuffer, other.m_nLength);
  return *this;
}

CStrnW& CStrnW::operator=(const char16_t* text) {
  VX_ASSERT(text != nullptr);
  Assign(text, TextLength(text));
  return *this;
}

CStrnW& CStrnW::operator=(const char* text) {
  AssignNarrow(text);
  return *this;
}

void CStrnW::AssignNarrow(const char* text) {
  VX_ASSERT(text != nullptr);
  std::u16string wide = platform::NarrowToWide(text);
  Assign(wide.c_str(), int32_t(wide.size()));
}

CStrnW& CStrnW::operator+=(const char16_t* text) {
  VX_ASSERT(text != nullptr);
  Append(text, TextLength(text));
  return *this;
}

CStrnW& CStrnW::operator+=(char16_t c) {
  if (c) Append(&c, 1);
  return *this;
}

CStrnW& CStrnW::operator+=(const CStrnW& other) {
  Append(other.m_pBuffer, other.m_nLength);
  return *this;
}

CStrnW operator+(const CStrnW& left, const CStrnW& right) {
  CStrnW result(left);
  result += right;
  return CStrnW(result);
}

CStrnW operator+(const CStrnW& left, char16_t right) {
  CStrnW result(left);
  result += right;
  return CStrnW(result);
}

CStrnW operator+(const CStrn& left, const CStrnW& right) {
  CStrnW result(left);
  result += right;
  return CStrnW(result);
}

void CStrnW::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is complete before Assign touches the buffer, so arguments may point into this
  // string. The limit of 2047 characters matches CStrn::Format.
  std::u16string text = platform::FormatWide(format, args);
  va_end(args);
  if (text.size() > size_t(kFormatBuffer - 1)) text.resize(kFormatBuffer - 1);
  Assign(text.c_str(), int32_t(text.size()));
}

// Trims by the wide IsSpace, so a no-break space (0xA0) or an ideographic space (0x3000) goes too.
void CStrnW::TrimLeft() { m_nLength = TrimLeftIn(m_pBuffer, m_nLength); }

void CStrnW::TrimRight() { m_nLength = TrimRightIn(m_pBuffer, m_nLength); }

CStrnW CStrnW::Mid(int32_t position) const {
  VX_ASSERT(position >= 0 && position < m_nLength);
  return CStrnW(m_pBuffer + position, m_nLength - position);
}

CStrnW CStrnW::Mid(int32_t position, int32_t count) const {
  VX_ASSERT(position >= 0);
  VX_ASSERT(position < m_nLength);
  VX_ASSERT(count >= 1);
  VX_ASSERT(position + count <= m_nLength);
  return CStrnW(m_pBuffer + position, count);
}

CStrnW CStrnW::Left(int32_t count) const {
  VX_ASSERT(count >= 1);
  return CStrnW(m_pBuffer, count < m_nLength ? count : m_nLength);
}

CStrnW CStrnW::Right(int32_t count) const {
  VX_ASSERT(count >= 1);
  if (count >= m_nLength) return CStrnW(*this);
  return CStrnW(m_pBuffer + m_nLength - count, count);
}

void CStrnW::Reverse(int32_t index, int32_t count) {
  if (count == 0) return;
  VX_ASSERT(index >= 0);
  VX_ASSERT(index < m_nLength);
  if (count == -1) count = m_nLength - index;
  VX_ASSERT(index + count <= m_nLength);
  CStrnW part = Mid(index, count);
  for (int32_t i = 0; i < count; ++i) m_pBuffer[index + i] = part.GetAt(count - 1 - i);
}

char16_t CStrnW::GetAt(int32_t index) const {
  VX_ASSERT(index >= 0);
  VX_ASSERT(index < m_nLength);
  return m_pBuffer[index];
}

void CStrnW::SetAt(char16_t c, int32_t index) {
  VX_ASSERT(index >= 0 && index < m_nLength);
  VX_ASSERT(c != 0);
  m_pBuffer[index] = c;
}

bool operator==(const CStrnW& left, const char16_t* right) {
  if (!right) return false;
  const char16_t* a = left.GetBuffer();
  while (*a && *a == *right) ++a, ++right;
  // The loop stops at the first difference or at left's NUL, and the two are equal only if both
  // have ended: "ab" against "abc" stops on NUL and 'c'. Neither side is read past its NUL.
  return *a == *right;
}

int32_t CStrnW::Find(char16_t c, int32_t start) const {
  if (m_nLength == 0) return -1;
  VX_ASSERT(start >= 0 && start < m_nLength);
  return FindChar(m_pBuffer, m_nLength, c, start);
}

int32_t CStrnW::Find(const char16_t* text, int32_t start) const {
  // An empty string gives -1 even for an empty text, which would otherwise be found at start.
  if (m_nLength == 0) return -1;
  VX_ASSERT(text != nullptr);
  VX_ASSERT(start >= 0 && start < m_nLength);
  return FindText(m_pBuffer, m_nLength, text, start);
}

void CStrnW::Truncate(int32_t position) {
  VX_ASSERT(position >= 0 && position < m_nLength);
  // The assertion excludes the current length, so there must be at least one character to cut; the
  // buffer keeps its capacity.
  m_nLength = position;
  m_pBuffer[position] = 0;
}

void CStrnW::DeleteBefore(int32_t position, int32_t count) {
  VX_ASSERT(position >= 0);
  VX_ASSERT(position < m_nLength);
  VX_ASSERT(count >= 1);
  VX_ASSERT(position - count >= 0);
  // Sizes are in characters here, not bytes, and the + 1 carries the NUL.
  std::char_traits<char16_t>::move(m_pBuffer + position - count, m_pBuffer + position,
                                   size_t(m_nLength - position + 1));
  m_nLength -= count;
}
