#pragma once
// The process entry. The application supplies three functions (init, exit, exception) that a
// static object installs before the entry runs; the entry splits the command line and runs the
// application: init, the scheduler loop until no timer is left, exit, and the end of the process.
#include <exception>

#include "framework/Callback.h"

namespace Vexagen {

// The application object: it carries no data. The init and exit functions receive it, and the
// shell passes its copy back to ExitApplication.
class CApplication {
 public:
  // Keeps the arguments, calls init, runs RunTimers, calls exit and ends the process with 0.
  // A standard exception escaping any of these goes to the exception function instead (exit is
  // not called) and the process ends with 1: the run failed.
  [[noreturn]] void RunApplication(int count, char** vector);
  // Calls the exit function, then ends the process with `code` through platform::Terminate.
  // May be called from anywhere, a scheduler tick included.
  [[noreturn]] void ExitApplication(int code);
};

// For callers that hold no application object (the message pump's quit).
[[noreturn]] void ExitApplication(int code);

using CApplicationCallback = CCallback<CApplication&>;
using CExceptionCallback = CCallback<const std::exception&>;

// Assign a slot; the slot keeps a clone (an empty callback empties it).
void SetInitCallback(const CApplicationCallback& callback);
void SetExitCallback(const CApplicationCallback& callback);
void SetExceptionCallback(const CExceptionCallback& callback);

// The module instance and show command given to WinMain.
extern void* AppInstance;
extern int ShowCommand;

// The arguments RunApplication keeps for the application.
extern int ArgumentCount;
extern char** ArgumentVector;

// The argument vector has this many entries. A longer command line keeps its first 256
// arguments and drops the others.
constexpr int kMaxArguments = 256;

// Splits a whole command line (program name first) into the argument buffer and the argument
// vector, which it replaces; returns the count and sets `vector`. Blanks and tabs separate
// arguments; a double quote at the start of an argument groups up to the next quote (no escape;
// an unterminated quote runs to the end) and ends the argument; inside an unquoted argument
// quotes are dropped. Entries past the count are null.
int SplitCommandLine(const char* commandLine, char**& vector);

// The entry: keeps the instance and show command, splits the process's full command line
// (platform::GetCommandLine; `commandLine`, the part after the program name, is not read) and
// runs the application. Never returns in practice.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

}  // namespace Vexagen
