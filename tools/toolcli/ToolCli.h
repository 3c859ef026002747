#pragma once
// The command line every tool shares, after the conventions of Debian's command-line programs:
// -h/--help prints the usage on standard output and exits 0; --version prints the version; a usage
// error prints the message and the usage on standard error and exits 2; a failure exits 1 with a
// message naming what failed; options may come before or after the operands; "--" ends the
// options; "-" names standard input or output where a tool reads or writes one stream.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace toolcli {

// No tool input comes near this size; a bigger one (or /dev/zero behind "-") is refused instead
// of being read until memory runs out.
constexpr uint64_t kInputLimit = uint64_t(1) << 30;

struct Option {
  std::string name;       // "--near"
  std::string valueName;  // "N" for an option with a value, empty for a switch
};

struct Command {
  std::string tool;   // "lzpack"
  std::string usage;  // the usage lines, "usage: lzpack pack IN OUT\n       lzpack ..."
  std::string help;   // what follows the usage in --help: description, options, notes
  std::vector<Option> options;
};

struct Args {
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // by option name ("--near"); switches hold "1"
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Value(const std::string& name) const;
};

// Parses the arguments (argv[0] excluded). Returns -1 when the tool goes on with `args`, else the
// exit code to return at once (0 after --help or --version, 2 after a usage error, reported).
int Parse(const Command& command, const std::vector<std::string>& arguments, Args& args);
int Parse(const Command& command, int argc, char** argv, Args& args);

// Reports a usage error ("tool: what", the usage, a pointer to --help) on standard error: 2.
int UsageError(const Command& command, const std::string& what);
// Reports a failure ("tool: what") on standard error: 1.
int Fail(const std::string& tool, const std::string& what);

// A value fit for a message: quoted, at most 60 characters, anything but printable ASCII shown as
// \xNN, so a megabyte of binary never reaches the terminal.
std::string Quote(const std::string& value);

// Reads the whole of an input: "-" is standard input; anything else must be a regular file (a
// folder, a FIFO or a device is refused before it is opened, so nothing blocks or reads without
// end), of at most `limit` bytes. The error names the file and what is wrong with it.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
               uint64_t limit = kInputLimit);
bool ReadInput(const std::string& path, std::string& bytes, std::string& error,
               uint64_t limit = kInputLimit);

// Writes the whole of an output: "-" is standard output; a file is written beside its name and
// renamed over it only when complete, so a failure leaves neither a partial file nor a damaged
// previous one.
bool WriteOutput(const std::string& path, const void* data, size_t size, std::string& error);
inline bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string& error) {
  return WriteOutput(path, bytes.data(), bytes.size(), error);
}
inline bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error) {
  return WriteOutput(path, bytes.data(), bytes.size(), error);
}

// The text of --version: "tool (wendrik) X.Y.Z".
std::string VersionText(const std::string& tool);

}  // namespace toolcli
