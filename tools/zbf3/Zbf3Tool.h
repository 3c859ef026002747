#pragma once
// Writer of packed depth buffers (".zbf3"), and the depth images it converts from and to: raw
// depth files (the 36-byte view record, then width x height float32 reciprocal depths, rows from
// the top) and 16-bit TGA pictures whose pixel words are depth samples (0 at the far plane,
// 65536 at the near plane).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/Zbf3.h"

namespace zbf3tool {

// The seven streams of a payload, A to G, before they are laid end to end.
struct Zbf3Streams {
  std::vector<uint8_t> stream[7];
};

// The file: the header with its stream lengths set from the streams, then the streams.
std::vector<uint8_t> AssembleZbf3(CZbf3Header header, const Zbf3Streams& streams);

// A per-pixel correction: a byte correction adds b + K (b > 0) or b - K (b <= 0), a word
// correction adds 2e.
enum class Fix : uint8_t { kNone, kByte, kWord };
struct Correction {
  Fix kind = Fix::kNone;
  int32_t value = 0;  // b (-128..127) or e (-32768..32767)
};

// Everything a file says, before packing: the grid of (W / 4 + 1) x (H / 4 + 1) samples and
// one correction per pixel (or none at all).
struct Zbf3Plan {
  CZbf3Header header;  // view.width and view.height give the size
  std::vector<uint16_t> grid;
  std::vector<Correction> corrections;  // W x H, rows from the top; empty for none
  // Blocks with byte corrections only use the 16-bit mask (code 2) unless this asks for the
  // 32-bit one (code 3).
  bool wideMasks = false;
};

// Streams of a plan; false (with the reason) for a size that is not a multiple of 4, a grid or
// correction table of the wrong size, or a correction value out of its range. The block-code
// stream always ends with one word more after a last full group of 16 blocks.
bool PackZbf3(const Zbf3Plan& plan, Zbf3Streams& streams, std::string& error);
bool WriteZbf3(const Zbf3Plan& plan, std::vector<uint8_t>& file, std::string& error);

// Run-length code of a grid: runs of zeros as control bytes 1..127, other samples copied from
// stream B by control bytes 129..255, then the end byte 0.
void EncodeGridRuns(const std::vector<uint16_t>& grid, std::vector<uint8_t>& control,
                    std::vector<uint8_t>& samples);

// The value a decoder gives pixel (i, j) of a block (0..3 each) before corrections: the bilinear
// interpolation of the corners at the pixel's centre, cut to its integer part.
int32_t InterpolatedSample(uint16_t tl, uint16_t tr, uint16_t bl, uint16_t br, int i, int j);

// Depth images: the view (its width and height give the size) and one reciprocal depth a pixel.
struct DepthImage {
  CWarpView view;
  std::vector<float> pixels;
};

struct EncodeOptions {
  float nearPlane = 100.0f;
  float farPlane = 10000.0f;
  int32_t bias = 31;
  // Pixels whose decoded sample would be off by more than this get a correction.
  float tolerance = 10.0f;
};

// Sample space: 1/z = 1/far + (1/near - 1/far) x s / 65536.
double DepthToSample(double reciprocalDepth, float nearPlane, float farPlane);
float SampleToDepth(int64_t sample, float nearPlane, float farPlane);

// Plans and files from target samples (W x H, rows from the top) or from a depth image.
bool PlanFromSamples(const std::vector<int64_t>& samples, const CWarpView& view,
                     const EncodeOptions& options, Zbf3Plan& plan, std::string& error);
bool EncodeDepth(const DepthImage& depth, const EncodeOptions& options, std::vector<uint8_t>& file,
                 std::string& error);
// Reads a file through the engine's decoder; the header is returned too.
bool DecodeZbf3(const std::vector<uint8_t>& file, CZbf3Header& header, DepthImage& depth,
                std::string& error);

// Raw depth files.
std::vector<uint8_t> WriteRawDepth(const DepthImage& depth);
bool ReadRawDepth(const std::vector<uint8_t>& file, DepthImage& depth, std::string& error);

// 16-bit sample pictures (uncompressed TGA, top row first; the reader takes any 16-bit TGA).
bool WriteSampleTga(uint32_t width, uint32_t height, const std::vector<uint16_t>& samples,
                    std::vector<uint8_t>& file, std::string& error);
bool ReadSampleTga(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                   std::vector<uint16_t>& samples, std::string& error);

bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace zbf3tool
