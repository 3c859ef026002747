/*
 * Turns command lines into operands and option values, and moves whole inputs and outputs between
 * memory and files or the standard streams. A tool describes itself in a Command, calls Parse
 * first and stops at once if the result is not -1; it then reads and writes through ReadInput and
 * WriteOutput, whose error text it hands to Fail. Messages about usage and failures go to standard
 * error, which keeps standard output free for data when the path is "-". No state is kept between
 * calls.
 */
#include "toolcli/ToolCli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/Options.h"
#include "platform/OutputFile.h"

#ifndef WENDRIK_VERSION
// Used when the build does not define the version itself.
#define WENDRIK_VERSION "0"
#endif

namespace toolcli {

namespace {

// Names must match in full, so abbreviated options are not found. The result points into
// `command.options` and is valid as long as that vector is unchanged.
const Option* FindOption(const Command& command, const std::string& name) {
  for (const Option& option : command.options)
    if (option.name == name) return &option;
  return nullptr;
}

std::string SystemError(int code) { return std::strerror(code); }

// Reads all of an open descriptor, refusing more than `limit` bytes.
template <typename Bytes>
bool ReadDescriptor(int fd, const std::string& name, Bytes& bytes, std::string& error,
                    uint64_t limit) {
  // Appending starts from empty, so the size test below measures this input alone.
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the call before any byte arrived; the read is simply tried again.
      if (errno == EINTR) continue;
      error = "cannot read " + Quote(name) + ": " + SystemError(errno);
      return false;
    }
    if (got == 0) return true;
    // Tested before the append, so `bytes` never grows past the limit; an input of exactly `limit`
    // bytes is accepted.
    if (bytes.size() + uint64_t(got) > limit) {
      error = Quote(name) + " is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

// One body for both ReadInput overloads. A file is read into a string first and then copied, so
// for a moment both hold the contents; if that read fails, `bytes` keeps what it had.
template <typename Bytes>
bool ReadAny(const std::string& path, Bytes& bytes, std::string& error, uint64_t limit) {
  if (path == "-") return ReadDescriptor(STDIN_FILENO, "standard input", bytes, error, limit);
  std::string text;
  if (!platform::ReadWholeHostFile(path, limit, text, error)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

// write may take fewer bytes than asked, on a pipe for instance, so the loop goes on from where it
// stopped. On failure errno is left for the caller's message.
bool WriteDescriptor(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += put;
    size -= size_t(put);
  }
  return true;
}

}  // namespace

// An absent option and one given an empty value ("--size=") both yield an empty string; Has tells
// them apart.
std::string Args::Value(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

int UsageError(const Command& command, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more information.\n", command.tool.c_str(),
               what.c_str(), command.usage.c_str(), command.tool.c_str());
  return 2;
}

int Fail(const std::string& tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool.c_str(), what.c_str());
  return 1;
}

std::string VersionText(const std::string& tool) {
  return tool + " (wendrik) " + WENDRIK_VERSION + "\n";
}

int Parse(const Command& command, int argc, char** argv, Args& args) {
  return Parse(command, std::vector<std::string>(argv, argv + argc), args);
}

// Arguments are handled from left to right, so --help before a bad option prints the help, and
// after it the error wins. An option given twice keeps its last value.
int Parse(const Command& command, const std::vector<std::string>& arguments, Args& args) {
  args = Args();
  bool optionsEnded = false;
  const size_t argc = arguments.size();
  for (size_t i = 0; i < argc; ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as operands, as does everything after "--".
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      args.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      std::fputs(command.usage.c_str(), stdout);
      std::fputs(command.help.c_str(), stdout);
      // Flushing here brings out a failed write, such as a full disk, while it can still change
      // the exit code.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argument == "--version") {
      std::fputs(VersionText(command.tool).c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without '=' the position is npos and the name is the whole argument; "--size=64x48" splits
    // into "--size" and "64x48".
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const Option* option = FindOption(command, name);
    if (!option) return UsageError(command, "unknown option " + Quote(argument));
    if (option->valueName.empty()) {
      if (equals != std::string::npos)
        return UsageError(command, "option " + name + " takes no value");
      // A string built first: g++ 12 at -O3 sees a false overlap in assigning the literal.
      args.values[name] = std::string(1, '1');
    } else if (equals != std::string::npos) {
      args.values[name] = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as it stands, even when it begins with '-', and the index moves
      // on so that it is not parsed again.
      args.values[name] = arguments[++i];
    } else {
      return UsageError(command, "option " + name + " needs a value (" + option->valueName + ")");
    }
  }
  return -1;
}

std::string Quote(const std::string& value) { return platform::QuoteValue(value); }

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
               uint64_t limit) {
  return ReadAny(path, bytes, error, limit);
}

bool ReadInput(const std::string& path, std::string& bytes, std::string& error, uint64_t limit) {
  return ReadAny(path, bytes, error, limit);
}

bool WriteOutput(const std::string& path, const void* data, size_t size, std::string& error) {
  if (path == "-") {
    // Text still in stdio's buffer must go out before the raw write below, or it would appear
    // after the data.
    std::fflush(stdout);
    if (!WriteDescriptor(STDOUT_FILENO, data, size)) {
      error = "cannot write standard output: " + SystemError(errno);
      return false;
    }
    return true;
  }
  platform::OutputTarget target;
  std::string reason;
  if (!platform::ResolveOutputTarget(path, target, reason)) {
    error = "cannot write " + Quote(path) + ": " + reason;
    return false;
  }
  // The temporary name lies in the target's own folder, because rename cannot move a file across
  // file systems. A target written in place is opened without O_CREAT and O_TRUNC.
  const std::string written = target.inPlace ? target.path : target.path + ".tmp~";
  const int fd = ::open(
      written.c_str(),
      target.inPlace ? O_WRONLY | O_NOCTTY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
      0644);
  if (fd < 0) {
    error = "cannot write " + Quote(path) + ": " + SystemError(errno);
    return false;
  }
  // A device or FIFO takes the bytes as they come: nothing to sync and nothing to rename.
  bool ok = WriteDescriptor(fd, data, size) && (target.inPlace || ::fsync(fd) == 0);
  // Saved at once, since the close below may overwrite errno and hide the first error.
  int code = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  // The rename comes last, after the bytes are synced and the descriptor closed without error, so
  // the final name never refers to half-written data.
  if (ok && (target.inPlace || ::rename(written.c_str(), target.path.c_str()) == 0)) return true;
  // With `ok` still true it was the rename that failed and errno is fresh; otherwise the saved
  // code names the earlier failure.
  error = "cannot write " + Quote(path) + ": " + SystemError(ok ? errno : code);
  if (!target.inPlace) ::unlink(written.c_str());
  return false;
}

}  // namespace toolcli
