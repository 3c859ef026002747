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

// The game's diagnostic lines meant for a console (standard output), written as they are. A quiet
// run switches them off with the debug output: they are diagnostics, not the program's results.
void OutputConsole(const char* text);
void SetConsoleOutput(bool on);

}  // namespace platform
