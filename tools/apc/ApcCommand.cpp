#include "ApcCommand.h"

#include <cstdio>

#include "ApcCodec.h"
#include "Wav.h"

namespace apctool {

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: apc encode IN.wav OUT.apc   (16-bit PCM WAV, mono or stereo)\n"
               "       apc decode IN.apc OUT.wav\n");
  return 2;
}

int Fail(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "apc: %s: %s\n", what.c_str(), error.c_str());
  return 1;
}

int Encode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error;
  PcmSound sound;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  if (!ReadWav(bytes, sound, error)) return Fail(in, error);
  ApcEncoded encoded;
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
  if (!warning.empty()) std::fprintf(stderr, "apc: %s: warning: %s\n", in.c_str(), warning.c_str());
  if (!SaveFile(out, WriteWav(sound), error)) return Fail(out, error);
  return 0;
}

}  // namespace

int ApcCommand(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage();
  if (args[0] == "encode") return Encode(args[1], args[2]);
  if (args[0] == "decode") return Decode(args[1], args[2]);
  return Usage();
}

}  // namespace apctool
