// A stream channel's callbacks over an arbitrary .apc file, called the way the sound library
// calls them: opened, read in segments to the end, rewound and read again as a looping stream.
// Every read either fails or delivers whole segments; the file position never passes the end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SoundFuzzSupport.h"
#include "sound/SndStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  soundfuzz::OpenSound();
  const std::string& path = soundfuzz::WriteInput(data, size, ".apc");
  CSndStream::CChannel channel(path.c_str(), 0, 100, 0);
  uint32_t pcm = 0, rate = 0, bits = 0, channels = 0;
  if (!channel.OpenADPCM(path.c_str(), &pcm, &rate, &bits, &channels)) return 0;
  if (bits != 16 || (channels != 1 && channels != 2) || rate == 0) std::abort();
  // The frame count was capped to the codes present: 4 PCM bytes a code byte, mono or stereo.
  if (uint64_t(pcm) > uint64_t(size - 32) * 4) std::abort();
  const uint32_t segment = 2760 * channels / 2;
  std::vector<uint8_t> ring(segment + 16);
  const int32_t start = channel.SeekADPCM(0, 2);
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t delivered = 0;
    while (delivered < pcm) {
      const uint32_t n = std::min(segment, pcm - delivered);
      if (!channel.ReadADPCM(ring.data(), n)) return 0;
      delivered += n;
      uint32_t at = 0;
      if (!channel.m_File.GetPosition(at) || at > size) std::abort();
    }
    if (channel.SeekADPCM(start, 1) != start) std::abort();
  }
  channel.CloseADPCM();
  return 0;
}
