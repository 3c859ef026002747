/*
 * Loads a whole input into memory, converts it between WAV and APC, and writes the result in one
 * piece. ApcCommand checks the operands and hands over to Encode or Decode; each of these stops at
 * its first failure, so the output is written only after the conversion has succeeded. Helpers
 * report through an error string, which Fail turns into a message and an exit status.
 */
#include "ApcCommand.h"

#include <cstdio>

#include "ApcCodec.h"
#include "Wav.h"
#include "toolcli/ToolCli.h"

namespace apctool {

namespace {

const toolcli::Command kCommand{
    "apc",
    "usage: apc encode IN.wav OUT.apc\n"
    "       apc decode IN.apc OUT.wav\n",
    "Converts a 16-bit PCM WAV file (mono or stereo) to an APC voice or music file, or back.\n"
    "Decoding reproduces the encoder's reconstruction exactly. IN or OUT may be '-' for\n"
    "standard input or output.\n",
    {}};

// With IN "a.wav", the error "sample rate 0" is shown as "a.wav: sample rate 0".
int Fail(const std::string& what, const std::string& error) {
  // Errors of the file helpers already name their file.
  if (error.find(what) != std::string::npos) return toolcli::Fail("apc", error);
  return toolcli::Fail("apc", what + ": " + error);
}

int Encode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error;
  PcmSound sound;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  if (!ReadWav(bytes, sound, error)) return Fail(in, error);
  ApcEncoded encoded;
  // The encoder's complaints concern the sound that was read, so they are reported under the
  // input's name.
  if (!EncodeApc(sound, encoded, error)) return Fail(in, error);
  if (!SaveFile(out, encoded.file, error)) return Fail(out, error);
  return 0;
}

int Decode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error, warning;
  PcmSound sound;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  if (!DecodeApc(bytes, sound, error, &warning)) return Fail(in, error);
  // A warning does not stop the decoding. It goes to standard error because standard output may be
  // carrying the WAV itself.
  if (!warning.empty()) std::fprintf(stderr, "apc: %s: warning: %s\n", in.c_str(), warning.c_str());
  if (!SaveFile(out, WriteWav(sound), error)) return Fail(out, error);
  return 0;
}

}  // namespace

int ApcCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  // A negative result means carry on; zero or more is the exit status of a run that is already
  // over.
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  if (mode != "encode" && mode != "decode")
    return toolcli::UsageError(kCommand, mode.empty() ? std::string("missing command")
                                                      : "unknown command " + toolcli::Quote(mode));
  if (ops.size() != 3) return toolcli::UsageError(kCommand, mode + " takes IN and OUT");
  return mode == "encode" ? Encode(ops[1], ops[2]) : Decode(ops[1], ops[2]);
}

}  // namespace apctool
