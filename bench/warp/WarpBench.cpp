// A background's refill from its kept data (the state-2 load without the sprite sets):
// decompressing the 800 x 600 packed picture into the colour image, decoding the packed depth
// and converting it to the 16-bit depth image. The baseline copies the 1.92 MB of colour and
// depth that the refill produces. Goal: the refill within 40 times the copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchBaseline.h"
#include "common/File.h"
#include "image/Image.h"
#include "lzpack/TgpWrite.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "render/Sprite.h"
#include "render/Warp.h"
#include "zbf3/Zbf3Tool.h"

WENDRIK_BENCH_BASELINE("BM_RefillFromKeptData800x600 against BM_MemcpyColourAndDepth800x600");

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;

void Die(const char* what) {
  std::fprintf(stderr, "warp bench: %s\n", what);
  std::abort();
}

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) Die("cannot write the background files");
}

// A room: floor and walls as planes, furniture with sharp edges and some noise in the depth; a
// picture of shaded walls with texture noise, so neither file packs trivially.
void WriteBackground(const std::filesystem::path& folder) {
  zbf3tool::DepthImage depth;
  depth.view.width = kWidth;
  depth.view.height = kHeight;
  depth.view.fov = 60.0f;
  std::vector<uint16_t> picture;
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      double z =
          y > 350 ? 300.0 + 9000.0 / double(y - 340) : 2500.0 + 0.5 * std::fabs(double(x) - 400.0);
      if (x > 120 && x < 300 && y > 280 && y < 470) z = 700.0 - 0.3 * double(y - 280);
      if ((x - 560) * (x - 560) + (y - 330) * (y - 330) < 70 * 70) z = 900.0;
      noise = noise * 214013u + 2531011u;
      if ((noise >> 16) % 40 == 0) z *= 0.98;
      depth.pixels.push_back(float(1.0 / z));
      const uint32_t shade =
          uint32_t(std::min(31.0, 8000.0 / z)) + ((noise >> 16) % 8 == 0 ? 1u : 0u);
      picture.push_back(uint16_t(std::min(31u, shade) << 11 | std::min(63u, 2 * shade) << 5 |
                                 std::min(31u, shade)));
    }
  }
  std::vector<uint8_t> zbf3;
  std::string error;
  if (!zbf3tool::EncodeDepth(depth, {}, zbf3, error)) Die(error.c_str());
  Save(folder / "room.zbf3", zbf3);
  Save(folder / "room.tgp", lzpack::WriteTgp(kWidth, kHeight, picture.data()));
}

struct Fixture {
  CMipImage colour{kWidth, kHeight, CPixelFormat(PFID_R5G6B5), int32_t(kWidth), 1};
  CMipImage depth{kWidth, kHeight, CPixelFormat(PFID_D16), 0, 1};
  CMipImage shadow;
  CStrn folder{""};
  CSpriteMan* foreground = nullptr;
  CSpriteMan* background = nullptr;
  std::unique_ptr<CWarp> warp;

  Fixture() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("wendrik-warp-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    WriteBackground(root);
    platform::SetDrive({'C', platform::DriveType::Fixed, root.string(), "BENCH", true, true});
    platform::SetCurrentDirectory("C:\\");
    CFile::ClearRoots();
    CFile::AddRoot("C:\\");
    warp = std::make_unique<CWarp>("room", &colour, &depth, &shadow, CPixelFormat(PFID_R5G6B5),
                                   CPixelFormat(PFID_D16), int32_t(kWidth), int32_t(kHeight),
                                   &folder, 1, &foreground, &background);
    if (!warp->Load() || !warp->IsDepthPacked() || !warp->IsPicturePacked())
      Die("the background does not load from its packed files");
    std::filesystem::remove_all(root);
  }
  ~Fixture() {
    warp.reset();
    delete foreground;
    delete background;
  }
};

Fixture& Background() {
  static Fixture fixture;
  return fixture;
}

void BM_RefillFromKeptData800x600(benchmark::State& state) {
  Fixture& f = Background();
  for (auto _ : state) {
    if (!f.warp->Unpack() || !f.warp->UnpackTexture()) state.SkipWithError("refill");
    benchmark::DoNotOptimize(f.depth.DataStart());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_RefillFromKeptData800x600)->Unit(benchmark::kMicrosecond);

// Baseline: copying the 960,000 bytes of colour and the 960,000 bytes of depth.
void BM_MemcpyColourAndDepth800x600(benchmark::State& state) {
  const size_t bytes = size_t(kWidth) * kHeight * 2;
  std::vector<uint8_t> colour(bytes, 0x55), depth(bytes, 0xAA);
  std::vector<uint8_t> colourOut(bytes), depthOut(bytes);
  for (auto _ : state) {
    std::memcpy(colourOut.data(), colour.data(), bytes);
    std::memcpy(depthOut.data(), depth.data(), bytes);
    benchmark::DoNotOptimize(colourOut.data());
    benchmark::DoNotOptimize(depthOut.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * 2);
}
BENCHMARK(BM_MemcpyColourAndDepth800x600)->Unit(benchmark::kMicrosecond);

}  // namespace
