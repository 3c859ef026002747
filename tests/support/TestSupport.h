#pragma once
// Shared test helpers.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
  // Writes a file (folders created as needed) and returns its full path.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::filesystem::path m_path;
};

// Thrown in place of stopping the process while an AssertionsThrow object lives.
struct AssertionFailure : std::runtime_error {
  AssertionFailure(std::string file, int line)
      : std::runtime_error(file + ":" + std::to_string(line)), file(std::move(file)), line(line) {}
  std::string file;
  int line;
};

// Makes failed assertions throw AssertionFailure, so a test can expect them.
class AssertionsThrow {
 public:
  AssertionsThrow();
  ~AssertionsThrow();
};

// Thrown in place of ending the process while a TerminatorThrows object lives.
struct ProcessExit : std::runtime_error {
  explicit ProcessExit(int code) : std::runtime_error("exit " + std::to_string(code)), code(code) {}
  int code;
};

class TerminatorThrows {
 public:
  TerminatorThrows();
  ~TerminatorThrows();
};

// Silences and records message boxes and debug output for the length of a test.
class QuietPlatform {
 public:
  QuietPlatform();
  ~QuietPlatform();
};

std::string ReadFileBytes(const std::string& path);

}  // namespace testsupport
