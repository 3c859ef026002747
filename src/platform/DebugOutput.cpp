/*
 * Sends diagnostic text to a chosen sink and writes host streams in an encoding that suits the
 * receiver. OutputDebugString and OutputConsole read a shared state under its mutex and pass
 * stream output to WriteHostText. That function hands Windows-1252 bytes straight to a pipe or
 * file, but for a terminal it goes through UTF-8 and, if needed, Utf8ToCodeset. The terminal
 * codeset has its own state and mutex, so it can be looked up while the debug lock is held.
 */
#include "platform/DebugOutput.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/NoCase.h"

namespace platform {

namespace {

// The codeset of the user's locale, read without touching the program's own locale (the game's
// number formats stay the C library's).
std::string LocaleCodesetOfEnvironment() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(0));
  if (!user) return "ANSI_X3.4-1968";  // a locale the host does not have: the C locale's
  // Copied into a string before the locale is freed, because the returned pointer may not outlive
  // the locale object.
  std::string codeset = nl_langinfo_l(CODESET, user);
  freelocale(user);
  return codeset;
}

struct TerminalState {
  std::mutex mutex;
  std::string forced;  // set by a test; empty: the locale's
};
TerminalState& Terminal() {
  static TerminalState s;
  return s;
}

bool IsUtf8Codeset(const std::string& codeset) {
  return EqualNoCase(codeset, "UTF-8") || EqualNoCase(codeset, "UTF8");
}

bool IsTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

void WriteToTerminal(std::FILE* stream, const std::string& utf8) {
  const std::string codeset = TerminalCodeset();
  if (IsUtf8Codeset(codeset))
    std::fputs(utf8.c_str(), stream);
  else
    std::fputs(Utf8ToCodeset(utf8, codeset).c_str(), stream);
}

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
// The caller must hold the mutex and set a new sink before releasing it: with the sink still File,
// the next output would write to a null stream.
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
    case DebugSink::Stderr: WriteHostText(stderr, text); break;
    case DebugSink::File:
      std::fputs(text, s.file);
      // Flushed after each text so that the output is not left in the C library's buffer if the
      // process dies.
      std::fflush(s.file);
      break;
    case DebugSink::Capture: s.capture += text; break;
  }
}

void OutputConsole(const char* text) {
  if (!text) return;
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  if (s.console) WriteHostText(stdout, text);
}

void WriteHostText(std::FILE* stream, std::string_view cp1252) {
  if (IsTerminal(stream))
    WriteToTerminal(stream, Cp1252ToUtf8(cp1252));
  else
    std::fwrite(cp1252.data(), 1, cp1252.size(), stream);
}

void WriteHostText(std::FILE* stream, std::u16string_view text) {
  if (IsTerminal(stream))
    WriteToTerminal(stream, Utf16ToUtf8(text));
  else
    WriteHostText(stream, std::string_view(WideToNarrow(text)));
}

std::string TerminalCodeset() {
  // The environment is read on the first call only; a forced codeset can still change at any time
  // and is therefore returned as a copy.
  static const std::string locale = LocaleCodesetOfEnvironment();
  TerminalState& t = Terminal();
  std::lock_guard lock(t.mutex);
  return t.forced.empty() ? locale : t.forced;
}

void SetTerminalCodeset(const std::string& codeset) {
  TerminalState& t = Terminal();
  std::lock_guard lock(t.mutex);
  t.forced = codeset;
}

std::string Utf8ToCodeset(std::string_view utf8, const std::string& codeset) {
  if (IsUtf8Codeset(codeset)) return std::string(utf8);
  iconv_t convert = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
  if (convert == iconv_t(-1)) return std::string(utf8);
  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  // iconv advances in and inLeft itself, so each turn goes on where the last one stopped, with an
  // emptied buffer.
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t done = iconv(convert, &in, &inLeft, &to, &toLeft);
    // Saved at once, because the append below may allocate and change errno.
    const int error = errno;
    out.append(buffer, size_t(to - buffer));
    // E2BIG only means that the 256-byte buffer is full; its contents are already appended, so the
    // loop simply continues.
    if (done != size_t(-1) || error == E2BIG) continue;
    // A character the codeset lacks, or bytes that are no UTF-8: one '?' for the sequence.
    out.push_back('?');
    // Skips the lead byte with its continuation bytes. An E2 82 AC that cannot be converted moves
    // on by 3 and leaves one '?', not three.
    size_t skip = 1;
    while (skip < inLeft && (uint8_t(in[skip]) & 0xC0) == 0x80) ++skip;
    in += skip;
    inLeft -= skip;
  }
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  iconv(convert, nullptr, nullptr, &to, &toLeft);  // the shift state back to its start
  out.append(buffer, size_t(to - buffer));
  iconv_close(convert);
  return out;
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
  // Opened before the state is touched, so a failure leaves the current sink and its file in use.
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

// Works with any sink: switching away from the capture does not clear it, only taking it or
// starting a new capture does.
std::string TakeDebugCapture() {
  DebugState& s = Debug();
  std::lock_guard lock(s.mutex);
  std::string out;
  out.swap(s.capture);
  return out;
}

}  // namespace platform
