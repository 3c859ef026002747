#pragma once
// The system's debug output (what a debugger would show). The sink is standard error by default,
// a file, a capture buffer for tests, or nothing.
#include <string>

namespace platform {

enum class DebugSink { Null, Stderr, File, Capture };

void OutputDebugString(const char* text);

void SetDebugSinkStderr();
void SetDebugSinkNull();
bool SetDebugSinkFile(const std::string& hostPath);  // false when the file cannot be created
void SetDebugSinkCapture();                          // starts an empty capture
DebugSink GetDebugSink();
std::string TakeDebugCapture();  // the captured text so far, and clears it

}  // namespace platform
