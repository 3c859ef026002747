// Writes fuzz seeds into the current folder: `apc` writes small APC files (mono and stereo,
// even and odd lengths, a cut one, a wild frame count), `wav` writes small WAV files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApcCodec.h"
#include "Wav.h"

namespace {

// Generates short test sounds and saves each as WAV or encoded APC, adding damaged copies of the
// longer APC files. Tone makes the samples: a sine whose step doubles on the second channel, plus
// a jump of 15000 every 97 frames. The peak is at most 12000 + 15000 = 27000, which fits int16_t.
apctool::PcmSound Tone(uint16_t channels, size_t frames, uint32_t rate) {
  apctool::PcmSound s;
  s.channels = channels;
  s.rate = rate;
  for (size_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c)
      s.samples.push_back(
          int16_t(12000 * std::sin(0.05 * double(i) * (c + 1)) + (i % 97 == 0 ? 15000 : 0)));
  return s;
}

bool Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!apctool::SaveFile(name, bytes, error)) {
    std::fprintf(stderr, "apc_fuzz_seeds: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: apc_fuzz_seeds apc|wav\n");
    return 2;
  }
  const std::string kind = argv[1];
  struct Shape {
    uint16_t channels;
    size_t frames;
  } shapes[] = {{1, 0}, {1, 1}, {1, 2}, {1, 301}, {2, 1}, {2, 300}};
  bool ok = true;
  int n = 0;
  for (const Shape& shape : shapes) {
    apctool::PcmSound sound = Tone(shape.channels, shape.frames, 22050);
    std::string name = kind + "_" + std::to_string(n++);
    // A kind other than "wav" takes the APC path, and the word given also becomes the file name
    // prefix.
    if (kind == "wav") {
      ok &= Save(name + ".wav", apctool::WriteWav(sound));
      continue;
    }
    apctool::ApcEncoded enc;
    std::string error;
    if (!apctool::EncodeApc(sound, enc, error)) {
      std::fprintf(stderr, "apc_fuzz_seeds: %s\n", error.c_str());
      return 1;
    }
    ok &= Save(name + ".apc", enc.file);
    if (shape.frames > 100) {
      auto cut = enc.file;
      // Dropping 20 bytes of codes leaves the header as it was, so it declares more frames than
      // the data holds.
      cut.resize(cut.size() - 20);
      ok &= Save(name + "_cut.apc", cut);
      auto wild = enc.file;
      // Four 0xFF bytes read as 0xFFFFFFFF in either byte order, the largest frame count the field
      // can hold.
      std::memset(&wild[12], 0xFF, 4);
      ok &= Save(name + "_wild.apc", wild);
    }
  }
  return ok ? 0 : 1;
}
