/*
 * Ends the process by exit or by abort, after giving an installed handler the first turn. The
 * handlers live in function-local statics, so they can be set during static initialisation.
 */
#include "platform/Process.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Terminator& TheTerminator() {
  static Terminator t;
  return t;
}
AssertionHandler& TheAssertionHandler() {
  static AssertionHandler h;
  return h;
}
}  // namespace

void SetTerminator(Terminator terminator) { TheTerminator() = std::move(terminator); }

void Terminate(int code) {
  // A handler that throws skips the default ending.
  if (TheTerminator()) TheTerminator()(code);
  std::fflush(nullptr);
  std::exit(code);
}

void SetAssertionHandler(AssertionHandler handler) { TheAssertionHandler() = std::move(handler); }

void AssertionBreak(const char* file, int line, const char* message) {
  // Runs before the report goes to stderr.
  if (TheAssertionHandler()) TheAssertionHandler()(file, line, message);
  std::fprintf(stderr, "assertion failed: %s:%d%s%s\n", file ? file : "?", line,
               message ? ": " : "", message ? message : "");
  std::fflush(nullptr);
  std::abort();
}

}  // namespace platform
