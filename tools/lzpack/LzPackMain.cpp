// lzpack: packs a file into the packed-data format of backgrounds, shade maps and packed images,
// or unpacks one.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/Decompress.h"
#include "lzpack/LzPack.h"
#include "toolcli/ToolCli.h"

namespace {

const toolcli::Command kCommand{
    "lzpack",
    "usage: lzpack pack IN OUT\n"
    "       lzpack unpack IN OUT\n"
    "       lzpack [-d] IN OUT       (the older form; -d unpacks)\n",
    "Packs a file into the packed-data format, or unpacks one. IN or OUT may be '-' for\n"
    "standard input or output. A file that is not packed data is refused and nothing is\n"
    "written.\n",
    {{"-d", ""}}};

// The input is read and packed whole in memory before the output is written, so a failed read
// leaves OUT untouched.
int Pack(const std::string& in, const std::string& out) {
  std::vector<uint8_t> input;
  std::string error;
  if (!toolcli::ReadInput(in, input, error)) return toolcli::Fail("lzpack", error);
  const std::vector<uint8_t> output = lzpack::Pack(input.data(), input.size());
  if (!toolcli::WriteOutput(out, output, error)) return toolcli::Fail("lzpack", error);
  return 0;
}

// Decodes into memory and writes nothing until both checks on the stream have passed: it must
// decode, and its end token must be the last thing in the input.
int Unpack(const std::string& in, const std::string& out) {
  std::vector<uint8_t> input;
  std::string error;
  if (!toolcli::ReadInput(in, input, error)) return toolcli::Fail("lzpack", error);
  // The unpacked size is not known beforehand, so the buffer takes the largest size this input
  // could decode to, capped at the tools' input limit.
  std::vector<uint8_t> output(
      size_t(std::min<uint64_t>(lzpack::MaxUnpackedSize(input.size()), toolcli::kInputLimit)));
  size_t consumed = 0;
  // A negative result means failure, otherwise it is the number of bytes decoded; consumed
  // receives how much of the input the stream took up.
  const int64_t size =
      Decompress(input.data(), input.size(), output.data(), output.size(), consumed);
  const std::string name = in == "-" ? "standard input" : toolcli::Quote(in);
  if (size < 0)
    return toolcli::Fail("lzpack", name +
                                       " is not packed data (the stream is corrupt or ends "
                                       "before its end token)");
  // A stream can decode well and still have data behind it: if 90 of 100 input bytes were
  // consumed, the message reports 10 following bytes.
  if (consumed != input.size())
    return toolcli::Fail("lzpack", name + " is not packed data (" +
                                       std::to_string(input.size() - consumed) +
                                       " bytes follow the end token)");
  // Cuts the worst-case buffer down to the bytes really decoded.
  output.resize(size_t(size));
  if (!toolcli::WriteOutput(out, output, error)) return toolcli::Fail("lzpack", error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolcli::Args args;
  // A result of 0 or more is an exit status to return at once; a negative one means the operands
  // are ready to use.
  if (int done = toolcli::Parse(kCommand, argc - 1, argv + 1, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  // With -d both operands are file names, even if the first one is "pack" or "unpack".
  if (args.Has("-d")) {
    if (ops.size() != 2) return toolcli::UsageError(kCommand, "-d takes IN and OUT");
    return Unpack(ops[0], ops[1]);
  }
  if (ops.size() == 3 && ops[0] == "pack") return Pack(ops[1], ops[2]);
  if (ops.size() == 3 && ops[0] == "unpack") return Unpack(ops[1], ops[2]);
  // The older two-operand form leaves out the two command words, so "lzpack pack FILE" ends in the
  // usage error below instead of packing a file named "pack" over FILE.
  if (ops.size() == 2 && ops[0] != "pack" && ops[0] != "unpack") return Pack(ops[0], ops[1]);
  if (ops.empty()) return toolcli::UsageError(kCommand, "missing operands");
  return toolcli::UsageError(kCommand, "wrong operands for " + toolcli::Quote(ops[0]));
}
