#pragma once
// How the process ends and how a failed assertion stops it. Both are replaceable so tests can
// observe them; by default they really end the process.
#include <functional>

namespace platform {

// Called by Terminate with the exit code. If it returns, the process exits with that code.
using Terminator = std::function<void(int code)>;
void SetTerminator(Terminator terminator);  // an empty function restores the default
[[noreturn]] void Terminate(int code);

// Called after an assertion was reported, in place of a debugger break. If it returns, the
// process aborts.
using AssertionHandler = std::function<void(const char* file, int line, const char* message)>;
void SetAssertionHandler(AssertionHandler handler);  // an empty function restores the default
[[noreturn]] void AssertionBreak(const char* file, int line, const char* message);

}  // namespace platform
