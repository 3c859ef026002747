#include "framework/Application.h"

#include <cstring>
#include <memory>

#include "framework/Timer.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"

namespace Vexagen {

void* AppInstance = nullptr;
int ShowCommand = 0;
int ArgumentCount = 0;
char** ArgumentVector = nullptr;

namespace {

// Function-local statics: the application's static object fills the slots during static
// initialization, possibly before this file's own globals are built.
CApplicationCallback& InitSlot() {
  static CApplicationCallback slot;
  return slot;
}
CApplicationCallback& ExitSlot() {
  static CApplicationCallback slot;
  return slot;
}
CExceptionCallback& ExceptionSlot() {
  static CExceptionCallback slot;
  return slot;
}

// Owns the argument buffer (every argument, NUL-terminated, one after the other) and the vector
// of pointers into it.
struct Arguments {
  std::unique_ptr<char[]> buffer;
  char* vector[kMaxArguments] = {};
};
Arguments& TheArguments() {
  static Arguments arguments;
  return arguments;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int SplitCommandLine(const char* commandLine, char**& vector) {
  Arguments& args = TheArguments();
  if (!commandLine) commandLine = "";
  args.buffer = std::make_unique<char[]>(std::strlen(commandLine) + 1);
  std::fill(std::begin(args.vector), std::end(args.vector), nullptr);
  vector = args.vector;

  const char* in = commandLine;
  char* out = args.buffer.get();
  int count = 0;
  while (IsBlank(*in)) ++in;
  while (*in && count < kMaxArguments) {
    char* argument = out;
    if (*in == '"') {
      ++in;
      while (*in && *in != '"') *out++ = *in++;
      if (*in == '"') ++in;
    } else {
      for (; *in && !IsBlank(*in); ++in)
        if (*in != '"') *out++ = *in;
    }
    while (IsBlank(*in)) ++in;
    *out++ = '\0';
    args.vector[count++] = argument;
  }
  return count;
}

void SetInitCallback(const CApplicationCallback& callback) { InitSlot() = callback; }
void SetExitCallback(const CApplicationCallback& callback) { ExitSlot() = callback; }
void SetExceptionCallback(const CExceptionCallback& callback) { ExceptionSlot() = callback; }

void CApplication::RunApplication(int count, char** vector) {
  ArgumentCount = count;
  ArgumentVector = vector;
  int code = 0;
  try {
    if (InitSlot()) InitSlot()(*this);
    RunTimers();
    if (ExitSlot()) ExitSlot()(*this);
  } catch (const std::exception& e) {
    // The exception function does the shutdown itself: the exit function is not called. The run
    // failed, and says so to whoever started it, as every other failure does.
    if (ExceptionSlot()) ExceptionSlot()(e);
    code = 1;
  }
  platform::Terminate(code);
}

void CApplication::ExitApplication(int code) {
  // An exit function that itself asks to exit ends the process without running again.
  static bool exiting = false;
  if (!exiting && ExitSlot()) {
    // Only while the exit function runs: a terminator that returns or throws (tests) leaves the
    // next exit with its exit function.
    struct Running {
      Running() { exiting = true; }
      ~Running() { exiting = false; }
    } running;
    ExitSlot()(*this);
  }
  platform::Terminate(code);
}

void ExitApplication(int code) {
  CApplication application;
  application.ExitApplication(code);
}

int WinMain(void* instance, void* /*previousInstance*/, const char* /*commandLine*/,
            int showCommand) {
  AppInstance = instance;
  ShowCommand = showCommand;
  char** vector = nullptr;
  int count = SplitCommandLine(platform::GetCommandLine(), vector);
  CApplication application;
  application.RunApplication(count, vector);
  return 0;
}

}  // namespace Vexagen
