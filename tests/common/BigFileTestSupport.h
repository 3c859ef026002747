#pragma once
// Archives for the archive tests, written by the project's own writer into a test's folder.
#include <string>

#include "BfWriter.h"
#include "TestSupport.h"

namespace bftest {

// n bytes that differ from entry to entry and from position to position.
inline std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = char(x >> 16);
  }
  return s;
}

inline std::string WriteArchive(const testsupport::TempDir& dir, const std::string& name,
                                const std::string& bytes) {
  return dir.Write(name, bytes);
}

}  // namespace bftest
