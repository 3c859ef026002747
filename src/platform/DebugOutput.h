#pragma once
// The system's debug output (what a debugger would show). The sink is standard error by default,
// a file, a capture buffer for tests, or nothing; the file and the capture keep the game's bytes.
#include <cstdio>
#include <string>
#include <string_view>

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

// Text the platform writes on a host stream (standard output or error). A terminal gets it in
// the encoding of the user's locale; anything else (a pipe, a file) gets the game's own
// Windows-1252 bytes, as the trace file holds them, so that tools reading the program's output
// take the same bytes on every host.
void WriteHostText(std::FILE* stream, std::string_view cp1252);
void WriteHostText(std::FILE* stream, std::u16string_view text);

// The codeset a terminal is written in: the one of the user's locale (LC_ALL, LC_CTYPE, LANG;
// "ANSI_X3.4-1968" for the C locale), unless one was set (tests); "" goes back to the locale's.
std::string TerminalCodeset();
void SetTerminalCodeset(const std::string& codeset);
// UTF-8 text in that codeset: unchanged for UTF-8 (or a codeset the host cannot convert to),
// else converted, a character it lacks transliterated where it can be and '?' otherwise.
std::string Utf8ToCodeset(std::string_view utf8, const std::string& codeset);

}  // namespace platform
