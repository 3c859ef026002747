#pragma once
// Writing and reading APC voice and music files.
//
// The encoder picks each 4-bit code by trying all sixteen against the decoder's own running state
// (the engine's reconstruction, with its step arithmetic and unclamped predictor) and keeping the
// one whose sample lands closest to the input without leaving the 16-bit range. Decoding the file
// therefore reproduces the encoder's reconstruction exactly, whatever the split of the calls.
#include <cstdint>
#include <string>
#include <vector>

#include "Wav.h"

namespace apctool {

// The 32-byte header: magic, version, frame count, rate, initial predictors, flags.
std::vector<uint8_t> MakeApcHeader(uint32_t frames, uint32_t rate, int32_t predictorLeft,
                                   int32_t predictorRight, uint32_t flags);

struct ApcEncoded {
  std::vector<uint8_t> file;            // header followed by the codes
  std::vector<int16_t> reconstruction;  // what decoding the file gives, interleaved
};

// Encodes sound (1 or 2 channels, rate above 0, a PCM size the format can announce). The initial
// predictors are the first frame's samples. False with a message in error.
bool EncodeApc(const PcmSound& sound, ApcEncoded& out, std::string& error);

// Decodes a whole APC image with the engine's decoder. A frame count beyond the codes present is
// lowered to the frames present, with a note in warning; other faults return false with error.
bool DecodeApc(const std::vector<uint8_t>& file, PcmSound& out, std::string& error,
               std::string* warning = nullptr);

// Text for a codec result code.
std::string AdpcmResultText(int code);

}  // namespace apctool
