#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>

#include "platform/CodePage.h"

namespace platform {

namespace {
struct DebugState {
  std::mutex mutex;
  DebugSink sink = DebugSink::Stderr;
  std::FILE* file = nullptr;
  std::string capture;
  bool console = true;
  ~DebugState() {
    if (file) std::fclose(file);
  }
};
DebugState& Debug() {
  static DebugState s;
  return s;
}
void CloseDebugFile(DebugState& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}
}  // namespace

void OutputDebugString(const char* text) {
  if (!text) return;
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  switch (s.sink) {
    case DebugSink::Null: break;
    // The game's lines are Windows-1252; the host's terminal reads UTF-8.
    case DebugSink::Stderr: std::fputs(Cp1252ToUtf8(text).c_str(), stderr); break;
    case DebugSink::File:
      std::fputs(text, s.file);
      std::fflush(s.file);
      break;
    case DebugSink::Capture: s.capture += text; break;
  }
}

void OutputConsole(const char* text) {
  if (!text) return;
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  if (s.console) std::fputs(text, stdout);
}

void SetConsoleOutput(bool on) {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  s.console = on;
}

void SetDebugSinkStderr() {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  CloseDebugFile(s);
  s.sink = DebugSink::Stderr;
}

void SetDebugSinkNull() {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  CloseDebugFile(s);
  s.sink = DebugSink::Null;
}

bool SetDebugSinkFile(const std::string& hostPath) {
  std::FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  CloseDebugFile(s);
  s.file = f;
  s.sink = DebugSink::File;
  return true;
}

void SetDebugSinkCapture() {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  CloseDebugFile(s);
  s.capture.clear();
  s.sink = DebugSink::Capture;
}

DebugSink GetDebugSink() { return Debug().sink; }

std::string TakeDebugCapture() {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  std::string out;
  out.swap(s.capture);
  return out;
}

}  // namespace platform
