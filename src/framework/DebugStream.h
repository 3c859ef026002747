#pragma once
// A stream for diagnostic lines meant for a debugger, not for the trace file. Each completed
// line goes to the system's debug output; text without a line feed waits for one (a flush
// sends nothing). A line longer than 1023 characters goes out in chunks of 1023.
#include <ostream>
#include <streambuf>

namespace Vexagen {

extern std::ostream DebugStream;

// Where the stream's lines go: initially platform::OutputDebugString.
using DebugOutputFunction = void (*)(const char* text);
// Returns the previous function; null restores the initial one.
DebugOutputFunction SetDebugOutputFunction(DebugOutputFunction function);

class CDebugStreamBuffer : public std::streambuf {
 public:
  static constexpr int kSize = 1024;
  CDebugStreamBuffer();
  ~CDebugStreamBuffer() override;
  CDebugStreamBuffer(const CDebugStreamBuffer&) = delete;
  CDebugStreamBuffer& operator=(const CDebugStreamBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override { return 0; }

 private:
  void Send();
  char* m_buffer;
  int m_position = 0;
  int m_size = kSize;
};

}  // namespace Vexagen
