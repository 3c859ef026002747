#pragma once
// The trace file, assertion reports, fatal errors and warnings.
#include "common/File.h"
#include "platform/Process.h"

// The trace file: open only when start-up asks for it; every line is written at once.
extern CFile TraceFile;

// Opens (truncating) the trace file; false leaves tracing off.
bool OpenTraceFile(const char* path);
// Formats one line and writes it with CR LF when the trace file is open; 0 when it is closed.
int Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "-- ok --   " or "** échec **", then the quoted name: the line every file open writes.
void TraceCheck(const char* name, bool ok);
// Traces the assertion report and returns true; the caller then stops (VX_ASSERT).
bool AssertFailed(const char* file, int line, const char* message);
// Traces "** FATAL ERROR: ..." and throws std::domain_error carrying the text.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Traces "** WARNING: ..." and shows the text in the warning box.
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failed check reports the source file and line, then stops through the platform's handler.
#define VX_ASSERT_MSG(cond, message)                                   \
  do {                                                                 \
    if (!(cond) && AssertFailed(__FILE__, __LINE__, (message)))        \
      platform::AssertionBreak(__FILE__, __LINE__, (message));         \
  } while (0)
#define VX_ASSERT(cond) VX_ASSERT_MSG(cond, nullptr)
