/*
 * Gives tests temporary folders and swaps the platform's global hooks for the lifetime of an
 * object. The hook classes hold no data: constructors install a replacement and destructors set a
 * fixed value, not the one found before, so two objects of one class shouldn't overlap.
 */
#include "TestSupport.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the folder already exists, so the loop draws another name;
  // other failures throw and end it.
  for (;;) {
    auto candidate = base / ("wendrik-test-" + std::to_string(getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
    if (std::filesystem::create_directory(candidate)) {
      m_path = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto path = m_path / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return path.string();
}

std::string TempDir::Read(const std::string& relative) const {
  return ReadFileBytes((m_path / relative).string());
}

// A file that can't be opened reads as an empty string, like an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

AssertionsThrow::AssertionsThrow() {
  platform::SetAssertionHandler(
      [](const char* file, int line, const char*) { throw AssertionFailure(file ? file : "", line); });
}
AssertionsThrow::~AssertionsThrow() { platform::SetAssertionHandler(nullptr); }

TerminatorThrows::TerminatorThrows() {
  platform::SetTerminator([](int code) { throw ProcessExit(code); });
}
TerminatorThrows::~TerminatorThrows() { platform::SetTerminator(nullptr); }

QuietPlatform::QuietPlatform() {
  platform::SetBoxEcho(false);
  // The result is dropped, so boxes recorded earlier don't count in this test.
  platform::TakeBoxRecords();
  platform::SetDebugSinkCapture();
}
QuietPlatform::~QuietPlatform() {
  platform::SetBoxEcho(true);
  platform::SetDebugSinkStderr();
}

}  // namespace testsupport
