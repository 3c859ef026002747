// The apc tool's WAV reader on arbitrary files; what it accepts must survive writing, reading
// and an APC round trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ApcCodec.h"
#include "Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  apctool::PcmSound sound;
  std::string error;
  if (!apctool::ReadWav(bytes, sound, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  apctool::PcmSound again;
  if (!apctool::ReadWav(apctool::WriteWav(sound), again, error)) std::abort();
  if (again.samples != sound.samples || again.channels != sound.channels) std::abort();
  apctool::ApcEncoded enc;
  if (!apctool::EncodeApc(sound, enc, error)) std::abort();
  apctool::PcmSound decoded;
  if (!apctool::DecodeApc(enc.file, decoded, error)) std::abort();
  if (decoded.samples != enc.reconstruction) std::abort();
  return 0;
}
