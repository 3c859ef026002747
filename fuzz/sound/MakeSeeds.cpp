// Writes fuzz seeds into the current folder: `wav` writes WAV files made by wavgen (mono and
// stereo, two rates, and variants with a 16-byte format chunk and a LIST chunk, upper-case ids,
// a data size beyond the file); `apc` writes the same sounds encoded as APC files.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "ApcCodec.h"
#include "WavGen.h"

namespace {

bool Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!apctool::SaveFile(name, bytes, error)) {
    std::fprintf(stderr, "sound_fuzz_seeds: %s\n", error.c_str());
    return false;
  }
  return true;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sound_fuzz_seeds wav|apc\n");
    return 2;
  }
  const std::string kind = argv[1];
  struct Shape {
    const char* score;
    unsigned rate;
    bool stereo;
  } shapes[] = {{"A4/20", 22050, false},
                {"C4/15/90 r/3 1000/7", 22050, true},
                {"E5/9/100", 11025, false},
                {"G3/1", 8000, true}};
  bool ok = true;
  int n = 0;
  for (const Shape& shape : shapes) {
    std::vector<wavgen::Event> events;
    std::string error;
    apctool::PcmSound sound;
    if (!wavgen::ParseScore(shape.score, events, error) ||
        !wavgen::Render(events, shape.rate, shape.stereo, sound, error)) {
      std::fprintf(stderr, "sound_fuzz_seeds: %s\n", error.c_str());
      return 1;
    }
    const std::string name = kind + "_" + std::to_string(n++);
    if (kind == "apc") {
      apctool::ApcEncoded encoded;
      if (!apctool::EncodeApc(sound, encoded, error)) return 1;
      ok = Save(name + ".apc", encoded.file) && ok;
      std::vector<uint8_t> cut(encoded.file.begin(), encoded.file.end() - 3);
      ok = Save(name + "_cut.apc", cut) && ok;
    } else {
      std::vector<uint8_t> wav = apctool::WriteWav(sound);
      ok = Save(name + ".wav", wav) && ok;
      // A 16-byte format chunk followed by a LIST chunk.
      std::vector<uint8_t> list(wav.begin(), wav.begin() + 12);
      const uint8_t fmt[] = {'f', 'm', 't', ' ', 16, 0, 0, 0};
      list.insert(list.end(), fmt, fmt + 8);
      list.insert(list.end(), wav.begin() + 20, wav.begin() + 36);
      const uint8_t info[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
      list.insert(list.end(), info, info + 12);
      list.insert(list.end(), wav.begin() + 36, wav.end());
      ok = Save(name + "_list.wav", list) && ok;
      std::vector<uint8_t> upper = wav;
      for (size_t at :
           {size_t(12), size_t(13), size_t(14), size_t(36), size_t(37), size_t(38), size_t(39)})
        upper[at] = uint8_t(std::toupper(upper[at]));
      ok = Save(name + "_upper.wav", upper) && ok;
      std::vector<uint8_t> overlong = wav;
      Put32(overlong, 40, 0x7FFFFFF0);
      ok = Save(name + "_overlong.wav", overlong) && ok;
    }
  }
  return ok ? 0 : 1;
}
