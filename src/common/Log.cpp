#include "common/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/System.h"

// Constant-initialised, so tracing works from any other static initialiser.
constinit CFile TraceFile;

namespace {

constexpr size_t kBuffer = 1024;
// A trace line keeps room for its CR LF within the 1024-byte write buffer.
constexpr size_t kMaxLine = kBuffer - 3;

char messageBuffer[kBuffer];  // shared by FatalError and Warning

void WriteLine(char* text) {
  if (std::strlen(text) > kMaxLine) text[kMaxLine] = 0;
  TraceFile.Printf("%s\r\n", text);
}

}  // namespace

bool OpenTraceFile(const char* path) {
  return TraceFile.Open(path, CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate);
}

int Trace(const char* format, ...) {
  char buffer[kBuffer];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = 0;
  va_end(args);
  if (!TraceFile.IsOpen()) return 0;
  if (std::strlen(buffer) > kMaxLine) buffer[kMaxLine] = 0;
  return TraceFile.Printf("%s\r\n", buffer) ? 1 : 0;
}

void TraceCheck(const char* name, bool ok) {
  if (!TraceFile.IsOpen()) return;
  char buffer[kBuffer];
  std::snprintf(buffer, sizeof buffer, "%s : \"%s\"",
                ok ? "-- ok --   "
                   : "** \xE9"
                     "chec **",
                name ? name : "");
  WriteLine(buffer);
}

bool AssertFailed(const char* file, int line, const char* message) {
  Trace("Echec assertion module %s (ligne %d):\n\n%s\n", file, line,
        message ? message : "< pas d'infos >");
  return true;
}

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args) < 0) messageBuffer[0] = 0;
  va_end(args);
  Trace("** FATAL ERROR: %s\n", messageBuffer);
  throw std::domain_error(messageBuffer);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args) < 0) messageBuffer[0] = 0;
  va_end(args);
  Trace("** WARNING: %s\n", messageBuffer);
  // The message is finished text: a '%' in a file name or in data must show as it is.
  WarningBox("%s", messageBuffer);
}
