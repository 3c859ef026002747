#include "common/Log.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"

// First form: the trace file is a plain host file until CFile exists.
namespace {
std::FILE* traceFile = nullptr;
char messageBuffer[1024];
}  // namespace

bool OpenTraceFile(const char* path) {
  if (traceFile) std::fclose(traceFile);
  traceFile = std::fopen(path, "wb");
  TraceCheck(path, traceFile != nullptr);
  return traceFile != nullptr;
}

int Trace(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (!traceFile) return 0;
  int n = std::fprintf(traceFile, "%s\r\n", buffer);
  std::fflush(traceFile);
  return n;
}

void TraceCheck(const char* name, bool ok) {
  if (!traceFile) return;
  std::fprintf(traceFile, "%s : \"%s\"\r\n", ok ? "-- ok --   " : "** \xE9" "chec **", name);
  std::fflush(traceFile);
}

bool AssertFailed(const char* file, int line, const char* message) {
  Trace("Echec assertion module %s (ligne %d):\n\n%s\n", file, line,
        message ? message : "< pas d'infos >");
  return true;
}

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args);
  va_end(args);
  Trace("** FATAL ERROR: %s\n", messageBuffer);
  throw std::domain_error(messageBuffer);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(messageBuffer, sizeof messageBuffer, format, args);
  va_end(args);
  Trace("** WARNING: %s\n", messageBuffer);
  platform::ShowMessageBox(platform::NarrowToWide(messageBuffer), u"Warning",
                           platform::BoxIcon::Warning, platform::BoxButtons::Ok);
}
