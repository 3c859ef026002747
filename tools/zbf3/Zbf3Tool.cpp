/*
 * Packs depth images as a coarse grid of corner samples, one every four pixels, plus corrections
 * for pixels that interpolation misses. EncodeDepth turns reciprocal depths into samples,
 * PlanFromSamples chooses the grid and the corrections, PackZbf3 spreads them over seven streams,
 * and AssembleZbf3 joins these behind the header. DecodeZbf3 goes back through UnpackZBuffer.
 * Corrections are measured against InterpolatedSample, so its integer arithmetic has to agree with
 * the unpacker's. The remaining functions carry depths and samples to and from raw and TGA files.
 */
#include "zbf3/Zbf3Tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/Image.h"
#include "image/Tga.h"
#include "toolcli/ToolCli.h"

namespace zbf3tool {

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Blocks share their corners, so each direction has one corner more than blocks: 640 x 480 needs
// 161 x 121 = 19481 samples.
size_t GridSize(uint32_t width, uint32_t height) {
  return (size_t(width) / 4 + 1) * (size_t(height) / 4 + 1);
}

// Written as a test for good values, so a NaN plane fails it too. It keeps the divisions by the
// planes, and by the difference of their reciprocals, away from zero planes and reversed order.
bool PlanesUsable(const EncodeOptions& options, std::string& error) {
  if (options.nearPlane > 0.0f && options.farPlane > options.nearPlane &&
      std::isfinite(options.farPlane))
    return true;
  error = "the planes must satisfy 0 < near < far";
  return false;
}

}  // namespace

// Works on its own copy of the header and fills in the lengths from the streams, so the caller's
// lengths do not matter. Streams follow the header in index order; one numbered kStreamCount or
// above is written without a length in the header.
std::vector<uint8_t> AssembleZbf3(CZbf3Header header, const Zbf3Streams& streams) {
  size_t total = CZbf3Header::kSize;
  for (int s = 0; s < 7; ++s) {
    if (s < CZbf3Header::kStreamCount) header.streamLength[s] = uint32_t(streams.stream[s].size());
    total += streams.stream[s].size();
  }
  std::vector<uint8_t> file(CZbf3Header::kSize);
  file.reserve(total);
  header.Write(file.data());
  for (const auto& s : streams.stream) file.insert(file.end(), s.begin(), s.end());
  return file;
}

// A control byte of 1 to 127 stands for that many zeros, 128 + n for n samples taken from the
// other stream, and 0 for the end. The grid 5 0 7 0 0 0 gives control 131 3 0 and samples 5 0 7:
// the lone zero is copied, the three at the end become a run.
void EncodeGridRuns(const std::vector<uint16_t>& grid, std::vector<uint8_t>& control,
                    std::vector<uint8_t>& samples) {
  const size_t n = grid.size();
  auto zeros = [&](size_t at) {
    size_t z = 0;
    while (at + z < n && grid[at + z] == 0) ++z;
    return z;
  };
  size_t i = 0;
  while (i < n) {
    // Two zeros or more cost less as a run; a lone zero rides along with the samples around it.
    size_t z = zeros(i);
    if (z >= 2) {
      // The position skips the whole run at once; the loop then only splits its length, 300 zeros
      // into 127, 127 and 46.
      i += z;
      for (; z > 0; z -= std::min<size_t>(z, 127))
        control.push_back(uint8_t(std::min<size_t>(z, 127)));
      continue;
    }
    // Fewer than two zeros start here, so the scan below takes at least one sample and the outer
    // loop always moves on.
    const size_t start = i;
    while (i < n && !(grid[i] == 0 && zeros(i) >= 2)) ++i;
    for (size_t at = start; at < i;) {
      const size_t count = std::min<size_t>(i - at, 127);
      control.push_back(uint8_t(128 + count));
      for (size_t k = 0; k < count; ++k) PutU16(samples, grid[at + k]);
      at += count;
    }
  }
  // Written for an empty grid as well, whose control stream is this byte alone.
  control.push_back(0);
}

// Bilinear value at the centre of pixel column i, row j (each 0 to 3) of a block. With 0 on the
// left corners and 800 on the right, column 1 has x = 3: 8 x 800 x 3 = 19200, divided by 64 is
// 300.
int32_t InterpolatedSample(uint16_t tl, uint16_t tr, uint16_t bl, uint16_t br, int i, int j) {
  // 64 times the value at x = (2i + 1) / 8, y = (2j + 1) / 8, in integers; never negative.
  const int64_t x = 2 * i + 1, y = 2 * j + 1;
  const int64_t v64 = 64 * int64_t(tl) + 8 * (int64_t(tr) - tl) * x + 8 * (int64_t(bl) - tl) * y +
                      (int64_t(tl) + br - tr - bl) * x * y;
  return int32_t(v64 / 64);
}

// Checks the whole plan before it clears the streams, so a refused plan leaves them as they were.
// Streams 0 and 1 hold the grid runs, 2 the block codes, 3 and 4 the byte and word corrections, 5
// and 6 the narrow and wide masks. An empty correction list is allowed and makes every block code
// 0.
bool PackZbf3(const Zbf3Plan& plan, Zbf3Streams& streams, std::string& error) {
  const uint32_t width = plan.header.view.width, height = plan.header.view.height;
  if (width % 4 != 0 || height % 4 != 0) {
    error = "width and height must be multiples of 4";
    return false;
  }
  if (plan.grid.size() != GridSize(width, height)) {
    error = "the grid must hold (width / 4 + 1) x (height / 4 + 1) samples";
    return false;
  }
  const bool corrected = !plan.corrections.empty();
  if (corrected && plan.corrections.size() != size_t(width) * height) {
    error = "the corrections must cover width x height pixels";
    return false;
  }
  // The values are narrowed to 8 or 16 bits further down, where one out of range would silently
  // wrap.
  for (const Correction& c : plan.corrections) {
    if ((c.kind == Fix::kByte && (c.value < -128 || c.value > 127)) ||
        (c.kind == Fix::kWord && (c.value < -32768 || c.value > 32767))) {
      error = "a correction is out of its range";
      return false;
    }
  }
  streams = {};
  EncodeGridRuns(plan.grid, streams.stream[0], streams.stream[1]);
  auto& codes = streams.stream[2];
  auto& bytes = streams.stream[3];
  auto& words = streams.stream[4];
  auto& masks16 = streams.stream[5];
  auto& masks32 = streams.stream[6];
  const uint32_t blocksX = width / 4, blocksY = height / 4;
  uint32_t word = 0;
  uint64_t n = 0;
  for (uint32_t by = 0; by < blocksY; ++by) {
    for (uint32_t bx = 0; bx < blocksX; ++bx, ++n) {
      // The pointers stay null without corrections. They are followed later only for a non-zero
      // code, which needs at least one correction.
      const Correction* fixes[16] = {};
      bool any = false, anyWord = false;
      for (int p = 0; p < 16 && corrected; ++p) {
        // p runs row by row through the block: p = 6 is row 1, column 2.
        const size_t at = (size_t(by) * 4 + p / 4) * width + bx * 4 + p % 4;
        fixes[p] = &plan.corrections[at];
        any |= fixes[p]->kind != Fix::kNone;
        anyWord |= fixes[p]->kind == Fix::kWord;
      }
      // 0 means no corrections, 2 a 16-bit mask for byte corrections only, 3 a 32-bit mask that
      // can also mark words. One word correction, or wideMasks, forces the wide mask on a
      // corrected block.
      const uint32_t code = !any ? 0 : (anyWord || plan.wideMasks) ? 3 : 2;
      // Sixteen 2-bit codes share a word, the first block in the top two bits.
      word |= code << (30 - 2 * (n % 16));
      if (n % 16 == 15) {
        PutU32(codes, word);
        word = 0;
      }
      if (code == 0) continue;
      uint32_t mask = 0;
      for (int p = 0; p < 16; ++p) {
        const Fix kind = fixes[p]->kind;
        if (kind == Fix::kByte) bytes.push_back(uint8_t(int8_t(fixes[p]->value)));
        if (kind == Fix::kWord) PutU16(words, uint16_t(int16_t(fixes[p]->value)));
        // Pixel 0 takes the highest bits of either mask. In a wide one each pixel has two bits, 2
        // for a byte and 3 for a word, so a byte at pixel 0 and a word at pixel 1 give 0xB0000000.
        if (code == 2)
          mask |= uint32_t(kind == Fix::kByte) << (15 - p);
        else
          mask |= uint32_t(kind == Fix::kNone ? 0 : kind == Fix::kByte ? 2 : 3) << (30 - 2 * p);
      }
      if (code == 2)
        PutU16(masks16, mask);
      else
        PutU32(masks32, mask);
    }
  }
  // The reader takes the next word after every 16th block, the last one included: a partial
  // group ends with its own word, a full one with a word of its own that is never used.
  PutU32(codes, word);
  return true;
}

// Leaves `file` untouched if the plan is refused.
bool WriteZbf3(const Zbf3Plan& plan, std::vector<uint8_t>& file, std::string& error) {
  Zbf3Streams streams;
  if (!PackZbf3(plan, streams, error)) return false;
  file = AssembleZbf3(plan.header, streams);
  return true;
}

// Linear in reciprocal depth: 1/far gives 0 and 1/near gives 65536. The result is neither rounded
// nor clamped, and equal planes divide by zero, so callers check that it is finite.
double DepthToSample(double reciprocalDepth, float nearPlane, float farPlane) {
  const float invNear = 1.0f / nearPlane, invFar = 1.0f / farPlane;
  return (reciprocalDepth - double(invFar)) / (double(invNear) - double(invFar)) * 65536.0;
}

// Inverse of DepthToSample, with the reciprocals taken in float in the same way so that both use
// the same end points. For planes 100 and 10000, sample 32768 is halfway, about 0.00505.
float SampleToDepth(int64_t sample, float nearPlane, float farPlane) {
  const float invNear = 1.0f / nearPlane, invFar = 1.0f / farPlane;
  return float(double(invFar) + (double(invNear) - double(invFar)) * 0x1p-16 * double(sample));
}

// Fits the corner grid first, then compares each pixel with what that grid interpolates to and
// records a correction where the gap exceeds the tolerance. The plan is reset only after all
// checks pass, so a refusal leaves the old one.
bool PlanFromSamples(const std::vector<int64_t>& samples, const CWarpView& view,
                     const EncodeOptions& options, Zbf3Plan& plan, std::string& error) {
  const uint32_t width = view.width, height = view.height;
  if (width % 4 != 0 || height % 4 != 0) {
    error = "width and height must be multiples of 4";
    return false;
  }
  if (samples.size() != size_t(width) * height) {
    error = "the image must hold width x height pixels";
    return false;
  }
  if (!PlanesUsable(options, error)) return false;
  if (options.bias < 0 || options.bias > 32767) {
    error = "the correction bias must lie between 0 and 32767";
    return false;
  }
  plan = {};
  plan.header.view = view;
  plan.header.nearPlane = options.nearPlane;
  plan.header.farPlane = options.farPlane;
  plan.header.bias = options.bias;
  plan.header.tolerance = options.tolerance;

  // Corners lie on pixel edges: inside, the mean of the pixels on both sides; on the image's
  // border, the two nearest pixels extrapolated half a pixel out. Planes come out exact.
  struct Tap {
    int64_t at;
    double weight;
  };
  // Gives two pixels and their weights, which add up to 1, for a corner along one axis. In a row
  // of 8, edge 4 averages pixels 3 and 4; edge 0 takes 1.5 x pixel 0 - 0.5 x pixel 1, so 10 and 20
  // give 5. A border needs two pixels, which a non-zero multiple of 4 guarantees.
  auto taps = [](int64_t edge, int64_t size, Tap out[2]) {
    if (edge > 0 && edge < size) {
      out[0] = {edge - 1, 0.5};
      out[1] = {edge, 0.5};
    } else if (edge == 0) {
      out[0] = {0, 1.5};
      out[1] = {1, -0.5};
    } else {
      out[0] = {size - 1, 1.5};
      out[1] = {size - 2, -0.5};
    }
  };
  const size_t gridPitch = width / 4 + 1;
  plan.grid.assign(GridSize(width, height), 0);
  // An image without pixels skips the fit, since the taps would point at pixels that do not exist;
  // its grid stays zero.
  for (uint32_t r = 0; r <= height / 4 && width != 0 && height != 0; ++r) {
    for (uint32_t c = 0; c <= width / 4; ++c) {
      Tap tx[2], ty[2];
      taps(int64_t(c) * 4, width, tx);
      taps(int64_t(r) * 4, height, ty);
      double value = 0.0;
      for (const Tap& y : ty)
        for (const Tap& x : tx)
          value += y.weight * x.weight * double(samples[size_t(y.at) * width + size_t(x.at)]);
      // Extrapolation at a border, or samples of a raw image beyond the planes, can leave the
      // 16-bit range, so the value is clamped before the cast.
      plan.grid[r * gridPitch + c] = uint16_t(std::clamp(std::round(value), 0.0, 65535.0));
    }
  }

  plan.corrections.assign(samples.size(), {});
  const int64_t k = options.bias;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Predicted from the rounded and clamped grid, not from the exact fit, so the corrections
      // also make up for those losses.
      const uint16_t* top = &plan.grid[(y / 4) * gridPitch + x / 4];
      const int32_t decoded =
          InterpolatedSample(top[0], top[1], top[gridPitch], top[gridPitch + 1], x % 4, y % 4);
      const size_t at = size_t(y) * width + x;
      const int64_t d = samples[at] - decoded;
      // An exact pixel is skipped even under a negative tolerance.
      if (d == 0 || double(std::llabs(d)) <= double(options.tolerance)) continue;
      Correction& fix = plan.corrections[at];
      // A byte holds what goes beyond the bias, and its sign tells which way the bias counts; zero
      // goes with the negative side. With bias 31, a gap of 40 is stored as 9 and -40 as -9, and
      // bytes reach 32 to 158 and -31 to -159.
      if (d > k && d <= k + 127) {
        fix = {Fix::kByte, int32_t(d - k)};
      } else if (d <= -k && d >= -k - 128) {
        fix = {Fix::kByte, int32_t(d + k)};
      } else {
        // A word holds half the gap, for gaps too small or too large for a byte. Odd gaps round
        // away from zero: 201 gives 101, which stands for 202 and is off by one.
        const int64_t e = std::clamp<int64_t>(d >= 0 ? (d + 1) / 2 : -((1 - d) / 2), -32768, 32767);
        // Stored only if it brings the pixel closer. A gap of 1 would become 2, no nearer than
        // before, so no correction is spent on it.
        if (std::llabs(d - 2 * e) < std::llabs(d)) fix = {Fix::kWord, int32_t(e)};
      }
    }
  }
  return true;
}

bool EncodeDepth(const DepthImage& depth, const EncodeOptions& options, std::vector<uint8_t>& file,
                 std::string& error) {
  if (depth.pixels.size() != size_t(depth.view.width) * depth.view.height) {
    error = "the image must hold width x height pixels";
    return false;
  }
  // Comes before the loop because DepthToSample divides by the planes and by the difference of
  // their reciprocals.
  if (!PlanesUsable(options, error)) return false;
  std::vector<int64_t> samples(depth.pixels.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const double s = DepthToSample(depth.pixels[i], options.nearPlane, options.farPlane);
    if (!std::isfinite(s)) {
      error = "the depth image holds a value that is not a number";
      return false;
    }
    // The wide clamp keeps llround and the later sums within range. Values outside 0 to 65535 are
    // kept on purpose, so that corrections can still reach towards them.
    samples[i] = std::llround(std::clamp(s, -1e9, 1e9));
  }
  Zbf3Plan plan;
  return PlanFromSamples(samples, depth.view, options, plan, error) && WriteZbf3(plan, file, error);
}

// The header is overwritten as soon as the file is long enough to hold one, even if unpacking then
// fails; `depth` changes only on success.
bool DecodeZbf3(const std::vector<uint8_t>& file, CZbf3Header& header, DepthImage& depth,
                std::string& error) {
  if (file.size() < CZbf3Header::kSize) {
    error = "shorter than its header";
    return false;
  }
  header = CZbf3Header();
  header.Read(file.data());
  std::unique_ptr<float[]> pixels;
  const int32_t result = UnpackZBuffer(file.data() + CZbf3Header::kSize,
                                       file.size() - CZbf3Header::kSize, pixels, &header);
  if (result != ZBF3_OK) {
    error = result == ZBF3_NO_MEMORY
                ? "out of memory"
                : "the header or the streams are damaged (result " + std::to_string(result) + ")";
    return false;
  }
  depth.view = header.view;
  depth.pixels.assign(pixels.get(), pixels.get() + size_t(header.view.width) * header.view.height);
  return true;
}

// The view record comes first, then each float's bit pattern, low byte first. memcpy fetches the
// pattern without breaking the aliasing rules.
std::vector<uint8_t> WriteRawDepth(const DepthImage& depth) {
  std::vector<uint8_t> file(CWarpView::kSize);
  depth.view.Write(file.data());
  for (float w : depth.pixels) {
    uint32_t bits;
    std::memcpy(&bits, &w, sizeof bits);
    PutU32(file, bits);
  }
  return file;
}

bool ReadRawDepth(const std::vector<uint8_t>& file, DepthImage& depth, std::string& error) {
  if (file.size() < CWarpView::kSize) {
    error = "shorter than its view record";
    return false;
  }
  depth.view.Read(file.data());
  const uint64_t count = uint64_t(depth.view.width) * depth.view.height;
  // Divides the bytes that are left instead of multiplying the count, which could overflow for
  // huge sides. Bytes beyond the last pixel are ignored.
  if (count > (file.size() - CWarpView::kSize) / 4) {
    error = "holds fewer samples than its width x height";
    return false;
  }
  depth.pixels.resize(size_t(count));
  for (size_t i = 0; i < depth.pixels.size(); ++i) {
    const uint8_t* p = file.data() + CWarpView::kSize + 4 * i;
    const uint32_t bits =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    std::memcpy(&depth.pixels[i], &bits, sizeof bits);
  }
  return true;
}

// Stores each sample unchanged as a 16-bit pixel, so the colours have no meaning but no precision
// is lost. The same message covers a sample count that does not fit the sides.
bool WriteSampleTga(uint32_t width, uint32_t height, const std::vector<uint16_t>& samples,
                    std::vector<uint8_t>& file, std::string& error) {
  if (width > 65535 || height > 65535 || samples.size() != size_t(width) * height) {
    error = "a TGA picture holds at most 65535 x 65535 pixels";
    return false;
  }
  TgaHeader header;
  // Type 2 is uncompressed true colour. The top-down flag below matches the order of the samples,
  // whose first row is the top one.
  header.imageType = 2;
  header.width = uint16_t(width);
  header.height = uint16_t(height);
  header.pixelDepth = 16;
  header.descriptor = TgaTopDown;
  file.assign(TgaHeaderSize, 0);
  EncodeTgaHeader(header, file.data());
  for (uint16_t s : samples) PutU16(file, s);
  return true;
}

bool ReadSampleTga(const std::vector<uint8_t>& file, uint32_t& width, uint32_t& height,
                   std::vector<uint16_t>& samples, std::string& error) {
  if (file.size() < TgaHeaderSize) {
    error = "not a TGA picture";
    return false;
  }
  const TgaHeader header = DecodeTgaHeader(file.data());
  // Tested before loading because LoadTga also takes paletted pictures and other depths, whose
  // pixels are not samples. Types 2 and 10 are raw and run-length coded true colour.
  if (header.pixelDepth != 16 || header.colorMapType != 0 ||
      (header.imageType != 2 && header.imageType != 10)) {
    error = "not a 16-bit true-colour TGA picture";
    return false;
  }
  CMipImage image, palette;
  // Two bytes a pixel are required because the copy below reads each row in pairs of bytes.
  if (!LoadTga(file.data(), file.size(), image, palette) || image.BytesPerPixel() != 2) {
    error = "damaged TGA picture";
    return false;
  }
  width = image.Width();
  height = image.Height();
  samples.resize(size_t(width) * height);
  CImageLockScope lock(image, IMAGE_LOCK_READ);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.PixelAddress(0, int32_t(y));
    for (uint32_t x = 0; x < width; ++x)
      samples[size_t(y) * width + x] = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
  }
  return true;
}

// The path goes on unchanged, so a '-' is left for toolcli to interpret, here and in SaveFile.
bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  return toolcli::ReadInput(path, bytes, error);
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return toolcli::WriteOutput(path, bytes, error);
}

}  // namespace zbf3tool
