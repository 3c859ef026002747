#pragma once
// CStrn and CStrnW: the owning narrow (Windows-1252) and wide (UTF-16) string values of the
// program. Each owns one NUL-terminated heap buffer that always exists; there is no sharing and
// no small-string buffer. Capacity grows to exactly what is needed and never shrinks on
// assignment, so a string reused for shorter texts keeps its buffer. Bad indexes and counts are
// assertion failures, never clamped.
#include <cstdint>

class CStrn {
 public:
  CStrn();
  CStrn(const char* text, int32_t length = -1);  // a null text gives the empty string
  CStrn(const CStrn& other);
  CStrn(char c, int32_t count);
  virtual ~CStrn();

  CStrn& operator=(const CStrn& other);
  CStrn& operator=(const char* text);
  CStrn& operator+=(const char* text);
  CStrn& operator+=(const CStrn& other);
  CStrn& operator+=(char c);  // a NUL character appends nothing

  // printf-style, through a 2048-byte working buffer (longer output is cut at 2047 characters).
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void TrimLeft();
  void TrimRight();
  CStrn Mid(int32_t position) const;
  CStrn Mid(int32_t position, int32_t count) const;
  CStrn Left(int32_t count) const;
  CStrn Right(int32_t count) const;
  // The line starting at position, without its line feed (a CR before it stays); afterwards
  // GetCursor() is the position after the line feed, or -1 when the line ran to the end.
  CStrn GetLine(int32_t position);
  void Reverse(int32_t index, int32_t count = -1);
  char GetAt(int32_t index) const;
  void SetAt(char c, int32_t index);
  void SetAt(int32_t index, char c) = delete;  // the character comes first
  int Compare(const char* text) const;         // -1, 0 or 1, bytes compared unsigned
  int32_t Find(char c, int32_t start) const;
  int32_t Find(const char* text, int32_t start = 0) const;
  int32_t FindSpace(int32_t start) const;
  int32_t FindNonSpace(int32_t start) const;
  int32_t FindNonIdent(int32_t start) const;
  void Truncate(int32_t position);
  void DeleteBefore(int32_t position, int32_t count);
  void MakeUpper();
  void MakeLower();

  const char* GetBuffer() const { return m_pBuffer; }
  operator const char*() const { return m_pBuffer; }
  int32_t GetLength() const { return m_nLength; }
  int32_t GetCapacity() const { return m_nCapacity; }
  int32_t GetCursor() const { return m_nCursor; }
  bool IsEmpty() const { return m_nLength == 0; }

 private:
  void Assign(const char* text, int32_t length);
  void Append(const char* text, int32_t length);

  char* m_pBuffer;
  int32_t m_nCapacity;
  int32_t m_nLength;
  int32_t m_nCursor = -1;  // set by GetLine
};

CStrn operator+(const CStrn& left, const CStrn& right);
CStrn operator+(const CStrn& left, const char* right);
CStrn operator+(const CStrn& left, char right);
CStrn operator+(char left, const CStrn& right);
// Text equality (without these, comparing with a literal would compare addresses).
bool operator==(const CStrn& left, const char* right);
inline bool operator==(const CStrn& left, const CStrn& right) { return left == right.GetBuffer(); }

class CStrnW {
 public:
  CStrnW();
  CStrnW(const char16_t* text, int32_t length = -1);
  // Narrow text is converted from Windows-1252 first; length then counts converted characters.
  CStrnW(const char* text, int32_t length = -1);
  CStrnW(const CStrn& text);
  CStrnW(const CStrnW& other);
  CStrnW(char16_t c, int32_t count);
  virtual ~CStrnW();

  CStrnW& operator=(const CStrnW& other);
  CStrnW& operator=(const char16_t* text);
  CStrnW& operator=(const char* text);
  void AssignNarrow(const char* text);
  CStrnW& operator+=(const char16_t* text);
  CStrnW& operator+=(char16_t c);  // a NUL character appends nothing
  CStrnW& operator+=(const CStrnW& other);

  // Wide printf-style ("%s" takes a wide text, "%S" a narrow one), 2048-character working buffer.
  void Format(const char16_t* format, ...);

  void TrimLeft();
  void TrimRight();
  CStrnW Mid(int32_t position) const;
  CStrnW Mid(int32_t position, int32_t count) const;
  CStrnW Left(int32_t count) const;
  CStrnW Right(int32_t count) const;
  void Reverse(int32_t index, int32_t count = -1);
  char16_t GetAt(int32_t index) const;
  void SetAt(char16_t c, int32_t index);
  void SetAt(int32_t index, char16_t c) = delete;  // the character comes first
  int32_t Find(char16_t c, int32_t start) const;
  int32_t Find(const char16_t* text, int32_t start = 0) const;
  void Truncate(int32_t position);
  void DeleteBefore(int32_t position, int32_t count);

  const char16_t* GetBuffer() const { return m_pBuffer; }
  operator const char16_t*() const { return m_pBuffer; }
  int32_t GetLength() const { return m_nLength; }
  int32_t GetCapacity() const { return m_nCapacity; }
  bool IsEmpty() const { return m_nLength == 0; }

 private:
  void Assign(const char16_t* text, int32_t length);
  void Append(const char16_t* text, int32_t length);

  char16_t* m_pBuffer;
  int32_t m_nCapacity;
  int32_t m_nLength;
};

CStrnW operator+(const CStrnW& left, const CStrnW& right);
CStrnW operator+(const CStrnW& left, char16_t right);
CStrnW operator+(const CStrn& left, const CStrnW& right);
bool operator==(const CStrnW& left, const char16_t* right);
inline bool operator==(const CStrnW& left, const CStrnW& right) {
  return left == right.GetBuffer();
}
