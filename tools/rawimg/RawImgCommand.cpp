/*
 * Runs the rawimg command: it parses the arguments, checks mode, operand count and format, then
 * reads the input, converts it in memory and writes the result. Usage errors are found before any
 * file is read, and the output is written only after a successful conversion. Failures of reading,
 * converting and writing go through Fail, which sees to it that the message names the file.
 */
#include "rawimg/RawImgCommand.h"

#include "rawimg/RawImg.h"
#include "toolcli/ToolCli.h"

namespace rawimg {

namespace {

const toolcli::Command kCommand{
    "rawimg",
    "usage: rawimg encode IN.tga OUT.raw [--format r5g6b5|r5g5b5]\n"
    "       rawimg decode IN.raw OUT.tga [--format r5g6b5|r5g5b5]\n",
    "Converts a TGA picture to a raw 16-bit picture of the bitmap widget (width and height, then\n"
    "the pixels row by row from the top in the display's pixel format), or back to a 32-bit TGA.\n"
    "--format names the display's format; r5g6b5 is the default. IN or OUT may be '-'.\n",
    {{"--format", "FORMAT"}}};

// Conversion errors such as "shorter than its 4-byte header" name no file, so the quoted name is
// put in front; an error that already contains the name is passed on unchanged.
int Fail(const std::string& file, const std::string& error) {
  // The file helpers' errors already name their file.
  if (error.find(file) != std::string::npos) return toolcli::Fail("rawimg", error);
  return toolcli::Fail("rawimg", toolcli::Quote(file) + ": " + error);
}

}  // namespace

int RawImgCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  // A result of 0 or more is a final exit status; a negative one means carry on.
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  if (mode != "encode" && mode != "decode")
    return toolcli::UsageError(kCommand, mode.empty() ? std::string("missing command")
                                                      : "unknown command " + toolcli::Quote(mode));
  // The mode counts as an operand, hence three for IN and OUT.
  if (ops.size() != 3) return toolcli::UsageError(kCommand, mode + " takes IN and OUT");
  Format format = Format::R5G6B5;
  // Without --format the default set above stays in force.
  if (args.Has("--format") && !ParseFormat(args.Value("--format"), format))
    return toolcli::UsageError(kCommand, "--format " + toolcli::Quote(args.Value("--format")) +
                                             " is not r5g6b5 or r5g5b5");
  std::vector<uint8_t> in, out;
  std::string error;
  if (!toolcli::ReadInput(ops[1], in, error)) return Fail(ops[1], error);
  const bool ok =
      mode == "encode" ? EncodeTga(in, format, out, error) : DecodeToTga(in, format, out, error);
  // A conversion error concerns the content of the input, so it is reported against IN.
  if (!ok) return Fail(ops[1], error);
  if (!toolcli::WriteOutput(ops[2], out, error)) return Fail(ops[2], error);
  return 0;
}

}  // namespace rawimg
